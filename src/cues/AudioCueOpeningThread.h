#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "cues/FileSystemAccounting.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

/** The audio-cue engine's opening threads ("CueOpen 1", "CueOpen 2" ...): open sound
    files for the players and the waveforms, and make and fill the players' new streams,
    so that neither a slow disk nor a decoder scanning a whole file holds the message
    thread or the streaming of the sounds already playing. Jobs are queued on the message
    thread and hand their results back to it themselves (MessageManager::callAsync); a
    job waiting is replaced by a newer one of the same owner. The most urgent job waiting
    goes first, so a waveform's reader never holds up a sound that a GO waits for.

    A few threads serve the queue side by side, so that one slow file does not hold the
    files queued after it. A job that has run for slowJobMs no longer counts as serving:
    a fresh thread takes its place, so a thread always serves the queue. Each job is
    counted under the file system of its file (FileSystemAccounting): a job whose thread
    has run that long without using the processor, and sleeps, and has not woken since
    the last look (one whose calls come back, however late, sleeps again and again),
    waits in a call that does not return, and once its file system holds
    FileSystemAccounting::maxStuckCalls such calls (closes that hang included), the jobs
    queued for it are refused at once, without a thread, while those of every other file
    system are taken at once. Before anything is judged, a
    file system gets no more work at a time than FileSystemAccounting::maxWorkThatMayWait
    jobs whose threads sleep without their calls coming back (or that have just begun):
    one that has just stopped answering holds no more threads than that. A job
    that works that long (a decoder counting a file's length) has its thread's priority
    lowered, so that it takes the processor from no good file's open nor from the
    sound; that thread ends after its job. A cue's open that finds no thread idle gets a
    fresh one at once.
    A job that has run, or waited, for jobTimeLimitMs is given up: its result is not
    wanted, it is told so (isGivenUp) and stops what it can, and its owner hears why.
    The thread running it cannot be stopped safely, so it is left to finish (or not) on
    its own, with everything it uses; the debug log names it and its file, and it counts
    under its file system until its call returns. A message-thread timer watches the time.
    Deleting this waits at most stopTimeoutMs for the jobs still running.
*/
class AudioCueOpeningThread  : private juce::Timer
{
public:
    /** Most urgent first; jobs of one urgency in the order they came. */
    enum class Urgency { background = 0, cue = 1, start = 2 };

    /** Why a job was given up. */
    enum class GiveUp
    {
        none,
        ranTooLong,          // it worked for the whole time limit
        stuckInACall,        // a call of it on its file system did not return for the whole time limit
        fileSystemHeld       // its file system holds calls that do not return: refused without a thread
                             // (the time limit given is how long the oldest of them has waited)
    };

    /** One piece of work; perform runs on an opening thread with that thread's format
        manager. */
    struct Job
    {
        virtual ~Job() = default;
        virtual void perform (juce::AudioFormatManager& formats) = 0;

        /** Message thread, at most once: perform has run (or the job has waited) for
            jobTimeLimitMs and is given up (getGiveUpReason says why); its result, should
            it still come, is not wanted. perform may still be running meanwhile, so only
            what it does not write may be looked at here. */
        virtual void givenUp() {}

        /** What the job works on, for the debug log (a file's path). */
        virtual juce::String describe() const   { return "a job"; }

        /** True once the job is given up: perform stops what it can (a decode that
            counts a file's length looks at it). Any thread. */
        bool isGivenUp() const noexcept                 { return givenUpFlag.load(); }
        /** Set before givenUp is called, with the time limit it ran into. */
        GiveUp getGiveUpReason() const noexcept         { return giveUpReason; }
        int getTimeLimitMs() const noexcept             { return timeLimitMs; }
        /** The folder of the job's file as its path reaches it (its links followed as far
            as known), to name to the user. */
        juce::String getFolder() const                  { return folder.isNotEmpty() ? folder : path.upToLastOccurrenceOf ("/", false, false); }

        /** Whose job it is: a newer job of the same owner replaces this one while it waits. */
        const void* owner = nullptr;
        /** Set before add; hurry raises it while the job waits. */
        Urgency urgency = Urgency::background;
        /** The file the job works on, so that it counts under that file's file system;
            empty for a job that touches no file. Set before add. */
        juce::String path;
        /** Message thread: when it was added. */
        juce::uint32 queuedAt = 0;

    private:
        friend class AudioCueOpeningThread;
        std::atomic<bool> givenUpFlag { false };
        GiveUp giveUpReason = GiveUp::none;
        int timeLimitMs = jobTimeLimitMs;
        juce::uint64 device = 0;   // of its file system, set by add and again when it is taken
        juce::String folder;       // its file's, links followed
        int work = 0;              // counted under it while it runs
    };

    /** How many threads serve the queue while no job is slow. */
    static constexpr int numServingThreads = 3;
    /** A job running this long makes room for a fresh thread. */
    static constexpr int slowJobMs = 250;
    /** How long one job may take (or wait) before it is given up. */
    static constexpr int jobTimeLimitMs = 4000;
    /** The most threads held in slow or given-up jobs at once, all file systems
        together; a last bound, as each file system is held to a few of them first. A
        thread serves the queue even then. */
    static constexpr int maxThreadsInSlowJobs = 32;
    /** How long deleting this waits for the jobs still running. */
    static constexpr int stopTimeoutMs = 500;

    struct Limits
    {
        int servingThreads = numServingThreads;
        int slowMs = slowJobMs;
        int timeLimitMs = jobTimeLimitMs;
        int maxInSlowJobs = maxThreadsInSlowJobs;
    };

    /** The file systems are the engine's, shared with its other threads; without them
        the opener keeps its own. */
    explicit AudioCueOpeningThread (std::shared_ptr<FileSystemAccounting> fileSystems = {});
    ~AudioCueOpeningThread() override;

    /** Tests narrow or shorten the limits; the defaults are the constants above.
        Message thread, before start or while idle. */
    void setLimits (const Limits& newLimits);
    const Limits& getLimits() const noexcept    { return limits; }

    void start();
    /** Message thread. */
    void add (std::shared_ptr<Job> job);
    /** The job of the owner waiting, if any, goes ahead of those less urgent. Message thread. */
    void hurry (const void* owner, Urgency urgency);

    /** This opener's threads left behind in given-up jobs that have not returned yet. Any thread. */
    int getNumThreadsLeftBehind() const noexcept    { return leftBehind->load(); }
    /** Threads serving the queue or in a job now, left-behind ones not counted. Message thread. */
    int getNumThreads() const noexcept              { return (int) workers.size(); }
    /** Jobs waiting for a thread. Any thread. */
    int getNumJobsWaiting() const;

    FileSystemAccounting& getFileSystems() noexcept { return *fileSystems; }

private:
    struct Worker;
    struct Slot;

    static void serve (std::shared_ptr<Worker> worker);
    std::shared_ptr<Job> takeNextJob();     // a worker, under its lock
    void giveUpHeld (Job&) const;
    bool startWorker();
    int countThreadsInSlowJobs() const;
    int countServingThreads() const;
    int countIdleThreads() const;
    void makeRoomForCues();
    void watchCalls (Worker& w, juce::uint32 ran);
    void retireIdleExtras();
    void wakeAll();
    void timerCallback() override;

    const std::shared_ptr<FileSystemAccounting> fileSystems;
    const std::shared_ptr<std::atomic<int>> leftBehind { std::make_shared<std::atomic<int>> (0) };

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Job>> queue;

    // Message thread.
    Limits limits;
    std::vector<std::unique_ptr<Slot>> workers;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (AudioCueOpeningThread)
};
