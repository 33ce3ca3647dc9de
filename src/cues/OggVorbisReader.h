#pragma once

#include "cues/OggPageWalk.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Reads an Ogg Vorbis stream with libvorbisfile as its own players do, but keeping the
    time at a hole (a page damaged or missing) and where the sound begins. The library
    counts the packets after a hole on from where the sound before it ended until a
    page's granule position puts its count right (never at a stream's last page), and
    counts a stream whose first pages are missing from the first page it has. So the
    packets after a hole are held until the library's count jumps to a granule position,
    or reaches where the page walk says the hole ends, and are put there; the frames
    lost, and the first packet after them (its overlap is with sound not its own), are
    silence. A stream's last page after a hole may end inside its last packet, by an
    amount no page left says: it has no place that can be known, and is silence too. Each
    stream is put where the walk says its sound begins (OggPageWalk::Link), so a stream
    whose first audio page is lost keeps its time and its length. Only the library's
    public calls are used: a position is its count (ov_pcm_tell) moved by where the
    stream begins, and granule positions are the walk's.

    Reads that start elsewhere than where the last ended seek with the library's own
    sample-exact seek, except near a hole, whose packets that seek would misplace as well:
    such a read decodes through the hole from before it, as the whole read does. In a
    stream the walk found damaged the library's seek and its decode need not agree (a
    packet it cannot take is passed over differently), so there each run of blockFrames
    is decoded from its own start on, from before a hole near it, and a position takes
    the first stretch from there that ends past it. So a read gives what the whole read
    gives there, whatever was read before. What is held
    for a hole is at most what the pages after it can hold up to a granule position, and
    is let go once the reads are past it. Float samples; a chained stream's channels
    beyond those of its link are silent. Serves one thread at a time.
*/
class OggVorbisReader  : public juce::AudioFormatReader
{
public:
    /** The decoder on `file` (which it owns from then on); none when libvorbisfile opens
        no Vorbis stream in it. The holes and links are the page walk's. */
    static std::unique_ptr<OggVorbisReader> create (juce::InputStream* file, const OggPageWalk* walk = nullptr,
                                                    std::shared_ptr<const std::vector<OggPageWalk::Hole>> holesFoundLater = {});

    ~OggVorbisReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The bytes of samples the reader holds now: one packet's, and while a read is at a
        hole, what it holds for it (for the benchmark and the tests). */
    size_t getBytesHeld() const noexcept;

    /** The most frames held for a hole: what one page of the stream's longest blocks can
        hold, and a packet; the packets after a hole that no position reaches by then
        are put where the library counts them. */
    juce::int64 getMaxHeldFrames() const noexcept       { return maxHeldFrames; }

    /** The most stretches decoded to reach a read's start (in a damaged stream, from its
        run's start) before the rest is silence. */
    static constexpr int maxStretchesToStart = 4096;

    /** A damaged stream's runs, each decoded from its own start on. */
    static constexpr int blockFrames = 65536;

    /** The most holes close behind one another that a read's start goes back over. */
    static constexpr int maxHolesSoughtPast = 16;

private:
    struct File;

    /** Where the sound is broken, as positions in it: `from` where the sound before
        ends, `to` where the first packets after it that a granule position places end.
        A silent one ends its stream: nothing in it can be placed. */
    struct Hole
    {
        juce::int64 from, to;
        bool silent;
    };

    /** One stream of a chain, as the library counts it and as it is heard. */
    struct Link
    {
        juce::uint32 serial = 0;
        juce::int64 decoderStart = 0, decoderLength = 0;   // in the library's count
        juce::int64 start = 0;                             // where it is heard from
        juce::int64 offset = 0;                            // heard position less the library's count
        juce::int64 soundFrom = 0;                         // the granule position heard at `start`
        bool placed = false;                               // the walk found where it begins
    };

    using Samples = std::vector<std::vector<float>>;

    explicit OggVorbisReader (juce::InputStream* file);

    bool decodeNext();
    bool seekTo (juce::int64 target);
    void take (Samples& into, float* const* pcm, int link, int count, int at);
    void placeHeld (juce::int64 before, int numHeld, juce::int64 end, int firstAfterHole);
    int linkOf (juce::uint32 serial) const;
    int linkAt (juce::int64 position) const;
    juce::int64 positionOf (juce::int64 granule, int link) const;
    juce::int64 toDecoder (juce::int64 position) const;
    juce::int64 seekTargetFor (juce::int64 position) const;
    const Hole* holeEndingAfter (juce::int64 position) const;
    void learnHole (const Hole& hole);
    void learnHole (const OggPageWalk::Hole& hole);

    std::unique_ptr<File> vorbis;
    std::vector<Link> links;
    juce::int64 maxHeldFrames = 0;
    Samples stretch;                                // the packet decoded last
    Samples held;                                   // the packets after a hole; empty but there
    const Samples* run = &stretch;                  // what the stretch's frames are read from
    juce::int64 stretchStart = 0, stretchEnd = 0;
    juce::int64 gapFrom = 0;                        // from here to the stretch: lost in a hole, silence
    bool positioned = false, gotStretch = false;
    bool inRuns = false;                            // damaged: each run decoded from its start
    juce::int64 block = -1, blockReached = 0;       // the run decoded, and how far it was read
    int blockStretches = 0;
    std::vector<Hole> holes;
    std::shared_ptr<const std::vector<OggPageWalk::Hole>> holesFoundLater;   // by the file's view past its walk

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggVorbisReader)
};
