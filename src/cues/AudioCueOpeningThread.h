#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

/** The audio-cue engine's "AudioFileOpeningThread"s: open sound files for the players
    and the waveforms, and make and fill the players' new streams, so that neither a
    slow disk nor a decoder scanning a whole file holds the message thread or the
    streaming of the sounds already playing. Jobs are queued on the message thread and
    hand their results back to it themselves (MessageManager::callAsync); a job waiting
    is replaced by a newer one of the same owner. The most urgent job waiting goes
    first, so a waveform's reader never holds up a sound that a GO waits for.

    A few threads serve the queue side by side, so that one slow file does not hold the
    files queued after it. A job that has run for slowJobMs no longer counts as serving:
    a fresh thread takes its place. A job that has run for jobTimeLimitMs is given up (as
    is one that has waited that long for a thread): a file system that hangs or a file
    the framework's readers loop on must cost that one file, not every cue after it. The
    thread running it cannot be stopped safely, so it is left to finish (or not) on its
    own, with everything it uses; the debug log names it and its file. The threads busy
    with slow or given-up jobs are capped at maxThreadsInSlowJobs, so a disk that stops
    answering cannot make them without end. A message-thread timer watches the time.
    Deleting this waits at most stopTimeoutMs for the jobs still running.
*/
class AudioCueOpeningThread  : private juce::Timer
{
public:
    /** Most urgent first; jobs of one urgency in the order they came. */
    enum class Urgency { background = 0, cue = 1, start = 2 };

    /** One piece of work; perform runs on an opening thread with that thread's format
        manager. */
    struct Job
    {
        virtual ~Job() = default;
        virtual void perform (juce::AudioFormatManager& formats) = 0;

        /** Message thread, at most once: perform has run (or the job has waited) for
            jobTimeLimitMs and is given up; its result, should it still come, is not
            wanted. perform may still be running meanwhile, so only what it does not
            write may be looked at here. */
        virtual void givenUp() {}

        /** What the job works on, for the debug log (a file's path). */
        virtual juce::String describe() const   { return "a job"; }

        /** Whose job it is: a newer job of the same owner replaces this one while it waits. */
        const void* owner = nullptr;
        /** Set before add; hurry raises it while the job waits. */
        Urgency urgency = Urgency::background;
        /** Message thread: when it was added. */
        juce::uint32 queuedAt = 0;
    };

    /** How many threads serve the queue while no job is slow. */
    static constexpr int numServingThreads = 3;
    /** A job running this long makes room for a fresh thread. */
    static constexpr int slowJobMs = 250;
    /** How long one job may take (or wait) before it is given up. */
    static constexpr int jobTimeLimitMs = 4000;
    /** The most threads held in slow or given-up jobs at once. */
    static constexpr int maxThreadsInSlowJobs = 8;
    /** How long deleting this waits for the jobs still running. */
    static constexpr int stopTimeoutMs = 500;

    struct Limits
    {
        int servingThreads = numServingThreads;
        int slowMs = slowJobMs;
        int timeLimitMs = jobTimeLimitMs;
        int maxInSlowJobs = maxThreadsInSlowJobs;
    };

    AudioCueOpeningThread();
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

    /** Threads left behind in given-up jobs that have not returned yet (any process-wide
        count of this class's instances). */
    static int getNumThreadsLeftBehind() noexcept;
    /** Threads serving the queue or in a job now, left-behind ones not counted. Message thread. */
    int getNumThreads() const noexcept          { return (int) workers.size(); }

private:
    struct Worker;
    struct Slot;

    static void serve (std::shared_ptr<Worker> worker);
    std::shared_ptr<Job> takeNextJob();     // a worker, under its lock
    void startWorker();
    int countThreadsInSlowJobs() const;
    void retireIdleExtras();
    void timerCallback() override;

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Job>> queue;

    // Message thread.
    Limits limits;
    std::vector<std::unique_ptr<Slot>> workers;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (AudioCueOpeningThread)
};
