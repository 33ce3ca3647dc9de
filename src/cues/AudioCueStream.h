#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "cues/AudioCueLevelMatrix.h"
#include "cues/AudioCueStartClock.h"
#include "cues/FileIdentity.h"

#include <atomic>
#include <functional>
#include <memory>

/** One run of an audio cue's sound through its file from a start frame: its own reader,
    a ring of frames at the device rate, and the counts that say where in the file a
    played frame lies.

    An opening thread makes the stream and fills it before handing it over; after that
    only the player's streaming thread (AudioCueStreamer) writes the ring and only the
    device thread reads it, so neither locks. The message thread owns it, starts it with
    a ticket of the start clock, and frees it once neither of the other threads holds it.
*/
class AudioCueStream
{
public:
    static constexpr int numOutputs = 8;
    /** About half a second of sound at the device rate is kept read ahead. */
    static constexpr double readAheadSeconds = 0.5;
    static constexpr int minRingFrames = 8192;
    /** What one visit of the streaming thread reads at most, so that one player's
        decoding does not hold up the others'. */
    static constexpr int chunkFrames = 4096;

    /** What a stream was made for, to tell whether it still fits its cue. */
    struct Fit
    {
        juce::String path;
        const void* gains = nullptr;   // whose level matrix it plays with
        double inPoint = 0.0, outPoint = 0.0, deviceRate = 0.0;
        bool looping = false;

        bool operator== (const Fit& other) const noexcept
        {
            return path == other.path && gains == other.gains && inPoint == other.inPoint
                && outPoint == other.outPoint && deviceRate == other.deviceRate
                && looping == other.looping;
        }
    };

    AudioCueStream (std::unique_ptr<juce::AudioFormatReader> reader, std::shared_ptr<const AudioCueLevelMatrix::Gains> gains,
                    double deviceRate, juce::int64 startFrame, juce::int64 inFrame, juce::int64 endFrame, bool looping);
    ~AudioCueStream();

    /** Keeps the descriptor the file's identity was taken from, to tell when the file
        is written over in place: its header would no longer fit its bytes. A change of
        its name, mode or links changes no byte, and the stream reads on. */
    void watchFile (int descriptor, const FileIdentity& id) noexcept;

    /** Streaming thread (or the opening thread before the hand-over): reads up to
        maxFrames more into the ring. Nothing more is read once the file has changed, and
        a full ring touches no file at all. */
    void fill (int maxFrames);

    /** Device thread: adds the frames due in this block into the buffer's outputs and
        returns true when the stream has just played its last frame. The stream's first
        frame sounds on the sample its start ticket went at (plus its join offset), and
        every later frame that many samples on: frames due earlier (a late file joining
        the others, or read-ahead that fell short) are passed over, so the sound stays
        in step with those started with it. */
    bool render (juce::AudioBuffer<float>& buffer, int numSamples, const AudioCueStartClock& clock,
                 std::atomic<juce::int64>& underruns) noexcept;

    /** Message thread, before the device thread renders the stream (again): its first
        frame, or the next one after a pause, sounds where the ticket's group goes,
        joinOffsetFrames later. */
    void startWith (juce::uint64 ticket, juce::int64 joinOffsetFrames = 0) noexcept;

    Fit fit;
    FileIdentity identity;   // of the file the stream was opened on

    /** The file position in seconds of the next frame to be played. */
    double getPositionSeconds() const noexcept;

    /** Device rate frames that were due and had not been read ahead: how long the
        stream has run dry, all together. Any thread. */
    juce::int64 getFramesMissed() const noexcept    { return framesMissed.load (std::memory_order_relaxed); }

    int getNumReady() const noexcept                { return fifo.getNumReady(); }
    bool isFull() const noexcept                    { return writingDone.load() || fifo.getFreeSpace() == 0; }
    bool isWritingDone() const noexcept             { return writingDone.load(); }
    bool hasEnded() const noexcept                  { return ended.load (std::memory_order_acquire); }
    bool hasStarted() const noexcept                { return consumed.load() > 0; }
    bool endsAtFileEnd() const noexcept             { return endFrame >= reader->lengthInSamples; }
    /** The file was written over after it was opened; reading stopped there. */
    bool hasFileChanged() const noexcept            { return fileChanged.load(); }
    double getDeviceRate() const noexcept           { return deviceRate; }

    juce::int64 startFrameInFile() const noexcept   { return startFrame; }
    juce::int64 endFrameInFile() const noexcept     { return endFrame; }

    std::unique_ptr<juce::AudioFormatReader> reader;

    /** Tests hold a read here: called before each read ahead (on an opening thread or a
        player's streaming thread), with the file's path. None by default; the caller
        keeps the function alive until no thread is inside it. */
    using ReadHook = std::function<void (const juce::String& path)>;
    static void setReadHookForTests (ReadHook* hook) noexcept;

    /** The stream the source points to, announced in the hazard slot of the thread that
        reads it (the device thread, a streaming thread): the announcement is made, then
        the source checked again, and the message thread replaces the source before it
        looks at the announcements, so a stream it frees is never announced afterwards. */
    static AudioCueStream* acquire (const std::atomic<AudioCueStream*>& source, std::atomic<AudioCueStream*>& hazard) noexcept;

private:
    struct SegmentSource;

    juce::int64 deviceFramesFor (juce::int64 fileFrames) const noexcept;
    bool resamplerNeeded() const noexcept;
    void beginPass (juce::int64 fromFrame);
    void write (int n);
    void readInto (int ringStart, int count);

    std::shared_ptr<const AudioCueLevelMatrix::Gains> gains;
    const double fileRate, deviceRate;
    const int numChannels;
    const juce::int64 startFrame, inFrame, endFrame;
    juce::int64 firstFrames = 0, loopFrames = 0;
    bool looping = false;

    const int ringFrames;
    juce::AudioBuffer<float> ring;
    float* const* channels = nullptr;
    juce::AbstractFifo fifo;

    // Streaming thread.
    std::unique_ptr<SegmentSource> segment;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::AudioBuffer<float> chunk;
    juce::int64 readPosition = 0, writtenInPass = 0;
    bool firstPass = true;
    std::atomic<bool> writingDone { false }, fileChanged { false };
    int fd = -1;

    // Set by the message thread while the device thread does not render the stream,
    // taken by the device thread; the join offset goes with it.
    std::atomic<juce::uint64> startTicket { AudioCueStartClock::atOnce };
    juce::int64 joinOffset = 0;

    // Device thread.
    juce::int64 anchor = 0;   // the sample on which frame 0 sounds (or would have)
    std::atomic<juce::int64> consumed { 0 };
    std::atomic<juce::int64> framesMissed { 0 };
    std::atomic<bool> ended { false };

    JUCE_DECLARE_NON_COPYABLE (AudioCueStream)
};
