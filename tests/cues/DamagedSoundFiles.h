#pragma once

// Damaged and hostile sound files, written byte by byte (or spliced from the
// framework's own writers) by the tests that give them to audio cues.

#include <juce_audio_formats/juce_audio_formats.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <optional>
#include <vector>

namespace DamagedSoundFiles
{
    inline void writeText (juce::MemoryOutputStream& out, const char* fourCC)
    {
        out.write (fourCC, 4);
    }

    /** One chunk as it is written: its name, the size it claims, its bytes and a pad byte
        after an odd size. Big-endian sizes for AIFF. */
    struct Chunk
    {
        const char* name;
        juce::MemoryBlock content;
        bool bigEndian = false;

        void writeTo (juce::MemoryOutputStream& out) const
        {
            writeText (out, name);

            if (bigEndian)
                out.writeIntBigEndian ((int) content.getSize());
            else
                out.writeInt ((int) content.getSize());

            out.write (content.getData(), content.getSize());

            if (content.getSize() % 2 != 0)
                out.writeByte (0);
        }
    };

    inline juce::MemoryBlock textBytes (const char* text, size_t numBytes)
    {
        return juce::MemoryBlock (text, numBytes);
    }

    inline juce::MemoryBlock textBytes (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** A RIFF WAV file with every header field as given. */
    struct Wav
    {
        int formatTag = 1;                  // 1 PCM, 3 float, 0xfffe extensible
        int channels = 1;
        juce::uint32 rate = 44100;
        int bits = 16;
        bool extensibleFloat = false;       // with formatTag 0xfffe: the float sub-format, else PCM
        juce::MemoryBlock data;
        juce::uint32 claimedDataBytes = 0;  // 0: the data's own size
        std::optional<juce::uint32> dataSize, riffSize;   // written as they are, 0 included
        int validBits = 0;                  // with formatTag 0xfffe: the bits used, 0 for all
        int secondFmtChannels = 0;          // a second "fmt " chunk after "data" with this many channels
        juce::uint32 bextClaim = 0;         // a "bext" chunk after "data" claiming this many bytes
        std::vector<Chunk> chunks;          // between "fmt " and "data"
        std::vector<Chunk> chunksAfter;     // after everything else
        juce::int64 byteRate = -1;          // -1: rate times block align

        bool rf64 = false;                  // RF64, its sizes in a "ds64" chunk
        juce::uint64 rf64RiffClaim = 0;     // 0: the true sizes
        juce::uint64 rf64DataClaim = 0;

        juce::MemoryBlock bytes() const
        {
            juce::MemoryBlock block;
            juce::MemoryOutputStream out (block, false);
            writeText (out, rf64 ? "RF64" : "RIFF");
            out.writeInt (rf64 ? -1 : 0);   // patched below
            writeText (out, "WAVE");

            if (rf64)
            {
                writeText (out, "ds64");
                out.writeInt (28);
                out.writeInt64 (0);     // patched below
                out.writeInt64 ((juce::int64) (rf64DataClaim != 0 ? rf64DataClaim : data.getSize()));
                out.writeInt64 (0);     // sample count, not read
                out.writeInt (0);       // no table
            }

            writeFmt (out, channels);

            for (auto& c : chunks)
                c.writeTo (out);

            writeText (out, "data");

            if (rf64)
                out.writeInt (-1);
            else if (dataSize.has_value())
                out.writeInt ((int) *dataSize);
            else
                out.writeInt ((int) (claimedDataBytes != 0 ? claimedDataBytes : (juce::uint32) data.getSize()));

            out.write (data.getData(), data.getSize());

            if (data.getSize() % 2 != 0)
                out.writeByte (0);

            if (secondFmtChannels > 0)
                writeFmt (out, secondFmtChannels);

            if (bextClaim > 0)
            {
                writeText (out, "bext");
                out.writeInt ((int) bextClaim);
                out.write ("short", 6);
            }

            for (auto& c : chunksAfter)
                c.writeTo (out);

            out.flush();
            auto* raw = static_cast<char*> (block.getData());

            if (rf64)
            {
                const auto size = rf64RiffClaim != 0 ? rf64RiffClaim : (juce::uint64) block.getSize() - 8;
                std::memcpy (raw + 20, &size, 8);
            }
            else
            {
                const auto size = riffSize.value_or ((juce::uint32) block.getSize() - 8);
                std::memcpy (raw + 4, &size, 4);
            }

            return block;
        }

        void writeFmt (juce::MemoryOutputStream& out, int numChannels) const
        {
            Chunk { "fmt ", formatContent (numChannels) }.writeTo (out);
        }

        /** The body of a "fmt " chunk of these fields. */
        juce::MemoryBlock formatContent (int numChannels) const
        {
            juce::MemoryBlock block;
            juce::MemoryOutputStream out (block, false);
            const bool extensible = formatTag == 0xfffe;
            out.writeShort ((short) formatTag);
            out.writeShort ((short) numChannels);
            out.writeInt ((int) rate);
            const auto blockAlign = numChannels * ((bits + 7) / 8);   // whole bytes a sample
            out.writeInt (byteRate >= 0 ? (int) (juce::uint32) byteRate : (int) (rate * (juce::uint32) juce::jmax (0, blockAlign)));
            out.writeShort ((short) blockAlign);
            out.writeShort ((short) bits);

            if (extensible)
            {
                out.writeShort (22);
                out.writeShort ((short) (validBits > 0 ? validBits : bits));
                out.writeInt (0);   // channel mask
                out.writeInt (extensibleFloat ? 3 : 1);
                out.writeShort (0);
                out.writeShort (0x0010);
                const juce::uint8 tail[] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                out.write (tail, sizeof (tail));
            }

            out.flush();
            return block;
        }
    };

    /** 16-bit samples of a quiet sine, interleaved. */
    inline juce::MemoryBlock pcm16 (int numChannels, int numFrames)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);

        for (int i = 0; i < numFrames; ++i)
            for (int c = 0; c < numChannels; ++c)
                out.writeShort ((short) (8000.0 * std::sin (0.05 * i)));

        out.flush();
        return block;
    }

    /** 32-bit floats in a pattern of sound values and hostile ones: NaN, infinities,
        1e3 and 1e38. */
    inline juce::MemoryBlock hostileFloats (int numFrames)
    {
        const float pattern[] = { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 1.0e3f, -1.0e3f, 1.0e38f, -0.25f };
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);

        for (int i = 0; i < numFrames; ++i)
            out.writeFloat (pattern[i % 8]);

        out.flush();
        return block;
    }

    //==============================================================================
    /** An AIFF (or AIFC) file with every header field as given. */
    struct Aiff
    {
        bool aifc = false;
        const char* compression = "NONE";
        int channels = 1;
        juce::uint32 frames = 0;
        int bits = 16;
        juce::uint32 rate = 44100;
        juce::MemoryBlock data;             // big-endian samples
        bool soundChunkFirst = false;
        std::vector<Chunk> chunks;          // after "COMM" (bigEndian sizes)
        std::vector<Chunk> chunksAfter;     // after everything else

        juce::MemoryBlock bytes() const
        {
            juce::MemoryBlock block;
            juce::MemoryOutputStream out (block, false);
            writeText (out, "FORM");
            out.writeIntBigEndian (0);   // patched below
            writeText (out, aifc ? "AIFC" : "AIFF");

            if (soundChunkFirst)
                writeSound (out);

            writeText (out, "COMM");
            out.writeIntBigEndian (aifc ? 24 : 18);
            out.writeShortBigEndian ((short) channels);
            out.writeIntBigEndian ((int) frames);
            out.writeShortBigEndian ((short) bits);
            writeExtended (out, rate);

            if (aifc)
            {
                writeText (out, compression);
                out.writeShort (0);   // an empty name, padded
            }

            for (auto& c : chunks)
                c.writeTo (out);

            if (! soundChunkFirst)
                writeSound (out);

            for (auto& c : chunksAfter)
                c.writeTo (out);

            out.flush();
            auto* raw = static_cast<juce::uint8*> (block.getData());
            const auto formSize = (juce::uint32) block.getSize() - 8;
            raw[4] = (juce::uint8) (formSize >> 24);
            raw[5] = (juce::uint8) (formSize >> 16);
            raw[6] = (juce::uint8) (formSize >> 8);
            raw[7] = (juce::uint8) formSize;
            return block;
        }

        void writeSound (juce::MemoryOutputStream& out) const
        {
            writeText (out, "SSND");
            out.writeIntBigEndian ((int) data.getSize() + 8);
            out.writeIntBigEndian (0);
            out.writeIntBigEndian (0);
            out.write (data.getData(), data.getSize());

            if (data.getSize() % 2 != 0)
                out.writeByte (0);
        }

        /** The 80-bit extended float of a whole rate. */
        static void writeExtended (juce::MemoryOutputStream& out, juce::uint32 value)
        {
            int exponent = 31;

            while (exponent > 0 && (value & (1u << exponent)) == 0)
                --exponent;

            out.writeShortBigEndian ((short) (16383 + exponent));
            out.writeInt64BigEndian ((juce::int64) ((juce::uint64) value << (63 - exponent)));
        }
    };

    enum class Container { riff, rf64, form };

    /** The file with its declared size (RIFF, ds64 or FORM) ending `into` bytes into the
        header of the chunk that starts at chunkStart; the file itself goes on. */
    inline juce::MemoryBlock withDeclaredEndInside (juce::MemoryBlock file, Container container, size_t chunkStart, int into)
    {
        auto* raw = static_cast<juce::uint8*> (file.getData());
        const auto size = (juce::uint64) chunkStart + (juce::uint64) into - 8;

        if (container == Container::rf64)
        {
            std::memcpy (raw + 20, &size, 8);
        }
        else
        {
            for (int i = 0; i < 4; ++i)
            {
                const auto byte = (juce::uint8) (size >> (8 * i));
                raw[container == Container::form ? 7 - i : 4 + i] = byte;
            }
        }

        return file;
    }

    inline juce::MemoryBlock pcm16BigEndian (int numFrames)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);

        for (int i = 0; i < numFrames; ++i)
            out.writeShortBigEndian ((short) (8000.0 * std::sin (0.05 * i)));

        out.flush();
        return block;
    }

    //==============================================================================
    /** A file written by one of the framework's writers, as bytes. */
    inline juce::MemoryBlock written (juce::AudioFormat& format, int numChannels, double rate, int numFrames, int bits,
                                      int quality = 0)
    {
        juce::MemoryBlock block;

        {
            auto* out = new juce::MemoryOutputStream (block, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, rate, (unsigned int) numChannels,
                                                                                     bits, {}, quality));
            jassert (writer != nullptr);
            juce::AudioBuffer<float> buffer (numChannels, numFrames);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numFrames; ++i)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.01 * i + c));

            writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
        }

        return block;
    }

    /** Where the first audio frame of a FLAC stream starts, after its metadata blocks. */
    inline size_t firstFlacFrame (const juce::MemoryBlock& flac)
    {
        auto* d = static_cast<const juce::uint8*> (flac.getData());
        size_t p = 4;

        for (;;)
        {
            const bool last = (d[p] & 0x80) != 0;
            const size_t length = ((size_t) d[p + 1] << 16) | ((size_t) d[p + 2] << 8) | d[p + 3];
            p += 4 + length;

            if (last)
                return p;
        }
    }

    /** A FLAC whose stream info says stereo and whose frames hold one channel: the
        stream info of a stereo file followed by the frames of a mono one. */
    inline juce::MemoryBlock flacWithFewerChannelsInItsFrames (int numFrames)
    {
        juce::FlacAudioFormat flac;
        const auto stereo = written (flac, 2, 44100.0, numFrames, 16);
        const auto mono = written (flac, 1, 44100.0, numFrames, 16);
        juce::MemoryBlock spliced (stereo.getData(), firstFlacFrame (stereo));
        const auto frames = firstFlacFrame (mono);
        spliced.append (static_cast<const char*> (mono.getData()) + frames, mono.getSize() - frames);
        return spliced;
    }

    /** The CRC of an Ogg page (polynomial 0x04c11db7, no reflection). */
    inline juce::uint32 oggCrc (const juce::uint8* data, size_t size)
    {
        juce::uint32 crc = 0;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= (juce::uint32) data[i] << 24;

            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }

        return crc;
    }

    /** The bytes of the Ogg page at `page`: header, segment table and body. */
    inline size_t oggPageSize (const juce::uint8* page)
    {
        const auto numSegments = (size_t) page[26];
        size_t size = 27 + numSegments;

        for (size_t i = 0; i < numSegments; ++i)
            size += page[27 + i];

        return size;
    }

    /** Makes the CRC of the page at `page` right again after a change. */
    inline void setOggPageCrc (juce::uint8* page)
    {
        std::memset (page + 22, 0, 4);
        const auto crc = oggCrc (page, oggPageSize (page));

        for (int i = 0; i < 4; ++i)
            page[22 + i] = (juce::uint8) (crc >> (8 * i));
    }

    /** Where each page of a well-formed Ogg file starts. */
    inline std::vector<size_t> oggPages (const juce::MemoryBlock& ogg)
    {
        std::vector<size_t> pages;
        auto* d = static_cast<const juce::uint8*> (ogg.getData());

        for (size_t p = 0; p + 27 <= ogg.getSize() && std::memcmp (d + p, "OggS", 4) == 0; p += oggPageSize (d + p))
            pages.push_back (p);

        return pages;
    }

    /** The file with the granule position of its last page set, that page's CRC right. */
    inline juce::MemoryBlock oggWithLastGranule (juce::MemoryBlock ogg, juce::int64 granule)
    {
        auto* page = static_cast<juce::uint8*> (ogg.getData()) + oggPages (ogg).back();

        for (int i = 0; i < 8; ++i)
            page[6 + i] = (juce::uint8) ((juce::uint64) granule >> (8 * i));

        setOggPageCrc (page);
        return ogg;
    }

    /** The pages of a well-formed Ogg file, each as its own bytes. */
    inline std::vector<juce::MemoryBlock> oggPageBytes (const juce::MemoryBlock& ogg)
    {
        std::vector<juce::MemoryBlock> pages;
        auto* d = static_cast<const juce::uint8*> (ogg.getData());

        for (auto p : oggPages (ogg))
            pages.emplace_back (d + p, oggPageSize (d + p));

        return pages;
    }

    /** Pages one after another, as a file holds them. */
    inline juce::MemoryBlock joinedPages (const std::vector<juce::MemoryBlock>& pages)
    {
        juce::MemoryBlock file;

        for (const auto& page : pages)
            file.append (page.getData(), page.getSize());

        return file;
    }

    /** The page as one of the stream of that serial number, its CRC right. */
    inline juce::MemoryBlock oggPageOfStream (juce::MemoryBlock page, juce::uint32 serial)
    {
        auto* d = static_cast<juce::uint8*> (page.getData());

        for (int i = 0; i < 4; ++i)
            d[14 + i] = (juce::uint8) (serial >> (8 * i));

        setOggPageCrc (d);
        return page;
    }

    /** One page holding one packet (of fewer than 65,025 bytes), its CRC right. */
    inline juce::MemoryBlock oggPage (juce::uint32 serial, juce::uint32 sequence, juce::uint8 headerType, juce::int64 granule,
                                      const juce::MemoryBlock& packet)
    {
        juce::MemoryOutputStream out;
        out.write ("OggS", 4);
        out.writeByte (0);
        out.writeByte ((char) headerType);
        out.writeInt64 (granule);
        out.writeInt ((int) serial);
        out.writeInt ((int) sequence);
        out.writeInt (0);
        const auto lacing = packet.getSize() / 255 + 1;
        out.writeByte ((char) lacing);

        for (size_t i = 0; i + 1 < lacing; ++i)
            out.writeByte ((char) 255);

        out.writeByte ((char) (packet.getSize() % 255));
        out.write (packet.getData(), packet.getSize());

        auto page = out.getMemoryBlock();
        setOggPageCrc (static_cast<juce::uint8*> (page.getData()));
        return page;
    }

    /** Every page of the file as one of the stream of that serial number. */
    inline std::vector<juce::MemoryBlock> oggStreamPages (const juce::MemoryBlock& ogg, juce::uint32 serial)
    {
        auto pages = oggPageBytes (ogg);

        for (auto& page : pages)
            page = oggPageOfStream (page, serial);

        return pages;
    }

    /** The page with bytes of its body changed, its CRC left as it was: a reader finds
        the page's header whole and its CRC wrong. */
    inline juce::MemoryBlock oggPageWithDamagedBody (juce::MemoryBlock page)
    {
        auto* d = static_cast<juce::uint8*> (page.getData());

        for (auto i = 27 + (size_t) d[26] + 10; i < page.getSize(); i += 97)
            d[i] ^= 0x5a;

        return page;
    }

    /** The Ogg Vorbis file with every entry of its setup header's first codebook given a
        codeword one bit long: more codewords than one bit has, so the header reads yet no
        decoder can be built from it. Empty when the first codebook is not as the
        framework's writer makes it (its lengths unordered, not sparse, five bits each). */
    inline juce::MemoryBlock oggWithOverfullCodebook (juce::MemoryBlock ogg)
    {
        auto* d = static_cast<juce::uint8*> (ogg.getData());
        auto* end = d + ogg.getSize();
        static const juce::uint8 magic[] = { 5, 'v', 'o', 'r', 'b', 'i', 's' };
        auto* packet = std::search (d, end, std::begin (magic), std::end (magic));

        // The packet's type and "vorbis", the count of codebooks less one, then the first
        // codebook: "BCV", 16 bits of dimensions, 24 of entries, then bits from the least
        // significant: lengths ordered or not, sparse or not, each entry's length less one.
        if (end - packet < 72 || std::memcmp (packet + 8, "BCV", 3) != 0 || (packet[16] & 3) != 0)
            return {};

        const auto entries = (int) juce::ByteOrder::littleEndian24Bit (packet + 13);
        auto* bits = packet + 16;
        const auto pages = oggPages (ogg);
        auto* page = d + *(std::upper_bound (pages.begin(), pages.end(), (size_t) (packet - d)) - 1);

        if (bits + (2 + 5 * entries + 7) / 8 > page + oggPageSize (page))
            return {};

        for (int bit = 2; bit < 2 + 5 * entries; ++bit)
            bits[bit / 8] &= (juce::uint8) ~(1u << (bit % 8));

        setOggPageCrc (page);
        return ogg;
    }

    /** An Ogg Vorbis file whose identification header gives another sample rate. */
    inline juce::MemoryBlock oggWithRate (juce::uint32 rate, int numFrames)
    {
        juce::OggVorbisAudioFormat ogg;
        auto block = written (ogg, 1, 44100.0, numFrames, 16);
        auto* page = static_cast<juce::uint8*> (block.getData());

        // The first page holds only the identification packet: "\x01vorbis", version,
        // channels, then the rate.
        auto* packet = page + 27 + (size_t) page[26];
        packet[12] = (juce::uint8) rate;
        packet[13] = (juce::uint8) (rate >> 8);
        packet[14] = (juce::uint8) (rate >> 16);
        packet[15] = (juce::uint8) (rate >> 24);
        setOggPageCrc (page);
        return block;
    }

    //==============================================================================
    inline juce::uint8 flacCrc8 (const juce::uint8* data, size_t size)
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

    inline juce::uint16 flacCrc16 (const juce::uint8* data, size_t size)
    {
        juce::uint16 crc = 0;

        for (size_t i = 0; i < size; ++i)
        {
            crc = (juce::uint16) (crc ^ (data[i] << 8));

            for (int b = 0; b < 8; ++b)
                crc = (juce::uint16) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
        }

        return crc;
    }

    /** A frame or sample number as a FLAC frame header codes it. */
    inline juce::MemoryBlock flacNumber (juce::uint64 value)
    {
        juce::MemoryOutputStream out;

        if (value < 0x80)
        {
            out.writeByte ((char) value);
        }
        else
        {
            int more = 1;

            while (more < 6 && value >= (1ull << (5 * more + 6)))
                ++more;

            const auto lead = more == 6 ? 0xfe : (0xff00 >> (more + 1)) & 0xff;
            out.writeByte ((char) (lead | (more == 6 ? 0 : (int) (value >> (6 * more)))));

            for (int i = more; --i >= 0;)
                out.writeByte ((char) (0x80 | ((value >> (6 * i)) & 0x3f)));
        }

        return out.getMemoryBlock();
    }

    /** One frame of a FLAC stream written with a fixed block size. */
    struct FlacFrameSpan
    {
        size_t at = 0, size = 0;
        size_t numberAt = 0, numberBytes = 0, headerBytes = 0;
        juce::uint64 number = 0;
    };

    /** Reads the frame number coded at d; 0 bytes when it is none. */
    inline size_t readFlacNumber (const juce::uint8* d, size_t available, juce::uint64& value)
    {
        if (available == 0)
            return 0;

        const auto lead = d[0];
        size_t more = 0;

        if ((lead & 0x80) == 0)         { value = lead; }
        else if ((lead & 0xe0) == 0xc0) { value = lead & 0x1f; more = 1; }
        else if ((lead & 0xf0) == 0xe0) { value = lead & 0x0f; more = 2; }
        else if ((lead & 0xf8) == 0xf0) { value = lead & 0x07; more = 3; }
        else if ((lead & 0xfc) == 0xf8) { value = lead & 0x03; more = 4; }
        else if ((lead & 0xfe) == 0xfc) { value = lead & 0x01; more = 5; }
        else if (lead == 0xfe)          { value = 0; more = 6; }
        else return 0;

        if (more >= available)
            return 0;

        for (size_t i = 1; i <= more; ++i)
            value = (value << 6) | (d[i] & 0x3f);

        return more + 1;
    }

    /** Where the parts of a FLAC frame header that may start at p stand: its number,
        and its CRC-8 after the block size and rate it may carry. crcAt 0: none can. */
    struct FlacHeaderPlace
    {
        size_t numberBytes = 0, crcAt = 0;
        juce::uint64 number = 0;
    };

    inline FlacHeaderPlace flacHeaderAt (const juce::uint8* d, size_t size, size_t p)
    {
        FlacHeaderPlace place;

        if (p + 6 > size || d[p] != 0xff || (d[p + 1] & 0xfe) != 0xf8)
            return place;

        place.numberBytes = readFlacNumber (d + p + 4, size - p - 4, place.number);
        const auto blockCode = d[p + 2] >> 4, rateCode = d[p + 2] & 0x0f;
        const auto crcAt = p + 4 + place.numberBytes + (blockCode == 6 ? 1u : blockCode == 7 ? 2u : 0u)
                           + (rateCode == 12 ? 1u : rateCode == 13 || rateCode == 14 ? 2u : 0u);

        if (place.numberBytes > 0 && crcAt < size)
            place.crcAt = crcAt;

        return place;
    }

    /** The frames of a good fixed-block-size FLAC, each found by its header: its sync
        code, the next frame number and a right CRC-8. */
    inline std::vector<FlacFrameSpan> flacFrames (const juce::MemoryBlock& flac)
    {
        std::vector<FlacFrameSpan> frames;
        auto* d = static_cast<const juce::uint8*> (flac.getData());
        const auto size = flac.getSize();

        const auto headerAt = [&] (size_t p, juce::uint64 number, FlacFrameSpan& frame)
        {
            const auto place = flacHeaderAt (d, size, p);

            if (place.crcAt == 0 || place.number != number || flacCrc8 (d + p, place.crcAt - p) != d[place.crcAt])
                return false;

            frame = { p, 0, p + 4, place.numberBytes, place.crcAt + 1 - p, place.number };
            return true;
        };

        FlacFrameSpan frame;

        for (size_t p = firstFlacFrame (flac); headerAt (p, frames.size(), frame);)
        {
            auto next = p + frame.headerBytes;
            FlacFrameSpan following;

            while (next < size && ! headerAt (next, frames.size() + 1, following))
                ++next;

            frame.size = next - p;
            frames.push_back (frame);
            p = next;
        }

        return frames;
    }

    /** The same stream as a variable-block-size one: each frame header says the
        strategy and its first sample's number, its CRC-8 and the frame's CRC-16 right. */
    inline juce::MemoryBlock flacWithVariableBlockSizes (const juce::MemoryBlock& flac, int blockSize)
    {
        auto* d = static_cast<const juce::uint8*> (flac.getData());
        const auto frames = flacFrames (flac);
        juce::MemoryBlock out (d, frames.front().at);

        for (const auto& f : frames)
        {
            juce::MemoryOutputStream frame;
            frame.writeByte ((char) 0xff);
            frame.writeByte ((char) 0xf9);
            frame.write (d + f.at + 2, 2);
            const auto number = flacNumber (f.number * (juce::uint64) blockSize);
            frame.write (number.getData(), number.getSize());
            const auto afterNumber = f.numberAt + f.numberBytes;
            frame.write (d + afterNumber, f.at + f.headerBytes - 1 - afterNumber);
            const auto header = frame.getMemoryBlock();
            frame.writeByte ((char) flacCrc8 (static_cast<const juce::uint8*> (header.getData()), header.getSize()));
            frame.write (d + f.at + f.headerBytes, f.size - f.headerBytes - 2);
            const auto body = frame.getMemoryBlock();
            const auto crc = flacCrc16 (static_cast<const juce::uint8*> (body.getData()), body.getSize());
            frame.writeShortBigEndian ((short) crc);
            out.append (frame.getData(), frame.getDataSize());
        }

        const auto last = frames.back().at + frames.back().size;
        out.append (d + last, flac.getSize() - last);
        return out;
    }

    /** The same stream numbered from `firstNumber` on, as a recording joined in the
        middle of a live stream is: each frame header's number, its CRC-8 and its frame's
        CRC-16 made right. */
    inline juce::MemoryBlock flacNumberedFrom (const juce::MemoryBlock& flac, juce::uint64 firstNumber)
    {
        auto* d = static_cast<const juce::uint8*> (flac.getData());
        const auto frames = flacFrames (flac);
        juce::MemoryBlock out (d, frames.front().at);

        for (const auto& f : frames)
        {
            juce::MemoryOutputStream frame;
            frame.write (d + f.at, 4);
            const auto number = flacNumber (firstNumber + f.number);
            frame.write (number.getData(), number.getSize());
            const auto afterNumber = f.numberAt + f.numberBytes;
            frame.write (d + afterNumber, f.at + f.headerBytes - 1 - afterNumber);
            const auto header = frame.getMemoryBlock();
            frame.writeByte ((char) flacCrc8 (static_cast<const juce::uint8*> (header.getData()), header.getSize()));
            frame.write (d + f.at + f.headerBytes, f.size - f.headerBytes - 2);
            const auto body = frame.getMemoryBlock();
            frame.writeShortBigEndian ((short) flacCrc16 (static_cast<const juce::uint8*> (body.getData()), body.getSize()));
            out.append (frame.getData(), frame.getDataSize());
        }

        const auto last = frames.back().at + frames.back().size;
        out.append (d + last, flac.getSize() - last);
        return out;
    }

    /** The frames of a fixed-block-size FLAC in another order: each one of `frames` is the
        frame of that index, numbered as given, its CRC-8 and its frame's CRC-16 made right. */
    inline juce::MemoryBlock flacOfFrames (const juce::MemoryBlock& flac, const std::vector<std::pair<size_t, juce::uint64>>& frames)
    {
        auto* d = static_cast<const juce::uint8*> (flac.getData());
        const auto spans = flacFrames (flac);
        juce::MemoryBlock out (d, spans.front().at);

        for (const auto& [index, number] : frames)
        {
            const auto& f = spans[index];
            juce::MemoryOutputStream frame;
            frame.write (d + f.at, 4);
            const auto coded = flacNumber (number);
            frame.write (coded.getData(), coded.getSize());
            const auto afterNumber = f.numberAt + f.numberBytes;
            frame.write (d + afterNumber, f.at + f.headerBytes - 1 - afterNumber);
            const auto header = frame.getMemoryBlock();
            frame.writeByte ((char) flacCrc8 (static_cast<const juce::uint8*> (header.getData()), header.getSize()));
            frame.write (d + f.at + f.headerBytes, f.size - f.headerBytes - 2);
            const auto body = frame.getMemoryBlock();
            frame.writeShortBigEndian ((short) flacCrc16 (static_cast<const juce::uint8*> (body.getData()), body.getSize()));
            out.append (frame.getData(), frame.getDataSize());
        }

        return out;
    }

    /** The file with the stream info's total number of frames set (36 bits). */
    inline juce::MemoryBlock flacWithTotal (juce::MemoryBlock flac, juce::uint64 total)
    {
        auto* info = static_cast<juce::uint8*> (flac.getData()) + 8;   // after "fLaC" and the block's header
        info[13] = (juce::uint8) ((info[13] & 0xf0) | ((total >> 32) & 0x0f));

        for (int i = 0; i < 4; ++i)
            info[14 + i] = (juce::uint8) (total >> (24 - 8 * i));

        return flac;
    }

    //==============================================================================
    /** The sound as libFLAC's encoder writes it in frames of `blockSize`, as `flac -0`
        writes 1,152 and small-block recorders 192; 16-bit samples. From level 2 on a stereo
        frame's channels are coded as the encoder finds best, which changes from frame to
        frame (left and right, mid and side, one and their difference). */
    inline juce::MemoryBlock encodedByLibFlac (const juce::AudioBuffer<float>& sound, int blockSize, int bits = 16, int level = 0)
    {
        juce::MemoryOutputStream out;
        auto* encoder = FLAC__stream_encoder_new();
        FLAC__stream_encoder_set_channels (encoder, (unsigned) sound.getNumChannels());
        FLAC__stream_encoder_set_bits_per_sample (encoder, (unsigned) bits);
        FLAC__stream_encoder_set_sample_rate (encoder, 44100);
        FLAC__stream_encoder_set_compression_level (encoder, (unsigned) level);
        FLAC__stream_encoder_set_blocksize (encoder, (unsigned) blockSize);
        FLAC__stream_encoder_set_total_samples_estimate (encoder, (FLAC__uint64) sound.getNumSamples());

        const auto write = [] (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t, void* data)
        {
            static_cast<juce::MemoryOutputStream*> (data)->write (buffer, bytes);
            return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        };

        const auto seek = [] (const FLAC__StreamEncoder*, FLAC__uint64 at, void* data)
        {
            return static_cast<juce::MemoryOutputStream*> (data)->setPosition ((juce::int64) at) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                                                                 : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        };

        const auto tell = [] (const FLAC__StreamEncoder*, FLAC__uint64* at, void* data)
        {
            *at = (FLAC__uint64) static_cast<juce::MemoryOutputStream*> (data)->getPosition();
            return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
        };

        if (FLAC__stream_encoder_init_stream (encoder, write, seek, tell, nullptr, &out) == FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        {
            const auto top = (double) (1 << (bits - 1));
            std::vector<FLAC__int32> interleaved ((size_t) sound.getNumSamples() * (size_t) sound.getNumChannels());

            for (int i = 0; i < sound.getNumSamples(); ++i)
                for (int c = 0; c < sound.getNumChannels(); ++c)
                    interleaved[(size_t) (i * sound.getNumChannels() + c)]
                        = (FLAC__int32) juce::jlimit (-top, top - 1.0, std::round (sound.getSample (c, i) * top));

            FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned) sound.getNumSamples());
            FLAC__stream_encoder_finish (encoder);
        }

        FLAC__stream_encoder_delete (encoder);
        return out.getMemoryBlock();
    }

    /** Frames of several FLAC streams of one kind, one after another, as one stream of
        variable block sizes: each frame header says its first sample's number, its CRC-8
        and its frame's CRC-16 made right; the stream info of the first, its block sizes
        and total made those of the whole. */
    inline juce::MemoryBlock flacOfVariableBlocks (const std::vector<juce::MemoryBlock>& streams)
    {
        const auto firstFrames = flacFrames (streams.front());
        juce::MemoryBlock out (streams.front().getData(), firstFrames.front().at);
        juce::uint64 sample = 0;
        int smallest = 65535, largest = 0;

        for (const auto& stream : streams)
        {
            auto* d = static_cast<const juce::uint8*> (stream.getData());
            const auto blockSize = (int) juce::ByteOrder::bigEndianShort (d + 8 + 2);
            const auto total = ((juce::uint64) (d[8 + 13] & 0x0f) << 32) | juce::ByteOrder::bigEndianInt (d + 8 + 14);
            const auto frames = flacFrames (stream);

            for (size_t i = 0; i < frames.size(); ++i)
            {
                const auto& f = frames[i];
                juce::MemoryOutputStream frame;
                frame.writeByte ((char) 0xff);
                frame.writeByte ((char) 0xf9);
                frame.write (d + f.at + 2, 2);
                const auto number = flacNumber (sample);
                frame.write (number.getData(), number.getSize());
                const auto afterNumber = f.numberAt + f.numberBytes;
                frame.write (d + afterNumber, f.at + f.headerBytes - 1 - afterNumber);
                const auto header = frame.getMemoryBlock();
                frame.writeByte ((char) flacCrc8 (static_cast<const juce::uint8*> (header.getData()), header.getSize()));
                frame.write (d + f.at + f.headerBytes, f.size - f.headerBytes - 2);
                const auto body = frame.getMemoryBlock();
                frame.writeShortBigEndian ((short) flacCrc16 (static_cast<const juce::uint8*> (body.getData()), body.getSize()));
                out.append (frame.getData(), frame.getDataSize());

                const auto count = (int) std::min ((juce::uint64) blockSize, total - i * (juce::uint64) blockSize);
                sample += (juce::uint64) count;
                smallest = std::min (smallest, count);
                largest = std::max (largest, count);
            }
        }

        auto* info = static_cast<juce::uint8*> (out.getData()) + 8;
        info[0] = (juce::uint8) (smallest >> 8);
        info[1] = (juce::uint8) smallest;
        info[2] = (juce::uint8) (largest >> 8);
        info[3] = (juce::uint8) largest;
        std::memset (info + 4, 0, 6);      // frame sizes: not known
        std::memset (info + 18, 0, 16);    // no MD5
        return flacWithTotal (out, sample);
    }

    //==============================================================================
    /** What libFLAC decodes of a file read straight through, as the decoder gives it:
        every frame it finds, a damaged one as silence, none after the file ends. */
    inline juce::AudioBuffer<float> decodedByLibFlac (const juce::MemoryBlock& file)
    {
        struct Decoding
        {
            const juce::MemoryBlock& file;
            size_t position = 0;
            std::vector<std::vector<float>> channels;
        } decoding { file, 0, {} };

        auto* decoder = FLAC__stream_decoder_new();

        const auto read = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
        {
            auto& d = *static_cast<Decoding*> (data);
            const auto n = std::min (*bytes, d.file.getSize() - d.position);
            std::memcpy (buffer, static_cast<const char*> (d.file.getData()) + d.position, n);
            d.position += n;
            *bytes = n;
            return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        };

        const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* data)
        {
            auto& d = *static_cast<Decoding*> (data);
            const auto scale = 1.0 / (double) (1u << (frame->header.bits_per_sample - 1));

            if (d.channels.size() < frame->header.channels)
                d.channels.resize (frame->header.channels, std::vector<float> (d.channels.empty() ? 0 : d.channels[0].size()));

            for (size_t c = 0; c < d.channels.size(); ++c)
                for (unsigned i = 0; i < frame->header.blocksize; ++i)
                    d.channels[c].push_back (c < frame->header.channels ? (float) (buffer[c][i] * scale) : 0.0f);

            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };

        const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

        if (FLAC__stream_decoder_init_stream (decoder, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error, &decoding)
              == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            FLAC__stream_decoder_process_until_end_of_stream (decoder);

        FLAC__stream_decoder_delete (decoder);

        juce::AudioBuffer<float> result ((int) decoding.channels.size(), decoding.channels.empty() ? 0 : (int) decoding.channels[0].size());

        for (int c = 0; c < result.getNumChannels(); ++c)
            result.copyFrom (c, 0, decoding.channels[(size_t) c].data(), result.getNumSamples());

        return result;
    }

    /** What libvorbisfile decodes of a file read straight through without seeking,
        which takes no length from the file's last page. */
    inline juce::AudioBuffer<float> decodedByVorbisfile (const juce::MemoryBlock& file)
    {
        struct Source { const juce::MemoryBlock& file; size_t position = 0; } source { file };

        ov_callbacks callbacks {};
        callbacks.read_func = [] (void* dest, size_t size, size_t count, void* data) -> size_t
        {
            auto& s = *static_cast<Source*> (data);
            const auto n = std::min (size * count, s.file.getSize() - s.position);
            std::memcpy (dest, static_cast<const char*> (s.file.getData()) + s.position, n);
            s.position += n;
            return n / size;
        };

        OggVorbis_File vf;
        std::vector<std::vector<float>> channels;

        if (ov_open_callbacks (&source, &vf, nullptr, 0, callbacks) == 0)
        {
            channels.resize ((size_t) ov_info (&vf, -1)->channels);

            for (;;)
            {
                float** pcm = nullptr;
                int bitstream = 0;
                const auto got = ov_read_float (&vf, &pcm, 4096, &bitstream);

                if (got == OV_HOLE)
                    continue;

                if (got <= 0)
                    break;

                for (size_t c = 0; c < channels.size(); ++c)
                    channels[c].insert (channels[c].end(), pcm[c], pcm[c] + got);
            }

            ov_clear (&vf);
        }

        juce::AudioBuffer<float> result ((int) channels.size(), channels.empty() ? 0 : (int) channels[0].size());

        for (int c = 0; c < result.getNumChannels(); ++c)
            result.copyFrom (c, 0, channels[(size_t) c].data(), result.getNumSamples());

        return result;
    }
}
