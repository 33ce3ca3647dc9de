#pragma once

#include "cues/FlacEndFinder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

/** Reads a FLAC stream with libFLAC, each decoded frame put where its header's number
    says, counted from the stream's first frame: a frame the decoder loses is silence in
    its place, and the sound after it keeps its time. A read that starts elsewhere than
    where the last one ended goes to the frame that holds its start, found by the frame
    headers (FlacEndFinder::findFrameBefore), and decodes from there; libFLAC's own seek
    lands frames off in streams of small blocks. Past damage (a frame that fails its
    CRC-16 or does not decode) libFLAC finds the next frame only after the one that
    follows, which it hands over as silence: that one is decoded again from its own
    header, as a read that starts in it decodes it. Only the channels a frame holds are
    read; further ones repeat its last. Samples are 32-bit integers, left-justified.
    Serves one thread at a time.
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

    /** The most frames decoded to reach a read's start before it is given up as silence. */
    static constexpr int maxFramesToStart = 4096;

private:
    struct Decoder;

    FlacFrameReader (juce::InputStream* file, const FlacEndFinder::StreamInfo& info);

    bool decodeFrom (juce::int64 position);
    bool decodeNext();
    void takeFrame (const void* frame, const int* const* buffer);

    const FlacEndFinder::StreamInfo info;
    std::unique_ptr<Decoder> decoder;
    juce::int64 framesEnd = 0;              // the file's byte where the frames end
    juce::int64 base = 0;                   // the first frame's number
    std::vector<std::vector<int>> frameSamples;
    juce::int64 frameStart = 0, frameEnd = 0;   // the frame decoded last, as positions in the sound
    juce::int64 gapFrom = 0;                // from here to that frame: lost, silence
    bool positioned = false;                // the decoder goes on from that frame
    bool gotFrame = false;
    juce::int64 nextExpected = 0;           // where a frame with no number goes
    juce::int64 resyncAt = -1;              // libFLAC met damage: decode from here again
    juce::int64 resyncedAt = -1;            // where it last did so since the read's start was found

    friend struct FlacDecoderCallbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacFrameReader)
};
