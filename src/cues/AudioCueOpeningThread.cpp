#include "cues/AudioCueOpeningThread.h"

#include "engine/DebugLog.h"
#include "engine/ThreadName.h"

#include <algorithm>
#include <map>
#include <pthread.h>
#include <system_error>
#include <sys/resource.h>
#include <time.h>

namespace
{
    std::atomic<int> threadNumbering { 0 };

    /** The niceness a thread that works long in a job is given: the opens of good files,
        the device thread and the message thread come first, and it still gets enough of
        the processor to see its give-up. */
    constexpr int longWorkNiceness = 19;
}

/** What one thread serving the queue shares with it. The thread holds it for as long as
    it runs, so a thread that was given up still has its format manager, its job and the
    counts it must take itself out of when it returns. */
struct AudioCueOpeningThread::Worker
{
    Worker (std::shared_ptr<FileSystemAccounting> fs, std::shared_ptr<std::atomic<int>> behind)
        : fileSystems (std::move (fs)), leftBehindCount (std::move (behind))
    {
        formats.registerBasicFormats();
    }

    juce::CriticalSection lock;                 // guards everything below but the events
    AudioCueOpeningThread* owner = nullptr;     // none once given up or stopped
    std::shared_ptr<Job> job;                   // the one running
    juce::uint32 startedAt = 0;
    bool slow = false;                          // its job has run past the slow bound
    bool inStuckCall = false;                   // counted under its job's file system
    bool leftBehind = false, exited = false;
    bool lowered = false;                       // given longWorkNiceness; ends after its job
    std::atomic<bool> idle { true };            // waits for a job: read without the lock

    // The thread's processor time, and what it was when the job (or the last look) began.
    clockid_t cpuClock {};
    bool hasCpuClock = false;
    int tid = 0;
    juce::int64 cpuAtMark = 0;
    juce::int64 sleepsAtMark = -1;
    juce::uint32 markedAt = 0;

    juce::WaitableEvent wake, finished;
    juce::AudioFormatManager formats;           // this thread's
    const std::shared_ptr<FileSystemAccounting> fileSystems;
    const std::shared_ptr<std::atomic<int>> leftBehindCount;
};

struct AudioCueOpeningThread::Slot
{
    std::shared_ptr<Worker> worker;
    std::thread thread;
};

AudioCueOpeningThread::AudioCueOpeningThread (std::shared_ptr<FileSystemAccounting> fs)
    : fileSystems (fs != nullptr ? std::move (fs) : std::make_shared<FileSystemAccounting>())
{
}

AudioCueOpeningThread::~AudioCueOpeningThread()
{
    stopTimer();

    for (auto& slot : workers)
    {
        const juce::ScopedLock sl (slot->worker->lock);
        slot->worker->owner = nullptr;
        slot->worker->idle = false;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) stopTimeoutMs;

    for (auto& slot : workers)
    {
        slot->worker->wake.signal();
        const auto left = (int) (deadline - juce::Time::getMillisecondCounter());   // signed: the counter wraps

        if (slot->worker->finished.wait (juce::jmax (0, left)))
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
                ++*leftBehind;

                if (slot->worker->job != nullptr)
                    slot->worker->job->givenUpFlag = true;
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

void AudioCueOpeningThread::start()
{
    started = true;

    for (auto n = (int) workers.size(); n < limits.servingThreads; ++n)
        startWorker();

    startTimer (50);
}

bool AudioCueOpeningThread::startWorker()
{
    auto slot = std::make_unique<Slot>();
    slot->worker = std::make_shared<Worker> (fileSystems, leftBehind);
    slot->worker->owner = this;

    try
    {
        slot->thread = std::thread (serve, slot->worker);
    }
    catch (const std::system_error&)
    {
        // No thread to be had (the system's limit): the jobs wait, and the timer tries again.
        writeToDebugLog ("CueOpen thread could not be started");
        return false;
    }

    workers.push_back (std::move (slot));
    return true;
}

void AudioCueOpeningThread::add (std::shared_ptr<Job> job)
{
    job->queuedAt = juce::Time::getMillisecondCounter();
    const auto where = fileSystems->fileSystemOf (job->path);
    job->device = where.device;
    job->folder = where.folder;

    // Its file system holds calls that do not return: refused at once, as the job would
    // wait for good. Told as any give-up is, from the message loop.
    const auto held = fileSystems->isHeld (job->device);

    {
        const juce::ScopedLock sl (lock);
        queue.erase (std::remove_if (queue.begin(), queue.end(), [&] (const std::shared_ptr<Job>& waiting)
                                     {
                                         return waiting->owner == job->owner;
                                     }),
                     queue.end());

        if (! held)
            queue.push_back (job);
    }

    if (held)
    {
        giveUpHeld (*job);
        juce::MessageManager::callAsync ([job] { job->givenUp(); });
        return;
    }

    makeRoomForCues();
    wakeAll();
}

void AudioCueOpeningThread::makeRoomForCues()
{
    // A cue's file (a GO waits for it, or a standby) gets a thread at once, also while
    // every thread is busy with other files (a group's, or decoders counting lengths);
    // a waveform's waits its turn.
    if (! started)
        return;

    // Counted under the lock, the file systems asked after it: asking looks at the
    // threads working there.
    std::map<juce::uint64, int> waitingOn;

    {
        const juce::ScopedLock sl (lock);

        for (auto& waiting : queue)
            if (waiting->urgency != Urgency::background)
                ++waitingOn[waiting->device];
    }

    int waitingForCues = 0;

    for (auto& [device, n] : waitingOn)
        if (! fileSystems->isFull (device))
            waitingForCues += n;

    for (auto idle = countIdleThreads(); idle < waitingForCues && (int) workers.size() < limits.servingThreads + limits.maxInSlowJobs; ++idle)
        startWorker();
}

int AudioCueOpeningThread::countIdleThreads() const
{
    int idle = 0;

    for (auto& slot : workers)
        if (slot->worker->idle.load())
            ++idle;

    return idle;
}

void AudioCueOpeningThread::wakeAll()
{
    for (auto& slot : workers)
        slot->worker->wake.signal();
}

int AudioCueOpeningThread::getNumJobsWaiting() const
{
    const juce::ScopedLock sl (lock);
    return (int) queue.size();
}

std::shared_ptr<AudioCueOpeningThread::Job> AudioCueOpeningThread::takeNextJob()
{
    const juce::ScopedLock sl (lock);

    // The first of the most urgent, among those whose file system can take more work
    // (each asked once: it looks at the threads working there).
    auto next = queue.end();
    std::map<juce::uint64, bool> full;

    for (auto it = queue.begin(); it != queue.end(); ++it)
    {
        if (next != queue.end() && (*it)->urgency <= (*next)->urgency)
            continue;

        // A folder whose walk had not come back when the job was added is known by now,
        // or its walk waits on the file system a call of the job would wait on.
        if ((*it)->path.isNotEmpty())
        {
            const auto where = fileSystems->fileSystemOf ((*it)->path, 0);
            (*it)->device = where.device;
            (*it)->folder = where.folder;
        }

        auto known = full.find ((*it)->device);

        if (known == full.end())
            known = full.emplace ((*it)->device, fileSystems->isFull ((*it)->device)).first;

        if (! known->second)
            next = it;
    }

    if (next == queue.end())
        return {};

    auto job = std::move (*next);
    queue.erase (next);
    job->work = fileSystems->beginWork (job->device);   // under the lock: the next choice counts it
    return job;
}

void AudioCueOpeningThread::giveUpHeld (Job& job) const
{
    job.giveUpReason = GiveUp::fileSystemHeld;
    job.timeLimitMs = juce::jmax (100, fileSystems->getStuckForMs (job.device));
    job.givenUpFlag = true;
}

void AudioCueOpeningThread::hurry (const void* owner, Urgency urgency)
{
    {
        const juce::ScopedLock sl (lock);

        for (auto& waiting : queue)
            if (waiting->owner == owner && waiting->urgency < urgency)
                waiting->urgency = urgency;
    }

    makeRoomForCues();
    wakeAll();
}

void AudioCueOpeningThread::serve (std::shared_ptr<Worker> w)
{
    ThreadName::set (ThreadName::numbered ("CueOpen", threadNumbering));

    {
        const juce::ScopedLock sl (w->lock);
        w->hasCpuClock = ::pthread_getcpuclockid (::pthread_self(), &w->cpuClock) == 0;
        w->tid = FileSystemAccounting::getCurrentThreadId();
    }

    for (;;)
    {
        std::shared_ptr<Job> job;

        {
            const juce::ScopedLock sl (w->lock);

            if (w->owner == nullptr)
                break;

            job = w->owner->takeNextJob();
            w->job = job;
            w->idle = job == nullptr;
            w->startedAt = juce::Time::getMillisecondCounter();
            w->slow = false;
            w->markedAt = w->startedAt;
            w->cpuAtMark = w->hasCpuClock ? FileSystemAccounting::threadCpuNs (w->cpuClock) : 0;
            w->sleepsAtMark = FileSystemAccounting::countSleeps (w->tid);
        }

        if (job == nullptr)
        {
            w->wake.wait (-1);
            continue;
        }

        job->perform (w->formats);
        w->fileSystems->endWork (job->work);

        bool wasLeftBehind = false;

        {
            const juce::ScopedLock sl (w->lock);
            wasLeftBehind = w->leftBehind;
            w->slow = false;

            if (std::exchange (w->inStuckCall, false))
                w->fileSystems->callReturned (job->device);

            w->job.reset();     // the job itself is freed after the lock, with job
        }

        if (wasLeftBehind)
            writeToDebugLog ("CueOpen thread left behind has returned from " + job->describe());

        // Its priority cannot be raised again without a privilege: a fresh thread serves.
        {
            const juce::ScopedLock sl (w->lock);

            if (w->lowered)
                break;
        }
    }

    {
        const juce::ScopedLock sl (w->lock);
        w->exited = true;

        if (w->leftBehind)
            --*w->leftBehindCount;
    }

    w->finished.signal();
}

int AudioCueOpeningThread::countThreadsInSlowJobs() const
{
    auto n = leftBehind->load();

    for (auto& slot : workers)
    {
        const juce::ScopedLock sl (slot->worker->lock);

        if (slot->worker->slow)
            ++n;
    }

    return n;
}

int AudioCueOpeningThread::countServingThreads() const
{
    int serving = 0;

    for (auto& slot : workers)
    {
        const juce::ScopedLock sl (slot->worker->lock);

        if (! slot->worker->slow && ! slot->worker->lowered)
            ++serving;
    }

    return serving;
}

void AudioCueOpeningThread::watchCalls (Worker& w, juce::uint32 ran)
{
    // Under the worker's lock. A slow job whose thread has hardly used the processor
    // since the last look, and that the kernel shows waiting, waits in a call on its file
    // system; one that works (a decoder counting a long file, also one that gets little of
    // a loaded machine) does not hold that file system up.
    if (ran < (juce::uint32) limits.slowMs || ! w.hasCpuClock)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    const auto wall = now - w.markedAt;

    if (wall < (juce::uint32) juce::jmax (1, limits.slowMs))
        return;

    // A thread that slept and woke since then (a share that is only slow answers each
    // call late) is not held in one call: only one that has not woken at all is.
    const auto cpu = FileSystemAccounting::threadCpuNs (w.cpuClock);
    const auto sleeps = FileSystemAccounting::countSleeps (w.tid);
    const auto asleep = FileSystemAccounting::usedLittleOf (cpu - w.cpuAtMark, wall) && ! FileSystemAccounting::isThreadRunnable (w.tid);
    const auto waiting = asleep && (sleeps < 0 || sleeps == w.sleepsAtMark);
    w.markedAt = now;
    w.cpuAtMark = cpu;
    w.sleepsAtMark = sleeps;

    if (! asleep && ! w.lowered)
    {
        fileSystems->judgedWorking (w.job->work);

        if (::setpriority (PRIO_PROCESS, (id_t) w.tid, longWorkNiceness) == 0)
            w.lowered = true;
    }

    if (waiting == w.inStuckCall)
        return;

    w.inStuckCall = waiting;

    if (waiting)
    {
        // Where its path's walk waits by now, should the walk not have begun when the job
        // was taken (a loaded machine): the call waits there too.
        if (const auto where = fileSystems->fileSystemOf (w.job->path, 0); w.job->path.isNotEmpty() && where.device != 0)
        {
            w.job->device = where.device;
            w.job->folder = where.folder;
            fileSystems->moveWork (w.job->work, where.device);
        }

        fileSystems->callStuck (w.job->device, w.startedAt);
    }
    else
        fileSystems->callReturned (w.job->device);
}

void AudioCueOpeningThread::retireIdleExtras()
{
    // Threads beyond the serving number that sit idle end again, once no job waits
    // for one (the fresh threads a group's GO got may not have taken theirs yet), or
    // when they are more than the limits allow.
    if (getNumJobsWaiting() > 0 && (int) workers.size() <= limits.servingThreads + limits.maxInSlowJobs)
        return;

    auto serving = countServingThreads();

    for (auto i = workers.size(); i > 0 && serving > limits.servingThreads; --i)
    {
        auto& w = *workers[i - 1]->worker;
        bool idle = false;

        {
            const juce::ScopedLock sl (w.lock);
            idle = w.job == nullptr && ! w.lowered;

            if (idle)
            {
                w.owner = nullptr;
                w.idle = false;
            }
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

    // Threads that ended after a job they worked long in.
    for (auto i = workers.size(); i > 0; --i)
    {
        bool ended = false;

        {
            const juce::ScopedLock sl (workers[i - 1]->worker->lock);
            ended = workers[i - 1]->worker->exited;
        }

        if (ended)
        {
            workers[i - 1]->thread.join();
            workers.erase (workers.begin() + (std::ptrdiff_t) (i - 1));
        }
    }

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

            watchCalls (w, ran);

            if (ran >= (juce::uint32) limits.timeLimitMs)
            {
                stuck = w.job;
                stuck->giveUpReason = w.inStuckCall ? GiveUp::stuckInACall : GiveUp::ranTooLong;
                stuck->timeLimitMs = limits.timeLimitMs;
                stuck->givenUpFlag = true;
                w.owner = nullptr;   // from now on it touches nothing of this
                w.leftBehind = true;
                ++*leftBehind;
            }
        }

        if (stuck == nullptr)
            continue;

        writeToDebugLog ("CueOpen thread left behind, still in " + stuck->describe() + " after "
                         + juce::String (limits.timeLimitMs) + " ms (" + juce::String (leftBehind->load())
                         + " left behind)");
        w.wake.signal();
        slot->thread.detach();
        workers.erase (workers.begin() + (std::ptrdiff_t) (i - 1));
        givenUp.push_back (std::move (stuck));
    }

    // Jobs whose file system holds calls that do not return are refused now, as are
    // those that found no thread for as long as a job may run (every thread was taken):
    // they cost only themselves too, and no thread.
    {
        const juce::ScopedLock sl (lock);

        for (auto it = queue.begin(); it != queue.end();)
        {
            // Its folder is named only where calls are stuck: a disk merely busy (its
            // opens not yet judged, on a loaded machine) has answered.
            const auto held = fileSystems->isHeld ((*it)->device);

            if (held || now - (*it)->queuedAt >= (juce::uint32) limits.timeLimitMs)
            {
                if (held)
                {
                    giveUpHeld (**it);
                }
                else
                {
                    (*it)->giveUpReason = GiveUp::ranTooLong;
                    (*it)->timeLimitMs = limits.timeLimitMs;
                    (*it)->givenUpFlag = true;
                }

                givenUp.push_back (std::move (*it));
                it = queue.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    // Fresh threads for the ones held in slow jobs, up to the cap; one always serves
    // the queue, whatever the cap.
    if (started)
    {
        for (;;)
        {
            const auto serving = countServingThreads();

            if (serving >= limits.servingThreads || (serving > 0 && countThreadsInSlowJobs() >= limits.maxInSlowJobs))
                break;

            if (! startWorker())
                break;
        }

        retireIdleExtras();
        makeRoomForCues();

        // A file system that answers again lets its waiting jobs go.
        if (getNumJobsWaiting() > 0)
            wakeAll();
    }

    for (auto& job : givenUp)
        job->givenUp();
}
