#include "cues/AudioCueOpeningThread.h"

#include <algorithm>

AudioCueOpeningThread::AudioCueOpeningThread()
    : juce::Thread ("AudioFileOpeningThread")
{
    formats.registerBasicFormats();
}

AudioCueOpeningThread::~AudioCueOpeningThread()
{
    stopThread (4000);
}

void AudioCueOpeningThread::start()
{
    startThread();
}

void AudioCueOpeningThread::add (std::shared_ptr<Job> job)
{
    {
        const juce::ScopedLock sl (lock);
        queue.erase (std::remove_if (queue.begin(), queue.end(), [&] (const std::shared_ptr<Job>& waiting)
                                     {
                                         return waiting->owner == job->owner;
                                     }),
                     queue.end());
        queue.push_back (std::move (job));
    }

    notify();
}

void AudioCueOpeningThread::hurry (const void* owner, Urgency urgency)
{
    const juce::ScopedLock sl (lock);

    for (auto& waiting : queue)
        if (waiting->owner == owner && waiting->urgency < urgency)
            waiting->urgency = urgency;
}

void AudioCueOpeningThread::run()
{
    while (! threadShouldExit())
    {
        std::shared_ptr<Job> job;

        {
            const juce::ScopedLock sl (lock);

            if (! queue.empty())
            {
                auto next = std::max_element (queue.begin(), queue.end(), [] (const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b)
                                              {
                                                  return a->urgency < b->urgency;   // the first of the most urgent
                                              });
                job = std::move (*next);
                queue.erase (next);
            }
        }

        if (job == nullptr)
            wait (-1);
        else
            job->perform (formats);
    }
}
