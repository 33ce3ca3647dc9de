#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** Picks the pages of an Ogg file's sound that the framework's Vorbis decoder is to be
    shown: the pages of the first Vorbis stream, and of the streams chained after it that
    have its channels and rate, each page whole and its CRC right. Pages of other streams
    (of a stream multiplexed with the sound, or of none begun) are left out, and bytes
    between pages too. A page damaged or missing is passed over, as the sound's own
    players pass over it, and the sound goes on at the next good one; where the pages'
    numbers break is noted (getHoles), for the reader to keep the time there. A page
    whose granule position has no place among those before it (back in time, as a page
    repeated or moved; or not what its packets come to, a position or a lacing damaged)
    is left out, as though missing, so that the decoder meets the same stream from every
    start; and where each stream's sound begins is found (getLinks), also when its first
    pages are missing. The sound ends before a chained stream of
    other channels or another rate, and before a chained stream whose headers do not
    decode; a first stream whose headers do not is refused.

    The decoder is shown nothing else because it cannot take it: a file with another
    stream's page and a damaged page of the sound makes it hand the Ogg library a page
    whose header is another's, which the library copies with a negative size; a chained
    stream of fewer channels has a reader copy channels the decoder does not have; and a
    setup header whose codebooks cannot be built has the Vorbis library divide by zero
    the second time it builds the decoder. Each stream's headers are therefore decoded
    here, and a decoder built from them, as the decoder will.

    At the open the first maxOpenWalkBytes are walked. Where the file's last page is of
    the stream then played, the rest is checked as it is read (its pages of that stream
    pass); else (a chain of streams, or a stream multiplexed with the sound) the whole
    file is walked at the open, at most maxWalkBytes of it. Worker threads only: it reads
    the file.
*/
class OggPageWalk
{
public:
    /** Walks the file from its start; stops walking once shouldGiveUp says so. */
    explicit OggPageWalk (juce::InputStream& file, const std::function<bool()>& shouldGiveUp = {});

    /** Empty when the sound may be played, else why not, as the reader tells the user
        ("is damaged: ...", "is refused: ..."). */
    const juce::String& getRefusal() const noexcept        { return refusal; }

    /** Where the sound's page numbers break (a page damaged or missing, or numbered on
        by more than one): the granule position of the last page before with one, and of
        the first after with one (-1: none walked). A read near one is to decode through
        it from before it, as the whole read does. Past the walk: -1, none seen. */
    struct Hole
    {
        juce::uint32 serial;
        juce::int64 granuleBefore, granuleAfter;
        bool beforeLastPage;    // the page of granuleAfter is its stream's last
    };

    /** Where a stream's sound is counted from: the granule position at which the decoder
        starts counting it (of its first audio page with one, less what its packets give),
        and where it really begins, which is earlier where the pages before that one are
        missing: at the stream's start, as streams begin, as far as those pages could
        hold. */
    struct Link
    {
        juce::uint32 serial;
        juce::int64 decoderFrom, soundFrom;
    };

    /** The file as the decoder is to see it: the pages picked one after another, then
        whatever was not walked, checked as it is read; reads from `file`, which the walk
        read. The breaks in the numbers of the pages past the walk are added to
        `holesFound` as the view reads them (on the thread that reads it). */
    std::unique_ptr<juce::InputStream> createView (std::unique_ptr<juce::InputStream> file,
                                                   std::shared_ptr<std::vector<Hole>> holesFound = {}) const;

    /** The frames the sound's last page past its damage says it had beyond the pages
        picked; 0 when it is not damaged, or what follows the damage says nothing
        believable. */
    juce::int64 getFramesCutOff() const noexcept            { return framesCutOff; }

    /** The pages walked were missing, damaged or out of place (some were left out or
        are shown otherwise than the file has them), or a stream does not begin with its
        first page's packets, as a damaged first page may not. */
    bool foundDamage() const noexcept                       { return damaged; }

    /** The breaks in the pages walked, in order; at most maxHoles. */
    const std::vector<Hole>& getHoles() const noexcept      { return holes; }

    /** A page's first header bytes as the decoder is shown them. */
    struct GranulePatch
    {
        juce::int64 at;                     // where the page starts in the file
        std::array<unsigned char, 27> header;
    };

    /** The streams of the sound walked whose start was found, in order; at most maxLinks. */
    const std::vector<Link>& getLinks() const noexcept      { return links; }

    static constexpr size_t maxHoles = 1 << 16;
    static constexpr size_t maxLinks = 1 << 16;

    /** Past this a damaged stream's granule position means nothing. */
    static constexpr juce::int64 believableGranule = (juce::int64) 1 << 56;

    static constexpr int blockBytes = 1 << 20;
    static constexpr juce::int64 maxOpenWalkBytes = 4 << 20;
    static constexpr juce::int64 maxWalkBytes = (juce::int64) 2 << 30;

    /** Bytes before the first page of the sound that are looked through. */
    static constexpr juce::int64 maxBytesBeforeSound = 16 * 1024 * 1024;

    /** The most runs of pages picked with others between them (a stream multiplexed with
        the sound has one run for each page of the sound): the sound ends after them. */
    static constexpr size_t maxPieces = 1 << 20;

    /** A run of the file's bytes the picked pages take. */
    struct Piece
    {
        juce::int64 at, length;
    };

private:
    std::vector<Piece> pieces;
    std::vector<Hole> holes;
    std::vector<Link> links;
    std::vector<GranulePatch> granulePatches;   // the first stream's positions shown less where its sound begins
    juce::String refusal;
    juce::int64 framesCutOff = 0;
    juce::int64 fileLength = 0, walkedTo = 0;
    bool checksTail = false;             // the pages past walkedTo are checked as they are read
    bool damaged = false;
    juce::uint32 tailSerial = 0;         // of the stream they are to be
};
