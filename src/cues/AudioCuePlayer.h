#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "cues/AudioCueLevelMatrix.h"
#include "engine/PlainAudioProcessor.h"

#include <atomic>
#include <memory>
#include <vector>

class AudioCue;
class Cue;

/** One playback voice of the audio-cue engine: plays the sound file of the audio cue
    bound to it between the cue's in point and end time, once or looping, and adds it
    to the engine's eight outputs with the gains of the cue's level matrix.

    The message thread loads, starts, pauses, stops and moves it. Each start or move
    makes a new stream (its own reader and a read-ahead ring of about half a second at
    the device rate), fills it and hands it to the other threads through an atomic
    pointer; streams that have been replaced are freed back on the message thread once
    neither of the other threads holds them.
    The streaming thread "AudioFileStreamingThread" reads and resamples ahead into the
    ring. The device thread (processBlock) only copies from the ring and adds with
    gain: it never allocates, reads the disk, locks or notifies. It marks the end of
    playback in an atomic flag, and a timer here turns that into one change message.
*/
class AudioCuePlayer  : public PlainAudioProcessor,
                        public juce::ChangeBroadcaster,
                        private juce::TimeSliceClient,
                        private juce::Timer
{
public:
    static constexpr int numOutputs = 8;

    /** The streaming thread is the engine's; it must outlive the player. */
    explicit AudioCuePlayer (juce::TimeSliceThread& streamingThread);
    ~AudioCuePlayer() override;

    /** Changes the binding in both directions: the cue stops listening to its old
        player, takes the new one (or none), which loads the cue's file and is listened
        to. Message thread (the message-manager lock is taken around it). */
    static juce::Result bindPlayerToCue (AudioCue& cue, AudioCuePlayer* player);

    //==============================================================================
    /** Opens the bound cue's file and cues it at the in point. A failure leaves the
        player unloaded and says why. */
    juce::Result loadCueFile();
    /** Stops and drops the file; with releaseCue the binding ends as well. */
    void unload (bool releaseCue);

    /** Resumes when paused, else starts from the cue's in point. */
    void play();
    void pause();
    /** Stops where it is; the file and the cue stay. */
    void stop();

    void setPlayPosition (double seconds);
    double getPlayPosition() const;
    /** (position - in point) / (end time - in point), 0 when that span is empty. */
    double getProgress() const;
    double getLengthSeconds() const noexcept;
    juce::int64 getLengthMs() const noexcept;
    /** The file's channel count, 1 without a file. */
    int getNumChannels() const noexcept;

    bool isLoaded() const noexcept      { return loaded.load(); }
    bool isCued() const noexcept        { return cued.load(); }
    bool isPaused() const noexcept      { return paused.load(); }
    /** Paused, stopping or playing: the player holds a sound in some way. Message thread. */
    bool isActive() const noexcept;

    Cue* getCue() const;
    /** Binds the cue; loads its file when it lives, else unloads keeping the binding. */
    juce::Result setCue (Cue* newCue);

    /** Blocks the device thread found less read ahead than it needed (for the benchmark). */
    juce::int64 getNumUnderruns() const noexcept  { return underruns.load(); }
    /** Frames read ahead and not yet played; 0 without a stream. Message thread. */
    int getNumFramesReadAhead() const;
    /** True when the next numFrames frames are read ahead, or all that is left of the
        sound, or there is no stream. Message thread. */
    bool isReadAheadReady (int numFrames) const;
    /** Frees replaced streams that no other thread holds any more; the timer calls it. */
    void collectGarbage();

    //==============================================================================
    const juce::String getName() const override         { return "AudioCuePlayer"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    /** Device thread: adds the sound into the buffer. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    int getNumPrograms() override                       { return 0; }

private:
    class Stream;

    int useTimeSlice() override;
    void timerCallback() override;

    AudioCue* getAudioCue() const;
    std::unique_ptr<juce::AudioFormatReader> openReader (juce::String& error) const;
    /** Makes, fills and hands over a stream starting at the file frame; false when the
        file can no longer be read (the player then holds no stream). */
    bool startStreamAt (juce::int64 startFrame, std::unique_ptr<juce::AudioFormatReader> reader = {});
    void publish (std::unique_ptr<Stream> stream);
    void handleEndOfStream();
    juce::int64 secondsToFrame (double seconds) const noexcept;
    void forgetFile() noexcept;

    static Stream* acquire (const std::atomic<Stream*>& source, std::atomic<Stream*>& hazard) noexcept;

    juce::TimeSliceThread& streamingThread;
    juce::AudioFormatManager formats;

    // Written by the message thread, read by the device thread.
    std::atomic<bool> loaded { false }, cued { false }, paused { false }, playing { false };
    // Set by the message thread, cleared by the device thread: the next block is left out.
    std::atomic<bool> stopping { false };
    // Set by the device thread when the live stream has played its last frame.
    std::atomic<bool> endPending { false };
    std::atomic<bool> rateChanged { false };
    std::atomic<double> deviceRate { 44100.0 };
    std::atomic<juce::int64> underruns { 0 };

    // The stream the device and streaming threads play; each holds the one it uses in
    // its hazard slot, so the message thread frees only streams nobody holds.
    std::atomic<Stream*> live { nullptr };
    std::atomic<Stream*> deviceHolds { nullptr }, streamerHolds { nullptr };
    std::unique_ptr<Stream> liveOwner;
    std::vector<std::unique_ptr<Stream>> retired;

    // Message thread.
    juce::WeakReference<Cue> cue;
    juce::WeakReference<AudioCueLevelMatrix> levels;
    juce::File file;
    double fileRate = 0.0;
    juce::int64 fileLength = 0;
    int fileChannels = 0;
    double endTime = 0.0, inPoint = 0.0;
    bool looping = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioCuePlayer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCuePlayer)
};
