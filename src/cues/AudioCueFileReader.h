#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** A sound file opened for an audio cue or its waveform: the framework's reader for it,
    made only once the file and its header have passed the checks that reader relies on,
    and handing out samples that are finite and within full scale.

    On a damaged header the framework's WAV and AIFF readers divide by a frame size of
    zero, loop for ever on frames larger than their buffer, read float flags over integer
    data, and a rate of a billion makes the resampler take gigabytes; every check here
    stands for one of those. The user is told the reason in one line. The readers also
    parse the text of a file's metadata chunks (XML among it) without looking at its size
    or encoding; nothing here uses metadata, so they are shown those chunks as padding.
    The file is opened so that one replaced by a FIFO cannot block.

    Opening reads the header and may scan the whole file, so it runs on a worker thread,
    never on the message or the device thread. A reader serves one thread at a time.
*/
class AudioCueFileReader  : public juce::AudioFormatReader
{
public:
    /** The audio-cue engine's outputs: a file with more channels is refused. */
    static constexpr int maxChannels = 8;
    static constexpr double minSampleRate = 1000.0, maxSampleRate = 768000.0;

    ~AudioCueFileReader() override;

    /** What the path alone says, without touching the disk: empty when the file may be
        opened, else why not (no file chosen, not a full path). */
    static juce::String checkPath (const juce::String& path);

    /** Opens the file after every check; none, with the reason in whyNot, when it fails
        one. Worker threads only. */
    static std::unique_ptr<AudioCueFileReader> open (const juce::File& file, juce::AudioFormatManager& formats,
                                                     juce::String& whyNot);

    /** The extension from the last "." on, when that dot stands after the last folder
        separator ("/" or "\"); empty otherwise. */
    static juce::String extensionOf (const juce::String& path);

    /** Non-finite samples become 0 and the others are clipped to full scale. */
    static void makeSafe (float* samples, int numSamples) noexcept;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    explicit AudioCueFileReader (std::unique_ptr<juce::AudioFormatReader> checkedReader);

    std::unique_ptr<juce::AudioFormatReader> source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueFileReader)
};
