#include "cues/FlacFrameReader.h"
#include "cues/DecodedRun.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace
{
    /** A frame holds at most this many sample frames. */
    constexpr int maxBlockSize = 65536;

    /** Bytes the decoder may look through for a frame before it is told the file ends
        there: a run of junk is not searched to its end on the device thread. */
    constexpr juce::int64 maxBytesBetweenFrames = 8 * 1024 * 1024;
}

struct FlacFrameReader::Decoder
{
    ~Decoder()
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    juce::int64 bytesSinceFrame = 0;
    std::function<bool()> shouldStop;       // while the frames are counted
    bool damageMet = false;                 // libFLAC met damage in this decode
    bool stopped = false;
};

struct FlacDecoderCallbacks
{
    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& reader = *static_cast<FlacFrameReader*> (client);

        auto& d = *reader.decoder;

        // Counting, the opener may give up between any two reads; playing, junk is looked
        // through only so far.
        if (d.shouldStop != nullptr ? (d.stopped = d.stopped || d.shouldStop()) : d.bytesSinceFrame > maxBytesBetweenFrames)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        const auto got = reader.input->read (buffer, (int) std::min (*bytes, (size_t) 65536));
        *bytes = (size_t) std::max (0, got);
        reader.decoder->bytesSinceFrame += std::max (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__bool eof (const FLAC__StreamDecoder*, void* client)
    {
        return static_cast<FlacFrameReader*> (client)->input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        static_cast<FlacFrameReader*> (client)->takeFrame (frame, reinterpret_cast<const int* const*> (buffer));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        auto& reader = *static_cast<FlacFrameReader*> (client);
        const auto& info = block->data.stream_info;
        reader.sampleRate = info.sample_rate;
        reader.bitsPerSample = info.bits_per_sample;
        reader.numChannels = info.channels;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        static_cast<FlacFrameReader*> (client)->decoder->damageMet = true;
    }
};

//==============================================================================
FlacFrameReader::FlacFrameReader (juce::InputStream* file, const FlacEndFinder::StreamInfo& streamInfo)
    : juce::AudioFormatReader (file, "FLAC file"), info (streamInfo), decoder (std::make_unique<Decoder>())
{
    lengthInSamples = 0;
    base = info.firstParsed && info.firstFollowedOn ? info.firstSample : 0;
}

FlacFrameReader::~FlacFrameReader() = default;

std::unique_ptr<FlacFrameReader> FlacFrameReader::create (juce::InputStream* file, const FlacEndFinder::StreamInfo& info)
{
    std::unique_ptr<FlacFrameReader> reader (new FlacFrameReader (file, info));
    auto* d = reader->decoder->decoder;

    if (d == nullptr || info.firstFrameAt < 0 || ! file->setPosition (0)
         || FLAC__stream_decoder_init_stream (d, FlacDecoderCallbacks::read, nullptr, nullptr, nullptr, FlacDecoderCallbacks::eof, FlacDecoderCallbacks::write,
                                              FlacDecoderCallbacks::metadata, FlacDecoderCallbacks::error, reader.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return {};

    FLAC__stream_decoder_process_until_end_of_metadata (d);

    if (reader->sampleRate <= 0 || reader->numChannels < 1 || reader->numChannels > 8)
        return {};

    reader->frameSamples.assign (reader->numChannels, std::vector<int> ((size_t) maxBlockSize));
    reader->framesEnd = FlacEndFinder::findFramesEnd (*file, info);
    return reader;
}

void FlacFrameReader::takeFrame (const void* frameToTake, const int* const* buffer)
{
    const auto& header = static_cast<const FLAC__Frame*> (frameToTake)->header;
    const auto count = (int) std::min (header.blocksize, (unsigned int) maxBlockSize);
    const auto frameChannels = (int) header.channels;

    // Past damage (a frame that failed its CRC-16, or whose sound does not decode) libFLAC
    // finds the next frame only inside or after the one that follows, and hands that over
    // as silence too: only the first frame it hands over is taken.
    if (count <= 0 || frameChannels <= 0 || (gotFrame && decoder->damageMet))
        return;

    const auto number = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER ? (juce::int64) header.number.sample_number
                                                                                      : nextExpected + base;
    frameStart = number - base;
    frameEnd = frameStart + count;
    nextExpected = frameEnd;
    gotFrame = true;
    decoder->bytesSinceFrame = 0;

    // Left-justified in 32 bits, as the frame's own bits say.
    const auto shift = (unsigned int) juce::jlimit (0, 31, 32 - (int) header.bits_per_sample);

    for (int c = 0; c < (int) numChannels; ++c)
    {
        const auto* src = buffer[std::min (c, frameChannels - 1)];
        auto* dest = frameSamples[(size_t) c].data();

        if (src == nullptr)
            std::fill (dest, dest + count, 0);
        else
            for (int i = 0; i < count; ++i)
                dest[i] = (int) ((juce::uint32) src[i] << shift);
    }
}

bool FlacFrameReader::decodeFrom (juce::int64 position)
{
    const auto frame = FlacEndFinder::findFrameBefore (*input, info, framesEnd, position + base);
    positioned = false;
    gotFrame = false;
    resyncAt = -1;

    if (frame.at < 0 || ! FLAC__stream_decoder_flush (decoder->decoder) || ! input->setPosition (frame.at))
        return false;

    decoder->bytesSinceFrame = 0;
    nextExpected = frame.firstSample - base;
    frameStart = frameEnd = nextExpected;
    positioned = true;
    return true;
}

bool FlacFrameReader::decodeNext()
{
    gotFrame = false;

    // The frame after damage is found again from its own header, as a read that starts in
    // it finds it.
    if (positioned && resyncAt >= 0)
    {
        const auto at = resyncAt;

        if (! decodeFrom (at))
            return false;

        resyncedAt = at;
    }

    decoder->damageMet = false;

    if (positioned)
        FLAC__stream_decoder_process_single (decoder->decoder);

    positioned = gotFrame;

    // Only onwards from where it last did so: a damaged stream whose frames are not in
    // order is not decoded round and round.
    if (gotFrame && decoder->damageMet && frameEnd > resyncedAt)
        resyncAt = frameEnd;

    return gotFrame;
}

juce::int64 FlacFrameReader::countFrames (const std::function<bool()>& shouldStop)
{
    if (! FLAC__stream_decoder_flush (decoder->decoder) || ! input->setPosition (info.firstFrameAt))
        return 0;

    positioned = true;
    nextExpected = 0;
    resyncAt = -1;
    resyncedAt = -1;
    juce::int64 end = 0;
    decoder->shouldStop = shouldStop != nullptr ? shouldStop : [] { return false; };
    decoder->stopped = false;

    while (decodeNext() && ! decoder->stopped)
        end = std::max (end, frameEnd);

    const auto stopped = decoder->stopped;
    decoder->shouldStop = nullptr;
    positioned = false;
    gotFrame = false;
    block = -1;
    blockLive = false;
    return stopped ? -1 : end;
}

void FlacFrameReader::startBlock (juce::int64 index)
{
    block = index;
    blockReached = index * blockFrames;
    framesInBlock = 0;
    resyncAt = -1;
    resyncedAt = -1;
    blockLive = decodeFrom (blockReached);
    furthestEnd = -1;
}

bool FlacFrameReader::nextFrameOfBlock()
{
    while (blockLive)
    {
        if (++framesInBlock > maxFramesInBlock || ! decodeNext())
            break;

        // Frames follow on, or after damage skip a frame or two: one numbered further
        // ahead than that is a damaged header, and is passed over.
        if (furthestEnd >= 0 && frameStart >= furthestEnd + 2 * (juce::int64) maxBlockSize)
            continue;

        furthestEnd = std::max (furthestEnd, frameEnd);
        return true;
    }

    blockLive = false;
    gotFrame = false;
    return false;
}

bool FlacFrameReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    const auto clear = [&] (int from, int count) { DecodedRun::clear (dest, numDest, destOffset, from, count); };

    int done = 0;

    while (done < numSamples)
    {
        const auto at = start + done;
        const auto wanted = numSamples - done;

        if (at < 0 || at >= lengthInSamples)
        {
            const auto n = at < 0 ? (int) std::min ((juce::int64) wanted, -at) : wanted;
            clear (done, n);
            done += n;
            continue;
        }

        // A run read from an earlier position than it has reached is decoded again from
        // its start: the frame that serves a position is the first one from there that
        // ends past it.
        const auto index = at / blockFrames;
        const auto inBlock = (int) std::min ((juce::int64) wanted, std::min (lengthInSamples, (index + 1) * blockFrames) - at);

        if (index != block || at < blockReached)
            startBlock (index);

        while (blockLive && ! (gotFrame && frameEnd > at))
            nextFrameOfBlock();

        int n = inBlock;

        if (! blockLive)
            clear (done, n);
        else if (frameStart > at)   // lost before the frame: silence
            clear (done, n = (int) std::min ((juce::int64) inBlock, frameStart - at));
        else
            DecodedRun::copy (dest, numDest, destOffset, done, frameSamples, (int) numChannels, at - frameStart,
                              n = (int) std::min ((juce::int64) inBlock, frameEnd - at));

        done += n;
        blockReached = at + n;
    }

    return true;
}
