#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

/** The reader a cue's waveform reads its file through. The framework's thumbnail reads
    on its cache's thread, and also on the message thread while it paints a waveform
    drawn finer than it keeps, each time under a lock the other holds while it reads: a
    read that does not return (the file's share stopped answering) would hold the
    message thread when the page paints, or closes and clears the waveform.

    So every read is made by a thread of this reader's own ("CueWave N") and waited for
    at most readLimitMs. A read that has not come back by then is given up: it gives
    silence and returns false, and so does every read asked while the thread is still in
    it, at once. Once it has come back (a share or a disk that was only slow) the reads
    after it are made again, so one slow read costs only the part of the waveform it was
    for. A read on the message thread (a paint) is waited for messageThreadReadLimitMs
    at most, so a paint holds a GO no longer than that.
    The thread frees the file itself when the reader goes, so no close waits either.
    Any thread; one read at a time.
*/
class AudioCueWaveformReader  : public juce::AudioFormatReader
{
public:
    static constexpr int readLimitMs = 200;
    /** What a read on the message thread (a paint) waits at most. */
    static constexpr int messageThreadReadLimitMs = 20;

    /** silenceGiven, when given, is raised once a read gives silence in place of the
        file's samples, so that a waveform drawn from it is not kept as the file's. */
    explicit AudioCueWaveformReader (std::unique_ptr<juce::AudioFormatReader> source,
                                     std::shared_ptr<std::atomic<bool>> silenceGiven = {});
    ~AudioCueWaveformReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** A read did not come back in time and has not come back yet, or there is nothing
        to read from. */
    bool hasStopped() const noexcept;

    /** Tests see each read asked (on the thread that asks it). None by default; the
        caller keeps the function alive until no thread is inside it. */
    using ReadHook = std::function<void()>;
    static void setReadHookForTests (ReadHook* hook) noexcept;

    /** Tests see each read of the file, on the reader's own thread, before it is made. */
    static void setFileReadHookForTests (ReadHook* hook) noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueWaveformReader)
};
