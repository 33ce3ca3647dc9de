#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** The audio-cue engine's "AudioFileOpeningThread": opens sound files for the players
    and the waveforms, and makes and fills the players' new streams, so that neither a
    slow disk nor a decoder scanning a whole file holds the message thread or the
    streaming of the sounds already playing. Jobs are queued on the message thread and
    hand their results back to it themselves (MessageManager::callAsync); a job waiting
    is replaced by a newer one of the same owner. The most urgent job waiting goes
    first, so a waveform's reader never holds up a sound that a GO waits for.
*/
class AudioCueOpeningThread  : private juce::Thread
{
public:
    /** Most urgent first; jobs of one urgency in the order they came. */
    enum class Urgency { background = 0, cue = 1, start = 2 };

    /** One piece of work; perform runs on this thread with its format manager. */
    struct Job
    {
        virtual ~Job() = default;
        virtual void perform (juce::AudioFormatManager& formats) = 0;

        /** Whose job it is: a newer job of the same owner replaces this one while it waits. */
        const void* owner = nullptr;
        /** Set before add; hurry raises it while the job waits. */
        Urgency urgency = Urgency::background;
    };

    AudioCueOpeningThread();
    ~AudioCueOpeningThread() override;

    void start();
    /** Message thread. */
    void add (std::shared_ptr<Job> job);
    /** The job of the owner waiting, if any, goes ahead of those less urgent. Message thread. */
    void hurry (const void* owner, Urgency urgency);

private:
    void run() override;
    std::shared_ptr<Job> takeNextJob();

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Job>> queue;
    juce::AudioFormatManager formats;   // this thread's

    JUCE_DECLARE_NON_COPYABLE (AudioCueOpeningThread)
};
