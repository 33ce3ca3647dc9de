#include "cues/AudioCueOpeningThread.h"

#include <algorithm>

/** What one thread serving the queue shares with it. The thread holds it for as long as
    it runs, so a thread that was given up still has its format manager and its job. */
struct AudioCueOpeningThread::Worker
{
    Worker()    { formats.registerBasicFormats(); }

    juce::CriticalSection lock;                 // guards owner, job and startedAt
    AudioCueOpeningThread* owner = nullptr;     // none once given up or stopped
    std::shared_ptr<Job> job;                   // the one running
    juce::uint32 startedAt = 0;

    juce::WaitableEvent wake, finished;
    juce::AudioFormatManager formats;           // this thread's
};

AudioCueOpeningThread::AudioCueOpeningThread() = default;

AudioCueOpeningThread::~AudioCueOpeningThread()
{
    stopTimer();

    if (worker == nullptr)
        return;

    {
        const juce::ScopedLock sl (worker->lock);
        worker->owner = nullptr;
    }

    worker->wake.signal();

    if (worker->finished.wait (stopTimeoutMs))
        workerThread.join();
    else
        workerThread.detach();   // stuck in a job: it ends on its own, if ever
}

void AudioCueOpeningThread::start()
{
    if (worker == nullptr)
        startWorker();

    startTimer (250);
}

void AudioCueOpeningThread::startWorker()
{
    worker = std::make_shared<Worker>();
    worker->owner = this;
    workerThread = std::thread (serve, worker);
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

    if (worker != nullptr)
        worker->wake.signal();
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

void AudioCueOpeningThread::hurry (const void* owner, Urgency urgency)
{
    const juce::ScopedLock sl (lock);

    for (auto& waiting : queue)
        if (waiting->owner == owner && waiting->urgency < urgency)
            waiting->urgency = urgency;
}

void AudioCueOpeningThread::serve (std::shared_ptr<Worker> w)
{
    juce::Thread::setCurrentThreadName ("AudioFileOpeningThread");

    for (;;)
    {
        std::shared_ptr<Job> job;

        {
            const juce::ScopedLock sl (w->lock);

            if (w->owner == nullptr)
                break;

            job = w->owner->takeNextJob();
            w->job = job;
            w->startedAt = juce::Time::getMillisecondCounter();
        }

        if (job == nullptr)
        {
            w->wake.wait (-1);
            continue;
        }

        job->perform (w->formats);

        const juce::ScopedLock sl (w->lock);
        w->job.reset();         // the job itself is freed after the lock, with job
    }

    w->finished.signal();
}

void AudioCueOpeningThread::timerCallback()
{
    if (worker == nullptr)
        return;

    std::shared_ptr<Job> stuck;

    {
        const juce::ScopedLock sl (worker->lock);

        if (worker->job != nullptr && juce::Time::getMillisecondCounter() - worker->startedAt >= (juce::uint32) jobTimeLimitMs)
        {
            stuck = worker->job;
            worker->owner = nullptr;   // from now on it touches nothing of this
        }
    }

    if (stuck == nullptr)
        return;

    worker->wake.signal();
    workerThread.detach();
    startWorker();
    stuck->givenUp();
}
