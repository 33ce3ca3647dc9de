#pragma once

// Damaged and hostile sound files, written byte by byte (or spliced from the
// framework's own writers) by the tests that give them to audio cues.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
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
                const auto riffSize = rf64RiffClaim != 0 ? rf64RiffClaim : (juce::uint64) block.getSize() - 8;
                std::memcpy (raw + 20, &riffSize, 8);
            }
            else
            {
                const auto riffSize = (juce::uint32) block.getSize() - 8;
                std::memcpy (raw + 4, &riffSize, 4);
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
            const auto blockAlign = numChannels * bits / 8;
            out.writeInt (byteRate >= 0 ? (int) (juce::uint32) byteRate : (int) (rate * (juce::uint32) juce::jmax (0, blockAlign)));
            out.writeShort ((short) blockAlign);
            out.writeShort ((short) bits);

            if (extensible)
            {
                out.writeShort (22);
                out.writeShort ((short) bits);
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
        juce::int32 frames = 0;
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
            out.writeIntBigEndian (frames);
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
    inline juce::MemoryBlock written (juce::AudioFormat& format, int numChannels, double rate, int numFrames, int bits)
    {
        juce::MemoryBlock block;

        {
            auto* out = new juce::MemoryOutputStream (block, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, rate, (unsigned int) numChannels,
                                                                                     bits, {}, 0));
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

    /** An Ogg Vorbis file whose identification header gives another sample rate. */
    inline juce::MemoryBlock oggWithRate (juce::uint32 rate, int numFrames)
    {
        juce::OggVorbisAudioFormat ogg;
        auto block = written (ogg, 1, 44100.0, numFrames, 16);
        auto* page = static_cast<juce::uint8*> (block.getData());

        // The first page holds only the identification packet: "\x01vorbis", version,
        // channels, then the rate.
        const auto numSegments = (size_t) page[26];
        size_t bodySize = 0;

        for (size_t i = 0; i < numSegments; ++i)
            bodySize += page[27 + i];

        auto* packet = page + 27 + numSegments;
        packet[12] = (juce::uint8) rate;
        packet[13] = (juce::uint8) (rate >> 8);
        packet[14] = (juce::uint8) (rate >> 16);
        packet[15] = (juce::uint8) (rate >> 24);

        std::memset (page + 22, 0, 4);
        const auto crc = oggCrc (page, 27 + numSegments + bodySize);
        page[22] = (juce::uint8) crc;
        page[23] = (juce::uint8) (crc >> 8);
        page[24] = (juce::uint8) (crc >> 16);
        page[25] = (juce::uint8) (crc >> 24);
        return block;
    }
}
