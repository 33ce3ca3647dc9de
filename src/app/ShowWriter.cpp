/*
 * Runs queued jobs one at a time on a worker thread and completes them on the message thread.
 * add() fills the queue; Thread::run() takes the front job, runs it and posts its finished() with
 * callAsync. The queue, running and finishing are shared under lock, while owner and waiters
 * belong to the message thread. A job that reports no progress for stuckMilliseconds counts as
 * stuck, and giveUpRunningJob() can detach its thread and move the waiting jobs to a new one.
 */
#include "app/ShowWriter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
    juce::uint32 now() noexcept     { return juce::Time::getMillisecondCounter(); }
}

//==============================================================================
void ShowWriter::Progress::moved() noexcept
{
    lastMove = now();
}

bool ShowWriter::Progress::shouldStop() const noexcept
{
    const auto* current = job.load();
    return stop.load() || (current != nullptr && current->isCancelled());
}

//==============================================================================
/** One thread and the jobs it runs. A thread given up keeps this alive for as long as
    its job waits, and then ends without touching anything else. */
struct ShowWriter::Thread  : std::enable_shared_from_this<Thread>
{
    void start()
    {
        worker = std::thread ([self = shared_from_this()] { self->run(); });
    }

    void run()
    {
        juce::Thread::setCurrentThreadName ("ShowWriter");

        for (;;)
        {
            std::shared_ptr<Job> job;

            {
                std::unique_lock<std::mutex> held (lock);
                // With exit set, the worker still drains the queue first, since only an empty
                // queue ends it here.
                wake.wait (held, [this] { return exit || ! queue.empty(); });

                if (queue.empty())
                    return;

                job = queue.front();
                queue.pop_front();
                running = job;
                progress.job = job.get();
                // Starts the stall clock afresh; otherwise the idle time before this job would
                // count and isStuck() could answer true at once.
                progress.lastMove = now();
            }

            // A job cancelled while queued skips run() but still gets finished().
            if (! progress.shouldStop())
                job->run (progress);

            bool leftBehind = false;

            {
                // Clearing running and raising finishing under one lock leaves no moment when
                // isBusy() sees neither.
                const std::lock_guard<std::mutex> held (lock);
                progress.job = nullptr;
                running.reset();
                leftBehind = givenUp;

                if (! leftBehind)
                    ++finishing;
            }

            idle.notify_all();

            if (leftBehind)
                return;

            juce::MessageManager::callAsync ([self = shared_from_this(), job]
            {
                {
                    const std::lock_guard<std::mutex> held (self->lock);
                    --self->finishing;
                }

                if (self->owner == nullptr)
                    return;

                job->finished();

                // Read again, as owner is null if finished() destroyed the writer or gave up this
                // thread.
                if (auto* writer = self->owner)
                    writer->tellWaiters();
            });
        }
    }

    bool isBusy (bool countFinishing) const
    {
        const std::lock_guard<std::mutex> held (lock);
        return running != nullptr || ! queue.empty() || (countFinishing && finishing > 0);
    }

    bool isStuck() const
    {
        const std::lock_guard<std::mutex> held (lock);
        // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 10 is 16 ms.
        return running != nullptr && now() - progress.lastMove.load() >= (juce::uint32) stuckMilliseconds;
    }

    /** Cancelling a job that waits in the queue also stops it when it comes up. */
    void cancelRunningForGood()
    {
        if (running != nullptr)
            running->cancel();

        progress.stop = true;
    }

    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<std::shared_ptr<Job>> queue;
    std::shared_ptr<Job> running;
    Progress progress;
    int finishing = 0;
    bool exit = false, givenUp = false;
    std::thread worker;

    // Message thread only.
    ShowWriter* owner = nullptr;
};

//==============================================================================
ShowWriter::ShowWriter()
    : thread (std::make_shared<Thread>())
{
    thread->owner = this;
    thread->start();
}

ShowWriter::~ShowWriter()
{
    stopTimer();

    // Each round gives up one stuck job and the rest go on with the new thread, until nothing runs
    // or waits.
    while (! waitUntilIdle())
        giveUpRunningJob();

    thread->owner = nullptr;

    {
        const std::lock_guard<std::mutex> held (thread->lock);
        thread->exit = true;
    }

    thread->wake.notify_all();

    if (thread->worker.joinable())
        thread->worker.join();

    masterReference.clear();
}

void ShowWriter::add (std::shared_ptr<Job> job)
{
    {
        const std::lock_guard<std::mutex> held (thread->lock);
        thread->queue.push_back (std::move (job));
    }

    thread->wake.notify_all();
}

bool ShowWriter::isBusy() const noexcept
{
    return thread->isBusy (true);
}

bool ShowWriter::isStuck() const noexcept
{
    return thread->isStuck();
}

void ShowWriter::whenIdle (std::function<void (bool)> callback)
{
    // The callback gets false when idle, here even before whenIdle() returns, and true when a job
    // is stuck.
    if (! isBusy())
    {
        callback (false);
        return;
    }

    waiters.push_back (std::move (callback));

    if (! isTimerRunning())
        startTimer (100);
}

bool ShowWriter::waitUntilIdle()
{
    std::unique_lock<std::mutex> held (thread->lock);

    for (;;)
    {
        // Posted completions are not counted: they need the message thread, which this call
        // blocks.
        if (thread->running == nullptr && thread->queue.empty())
            return true;

        if (thread->running != nullptr && now() - thread->progress.lastMove.load() >= (juce::uint32) stuckMilliseconds)
            return false;

        // Timed, because a stuck job does not notify idle and the stall must be checked again.
        thread->idle.wait_for (held, std::chrono::milliseconds (50));
    }
}

juce::File ShowWriter::getRunningJobFolder() const
{
    const std::lock_guard<std::mutex> held (thread->lock);
    return thread->running != nullptr ? thread->running->getFolder() : juce::File();
}

void ShowWriter::giveUpRunningJob()
{
    auto next = std::make_shared<Thread>();
    std::shared_ptr<Job> job;

    {
        const std::lock_guard<std::mutex> held (thread->lock);

        if (thread->running == nullptr)
            return;

        job = thread->running;
        // Set under the lock that run() takes to clear running: either run() sees the flag and
        // posts no finished(), or running was already null above and givenUp() is not called.
        thread->givenUp = true;
        thread->cancelRunningForGood();
        next->queue.swap (thread->queue);
    }

    thread->owner = nullptr;
    thread->worker.detach();
    thread = next;
    thread->owner = this;
    thread->start();

    if (! thread->queue.empty())
        thread->wake.notify_all();

    job->givenUp();
    tellWaiters();
}

void ShowWriter::timerCallback()
{
    tellWaiters();
}

void ShowWriter::tellWaiters()
{
    if (waiters.empty())
    {
        stopTimer();
        return;
    }

    const bool busy = isBusy();

    if (busy && ! isStuck())
        return;

    // Moved out first, so a callback that calls whenIdle() again adds to a fresh list and restarts
    // the timer instead of changing the list being walked.
    auto told = std::move (waiters);
    waiters.clear();
    stopTimer();

    for (auto& waiter : told)
        waiter (busy);
}
