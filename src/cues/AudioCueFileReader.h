#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/** A sound file opened for an audio cue or its waveform, handing out samples that are
    finite and within full scale.

    WAV, RF64, AIFF and AIFC headers are read here and nowhere else: the framework's
    readers for them divide by values of the file, allocate what its chunks claim and
    parse the text of its metadata (XML among it) without regard to size or encoding.
    The walk over the chunks reaches them as those readers would, takes only the
    format (channels, bits, sample kind, rate), where the sound lies and how long it
    is, checks each, and the samples are then read here with the framework's sample
    converters. No other byte of such a header reaches framework code.
    FLAC and Ogg Vorbis are decoded by their own libraries (FlacFrameReader,
    OggVorbisReader), as long as the sound the file holds: a FLAC to the end of its last
    whole frame, counted from its first frame's number, an Ogg Vorbis to where its
    packets come to, both found from the file's end without decoding it. A read from
    any start gives the frames a read from the start gives there. An Ogg's decoder is
    shown only the whole pages of its Vorbis sound, a damaged or missing one passed over
    as its players pass over it but its time kept, silent, and only streams whose
    headers build a decoder (OggPageWalk); its open walks a few MB of it. A FLAC frame
    that fails its check is silence in its place, the frames around it as they are.

    A sound that claims more than the file holds is cut to the whole frames there are;
    getDeclaredLength still says what the header gave (a WAV's or AIFF's sizes, a
    FLAC's stream info, an Ogg's last page), so that the user can be told.
    The user is told why a file is refused in one line. The file is opened so that one
    replaced by a FIFO cannot block.

    Opening reads the header and the file's end, a bounded amount, and a FLAC that gives
    no length is decoded to count it (for maxLengthCountMs at most); so it runs on a
    worker thread, never on the message or the device thread. A reader serves one
    thread at a time.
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

    /** How long a file may be decoded to count its length (a FLAC whose header and end
        give none) before the file is refused. */
    static constexpr int maxLengthCountMs = 3000;

    /** Opens the file after every check; none, with the reason in whyNot, when it fails
        one. Worker threads only. A decode that counts the file's length asks shouldGiveUp
        between its reads and stops, the file unopened, once it says so (the job that
        opens the file was given up) or once it has run for maxLengthCountMs. */
    static std::unique_ptr<AudioCueFileReader> open (const juce::File& file, juce::AudioFormatManager& formats,
                                                     juce::String& whyNot,
                                                     const std::function<bool()>& shouldGiveUp = {});

    /** The extension from the last "." on, when that dot stands after the last folder
        separator ("/" or "\"); empty otherwise. */
    static juce::String extensionOf (const juce::String& path);

    /** Non-finite samples become 0 and the others are clipped to full scale. */
    static void makeSafe (float* samples, int numSamples) noexcept;

    /** Gives a reader that reads through another the other's rate, size, format and
        metadata. */
    static void copyDetails (const juce::AudioFormatReader& from, juce::AudioFormatReader& to);

    /** The frames the file's header gives; more than lengthInSamples when the file
        holds less sound than that. */
    juce::int64 getDeclaredLength() const noexcept      { return declaredLength; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    AudioCueFileReader (std::unique_ptr<juce::AudioFormatReader> checkedReader, juce::int64 framesDeclared);

    std::unique_ptr<juce::AudioFormatReader> source;
    juce::int64 declaredLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueFileReader)
};
