#pragma once

#include "cues/FlacEndFinder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

/** Reads a FLAC stream with libFLAC, each decoded frame put where its header's number
    says, counted from the stream's first frame: a frame the decoder loses is silence in
    its place, and the sound after it keeps its time. What a read gives never depends on
    what was read before: each run of blockFrames of the sound (counted from its start)
    is decoded from the frame that holds the run's first frame, found by the frame
    headers (FlacEndFinder::findFrameBefore), and on through the file from there; a
    position in the run takes the first frame so decoded that ends past it, or is
    silence until that frame begins. So a damaged stream (frames out of order, numbered
    wrongly, repeated) sounds the same from every start and at every read, and a frame
    numbered far beyond the one before (a damaged header) is passed over, costing only
    its own place. libFLAC's own seek lands frames off in streams of small blocks and is
    never used. Past damage (a frame that fails its CRC-16 or does not decode) libFLAC
    finds the next frame only after the one that follows, which it hands over as
    silence: that one is decoded again from its own header, as a read that starts in it
    decodes it. Only the channels a frame holds are read; further ones repeat its last.
    Samples are 32-bit integers, left-justified. Serves one thread at a time.
*/
class FlacFrameReader  : public juce::AudioFormatReader
{
public:
    /** The decoder on `file` (the file as it is to be decoded), its stream info read;
        none when libFLAC takes none. lengthInSamples is left at 0 for the caller. */
    static std::unique_ptr<FlacFrameReader> create (juce::InputStream* file, const FlacEndFinder::StreamInfo& info);

    ~FlacFrameReader() override;

    /** The frames the stream holds by decoding every one, from its first frame's number
        to the end of its last; -1 once shouldStop says so between frames. */
    juce::int64 countFrames (const std::function<bool()>& shouldStop);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The runs each decoded from their own first frame on. */
    static constexpr int blockFrames = 65536;

    /** The most frames decoded for one run; past them the rest of the run is silence. */
    static constexpr int maxFramesInBlock = 4096;

private:
    struct Decoder;

    FlacFrameReader (juce::InputStream* file, const FlacEndFinder::StreamInfo& info);

    bool decodeFrom (juce::int64 position);
    bool decodeNext();
    /** From the start of the run that holds `position`, afresh. */
    void startBlock (juce::int64 index);
    /** The run's next frame, a wildly numbered one passed over; false once there is none. */
    bool nextFrameOfBlock();
    void takeFrame (const void* frame, const int* const* buffer);

    const FlacEndFinder::StreamInfo info;
    std::unique_ptr<Decoder> decoder;
    juce::int64 framesEnd = 0;              // the file's byte where the frames end
    juce::int64 base = 0;                   // the first frame's number
    std::vector<std::vector<int>> frameSamples;
    juce::int64 frameStart = 0, frameEnd = 0;   // the frame decoded last, as positions in the sound
    bool positioned = false;                // the decoder goes on from that frame
    juce::int64 block = -1;                 // the run being decoded, -1 for none
    juce::int64 blockReached = 0;           // the furthest position of the run read so far
    bool blockLive = false;                 // its frames go on
    int framesInBlock = 0;
    juce::int64 furthestEnd = 0;            // of the frames of the run taken so far
    bool gotFrame = false;
    juce::int64 nextExpected = 0;           // where a frame with no number goes
    juce::int64 resyncAt = -1;              // libFLAC met damage: decode from here again
    juce::int64 resyncedAt = -1;            // where it last did so since the read's start was found

    friend struct FlacDecoderCallbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacFrameReader)
};
