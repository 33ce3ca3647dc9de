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

std::shared_ptr<AudioCueOpeningThread::Job> AudioCueOpeningThread::takeNextJob()
{
    const juce::ScopedLock sl (lock);

    if (queue.empty())
        return {};

    // The first of the most urgent.
    auto next = std::max_element (queue.begin(), queue.end(), [] (const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b)
                                  {
                                      return a->urgency < b->urgency;
                                  });
    auto job = std::move (*next);
    queue.erase (next);
    return job;
}

void AudioCueOpeningThread::run()
{
    while (! threadShouldExit())
    {
        if (auto job = takeNextJob())
            job->perform (formats);
        else
            wait (-1);
    }
}
