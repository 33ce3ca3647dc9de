#include "cues/AudioCueOpeningThread.h"

#include "engine/DebugLog.h"

#include <algorithm>

namespace
{
    std::atomic<int> threadsLeftBehind { 0 };
}

/** What one thread serving the queue shares with it. The thread holds it for as long as
    it runs, so a thread that was given up still has its format manager and its job. */
struct AudioCueOpeningThread::Worker
{
    Worker()    { formats.registerBasicFormats(); }

    juce::CriticalSection lock;                 // guards everything below but the events
    AudioCueOpeningThread* owner = nullptr;     // none once given up or stopped
    std::shared_ptr<Job> job;                   // the one running
    juce::uint32 startedAt = 0;
    bool slow = false;                          // its job has run past the slow bound
    bool leftBehind = false, exited = false;

    juce::WaitableEvent wake, finished;
    juce::AudioFormatManager formats;           // this thread's
};

struct AudioCueOpeningThread::Slot
{
    std::shared_ptr<Worker> worker;
    std::thread thread;
};

AudioCueOpeningThread::AudioCueOpeningThread() = default;

AudioCueOpeningThread::~AudioCueOpeningThread()
{
    stopTimer();

    for (auto& slot : workers)
    {
        const juce::ScopedLock sl (slot->worker->lock);
        slot->worker->owner = nullptr;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) stopTimeoutMs;

    for (auto& slot : workers)
    {
        slot->worker->wake.signal();
        const auto now = juce::Time::getMillisecondCounter();

        if (slot->worker->finished.wait (deadline > now ? (int) (deadline - now) : 0))
        {
            slot->thread.join();
            continue;
        }

        // Stuck in a job: it ends on its own, if ever.
        {
            const juce::ScopedLock sl (slot->worker->lock);

            if (! slot->worker->exited)
            {
                slot->worker->leftBehind = true;
                ++threadsLeftBehind;
            }
        }

        slot->thread.detach();
    }
}

void AudioCueOpeningThread::setLimits (const Limits& newLimits)
{
    limits = newLimits;
    limits.servingThreads = juce::jmax (1, limits.servingThreads);
    limits.maxInSlowJobs = juce::jmax (0, limits.maxInSlowJobs);

    if (started)
        retireIdleExtras();
}

int AudioCueOpeningThread::getNumThreadsLeftBehind() noexcept
{
    return threadsLeftBehind.load();
}

void AudioCueOpeningThread::start()
{
    started = true;

    while ((int) workers.size() < limits.servingThreads)
        startWorker();

    startTimer (50);
}

void AudioCueOpeningThread::startWorker()
{
    auto slot = std::make_unique<Slot>();
    slot->worker = std::make_shared<Worker>();
    slot->worker->owner = this;
    slot->thread = std::thread (serve, slot->worker);
    workers.push_back (std::move (slot));
}

void AudioCueOpeningThread::add (std::shared_ptr<Job> job)
{
    job->queuedAt = juce::Time::getMillisecondCounter();

    {
        const juce::ScopedLock sl (lock);
        queue.erase (std::remove_if (queue.begin(), queue.end(), [&] (const std::shared_ptr<Job>& waiting)
                                     {
                                         return waiting->owner == job->owner;
                                     }),
                     queue.end());
        queue.push_back (std::move (job));
    }

    for (auto& slot : workers)
        slot->worker->wake.signal();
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
            w->slow = false;
        }

        if (job == nullptr)
        {
            w->wake.wait (-1);
            continue;
        }

        job->perform (w->formats);

        bool wasLeftBehind = false;

        {
            const juce::ScopedLock sl (w->lock);
            wasLeftBehind = w->leftBehind;
            w->slow = false;
            w->job.reset();     // the job itself is freed after the lock, with job
        }

        if (wasLeftBehind)
            writeToDebugLog ("AudioFileOpeningThread left behind has returned from " + job->describe());
    }

    {
        const juce::ScopedLock sl (w->lock);
        w->exited = true;

        if (w->leftBehind)
            --threadsLeftBehind;
    }

    w->finished.signal();
}

int AudioCueOpeningThread::countThreadsInSlowJobs() const
{
    auto n = threadsLeftBehind.load();

    for (auto& slot : workers)
    {
        const juce::ScopedLock sl (slot->worker->lock);

        if (slot->worker->slow)
            ++n;
    }

    return n;
}

void AudioCueOpeningThread::retireIdleExtras()
{
    // Threads beyond the serving number that sit idle end again.
    int serving = 0;

    for (auto& slot : workers)
    {
        const juce::ScopedLock sl (slot->worker->lock);

        if (! slot->worker->slow)
            ++serving;
    }

    for (auto i = workers.size(); i > 0 && serving > limits.servingThreads; --i)
    {
        auto& w = *workers[i - 1]->worker;
        bool idle = false;

        {
            const juce::ScopedLock sl (w.lock);
            idle = w.job == nullptr;

            if (idle)
                w.owner = nullptr;
        }

        if (! idle)
            continue;

        w.wake.signal();
        workers[i - 1]->thread.join();
        workers.erase (workers.begin() + (std::ptrdiff_t) (i - 1));
        --serving;
    }
}

void AudioCueOpeningThread::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    std::vector<std::shared_ptr<Job>> givenUp;

    for (auto i = workers.size(); i > 0; --i)
    {
        auto& slot = workers[i - 1];
        auto& w = *slot->worker;
        std::shared_ptr<Job> stuck;

        {
            const juce::ScopedLock sl (w.lock);

            if (w.job == nullptr)
                continue;

            // Read under the lock the worker starts its job under: a job taken after the
            // clock was read would otherwise seem to have run for 49 days.
            const auto ran = juce::Time::getMillisecondCounter() - w.startedAt;

            if (ran >= (juce::uint32) limits.slowMs)
                w.slow = true;

            if (ran >= (juce::uint32) limits.timeLimitMs)
            {
                stuck = w.job;
                w.owner = nullptr;   // from now on it touches nothing of this
                w.leftBehind = true;
                ++threadsLeftBehind;
            }
        }

        if (stuck == nullptr)
            continue;

        writeToDebugLog ("AudioFileOpeningThread left behind, still in " + stuck->describe() + " after "
                         + juce::String (limits.timeLimitMs) + " ms (" + juce::String (threadsLeftBehind.load())
                         + " left behind)");
        w.wake.signal();
        slot->thread.detach();
        workers.erase (workers.begin() + (std::ptrdiff_t) (i - 1));
        givenUp.push_back (std::move (stuck));
    }

    // Jobs that found no thread for as long as a job may run, while no fresh thread may
    // be made, cost only themselves too.
    if (countThreadsInSlowJobs() >= limits.maxInSlowJobs)
    {
        const juce::ScopedLock sl (lock);

        for (auto it = queue.begin(); it != queue.end();)
        {
            if (now - (*it)->queuedAt >= (juce::uint32) limits.timeLimitMs)
            {
                givenUp.push_back (std::move (*it));
                it = queue.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    // Fresh threads for the ones held in slow jobs, up to the cap; one at least always
    // serves the queue.
    if (started)
    {
        for (;;)
        {
            int serving = 0;

            for (auto& slot : workers)
            {
                const juce::ScopedLock sl (slot->worker->lock);

                if (! slot->worker->slow)
                    ++serving;
            }

            const auto inSlowJobs = countThreadsInSlowJobs();

            if (serving >= limits.servingThreads || (serving > 0 && inSlowJobs >= limits.maxInSlowJobs)
                || (serving == 0 && inSlowJobs >= limits.maxInSlowJobs + limits.servingThreads))
                break;

            startWorker();
        }

        retireIdleExtras();
    }

    for (auto& job : givenUp)
        job->givenUp();
}
