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

void AudioCueOpeningThread::run()
{
    while (! threadShouldExit())
    {
        std::shared_ptr<Job> job;

        {
            const juce::ScopedLock sl (lock);

            if (! queue.empty())
            {
                job = std::move (queue.front());
                queue.erase (queue.begin());
            }
        }

        if (job == nullptr)
            wait (-1);
        else
            job->perform (formats);
    }
}
