#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Reads an Ogg Vorbis stream with libvorbisfile as its own players do: past a hole (a
    page damaged or missing) the sound goes on at the next good page, each stretch put
    where the granule positions say, so that what follows a hole keeps its time and the
    frames lost are silence. Reads that start elsewhere than where the last ended seek
    with the library's own sample-exact seek. Float samples; a chained stream's channels
    beyond those of its link are silent. Serves one thread at a time.
*/
class OggVorbisReader  : public juce::AudioFormatReader
{
public:
    /** The decoder on `file` (which it owns from then on); none when libvorbisfile opens
        no Vorbis stream in it. lengthInSamples is the library's count of the file. */
    static std::unique_ptr<OggVorbisReader> create (juce::InputStream* file);

    ~OggVorbisReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The most stretches decoded to reach a read's start before the rest is silence. */
    static constexpr int maxStretchesToStart = 4096;

private:
    struct File;

    explicit OggVorbisReader (juce::InputStream* file);

    bool decodeNext();

    std::unique_ptr<File> vorbis;
    std::vector<std::vector<float>> stretch;        // the samples decoded last
    juce::int64 stretchStart = 0, stretchEnd = 0;
    juce::int64 gapFrom = 0;                        // from here to the stretch: lost in a hole, silence
    bool positioned = false, gotStretch = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggVorbisReader)
};
