#pragma once

#include "cues/OggPageWalk.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Reads an Ogg Vorbis stream with libvorbisfile as its own players do, but keeping the
    time past a hole (a page damaged or missing): the library counts the packets after a
    hole on from where the sound before it ended until a page's granule position puts
    it right, so what follows a hole would come early by what was lost. Those packets
    are held until the granule position that ends them and put where it says; the
    frames lost, and the first packet after them (its overlap is with sound that is
    not its own), are silence. Reads that start elsewhere than where the last ended
    seek with the library's own sample-exact seek, except near a hole, whose packets
    that seek would misplace as well: such a read decodes through the hole from before
    it, as the whole read does. Float samples; a chained stream's channels beyond
    those of its link are silent. Serves one thread at a time.
*/
class OggVorbisReader  : public juce::AudioFormatReader
{
public:
    /** The decoder on `file` (which it owns from then on); none when libvorbisfile opens
        no Vorbis stream in it. lengthInSamples is the library's count of the file. */
    static std::unique_ptr<OggVorbisReader> create (juce::InputStream* file,
                                                    const std::vector<OggPageWalk::Hole>& holes = {},
                                                    std::shared_ptr<const std::vector<OggPageWalk::Hole>> holesFoundLater = {});

    ~OggVorbisReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The most stretches decoded to reach a read's start before the rest is silence. */
    static constexpr int maxStretchesToStart = 4096;

    /** The most frames held after a hole for the granule position that places them;
        past it they are put where the library counts them. */
    static constexpr int maxHeldFrames = 1 << 18;

    /** The most holes close behind one another that a read's start goes back over. */
    static constexpr int maxHolesSoughtPast = 16;

private:
    struct File;

    /** Where the sound is broken, as positions in it: `from` where the sound before
        ends, `to` where the first packets after it that a granule position places end. */
    struct Hole
    {
        juce::int64 from, to;
    };

    explicit OggVorbisReader (juce::InputStream* file);

    bool decodeNext();
    void take (float* const* pcm, int link, int count, int at);
    void placeHeld (juce::int64 before, int held, juce::int64 end, int firstAfterHole);
    int linkOf (juce::uint32 serial) const;
    juce::int64 positionOf (juce::int64 granule, int link) const;
    juce::int64 seekTargetFor (juce::int64 position) const;
    void learnHole (juce::int64 from, juce::int64 to);
    void learnHole (const OggPageWalk::Hole& hole);

    std::unique_ptr<File> vorbis;
    std::vector<std::vector<float>> stretch;        // the samples decoded last
    juce::int64 stretchStart = 0, stretchEnd = 0;
    juce::int64 gapFrom = 0;                        // from here to the stretch: lost in a hole, silence
    bool positioned = false, gotStretch = false;
    std::vector<Hole> holes;
    std::shared_ptr<const std::vector<OggPageWalk::Hole>> holesFoundLater;   // by the file's view past its walk

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggVorbisReader)
};
