#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Walks an Ogg file's pages once from its start and picks those of the sound the
    framework's Vorbis decoder is to be shown: the pages of the first Vorbis stream, and
    of the streams chained after it that have its channels and rate, each page whole,
    its CRC right and in the order of its sequence number. Pages of other streams (of a
    stream multiplexed with the sound, or of none begun) are left out, and bytes between
    pages too. The sound ends before the first of its pages that is damaged or missing,
    before a chained stream of other channels or another rate, and before a chained
    stream whose headers do not decode; a first stream whose headers do not is refused.

    The decoder is shown nothing else because it cannot take it: a file with another
    stream's page and a damaged page of the sound makes it hand the Ogg library a page
    whose header is another's, which the library copies with a negative size; a chained
    stream of fewer channels has the framework's reader copy channels the decoder does
    not have; and a setup header whose codebooks cannot be built has the Vorbis library
    divide by zero the second time it builds the decoder. Each stream's headers are
    therefore decoded here, and a decoder built from them, as the decoder will.

    The file is read once, in large blocks, and at most maxWalkBytes of it. Worker
    threads only: it reads the file.
*/
class OggPageWalk
{
public:
    /** Walks the file from its start. */
    explicit OggPageWalk (juce::InputStream& file);

    /** Empty when the sound may be played, else why not, as the reader tells the user
        ("is damaged: ...", "is refused: ..."). */
    const juce::String& getRefusal() const noexcept        { return refusal; }

    /** The pages picked one after another, as the decoder is to see the file; reads
        from `file`, which the walk read. */
    std::unique_ptr<juce::InputStream> createView (std::unique_ptr<juce::InputStream> file) const;

    /** The frames the sound's last page past its damage says it had beyond the pages
        picked; 0 when it is not damaged, or what follows the damage says nothing
        believable. */
    juce::int64 getFramesCutOff() const noexcept            { return framesCutOff; }

    static constexpr int blockBytes = 1 << 20;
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
    juce::String refusal;
    juce::int64 framesCutOff = 0;
};
