#include "cues/FlacEndFinder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace
{
    using StreamInfo = FlacEndFinder::StreamInfo;

    /** Where a FLAC stream's metadata starts, found as the decoder finds it: after the
        first "fLaC" in the file (an ID3v2 tag skipped, which must then be followed by
        it), unless a frame's sync code comes first. -1 when there is none. */
    juce::int64 findFlacMetadata (juce::InputStream& in)
    {
        juce::BufferedInputStream buffered (in, 65536);
        static const juce::uint8 sync[] = { 'f', 'L', 'a', 'C' }, id3[] = { 'I', 'D', '3' };
        int matched = 0, tagMatched = 0, lookahead = -1;

        const auto next = [&]
        {
            juce::uint8 byte = 0;
            return buffered.read (&byte, 1) == 1 ? (int) byte : -1;
        };

        // Bytes looked through since the start or the last tag skipped.
        auto lookedFrom = (juce::int64) 0;

        for (int x; (x = lookahead >= 0 ? std::exchange (lookahead, -1) : next()) >= 0;)
        {
            if (buffered.getPosition() - lookedFrom > FlacEndFinder::maxBytesBeforeMarker)
                return -1;   // no FLAC file starts so far in: a file of zeros, of another kind

            if (x == sync[matched])
            {
                tagMatched = 0;

                if (++matched == 4)
                    return buffered.getPosition();

                continue;
            }

            if (tagMatched >= 3)
                return -1;

            if (x == id3[tagMatched])
            {
                matched = 0;

                if (++tagMatched == 3)
                {
                    juce::uint8 head[7] = {};

                    if (buffered.read (head, 7) != 7)
                        return -1;

                    const auto size = ((juce::int64) (head[3] & 0x7f) << 21) | ((head[4] & 0x7f) << 14) | ((head[5] & 0x7f) << 7) | (head[6] & 0x7f);

                    if (! buffered.setPosition (buffered.getPosition() + size))
                        return -1;

                    lookedFrom = buffered.getPosition();
                }

                continue;
            }

            tagMatched = 0;

            if (x == 0xff)
            {
                const auto second = next();

                if (second == 0xff)
                    lookahead = second;
                else if (second >= 0 && (second >> 1) == 0x7c)
                    return -1;   // a frame before any metadata
            }

            matched = 0;
        }

        return -1;
    }

    juce::uint8 flacCrc8 (const juce::uint8* data, size_t size) noexcept
    {
        juce::uint8 crc = 0;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];

            for (int b = 0; b < 8; ++b)
                crc = (juce::uint8) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }

        return crc;
    }

    /** The CRC-16 each FLAC frame ends with, one byte further. */
    struct FlacCrc16
    {
        void add (juce::uint8 byte) noexcept        { crc = (juce::uint16) ((crc << 8) ^ table()[((crc >> 8) ^ byte) & 0xff]); }

        static const juce::uint16* table() noexcept
        {
            static const auto t = []
            {
                std::array<juce::uint16, 256> values {};

                for (int i = 0; i < 256; ++i)
                {
                    auto c = (juce::uint16) (i << 8);

                    for (int b = 0; b < 8; ++b)
                        c = (juce::uint16) ((c & 0x8000) != 0 ? (c << 1) ^ 0x8005 : c << 1);

                    values[(size_t) i] = c;
                }

                return values;
            }();

            return t.data();
        }

        juce::uint16 crc = 0;
    };

    /** One FLAC frame header as the decoder reads it. */
    struct FlacFrame
    {
        juce::int64 firstFrame = 0;     // its first sample frame in the stream
        int blockSize = 0, channels = 0, headerBytes = 0;
        bool variable = false;
    };

    /** The frame header at h, if there is a whole one there whose CRC-8 is right. A frame
        number is counted in blocks of `fixedBlockSize`; a stream info whose block sizes
        differ makes it a sample number, as the decoder takes it. */
    bool readFlacFrameHeader (const juce::uint8* h, size_t available, const StreamInfo& flac,
                              int fixedBlockSize, FlacFrame& frame) noexcept
    {
        if (available < 6 || h[0] != 0xff || (h[1] & 0xfe) != 0xf8)
            return false;

        const auto blockCode = h[2] >> 4, rateCode = h[2] & 0x0f;
        const auto channelCode = h[3] >> 4, sizeCode = (h[3] >> 1) & 0x07;

        if (blockCode == 0 || rateCode == 15 || channelCode > 10 || sizeCode == 3 || (h[3] & 1) != 0)
            return false;

        frame.variable = (h[1] & 1) != 0 || flac.minBlockSize != flac.maxBlockSize;

        // The frame or sample number, coded as UTF-8 is (up to 36 bits in 7 bytes).
        size_t p = 4;
        const auto lead = h[p++];
        int more = 0;
        juce::uint64 number = 0;

        if ((lead & 0x80) == 0)         { number = lead; }
        else if ((lead & 0xe0) == 0xc0) { number = lead & 0x1f; more = 1; }
        else if ((lead & 0xf0) == 0xe0) { number = lead & 0x0f; more = 2; }
        else if ((lead & 0xf8) == 0xf0) { number = lead & 0x07; more = 3; }
        else if ((lead & 0xfc) == 0xf8) { number = lead & 0x03; more = 4; }
        else if ((lead & 0xfe) == 0xfc) { number = lead & 0x01; more = 5; }
        else if (lead == 0xfe && frame.variable) { more = 6; }
        else return false;

        for (int i = 0; i < more; ++i)
        {
            if (p >= available || (h[p] & 0xc0) != 0x80)
                return false;

            number = (number << 6) | (h[p++] & 0x3f);
        }

        if (blockCode == 1)       frame.blockSize = 192;
        else if (blockCode <= 5)  frame.blockSize = 576 << (blockCode - 2);
        else if (blockCode >= 8)  frame.blockSize = 256 << (blockCode - 8);
        else
        {
            const auto bytes = blockCode == 6 ? 1u : 2u;

            if (p + bytes > available)
                return false;

            frame.blockSize = (bytes == 1 ? (int) h[p] : (int) juce::ByteOrder::bigEndianShort (h + p)) + 1;
            p += bytes;
        }

        p += rateCode == 12 ? 1u : (rateCode == 13 || rateCode == 14 ? 2u : 0u);

        if (p >= available || frame.blockSize > 65535 || flacCrc8 (h, p) != h[p])
            return false;

        frame.headerBytes = (int) p + 1;
        frame.channels = channelCode < 8 ? channelCode + 1 : 2;

        if (frame.variable)
            frame.firstFrame = (juce::int64) number;
        else if (fixedBlockSize > 0)
            frame.firstFrame = (juce::int64) number * fixedBlockSize;
        else
            return false;

        return true;
    }

    /** The most bytes a frame can take: its header, and for each channel a subframe of
        one more bit a sample than the stream's most (a side channel), stored verbatim. */
    juce::int64 maxFlacFrameBytes (const FlacFrame& frame) noexcept
    {
        return 64 + (juce::int64) frame.channels * (16 + ((juce::int64) frame.blockSize * 33 + 7) / 8);
    }

    /** Looks for frame headers in a run of the file, a block at a time. */
    class HeaderSearch
    {
    public:
        HeaderSearch (juce::InputStream& file, const StreamInfo& streamInfo, juce::int64 endOfFrames)
            : in (file), info (streamInfo), end (endOfFrames) {}

        /** The first header at or after `from` and before `to` that `accept` takes (with
            its place and frame); -1 when there is none. */
        template <typename Accept>
        juce::int64 find (juce::int64 from, juce::int64 to, FlacFrame& frame, Accept&& accept)
        {
            to = std::min (to, end);

            for (auto blockAt = std::max ((juce::int64) 0, from); blockAt < to; blockAt += blockBytes)
            {
                const auto wanted = (int) std::min ((juce::int64) buffer.size(), end - blockAt);

                if (wanted <= 0 || ! in.setPosition (blockAt))
                    return -1;

                const auto got = in.read (buffer.data(), wanted);

                if (got <= 0)
                    return -1;

                const auto last = (int) std::min ({ (juce::int64) got, to - blockAt, (juce::int64) blockBytes });

                for (int i = 0; i < last; ++i)
                    if (buffer[(size_t) i] == 0xff && readFlacFrameHeader (buffer.data() + i, (size_t) (got - i), info, info.fixedBlockSize, frame)
                         && (! info.firstParsed || frame.variable == info.firstIsVariable) && accept (blockAt + i, frame))
                        return blockAt + i;
            }

            return -1;
        }

        /** The header that carries on from the frame at `at`: the next frame's number. */
        juce::int64 findNext (juce::int64 at, const FlacFrame& frame, FlacFrame& next)
        {
            const auto expected = frame.firstFrame + frame.blockSize;
            return find (at + frame.headerBytes, at + maxFlacFrameBytes (frame) + 1, next,
                         [expected] (juce::int64, const FlacFrame& f) { return f.firstFrame == expected; });
        }

    private:
        static constexpr int blockBytes = 8192;
        juce::InputStream& in;
        const StreamInfo& info;
        const juce::int64 end;
        std::array<juce::uint8, blockBytes + 32> buffer;
    };

    /** Tags some writers put after the last frame: an APE tag, an ID3v1 tag. Where the
        frames end. */
    juce::int64 endOfFlacFrames (juce::InputStream& in, juce::int64 total, juce::int64 firstFrameAt)
    {
        auto end = total;
        juce::uint8 tail[32] = {};

        if (end - 128 >= firstFrameAt && in.setPosition (end - 128) && in.read (tail, 3) == 3 && std::memcmp (tail, "TAG", 3) == 0)
            end -= 128;

        if (end - 32 >= firstFrameAt && in.setPosition (end - 32) && in.read (tail, 32) == 32 && std::memcmp (tail, "APETAGEX", 8) == 0)
        {
            const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (tail + 12);
            const auto withHeader = size + ((juce::ByteOrder::littleEndianInt (tail + 20) & 0x80000000u) != 0 ? 32 : 0);

            if (withHeader >= 32 && end - withHeader >= firstFrameAt)
                end -= withHeader;
        }

        return end;
    }
}

//==============================================================================
bool FlacEndFinder::readStreamInfo (juce::InputStream& in, StreamInfo& flac)
{
    const auto total = in.getTotalLength();
    auto block = findFlacMetadata (in);

    if (block < 0)
        return false;

    for (int i = 0; i < maxMetadataBlocks; ++i)
    {
        juce::uint8 h[4] = {};

        if (block + 4 > total || ! in.setPosition (block) || in.read (h, 4) != 4)
        {
            flac.firstFrameAt = total;
            break;
        }

        const auto length = ((juce::int64) h[1] << 16) | ((juce::int64) h[2] << 8) | h[3];

        if ((h[0] & 0x7f) == 0)
        {
            juce::uint8 s[34] = {};

            if (length < 34 || in.read (s, 34) != 34)
            {
                flac.firstFrameAt = total;
                break;
            }

            flac.infoAt = block + 4;
            flac.minBlockSize = (int) juce::ByteOrder::bigEndianShort (s);
            flac.maxBlockSize = (int) juce::ByteOrder::bigEndianShort (s + 2);
            flac.totalFrames = ((juce::int64) (s[13] & 0x0f) << 32) | (juce::int64) juce::ByteOrder::bigEndianInt (s + 14);
        }

        block += 4 + length;

        if ((h[0] & 0x80) != 0)
        {
            flac.firstFrameAt = std::min (block, total);
            break;
        }
    }

    if (flac.infoAt < 0)
        return false;

    // A fixed stream numbers its frames in blocks of the stream info's size, or
    // else of its first frame's.
    flac.fixedBlockSize = flac.minBlockSize == flac.maxBlockSize ? flac.minBlockSize : 0;
    juce::uint8 h[16] = {};
    FlacFrame first;

    if (flac.firstFrameAt >= 0 && flac.firstFrameAt < total && in.setPosition (flac.firstFrameAt))
    {
        const auto got = in.read (h, (int) sizeof (h));

        if (got > 0 && readFlacFrameHeader (h, (size_t) got, flac, flac.fixedBlockSize > 0 ? flac.fixedBlockSize : 65535, first))
        {
            flac.firstParsed = true;
            flac.firstIsVariable = first.variable;

            if (flac.fixedBlockSize <= 0)
                flac.fixedBlockSize = first.blockSize;

            // Parsed again in the block size now known.
            readFlacFrameHeader (h, (size_t) got, flac, flac.fixedBlockSize, first);
            flac.firstSample = first.firstFrame;
            FlacFrame next;
            flac.firstFollowedOn = HeaderSearch (in, flac, total).findNext (flac.firstFrameAt, first, next) >= 0;
        }
    }

    return true;
}

juce::int64 FlacEndFinder::findFramesHeld (juce::InputStream& in, const StreamInfo& flac, const std::function<bool()>& shouldGiveUp)
{
    const auto total = in.getTotalLength();

    if (flac.firstFrameAt < 0)
        return -1;

    if (flac.firstFrameAt >= total)
        return 0;

    const auto end = endOfFlacFrames (in, total, flac.firstFrameAt);

    if (end <= flac.firstFrameAt)
        return 0;

    const auto fixedBlockSize = flac.fixedBlockSize;
    const auto firstParsed = flac.firstParsed, firstIsVariable = flac.firstIsVariable;

    for (auto window = std::min ((juce::int64) 256 * 1024, end - flac.firstFrameAt);; window = std::min (window * 4, end - flac.firstFrameAt))
    {
        const auto windowStart = end - window;
        juce::MemoryBlock bytes ((size_t) juce::jmax ((juce::int64) 1, window));
        auto* w = static_cast<const juce::uint8*> (bytes.getData());

        if (window <= 0 || ! in.setPosition (windowStart) || in.read (bytes.getData(), (int) window) != (int) window)
            return -1;

        const auto headerAt = [&] (juce::int64 from, FlacFrame& frame) -> juce::int64
        {
            for (auto p = from; p >= 0; --p)
                if (w[p] == 0xff && readFlacFrameHeader (w + p, (size_t) (window - p), flac, fixedBlockSize, frame)
                     && (! firstParsed || frame.variable == firstIsVariable))
                    return p;

            return -1;
        };

        // The start of a frame header that the file's end cuts short.
        const auto isCutHeader = [&] (juce::int64 p)
        {
            return window - p < 16 && w[p] == 0xff && (p + 1 == window || (w[p + 1] & 0xfe) == 0xf8);
        };

        juce::int64 checked = 0;
        FlacFrame frame, before;
        bool isLastHeader = true;

        for (auto at = headerAt (window - 6, frame); at >= 0; isLastHeader = false)
        {
            // The last frame is whole when its CRC-16 ends where the frames do, or,
            // when it is the last of the stream info's count, anywhere before: junk
            // of a kind not known may follow.
            const auto isLast = flac.totalFrames > 0 && frame.firstFrame + frame.blockSize == flac.totalFrames;
            const auto reach = std::min (window, at + maxFlacFrameBytes (frame));
            FlacCrc16 crc;

            for (auto p = at; p + 2 <= reach; ++p)
            {
                if (p >= at + frame.headerBytes && crc.crc == (juce::uint16) ((w[p] << 8) | w[p + 1])
                     && (p + 2 == window || isLast || isCutHeader (p + 2)))
                    return frame.firstFrame + frame.blockSize;

                crc.add (w[p]);
            }

            // The only frame, and cut: nothing whole. Reached from later frames that
            // did not follow on, it gives no answer.
            if (windowStart + at == flac.firstFrameAt)
                return isLastHeader ? frame.firstFrame : -1;

            // Cut inside this frame: it is one when the frame before runs up to it.
            const auto previous = headerAt (at - 1, before);

            if (previous >= 0 && before.firstFrame + before.blockSize == frame.firstFrame)
                return frame.firstFrame;

            checked += reach - previous;

            if (checked > maxScanBytes || (shouldGiveUp != nullptr && shouldGiveUp()))
                return -1;

            at = previous;
            frame = before;
        }

        // Nothing that follows on: the decoder is left to count.
        if (windowStart == flac.firstFrameAt)
            return -1;

        if (window >= maxScanBytes || (shouldGiveUp != nullptr && shouldGiveUp()))
            return -1;
    }
}

juce::int64 FlacEndFinder::findFramesEnd (juce::InputStream& in, const StreamInfo& flac)
{
    const auto total = in.getTotalLength();
    return flac.firstFrameAt < 0 || flac.firstFrameAt >= total ? total : endOfFlacFrames (in, total, flac.firstFrameAt);
}

juce::int64 FlacEndFinder::findLength (juce::InputStream& in, const StreamInfo& flac, const std::function<bool()>& shouldGiveUp)
{
    const auto held = findFramesHeld (in, flac, shouldGiveUp);

    if (held < 0)
        return -1;

    // Numbered from its first frame, where that frame's number is borne out by the next.
    const auto first = flac.firstParsed && flac.firstFollowedOn && flac.firstSample < held ? flac.firstSample : 0;
    const auto bytes = std::max ((juce::int64) 0, findFramesEnd (in, flac) - flac.firstFrameAt);
    return std::min (held - first, bytes * maxFramesPerByte);
}

FlacEndFinder::Frame FlacEndFinder::findFrameBefore (juce::InputStream& in, const StreamInfo& flac, juce::int64 framesEnd,
                                                     juce::int64 sample)
{
    Frame found;
    FlacFrame frame;
    juce::uint8 h[16] = {};

    if (flac.firstFrameAt < 0 || ! in.setPosition (flac.firstFrameAt))
        return found;

    const auto got = in.read (h, (int) sizeof (h));
    found.at = flac.firstFrameAt;

    if (got <= 0 || ! flac.firstParsed || ! readFlacFrameHeader (h, (size_t) got, flac, flac.fixedBlockSize, frame))
        return found;

    HeaderSearch search (in, flac, framesEnd);
    auto lo = flac.firstFrameAt;
    auto hi = framesEnd;
    FlacFrame candidate, next;

    const auto take = [&] (juce::int64 at, const FlacFrame& f)
    {
        lo = at;
        frame = f;
    };

    // Halving: a header counts when the next one carries on from it.
    for (int step = 0; step < 48 && sample >= frame.firstFrame + frame.blockSize && hi - lo > 65536; ++step)
    {
        const auto mid = lo + (hi - lo) / 2;
        const auto at = search.find (mid, std::min (hi, mid + 1024 * 1024), candidate, [&] (juce::int64 p, const FlacFrame& f)
        {
            HeaderSearch following (in, flac, framesEnd);
            return following.findNext (p, f, next) >= 0;
        });

        if (at < 0)
            hi = mid;
        else if (candidate.firstFrame <= sample && candidate.firstFrame >= frame.firstFrame)
            take (at, candidate);
        else
            hi = at;
    }

    // Then from header to header.
    for (int step = 0; step < 4096 && sample >= frame.firstFrame + frame.blockSize; ++step)
    {
        const auto at = search.findNext (lo, frame, next);

        if (at < 0 || next.firstFrame > sample)
            break;

        take (at, next);
    }

    found.at = lo;
    found.firstSample = frame.firstFrame;
    found.blockSize = frame.blockSize;
    found.headerBytes = frame.headerBytes;
    return found;
}
