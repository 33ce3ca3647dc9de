#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** The thread "ShowWriter": digests, encodes and writes what a pass over the show made
    (a change check, a backup, a save), one job at a time in the order given, off the
    message thread.

    A job tells the writer as it goes that it moves (each piece digested or written). One
    that has not moved for stuckMilliseconds counts as stuck, as when the folder it writes
    into stopped answering: it can be given up, and then its thread is left to it, the job
    is told to stop should the call it waits in ever come back, and the jobs after it run
    on a new thread. Nothing a job leaves half done replaces a good file: the project
    file's writer goes through a temporary file beside it.

    Made and driven on the message thread.
*/
class ShowWriter  : private juce::Timer
{
public:
    struct Job;

    /** What a job sees of its run: any thread. */
    class Progress
    {
    public:
        /** Another piece done. */
        void moved() noexcept;
        /** The job was cancelled or given up: it stops at once, writing nothing more. */
        bool shouldStop() const noexcept;

    private:
        friend class ShowWriter;
        std::atomic<juce::uint32> lastMove { 0 };
        std::atomic<bool> stop { false };
        std::atomic<const Job*> job { nullptr };
    };

    struct Job
    {
        virtual ~Job() = default;

        /** On the writer's thread. */
        virtual void run (Progress& progress) = 0;

        /** On the message thread once run() has returned; not for a job given up. */
        virtual void finished() = 0;

        /** On the message thread when the writer gave the job up while it ran. */
        virtual void givenUp() {}

        /** The folder the job writes into, for a message that it does not answer. */
        virtual juce::File getFolder() const        { return {}; }

        /** Asks the job to stop at its next piece, whether it runs or waits. Any thread. */
        void cancel() noexcept              { cancelled = true; }
        bool isCancelled() const noexcept   { return cancelled.load(); }

    private:
        std::atomic<bool> cancelled { false };
    };

    ShowWriter();
    /** Waits for the jobs, but gives up one that is stuck. */
    ~ShowWriter() override;

    /** Runs the job after those given before it. */
    void add (std::shared_ptr<Job> job);

    /** A job runs or waits. */
    bool isBusy() const noexcept;

    /** The running job has not moved for stuckMilliseconds. */
    bool isStuck() const noexcept;

    /** Calls back once no job runs or waits (at once when none does), with false; or
        with true once the running job counts as stuck, which is then still running. */
    void whenIdle (std::function<void (bool stuck)> callback);

    /** Blocks until no job runs or waits, or the running one counts as stuck: true when
        idle. For the end of the program, when nothing else is left to run. */
    bool waitUntilIdle();

    /** The folder of the running job (none when it writes nothing or none runs). */
    juce::File getRunningJobFolder() const;

    /** Leaves the running job to its thread and runs the others on a new one; the job is
        told. */
    void giveUpRunningJob();

    static constexpr int stuckMilliseconds = 2000;

private:
    struct Thread;

    void timerCallback() override;
    void tellWaiters();

    std::shared_ptr<Thread> thread;
    std::vector<std::function<void (bool)>> waiters;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ShowWriter)
    JUCE_DECLARE_NON_COPYABLE (ShowWriter)
};
