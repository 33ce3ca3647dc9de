#pragma once

#include "cues/PatchedInputStream.h"

#include <juce_core/juce_core.h>

/** Finds how much sound a FLAC file holds without decoding it: its stream info as the
    decoder takes it, and, from the file's end, the last whole frame (frame headers by
    their CRC-8, frames by their CRC-16). Reads the file, so worker threads only.
*/
class FlacEndFinder
{
public:
    /** What a FLAC stream's STREAMINFO block says, and where its frames begin. */
    struct StreamInfo
    {
        juce::int64 infoAt = -1;            // the STREAMINFO body the decoder takes
        juce::int64 firstFrameAt = -1;      // past the last metadata block; -1 when not found
        int minBlockSize = 0, maxBlockSize = 0;
        juce::int64 totalFrames = 0;        // 0: not given
    };

    /** The metadata blocks as the decoder reads them, after the first "fLaC" in the file:
        the last STREAMINFO is the one it takes. A file that ends inside them, or a
        STREAMINFO too short to be one, stops the decoder: no frames are read. False when
        it finds no STREAMINFO. */
    static bool readStreamInfo (juce::InputStream& file, StreamInfo& info);

    /** The frames a FLAC stream holds up to the end of its last whole frame, found from
        the file's end without decoding: the last frame header whose CRC-8 is right and
        whose frame's CRC-16 is right at the end of the frames, or else (the file is cut
        inside that frame) the first frame of the last header that follows on from the
        one before it. -1 when the end of the file gives no answer within bounds. */
    static juce::int64 findFramesHeld (juce::InputStream& file, const StreamInfo& info);

    /** STREAMINFO's total as a reader is to see it: the 36 bits at info + 13, the four
        bits above them (byteBefore) kept. */
    static PatchedInputStream::Patch makeTotalPatch (const StreamInfo& info, juce::uint8 byteBefore, juce::int64 frames);

    /** The most bytes the search from the end reads. */
    static constexpr juce::int64 maxScanBytes = 16 * 1024 * 1024;

    /** The most metadata blocks looked at. */
    static constexpr int maxMetadataBlocks = 100000;
};
