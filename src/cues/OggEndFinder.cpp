/*
 * Works out where a Vorbis stream ends by adding up the block sizes of its last packets, without
 * decoding sound. The headers must be read first, since the search takes the stream's serial and
 * the block sizes from them. The search then reads ever larger windows at the file's end until one
 * holds a position to count from. If the last pages state another end than the count supports, it
 * makes corrected copies of their headers for a patched view; the file itself is not written.
 */
#include "cues/OggEndFinder.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <utility>

// Both structures are set up here, so the destructor can clear them even when read fails or is not
// called.
OggEndFinder::VorbisHeaders::VorbisHeaders()
{
    vorbis_info_init (&info);
    vorbis_comment_init (&comment);
}

OggEndFinder::VorbisHeaders::~VorbisHeaders()
{
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
}

bool OggEndFinder::VorbisHeaders::read (juce::InputStream& in, juce::int64 maxBytes)
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init (&sync);
    bool haveStream = false;
    int packets = 0;
    juce::int64 taken = 0;

    while (packets < 3)
    {
        ogg_page page;
        const auto got = ogg_sync_pageout (&sync, &page);

        // The library skipped bytes to find a page start; asking again goes on from there.
        if (got < 0)
            continue;

        if (got == 0)
        {
            constexpr int chunk = 8192;

            // Checked before each read, so the limit may be passed by part of a chunk: with
            // maxBytes 10000 and full reads, 16384 bytes are taken.
            if (taken >= maxBytes)
                break;

            auto* buffer = ogg_sync_buffer (&sync, chunk);
            const auto n = buffer != nullptr ? in.read (buffer, chunk) : 0;

            if (n <= 0)
                break;

            ogg_sync_wrote (&sync, n);
            taken += n;
            continue;
        }

        if (! haveStream)
        {
            if (! ogg_page_bos (&page))
                break;

            serial = ogg_page_serialno (&page);
            ogg_stream_init (&stream, serial);
            haveStream = true;
        }

        if (ogg_page_serialno (&page) != serial)
            continue;

        ogg_stream_pagein (&stream, &page);
        ogg_packet packet;

        // A header can run over several pages; no packet comes out until its last part is in, and
        // the outer loop then fetches the next page.
        while (packets < 3 && ogg_stream_packetout (&stream, &packet) == 1)
        {
            if (vorbis_synthesis_headerin (&info, &comment, &packet) != 0)
                packets = -100;   // not Vorbis, or damaged

            ++packets;
        }

        // After a refused packet the count goes from -100 to -99, so it cannot be taken for a
        // whole set.
        if (packets < 0)
            break;
    }

    // The stream state is set up only once a first page is found, and must not be cleared before
    // that.
    if (haveStream)
        ogg_stream_clear (&stream);

    ogg_sync_clear (&sync);
    return packets == 3;
}

//==============================================================================
bool OggEndFinder::find (juce::InputStream& in, VorbisHeaders& headers, juce::int64 maxGranule, End& result,
                         const std::function<bool()>& shouldGiveUp)
{
    const auto total = in.getTotalLength();

    // Windows grow fourfold, 64 KiB, 256 KiB, 1 MiB and so on, cut to the file's length. A page
    // has at most 27 + 255 + 255 * 255 = 65307 bytes, so the first window can already hold a whole
    // last page. Each window is counted from scratch.
    for (auto window = std::min ((juce::int64) 64 * 1024, total);; window = std::min (window * 4, total))
    {
        const auto windowStart = total - window;
        ogg_sync_state sync;
        ogg_stream_state stream;
        ogg_sync_init (&sync);
        ogg_stream_init (&stream, headers.serial);

        // The page's pointers lead into the sync buffer. They hold because the window is written
        // in one go and nothing is added later, and they end when give clears the sync state.
        struct Page { juce::int64 at; ogg_page page; };
        std::vector<Page> pages;            // of the stream, from the window's start
        auto* buffer = window > 0 ? ogg_sync_buffer (&sync, (long) window) : nullptr;
        bool lastIsOurs = false, haveReference = false, countedToLast = false, haveAudio = false, holeSeen = false;
        juce::int64 count = 0, fromStart = 0, lastGranule = -1, lastSamples = 0;
        size_t lastPacketPage = 0;
        long previousBlock = 0;

        if (buffer != nullptr && in.setPosition (windowStart) && in.read (buffer, (int) window) == (int) window)
        {
            ogg_sync_wrote (&sync, (long) window);
            auto at = windowStart;

            for (;;)
            {
                ogg_page page;
                const auto got = ogg_sync_pageseek (&sync, &page);

                if (got == 0)
                    break;

                if (got < 0)
                {
                    // A negative result is the number of bytes skipped: at 1000, a result of -10
                    // moves on to 1010.
                    at -= got;
                    continue;
                }

                const auto pageAt = at;
                at += got;
                lastIsOurs = ogg_page_serialno (&page) == headers.serial;

                if (! lastIsOurs)
                    continue;

                pages.push_back ({ pageAt, page });
                ogg_stream_pagein (&stream, &page);
                ogg_packet packet;

                for (int r; (r = ogg_stream_packetout (&stream, &packet)) != 0;)
                {
                    if (r < 0)   // pages missing: counted again from the next position given
                    {
                        haveReference = false;
                        holeSeen = true;
                        previousBlock = 0;
                        continue;
                    }

                    const auto block = vorbis_packet_blocksize (&headers.info, &packet);

                    if (block <= 0)   // a header, or a packet the decoder passes over
                        continue;

                    // Neighbouring blocks overlap, so a packet completes a quarter of each: 2048
                    // followed by 256 gives 512 + 64 = 576. The first packet has no predecessor
                    // and gives none.
                    const auto samples = previousBlock > 0 ? (juce::int64) (previousBlock / 4 + block / 4) : 0;
                    previousBlock = block;
                    fromStart += samples;
                    // Taken before this packet can become the reference itself. A position given
                    // only by the last packet proves nothing about that packet, so a wider window
                    // is then tried.
                    countedToLast = haveReference;

                    if (haveReference)
                    {
                        count += samples;
                    }
                    else if (packet.granulepos >= 0 && packet.granulepos <= maxGranule)
                    {
                        // Counting starts at this packet's end: from 10000, packets of 576 and
                        // 1024 samples bring it to 11600.
                        count = packet.granulepos;
                        haveReference = true;
                    }

                    haveAudio = true;
                    lastGranule = packet.granulepos;
                    lastSamples = samples;
                    lastPacketPage = pages.size() - 1;
                }
            }
        }

        const auto give = [&] (bool answered)
        {
            ogg_stream_clear (&stream);
            ogg_sync_clear (&sync);
            return answered;
        };

        // No wider window is tried here, as the file's last page would stay the same.
        if (! lastIsOurs || buffer == nullptr)
            return give (false);

        if (haveAudio && (countedToLast || windowStart == 0))
        {
            // Past a hole, the count from the start is no count: the last position given is.
            const auto held = countedToLast || (holeSeen && haveReference) ? count : fromStart;
            // With held at 11600 and a last packet of 1024 samples, a stated end of 11000 is kept,
            // being no less than 10576; 9000 or 12000 gives way to 11600.
            const auto ends = lastGranule >= 0 && lastGranule <= held && lastGranule >= held - lastSamples;
            result.granule = lastGranule;
            result.held = ends ? lastGranule : held;

            for (auto i = lastPacketPage; i < pages.size(); ++i)
            {
                const auto& page = pages[i].page;

                if (ogg_page_granulepos (&page) == result.held)
                    continue;

                PatchedInputStream::Patch patch { pages[i].at, juce::MemoryBlock (page.header, (size_t) page.header_len) };
                auto* header = static_cast<unsigned char*> (patch.bytes.getData());
                auto granule = (juce::uint64) result.held;

                // The position is stored lowest byte first in header bytes 6 to 13: 11600 is
                // 0x2D50, so byte 6 gets 0x50 and byte 7 gets 0x2D.
                for (int b = 0; b < 8; ++b, granule >>= 8)
                    header[6 + b] = (unsigned char) granule;

                ogg_page patched { header, page.header_len, page.body, page.body_len };
                // The checksum covers the position, so it is made anew in the copied header; with
                // the old one the Ogg library would reject the page.
                ogg_page_checksum_set (&patched);
                result.patches.push_back (std::move (patch));
            }

            return give (true);
        }

        // Giving up is asked about only between windows. The result is still untouched on this way
        // out.
        if (windowStart == 0 || window >= maxScanBytes || (shouldGiveUp != nullptr && shouldGiveUp()))
            return give (false);

        give (false);
    }
}
