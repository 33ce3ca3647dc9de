#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Finds how much sound a FLAC file holds without decoding it: its stream info as the
    decoder takes it, and, from the file's end, the last whole frame (frame headers by
    their CRC-8, frames by their CRC-16); and the frame from which to decode to reach a
    sample. Reads the file, so not on the message thread.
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

        // The first frame, as far as its header says: how the stream numbers its frames.
        bool firstParsed = false, firstIsVariable = false;
        int fixedBlockSize = 0;             // what a frame number counts in; 0: not known
        juce::int64 firstSample = 0;        // the first frame's number, in sample frames
        bool firstFollowedOn = false;       // the header after it carries on from it
    };

    /** One frame, by its header. */
    struct Frame
    {
        juce::int64 at = -1;                // its first byte
        juce::int64 firstSample = 0;        // as the stream numbers it
        int blockSize = 0, headerBytes = 0;
    };

    /** The metadata blocks as the decoder reads them, after the first "fLaC" in the file:
        the last STREAMINFO is the one it takes. A file that ends inside them, or a
        STREAMINFO too short to be one, stops the decoder: no frames are read. False when
        it finds no STREAMINFO. */
    static bool readStreamInfo (juce::InputStream& file, StreamInfo& info);

    /** The frames a FLAC stream holds up to the end of its last whole frame, counted
        from its first frame's number (a stream recorded from the middle of another is
        numbered on from there), and no more than its frames' bytes can hold; -1 as
        findFramesHeld. */
    static juce::int64 findLength (juce::InputStream& file, const StreamInfo& info, const std::function<bool()>& shouldGiveUp = {});

    /** The frames a FLAC stream holds up to the end of its last whole frame, found from
        the file's end without decoding: the last frame header whose CRC-8 is right and
        whose frame's CRC-16 is right at the end of the frames, or else (the file is cut
        inside that frame) the first frame of the last header that follows on from the
        one before it. -1 when the end of the file gives no answer within bounds, or once
        shouldGiveUp says so. */
    static juce::int64 findFramesHeld (juce::InputStream& file, const StreamInfo& info, const std::function<bool()>& shouldGiveUp = {});

    /** The frame from which decoding reaches `sample` (as the stream numbers its frames)
        soonest: the last frame at or before it whose header follows on from the one
        before, found by halving the bytes between the first frame and framesEnd and
        then from header to header. The first frame when nothing better is found. Reads
        at most a few frames' bytes at each of some forty places. */
    static Frame findFrameBefore (juce::InputStream& file, const StreamInfo& info, juce::int64 framesEnd, juce::int64 sample);

    /** Where the frames end: before a tag some writers put after the last one. */
    static juce::int64 findFramesEnd (juce::InputStream& file, const StreamInfo& info);

    /** The most sample frames a byte of FLAC frames can hold: a frame of 65,535 takes
        eight bytes at least. */
    static constexpr juce::int64 maxFramesPerByte = 8192;

    /** How far before the first "fLaC" the file is looked through (an ID3v2 tag
        aside): a FLAC file starts with it. */
    static constexpr juce::int64 maxBytesBeforeMarker = 256 * 1024;

    /** The most bytes the search from the end reads. */
    static constexpr juce::int64 maxScanBytes = 16 * 1024 * 1024;

    /** The most metadata blocks looked at. */
    static constexpr int maxMetadataBlocks = 100000;
};
