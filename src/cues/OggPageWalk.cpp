#include "cues/OggPageWalk.h"

#include "cues/OggEndFinder.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <optional>
#include <utility>

namespace
{
    using Piece = OggPageWalk::Piece;

    /** What the first packet of a stream's first page says the stream is. */
    struct StreamKind
    {
        bool isVorbis = false;
        int channels = 0;
        juce::uint32 rate = 0;
        juce::String name;      // of another kind: its name where it is known
    };

    /** The page's first header bytes as they are to be shown with another granule
        position (and unmarked as its stream's last), its CRC made right. */
    std::array<unsigned char, 27> shownAs (const ogg_page& page, juce::int64 granule, bool unmarkLast = false)
    {
        unsigned char header[27 + 255];
        std::memcpy (header, page.header, (size_t) page.header_len);

        for (int b = 0; b < 8; ++b)
            header[6 + b] = (unsigned char) ((juce::uint64) granule >> (8 * b));

        if (unmarkLast)
            header[5] &= (unsigned char) ~4;

        ogg_page copy { header, page.header_len, page.body, page.body_len };
        ogg_page_checksum_set (&copy);
        std::array<unsigned char, 27> start;
        std::memcpy (start.data(), header, start.size());
        return start;
    }

    /** Shows the patches' bytes over those read from the file at `at`. */
    void overlay (const std::vector<OggPageWalk::GranulePatch>& patches, juce::int64 at, char* dest, int count)
    {
        auto p = std::lower_bound (patches.begin(), patches.end(), at - 27,
                                   [] (const OggPageWalk::GranulePatch& patch, juce::int64 v) { return patch.at <= v; });

        for (; p != patches.end() && p->at < at + count; ++p)
        {
            const auto from = std::max (at, p->at), to = std::min (at + count, p->at + (juce::int64) p->header.size());

            if (from < to)
                std::memcpy (dest + (from - at), p->header.data() + (from - p->at), (size_t) (to - from));
        }
    }

    StreamKind kindOf (const ogg_page& page)
    {
        const auto* body = page.body;
        const auto size = (size_t) page.body_len;
        const auto startsWith = [&] (const char* magic, size_t length) { return size >= length && std::memcmp (body, magic, length) == 0; };
        StreamKind kind;

        // The identification header is alone on the stream's first page.
        if (startsWith ("\x01vorbis", 7) && size >= 16)
        {
            kind.isVorbis = true;
            kind.channels = body[11];
            kind.rate = juce::ByteOrder::littleEndianInt (body + 12);
            return kind;
        }

        struct Known { const char* magic; size_t length; const char* name; };
        static const Known known[] = { { "OpusHead", 8, "Opus" }, { "\x7f" "FLAC", 5, "FLAC" }, { "Speex   ", 8, "Speex" },
                                       { "\x80theora", 7, "Theora video" }, { "OVP80", 5, "VP8 video" } };

        for (const auto& k : known)
            if (startsWith (k.magic, k.length))
                kind.name = k.name;

        return kind;
    }

    /** Reads a Vorbis stream's three headers from its pages and builds a decoder from them,
        as the framework's decoder will. A setup header whose codebooks cannot be built
        leaves the Vorbis library's decoder half made, and the library takes the half
        built the next time, dividing by the size of a codebook it never built. Then
        counts the frames the audio packets of each page shown complete, as the decoder
        will take them, from each packet's block size and the one before it. */
    class SoundPackets
    {
    public:
        explicit SoundPackets (juce::uint32 serial)
        {
            ogg_stream_init (&stream, (int) serial);
            vorbis_info_init (&info);
            vorbis_comment_init (&comment);
        }

        ~SoundPackets()
        {
            if (tracking)
            {
                vorbis_block_clear (&trackBlock);
                vorbis_dsp_clear (&trackState);
            }

            vorbis_comment_clear (&comment);
            vorbis_info_clear (&info);
            ogg_stream_clear (&stream);
        }

        enum class Headers { needsMore, decode, fail };

        /** What one page's audio packets come to. */
        struct Count
        {
            juce::int64 frames = 0;         // all the page's packets give
            juce::int64 lastFrames = 0;     // its last packet gives
            juce::int64 framesCounted = 0;  // as the decoder counts them before its first position: on over holes
            int packets = 0;                // that end on it
            int refused = 0;                // of them, that the decoder passes over or refuses
            bool afterBreak = false;        // pages before it were left out or missing
        };

        /** Takes the stream's next page shown. Until the headers are whole, `decoded`
            holds the headers last found to decode, which a chain's links often repeat:
            they are not built again. */
        Headers take (const ogg_page& page, juce::MemoryBlock& decoded, Count& count)
        {
            auto copy = page;
            count = {};
            count.afterBreak = std::exchange (broken, false);
            blockBeforePage = countedBlock;

            if (ogg_stream_pagein (&stream, &copy) != 0)
                return headersRead < 3 ? Headers::fail : Headers::decode;

            for (;;)
            {
                ogg_packet packet;
                const auto got = ogg_stream_packetout (&stream, &packet);

                if (got == 0)
                    break;

                if (got < 0)   // pages missing: the packet after them overlaps what it never met
                {
                    previousBlock = 0;
                    count.afterBreak = true;
                    continue;
                }

                if (headersRead < 3)
                {
                    if (vorbis_synthesis_headerin (&info, &comment, &packet) != 0)
                        return Headers::fail;

                    // The comments do not shape the decoder.
                    if (headersRead != 1)
                        headers.append (packet.packet, (size_t) packet.bytes);

                    if (++headersRead == 3 && ! buildsDecoder (decoded))
                        return Headers::fail;

                    continue;
                }

                ++count.packets;
                const auto block = vorbis_packet_blocksize (&info, &packet);

                // One the decoder passes over, or refuses though its block size counts it
                // (cut short of its window's flags): no sound's packet is either.
                if (block <= 0 || vorbis_synthesis_trackonly (&trackBlock, &packet) != 0)
                {
                    ++count.refused;

                    if (block <= 0)
                        continue;
                }

                count.lastFrames = previousBlock > 0 ? (previousBlock + block) / 4 : 0;
                count.frames += count.lastFrames;
                count.framesCounted += countedBlock > 0 ? (countedBlock + block) / 4 : 0;
                previousBlock = countedBlock = block;
            }

            return headersRead < 3 ? Headers::needsMore : Headers::decode;
        }

        bool hasHeaders() const noexcept    { return headersRead == 3; }

        /** The page just taken is not shown: the decoder meets a hole there, and so does
            the count. */
        void leaveOut()
        {
            ogg_stream_reset (&stream);
            previousBlock = 0;
            countedBlock = blockBeforePage;
            broken = true;
        }

        /** The most frames a page can hold: 255 packets of the long block. */
        juce::int64 maxFramesPerPage() const
        {
            return 255 * (juce::int64) std::max (0, vorbis_info_blocksize (const_cast<vorbis_info*> (&info), 1)) / 2;
        }

    private:
        /** Builds a decoder from the headers, as the reader will (once for a run of links
            whose headers are the same), and keeps one to look at the audio packets with. */
        bool buildsDecoder (juce::MemoryBlock& decoded)
        {
            if (headers != decoded)
            {
                vorbis_dsp_state decoder;

                if (vorbis_synthesis_init (&decoder, &info) != 0)
                    return false;

                vorbis_dsp_clear (&decoder);
                decoded = headers;
            }

            if (vorbis_synthesis_init (&trackState, &info) != 0)
                return false;

            vorbis_block_init (&trackState, &trackBlock);
            tracking = true;
            return true;
        }

        ogg_stream_state stream;
        vorbis_info info;
        vorbis_comment comment;
        juce::MemoryBlock headers;
        int headersRead = 0;
        long previousBlock = 0, countedBlock = 0, blockBeforePage = 0;
        bool broken = false;
        vorbis_dsp_state trackState {};
        vorbis_block trackBlock {};
        bool tracking = false;

        JUCE_DECLARE_NON_COPYABLE (SoundPackets)
    };

    /** The walk's state from one page to the next. */
    class Walker
    {
    public:
        Walker (std::vector<Piece>& piecesToFill, std::vector<OggPageWalk::Hole>& holesToFill,
                std::vector<OggPageWalk::Link>& linksToFill, std::vector<OggPageWalk::GranulePatch>& patchesToFill)
            : pieces (piecesToFill), holes (holesToFill), links (linksToFill), granulePatches (patchesToFill) {}

        /** False once nothing further can change what is picked or claimed. */
        bool take (const ogg_page& page, juce::int64 at, juce::int64 size)
        {
            const auto serial = (juce::uint32) ogg_page_serialno (&page);
            const auto granule = (juce::int64) ogg_page_granulepos (&page);

            // A page of a later version of Ogg is none this decoder can take.
            if (page.header[4] != 0)
                return true;

            if (stopped)
            {
                if (damaged && serial == sound && ! ogg_page_bos (&page) && granule != -1)
                    claimedGranule = granule;

                return damaged;
            }

            if (ogg_page_bos (&page))
                return settle (nullptr) && begin (page, serial, at, size);

            if (std::find (linkSerials.begin(), linkSerials.end(), serial) == linkSerials.end())
                return true;   // of a stream not begun in this link: no part of the sound

            if (beginning)
            {
                beginning = false;

                if (! haveSound)
                    return stop (false);   // a link of no Vorbis stream: the sound is over
            }

            if (serial != sound)
                return true;   // multiplexed with the sound

            if (! settle (&page))
                return false;

            // Pages of the sound after one marked its last, or after pages missing or
            // damaged (which never reach here), or numbered on by more than one: the
            // sound goes on there, as its players play it. One that has no place in it
            // (its position back in time, or not what its packets come to) is left out,
            // and the decoder meets a hole there, as at a page missing.
            const auto audio = packets != nullptr && packets->hasHeaders();
            SoundPackets::Count count;

            if (! readPackets (page, count) || stopped)
                return ! stopped || damaged;

            if (count.refused > 0)
                reshaped = true;

            if (! audio)
                return show (page, at, size, granule, count, false, false);

            // One marked its stream's last, or numbered on from a page before the last
            // shown: the page after it says whether it is (the last, or the first after a
            // page missing), or is one moved or marked so.
            const auto number = (juce::int64) (juce::uint32) ogg_page_pageno (&page);
            const auto last = ogg_page_eos (&page) != 0;
            const auto asMiddle = fits (page, granule, count, false);

            if (last || number != lastNumber + 1)
            {
                pending = std::make_unique<Pending> (page, at, size, granule, count);
                pending->fitsAsMiddle = asMiddle;
                pending->fitsAsLast = last && fits (page, granule, count, true);
                pending->numberBefore = lastNumber;
                pending->granuleBefore = audioGranule;
                return true;
            }

            if (! asMiddle)
            {
                leaveOut();
                return true;
            }

            return show (page, at, size, granule, count, true, false);
        }

        /** A page of the sound shown. */
        bool show (const ogg_page& page, juce::int64 at, juce::int64 size, juce::int64 granule,
                   const SoundPackets::Count& count, bool audio, bool markedLastWrongly)
        {
            soundEnded = false;

            if (! pick (at, size))
                return false;

            const auto last = ogg_page_eos (&page) != 0 && ! markedLastWrongly;

            if (audio)
            {
                noteSoundStart (page, granule, count, last);
                noteShownAs (page, at, granule, markedLastWrongly);
            }

            pagesLeftOut = 0;
            noteNumber (page, granule, last);

            if (granule != -1)
            {
                shownGranule = granule;

                if (granule > 0)
                    holdsSound = true;
            }

            soundEnded = last;
            return true;
        }

        /** The page taken last is not shown: the decoder meets a hole there. */
        void leaveOut()
        {
            packets->leaveOut();
            ++pagesLeftOut;
            reshaped = true;
        }

        /** A page whose place the page after it tells, kept until that one comes. */
        struct Pending
        {
            Pending (const ogg_page& page, juce::int64 pageAt, juce::int64 pageSize, juce::int64 pageGranule,
                     const SoundPackets::Count& pageCount)
                : header (page.header, page.header + page.header_len), body (page.body, page.body + page.body_len),
                  at (pageAt), size (pageSize), granule (pageGranule), count (pageCount) {}

            ogg_page page()     { return { header.data(), (long) header.size(), body.data(), (long) body.size() }; }

            std::vector<unsigned char> header, body;
            juce::int64 at, size, granule;
            SoundPackets::Count count;
            bool fitsAsMiddle = false, fitsAsLast = false;
            juce::int64 numberBefore = -1, granuleBefore = -1;
        };

        /** The page kept waiting is shown or left out, now that the page of the sound after
            it is known (none: the stream has ended, or the walk). A page marked last with
            more after it is a middle one, and is shown unmarked; one numbered on from a page
            before the last shown, whose next page goes on from that one, was put there (a
            page repeated or moved), and is left out. */
        bool settle (const ogg_page* next)
        {
            if (pending == nullptr)
                return true;

            const auto p = std::move (pending);
            const auto page = p->page();
            const auto last = ogg_page_eos (&page) != 0;
            auto keep = next == nullptr && last ? p->fitsAsLast : p->fitsAsMiddle;

            if (keep && next != nullptr)
            {
                const auto number = (juce::int64) (juce::uint32) ogg_page_pageno (next);
                const auto nextGranule = (juce::int64) ogg_page_granulepos (next);
                const auto jumped = (juce::int64) (juce::uint32) ogg_page_pageno (&page) != p->numberBefore + 1;

                if (jumped && (number == p->numberBefore + 1
                                || (nextGranule >= 0 && nextGranule > p->granuleBefore && nextGranule < p->granule)))
                    keep = false;
            }

            if (! keep)
            {
                leaveOut();
                return true;
            }

            return show (page, p->at, p->size, p->granule, p->count, true, last && next != nullptr);
        }

        /** A stream begins: in the first pages of a link, or a new link of a chain once
            the sound's stream has ended. */
        bool begin (const ogg_page& page, juce::uint32 serial, juce::int64 at, juce::int64 size)
        {
            const auto known = std::find (allSerials.begin(), allSerials.end(), serial) != allSerials.end();

            if (known)
                return haveSound && serial == sound && ! soundEnded ? stop (true, at) : true;   // the sound begun again

            allSerials.push_back (serial);

            if (! beginning)
            {
                if (! haveSound || ! soundEnded)
                    return true;   // begun inside the sound's link: no part of it

                // The sound's stream is over: a chained link begins.
                isFirstLink = false;
                beginning = true;
                haveSound = false;
                shownGranule = 0;
                linkSerials.clear();
            }

            linkSerials.push_back (serial);
            const auto kind = kindOf (page);

            if (! kind.isVorbis)
            {
                if (isFirstLink && firstKind.isEmpty())
                    firstKind = kind.name;

                return true;
            }

            if (haveSound)
                return true;   // a second Vorbis stream multiplexed with the sound

            if (isFirstLink)
            {
                channels = kind.channels;
                rate = kind.rate;
            }
            else if (kind.channels != channels || kind.rate != rate)
            {
                return stop (false);   // the reader would take it as the first stream's kind
            }

            haveSound = true;
            sound = serial;
            soundEnded = ogg_page_eos (&page) != 0;
            linkAt = at;
            linkPieces = pieces.size();
            linkPieceLength = pieces.empty() ? 0 : pieces.back().length;
            packets = std::make_unique<SoundPackets> (serial);
            lastNumber = -1;
            lastGranule = 0;
            audioGranule = -1;
            pagesMissingBeforeSound = 0;
            pagesLeftOut = 0;
            framesBeforeSound = 0;
            noteNumber (page, 0, false);
            SoundPackets::Count count;
            return pick (at, size) && readPackets (page, count);
        }

        /** Whether an audio page of the sound has its place after those shown: its
            position on from the last one's, by what its packets come to where no page is
            missing between them, and by what the pages missing can hold where some are.
            As its stream's last, which may end inside its last packet, it is only not to
            go back in time. */
        bool fits (const ogg_page& page, juce::int64 granule, const SoundPackets::Count& count, bool asLast) const
        {
            const auto number = (juce::int64) (juce::uint32) ogg_page_pageno (&page);

            // A stream's last page: the end finder says where its packets end.
            if (asLast)
                return granule < 0 || audioGranule < 0 || granule > audioGranule;

            if (granule == -1)   // no packet ends on it, or it is damaged
                return count.packets == 0 && number > lastNumber;

            if (granule < 0 || granule > OggPageWalk::believableGranule)
                return false;

            if (audioGranule < 0)
                return true;   // the first position: the sound is counted from it

            if (granule <= audioGranule)
                return false;   // a page repeated or moved

            const auto span = granule - audioGranule;

            if (number == lastNumber + 1 && ! count.afterBreak)
                return span == count.frames;

            const auto missing = std::max ((juce::int64) 1, std::abs (number - lastNumber) - 1) + pagesLeftOut;
            return span >= count.frames && span <= count.frames + missing * packets->maxFramesPerPage();
        }

        /** The link's first audio page with a position: the decoder counts its sound from
            there, as though it began with that page's packets; where pages before it are
            missing it began earlier, at the stream's start, as far as they can hold. */
        void noteSoundStart (const ogg_page& page, juce::int64 granule, const SoundPackets::Count& count, bool last)
        {
            if (audioGranule >= 0)
            {
                if (granule != -1)
                    audioGranule = granule;

                return;
            }

            const auto number = (juce::int64) (juce::uint32) ogg_page_pageno (&page);

            if (number != lastNumber + 1)
                pagesMissingBeforeSound += std::max ((juce::int64) 1, std::abs (number - lastNumber) - 1);

            pagesMissingBeforeSound += pagesLeftOut;
            framesBeforeSound += count.framesCounted;

            if (granule == -1)
                return;

            audioGranule = granule;
            countedFromStart = ! last;
            const auto decoderFrom = std::max ((juce::int64) 0, granule - framesBeforeSound);

            // A stream that does not begin with its first page's packets (cut off before or
            // after) may be one whose first page is damaged: its decode is not taken on trust.
            if (granule != framesBeforeSound)
                reshaped = true;
            const auto lostCanHold = pagesMissingBeforeSound * packets->maxFramesPerPage();
            const auto soundFrom = pagesMissingBeforeSound > 0 && decoderFrom <= lostCanHold ? 0 : decoderFrom;

            if (links.size() < OggPageWalk::maxLinks)
                links.push_back ({ sound, decoderFrom, soundFrom });
        }

        /** A page of the sound shown: where its number does not follow on, the decoder
            meets a hole. */
        void noteNumber (const ogg_page& page, juce::int64 granule, bool last)
        {
            const auto number = (juce::int64) (juce::uint32) ogg_page_pageno (&page);

            if (lastNumber >= 0 && number != lastNumber + 1 && holes.size() < OggPageWalk::maxHoles)
            {
                holes.push_back ({ sound, lastGranule, -1, false });
                reshaped = true;
            }

            lastNumber = number;

            if (granule == -1)
                return;

            if (! holes.empty() && holes.back().serial == sound && holes.back().granuleAfter == -1)
            {
                holes.back().granuleAfter = granule;
                holes.back().beforeLastPage = last;
            }

            lastGranule = granule;
        }

        /** The decoder counts a first stream's sound from the granule positions less its
            start only until it meets one, and from then on from the positions themselves
            (but for a stream's last page, which it never counts from): it is shown them
            less where the stream's sound begins, so that its count is the same throughout.
            A page marked its stream's last with more after it is shown unmarked. */
        void noteShownAs (const ogg_page& page, juce::int64 at, juce::int64 granule, bool markedLastWrongly)
        {
            const auto shift = isFirstLink && countedFromStart && granule != -1 && ! links.empty() ? links.front().decoderFrom : 0;

            if ((shift == 0 && ! markedLastWrongly) || granulePatches.size() >= OggPageWalk::maxPieces)
                return;

            granulePatches.push_back ({ at, shownAs (page, granule - shift, markedLastWrongly) });
            reshaped = true;
        }

        /** Takes the sound's page shown: its headers until they are whole, then what its
            packets come to; false when the headers do not decode, the link's pages taken
            back. */
        bool readPackets (const ogg_page& page, SoundPackets::Count& count)
        {
            if (packets == nullptr)
                return true;

            const auto hadHeaders = packets->hasHeaders();
            const auto result = packets->take (page, decodedHeaders, count);

            if (hadHeaders || result != SoundPackets::Headers::fail)
                return true;

            packets.reset();
            dropLink();
            return stop (true, linkAt);
        }

        /** The walk is over, the rest of the file to be checked as it is read or not. A
            link whose headers are not whole is no part of the sound: the decoder would
            refuse the whole file for it. */
        void finish (bool restFollows)
        {
            settle (nullptr);

            if (restFollows || packets == nullptr || packets->hasHeaders())
                return;

            packets.reset();
            dropLink();

            if (! stopped)
                stop (true, linkAt);
        }

        void dropLink()
        {
            pieces.resize (linkPieces);

            if (! pieces.empty())
                pieces.back().length = linkPieceLength;

            if (isFirstLink)
                headersFail = true;
        }

        /** Shows the page; false when no more can be shown. */
        bool pick (juce::int64 at, juce::int64 size)
        {
            if (! pieces.empty() && pieces.back().at + pieces.back().length == at)
                pieces.back().length += size;
            else if (pieces.size() < OggPageWalk::maxPieces)
                pieces.push_back ({ at, size });
            else
                return stop (false);

            return true;
        }

        bool stop (bool isDamage, juce::int64 at = -1)
        {
            stopped = true;
            damaged = isDamage;

            if (at >= 0)
                damagedAt = at;

            return damaged;
        }

        bool hasBegun() const noexcept      { return ! allSerials.empty(); }
        /** Pages of the sound were missing or left out, or are shown otherwise than the file
            has them, or a stream does not begin with its first page's packets. */
        bool wasReshaped() const noexcept   { return reshaped; }
        bool isStopped() const noexcept     { return stopped; }

        /** The serial of the sound's stream now, and whether one is being picked. */
        bool playsSerial (juce::uint32& serial) const noexcept
        {
            serial = sound;
            return haveSound && ! stopped && packets != nullptr && packets->hasHeaders();
        }

        /** Why there is nothing to play; empty when there may be. */
        juce::String getRefusal() const
        {
            if (headersFail)
                return "is damaged: the headers of its sound do not decode";

            if (hasBegun() && pieces.empty())
                return firstKind.isNotEmpty() ? "is refused: its sound is " + firstKind + ", which audio cues do not read"
                                              : juce::String ("is refused: it holds no Vorbis sound");

            if (damaged && ! holdsSound)
                return "is damaged: the pages of its sound break off after its headers";

            return {};
        }

        /** The frames the sound's pages past its damage claim beyond those picked, where
            the bytes after the damage can hold them. */
        juce::int64 framesCutOff (juce::int64 fileLength) const noexcept
        {
            if (! damaged || claimedGranule <= shownGranule || shownGranule < 0)
                return 0;

            const auto cut = claimedGranule - std::max ((juce::int64) 0, shownGranule);
            return cut <= (fileLength - damagedAt) * OggEndFinder::maxFramesPerByte ? cut : 0;
        }

    private:
        std::vector<Piece>& pieces;
        std::vector<OggPageWalk::Hole>& holes;
        std::vector<OggPageWalk::Link>& links;
        std::vector<OggPageWalk::GranulePatch>& granulePatches;
        juce::int64 lastNumber = -1, lastGranule = 0;   // of the sound's page shown last
        std::vector<juce::uint32> allSerials, linkSerials;
        bool isFirstLink = true, beginning = true, haveSound = false, soundEnded = false, stopped = false;
        bool damaged = false, holdsSound = false, headersFail = false;
        juce::uint32 sound = 0;
        int channels = 0;
        juce::uint32 rate = 0;
        juce::String firstKind;
        juce::int64 shownGranule = 0, claimedGranule = -1, damagedAt = 0;
        std::unique_ptr<SoundPackets> packets;   // of the sound's link
        juce::int64 audioGranule = -1;          // the link's last audio page's position shown, -1 before the first
        juce::int64 pagesMissingBeforeSound = 0, framesBeforeSound = 0;
        juce::int64 pagesLeftOut = 0;           // since the last page shown
        bool countedFromStart = false;          // the decoder counts the link from its start, then from its positions
        std::unique_ptr<Pending> pending;       // a page of the sound whose place the next one tells
        bool reshaped = false;
        juce::MemoryBlock decodedHeaders;
        juce::int64 linkAt = 0, linkPieceLength = 0;   // where the sound's link begins, and what was picked before it
        size_t linkPieces = 0;
    };

    /** The file as the decoder is to see it: the pages the walk picked one after
        another, and past the walk (from walkedTo on) the rest of the file, each of its
        pages of the sound's stream checked as it is read (whole, its CRC right, not a
        stream's first page) in windows read ahead of the reads, every other byte there
        reading as zero, which the Ogg library passes over as it passes over junk. */
    class FilterView  : public juce::InputStream
    {
    public:
        FilterView (std::unique_ptr<juce::InputStream> fileToShow, std::vector<Piece> piecesToShow, juce::int64 walked,
                    juce::int64 fileLength, bool hasTail, juce::uint32 tailSerial,
                    std::vector<OggPageWalk::GranulePatch> patchesToShow, juce::int64 tailGranuleShift,
                    std::shared_ptr<std::vector<OggPageWalk::Hole>> holesToFill)
            : file (std::move (fileToShow)), pieces (std::move (piecesToShow)), walkedTo (walked), checksTail (hasTail), serial (tailSerial),
              patches (std::move (patchesToShow)), tailShift (tailGranuleShift), holesFound (std::move (holesToFill))
        {
            starts.reserve (pieces.size());

            for (const auto& piece : pieces)
            {
                starts.push_back (headLength);
                headLength += piece.length;
            }

            total = headLength + (checksTail ? std::max ((juce::int64) 0, fileLength - walkedTo) : 0);
        }

        juce::int64 getTotalLength() override   { return total; }
        bool isExhausted() override             { return position >= total; }
        juce::int64 getPosition() override      { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit ((juce::int64) 0, total, newPosition);
            return true;
        }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            auto* dest = static_cast<char*> (destBuffer);
            const auto wanted = (int) std::min ((juce::int64) std::max (0, maxBytesToRead), total - position);
            int done = 0;

            while (done < wanted)
            {
                const auto at = position + done;
                const auto n = at < headLength ? readHead (at, dest + done, (int) std::min ((juce::int64) (wanted - done), headLength - at))
                                               : readTail (walkedTo + (at - headLength), dest + done, wanted - done);

                if (n <= 0)
                    break;

                done += n;
            }

            position += done;
            return done;
        }

    private:
        /** The walked part: the pieces one after another. */
        int readHead (juce::int64 at, char* dest, int count)
        {
            const auto index = (size_t) (std::upper_bound (starts.begin(), starts.end(), at) - starts.begin()) - 1;
            const auto into = at - starts[index];
            const auto n = (int) std::min ((juce::int64) count, pieces[index].length - into);

            if (! file->setPosition (pieces[index].at + into))
                return 0;

            const auto got = file->read (dest, n);   // short when the file shrank since it was walked
            overlay (patches, pieces[index].at + into, dest, std::max (0, got));
            return got;
        }

        /** Past the walk: a window of the file read, its pages of the sound found. */
        int readTail (juce::int64 at, char* dest, int count)
        {
            if (! checksTail)
                return 0;

            if (at < windowChecked || at >= windowEnd)
                fillWindow (at);

            if (at < windowChecked || at >= windowEnd)
                return 0;

            const auto n = (int) std::min ((juce::int64) count, windowEnd - at);
            std::memset (dest, 0, (size_t) n);

            for (const auto& page : windowPages)
            {
                const auto from = std::max (at, page.at), to = std::min (at + n, page.at + page.length);

                if (from < to)
                    std::memcpy (dest + (from - at), window.data() + (from - windowStart), (size_t) (to - from));
            }

            overlay (windowPatches, at, dest, n);
            return n;
        }

        void fillWindow (juce::int64 at)
        {
            constexpr juce::int64 maxPage = 27 + 255 + 255 * 255;
            // Reads going on from the window read far ahead; a seek's few pages near.
            const auto ahead = std::min (walkedTo + (total - headLength), at + (at == windowEnd ? (juce::int64) OggPageWalk::blockBytes : 65536));
            const auto fileEnd = walkedTo + (total - headLength);
            windowStart = std::max (walkedTo, at - maxPage);
            windowPages.clear();
            windowPatches.clear();
            windowChecked = windowEnd = windowStart;

            const auto bytes = (int) (std::min (fileEnd, ahead + maxPage) - windowStart);
            window.resize ((size_t) std::max (0, bytes));

            if (bytes <= 0 || ! file->setPosition (windowStart))
                return;

            const auto got = std::max (0, file->read (window.data(), bytes));
            const auto* w = window.data();

            for (int p = 0; p + 27 <= got && windowStart + p < ahead;)
            {
                if (std::memcmp (w + p, "OggS", 4) != 0)
                {
                    ++p;
                    continue;
                }

                const auto segments = (int) w[p + 26];
                auto size = 27 + segments;

                for (int i = 0; i < segments && p + 27 + i < got; ++i)
                    size += w[p + 27 + i];

                ogg_page page { const_cast<unsigned char*> (w + p), 27 + segments, const_cast<unsigned char*> (w + p + 27 + segments), size - 27 - segments };

                if (p + 27 + segments > got || p + size > got || ! hasRightCrc (page))
                {
                    ++p;
                    continue;
                }

                if (w[p + 4] == 0 && ! ogg_page_bos (&page) && (juce::uint32) ogg_page_serialno (&page) == serial)
                {
                    windowPages.push_back ({ windowStart + p, size });

                    if (const auto granule = (juce::int64) ogg_page_granulepos (&page); tailShift != 0 && granule != -1)
                        windowPatches.push_back ({ windowStart + p, shownAs (page, granule - tailShift) });
                }

                p += size;
            }

            // Bytes before the first whole page may be a page begun before the window.
            windowChecked = windowStart == walkedTo ? windowStart : std::min (at, windowStart + maxPage);
            windowEnd = ahead;
            noteHoles();
        }

        /** Where the numbers of the window's pages break, as the walk notes them. */
        void noteHoles()
        {
            if (holesFound == nullptr)
                return;

            auto& holes = *holesFound;
            juce::int64 lastNumber = -1, lastGranule = -1;
            OggPageWalk::Hole* open = nullptr;   // its first granule position after not yet seen

            for (const auto& page : windowPages)
            {
                const auto* header = window.data() + (page.at - windowStart);
                const auto number = (juce::int64) juce::ByteOrder::littleEndianInt (header + 18);
                const auto granule = (juce::int64) juce::ByteOrder::littleEndianInt64 (header + 6);

                if (lastNumber >= 0 && number != lastNumber + 1 && lastGranule >= 0)
                {
                    const auto known = std::find_if (holes.begin(), holes.end(), [&] (const OggPageWalk::Hole& h) { return h.granuleBefore == lastGranule; });

                    if (known != holes.end())
                        open = known->granuleAfter == -1 ? &*known : nullptr;
                    else if (holes.size() < OggPageWalk::maxHoles)
                        open = &holes.emplace_back (OggPageWalk::Hole { serial, lastGranule, -1, false });
                }

                lastNumber = number;

                if (granule == -1)
                    continue;

                if (open != nullptr)
                {
                    open->granuleAfter = granule;
                    open->beforeLastPage = (header[5] & 4) != 0;
                }

                open = nullptr;
                lastGranule = granule;
            }
        }

        static bool hasRightCrc (ogg_page& page)
        {
            unsigned char header[27 + 255];
            std::memcpy (header, page.header, (size_t) page.header_len);
            ogg_page copy { header, page.header_len, page.body, page.body_len };
            ogg_page_checksum_set (&copy);
            return std::memcmp (header + 22, page.header + 22, 4) == 0;
        }

        std::unique_ptr<juce::InputStream> file;
        const std::vector<Piece> pieces;
        std::vector<juce::int64> starts;
        const juce::int64 walkedTo;
        const bool checksTail;
        const juce::uint32 serial;
        const std::vector<OggPageWalk::GranulePatch> patches;
        const juce::int64 tailShift;
        const std::shared_ptr<std::vector<OggPageWalk::Hole>> holesFound;
        juce::int64 headLength = 0, total = 0, position = 0;

        std::vector<unsigned char> window;
        std::vector<Piece> windowPages;
        std::vector<OggPageWalk::GranulePatch> windowPatches;
        juce::int64 windowStart = 0, windowChecked = 0, windowEnd = 0;
    };

    /** The serial of the last whole page in the file's last bytes; false when there is
        none there. */
    bool lastPageSerial (juce::InputStream& file, juce::int64 length, juce::uint32& serial)
    {
        constexpr int tail = 256 * 1024;
        const auto from = std::max ((juce::int64) 0, length - tail);
        std::vector<char> bytes ((size_t) (length - from));

        if (! file.setPosition (from) || file.read (bytes.data(), (int) bytes.size()) != (int) bytes.size())
            return false;

        ogg_sync_state sync;
        ogg_sync_init (&sync);
        auto* buffer = ogg_sync_buffer (&sync, (long) bytes.size());
        bool found = false;

        if (buffer != nullptr)
        {
            std::memcpy (buffer, bytes.data(), bytes.size());
            ogg_sync_wrote (&sync, (long) bytes.size());
            ogg_page page;

            for (long got; (got = ogg_sync_pageseek (&sync, &page)) != 0;)
                if (got > 0)
                {
                    serial = (juce::uint32) ogg_page_serialno (&page);
                    found = true;
                }
        }

        ogg_sync_clear (&sync);
        return found;
    }
}

//==============================================================================
OggPageWalk::OggPageWalk (juce::InputStream& file, const std::function<bool()>& shouldGiveUp)
{
    Walker walker (pieces, holes, links, granulePatches);
    ogg_sync_state sync;
    ogg_sync_init (&sync);
    fileLength = file.getTotalLength();
    juce::int64 read = 0, at = 0;

    // A few MB at the open; the rest is checked as it is read, where the file's last page
    // is of the stream then played. Another stream's there (a chain of them, or a stream
    // multiplexed with the sound), and the whole file is walked.
    auto budget = maxOpenWalkBytes;

    if (file.setPosition (0))
    {
        for (bool going = true; going;)
        {
            ogg_page page;
            const auto got = ogg_sync_pageseek (&sync, &page);

            if (got > 0)
            {
                going = walker.take (page, at, got);
                at += got;
                continue;
            }

            if (got < 0)
            {
                at -= got;
                continue;
            }

            if (read >= budget && budget < maxWalkBytes)
            {
                juce::uint32 playing = 0, last = 0;

                if (walker.playsSerial (playing) && lastPageSerial (file, fileLength, last) && last == playing && file.setPosition (read))
                {
                    tailSerial = playing;
                    checksTail = true;
                    break;
                }

                budget = maxWalkBytes;

                if (! file.setPosition (read))
                    break;
            }

            if (read >= maxWalkBytes || (! walker.hasBegun() && read >= maxBytesBeforeSound)
                 || (shouldGiveUp != nullptr && shouldGiveUp()))
                break;

            auto* buffer = ogg_sync_buffer (&sync, blockBytes);
            const auto n = buffer != nullptr ? file.read (buffer, blockBytes) : 0;

            if (n <= 0)
                break;

            ogg_sync_wrote (&sync, n);
            read += n;
        }
    }

    ogg_sync_clear (&sync);
    walkedTo = at;

    walker.finish (checksTail);

    refusal = walker.getRefusal();
    framesCutOff = walker.framesCutOff (fileLength);
    damaged = walker.wasReshaped();
}

std::unique_ptr<juce::InputStream> OggPageWalk::createView (std::unique_ptr<juce::InputStream> file,
                                                        std::shared_ptr<std::vector<Hole>> holesFound) const
{
    const auto tailShift = checksTail && ! links.empty() && links.front().serial == tailSerial ? links.front().decoderFrom : 0;
    return std::make_unique<FilterView> (std::move (file), pieces, walkedTo, fileLength, checksTail, tailSerial, granulePatches, tailShift,
                                         std::move (holesFound));
}
