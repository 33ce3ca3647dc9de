#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <thread>
#include <vector>

/** The audio-cue engine's "AudioFileOpeningThread": opens sound files for the players
    and the waveforms, and makes and fills the players' new streams, so that neither a
    slow disk nor a decoder scanning a whole file holds the message thread or the
    streaming of the sounds already playing. Jobs are queued on the message thread and
    hand their results back to it themselves (MessageManager::callAsync); a job waiting
    is replaced by a newer one of the same owner. The most urgent job waiting goes
    first, so a waveform's reader never holds up a sound that a GO waits for.

    A job that has run for jobTimeLimitMs is given up: a file system that hangs or a file
    the framework's readers loop on must cost that one file, not every cue after it. The
    thread running it cannot be stopped safely, so it is left to finish (or not) on its
    own, with everything it uses, and a fresh thread of the same name serves the queue.
    A message-thread timer watches the time. Deleting this waits at most stopTimeoutMs
    for a running job.
*/
class AudioCueOpeningThread  : private juce::Timer
{
public:
    /** Most urgent first; jobs of one urgency in the order they came. */
    enum class Urgency { background = 0, cue = 1, start = 2 };

    /** One piece of work; perform runs on this thread with its format manager. */
    struct Job
    {
        virtual ~Job() = default;
        virtual void perform (juce::AudioFormatManager& formats) = 0;

        /** Message thread, at most once: perform has run for jobTimeLimitMs and is given
            up; its result, should it still come, is not wanted. perform may still be
            running meanwhile, so only what it does not write may be looked at here. */
        virtual void givenUp() {}

        /** Whose job it is: a newer job of the same owner replaces this one while it waits. */
        const void* owner = nullptr;
        /** Set before add; hurry raises it while the job waits. */
        Urgency urgency = Urgency::background;
    };

    /** How long one job may take before it is given up. */
    static constexpr int jobTimeLimitMs = 4000;
    /** How long deleting this waits for a job still running. */
    static constexpr int stopTimeoutMs = 500;

    AudioCueOpeningThread();
    ~AudioCueOpeningThread() override;

    void start();
    /** Message thread. */
    void add (std::shared_ptr<Job> job);
    /** The job of the owner waiting, if any, goes ahead of those less urgent. Message thread. */
    void hurry (const void* owner, Urgency urgency);

private:
    struct Worker;

    static void serve (std::shared_ptr<Worker> worker);
    std::shared_ptr<Job> takeNextJob();     // a worker, under its lock
    void startWorker();
    void timerCallback() override;

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Job>> queue;

    // Message thread: the thread serving the queue now.
    std::shared_ptr<Worker> worker;
    std::thread workerThread;

    JUCE_DECLARE_NON_COPYABLE (AudioCueOpeningThread)
};
