#include "cues/AudioCueFileReader.h"

#include "engine/InputChecks.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFullPathName() + "\"";
    }

    int chunkName (const char* name) noexcept
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }

    constexpr int maxChunksLookedAt = 100000;

    juce::String tooManyChunks()
    {
        return "is damaged: it holds more than " + juce::String (maxChunksLookedAt) + " chunks";
    }

    juce::String rateText (double rate)
    {
        if (std::isfinite (rate) && std::abs (rate) < 1.0e15)
            return juce::String ((juce::int64) std::llround (rate));

        return juce::String (rate);
    }

    /** The four characters of a chunk name or code as text, or its hex value when they
        are not all printable. */
    juce::String codeText (const juce::uint8* code)
    {
        for (int i = 0; i < 4; ++i)
            if (code[i] < 0x20 || code[i] > 0x7e)
                return "0x" + juce::String::toHexString ((int) juce::ByteOrder::bigEndianInt (code)).paddedLeft ('0', 8);

        return "\"" + juce::String (reinterpret_cast<const char*> (code), 4) + "\"";
    }

    /** What a WAV or AIFF header says of its sound, as far as the program takes it. */
    struct SoundData
    {
        bool hasFormat = false;
        int channels = 0;
        int bits = 0;                           // the bits of each sample that are used
        int containerBytes = 0;                 // the bytes each sample takes
        bool isFloat = false, bigEndian = false, unsignedBytes = false;
        double rate = 0.0;
        juce::int64 start = -1;                 // the first byte of the sound
        juce::int64 claimedBytes = 0;           // what the sound chunk says it holds
        juce::int64 claimedFrames = -1;         // what the header says besides (AIFF), -1 for nothing
        bool runsToFileEnd = false;             // its size was left open: the rest of the file is sound

        int frameBytes() const noexcept         { return channels * containerBytes; }
    };

    juce::String noFileOfItsKind (const juce::String& formatName)
    {
        return "is damaged or is no " + formatName;
    }

    /** The checks every header's format passes; empty when it may be read. */
    juce::String checkFormat (const SoundData& sound)
    {
        const auto refused = [] (const juce::String& why) { return "is refused: " + why; };
        const juce::String bits (sound.bits), container (sound.containerBytes);

        if (sound.channels <= 0)
            return refused ("it holds no channels");

        if (sound.channels > AudioCueFileReader::maxChannels)
            return refused ("it has " + juce::String (sound.channels) + " channels, more than the "
                            + juce::String (AudioCueFileReader::maxChannels) + " outputs of the audio cues");

        if (! std::isfinite (sound.rate) || sound.rate < AudioCueFileReader::minSampleRate
             || sound.rate > AudioCueFileReader::maxSampleRate)
            return refused ("its sample rate of " + rateText (sound.rate) + " Hz is outside 1 kHz to 768 kHz");

        if (sound.isFloat)
        {
            if (sound.bits != 32 && sound.bits != 64)
                return refused ("it is marked as float but holds " + bits + "-bit samples");

            if (sound.containerBytes != sound.bits / 8)
                return refused ("it holds " + bits + "-bit float samples in " + container + "-byte containers");

            return {};
        }

        if (sound.bits < 1 || sound.bits > 32)
            return refused ("it has " + bits + " bits per sample, not 1 to 32");

        if (sound.containerBytes < (sound.bits + 7) / 8 || sound.containerBytes > 4)
            return refused ("it holds " + bits + "-bit samples in " + container + "-byte containers");

        return {};
    }

    /** A chunk's body of up to `size` bytes into dest; false when the file ends first. */
    bool readBody (juce::InputStream& in, juce::uint8* dest, int size)
    {
        return in.read (dest, size) == size;
    }

    /** A chunk name is four printable characters: anything else is no chunk but what
        follows the last one (zeros a writer left, a tag of another kind). */
    bool isChunkName (int type) noexcept
    {
        for (int i = 0; i < 4; ++i)
            if (const auto c = (type >> (8 * i)) & 0xff; c < 0x20 || c > 0x7e)
                return false;

        return true;
    }

    bool isSubFormat (const juce::uint8* guid, juce::uint32 first) noexcept
    {
        static const juce::uint8 tail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        return juce::ByteOrder::littleEndianInt (guid) == first && std::memcmp (guid + 4, tail, sizeof (tail)) == 0;
    }

    bool isAmbisonicSubFormat (const juce::uint8* guid) noexcept
    {
        static const juce::uint8 ambisonic[] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
        return std::memcmp (guid, ambisonic, sizeof (ambisonic)) == 0;
    }

    /** Why a WAV of another coding is refused, naming the coding. */
    juce::String codedWavRefusal (juce::uint32 formatTag)
    {
        struct Coding { juce::uint32 tag; const char* name; };
        static const Coding codings[] = { { 0x0002, "ADPCM" }, { 0x0006, "A-law" }, { 0x0007, "mu-law" },
                                          { 0x0011, "IMA ADPCM" }, { 0x0031, "GSM 6.10" }, { 0x0050, "MPEG" },
                                          { 0x0055, "MPEG layer 3" }, { 0x00ff, "AAC" }, { 0x0161, "Windows Media Audio" },
                                          { 0x2000, "AC-3" }, { 0xf1ac, "FLAC" } };
        auto text = "WAV format 0x" + juce::String::toHexString ((int) formatTag).paddedLeft ('0', 4);

        for (const auto& c : codings)
            if (c.tag == formatTag)
                text << " (" << c.name << ")";

        return "is refused: its sound is coded as " + text + ", which audio cues do not read";
    }

    /** Reads a WAV or RF64 header. The chunks are visited while one starts before the
        end the RIFF (or ds64) size declares and before the file's end; a size of 0 or
        0xFFFFFFFF, which recorders that did not finish and streaming writers leave,
        declares none, and a data size left so runs to the file's end. Only the format,
        the place and size of the sound and the ds64 sizes are taken. Empty when fine,
        else the reason. */
    juce::String readWavHeader (juce::InputStream& in, SoundData& sound)
    {
        const juce::String name ("WAV file");
        const auto total = in.getTotalLength();
        const auto first = in.readInt();
        juce::uint64 end = 0;
        bool isRF64 = false, sizeLeftOpen = false;

        if (first == chunkName ("RIFF"))
        {
            const auto size = (juce::uint32) in.readInt();
            sizeLeftOpen = size == 0 || size == 0xffffffffu;
            end = sizeLeftOpen ? (juce::uint64) total : 8 + (juce::uint64) size;
        }
        else if (first == chunkName ("RF64"))
        {
            isRF64 = true;   // its sizes are in the "ds64" chunk that must come first
            in.skipNextBytes (4);
        }
        else
        {
            return noFileOfItsKind (name);
        }

        if (in.readInt() != chunkName ("WAVE"))
            return noFileOfItsKind (name);

        juce::int64 ds64DataBytes = 0;

        if (isRF64)
        {
            if (in.readInt() != chunkName ("ds64"))
                return noFileOfItsKind (name);

            const auto length = (juce::int64) (juce::uint32) in.readInt();

            if (length < 28)
                return noFileOfItsKind (name);

            const auto chunkEnd = in.getPosition() + length + (length & 1);
            const auto size = (juce::uint64) in.readInt64();
            sizeLeftOpen = size == 0;
            end = sizeLeftOpen ? (juce::uint64) total : 8 + size;
            ds64DataBytes = in.readInt64();
            in.setPosition (chunkEnd);
        }

        const auto limit = (juce::int64) std::min (end, (juce::uint64) total);
        bool seenData = false;

        for (int i = 0; in.getPosition() < limit; ++i)
        {
            if (i == maxChunksLookedAt)
                return tooManyChunks();

            const auto type = in.readInt();
            auto length = (juce::int64) (juce::uint32) in.readInt();
            const auto body = in.getPosition();

            if (type == chunkName ("fmt "))
            {
                if (seenData)
                    return "is damaged: its format chunk comes after its sound data";

                juce::uint8 f[40] = {};

                if (length < 16 || ! readBody (in, f, (int) std::min (length, (juce::int64) sizeof (f))))
                    return "is damaged: its format chunk is cut short";

                const auto formatTag = (juce::uint32) juce::ByteOrder::littleEndianShort (f);
                const auto blockAlign = (int) juce::ByteOrder::littleEndianShort (f + 12);
                const auto containerBits = (int) juce::ByteOrder::littleEndianShort (f + 14);
                sound.hasFormat = true;
                sound.channels = (int) juce::ByteOrder::littleEndianShort (f + 2);
                sound.rate = (double) juce::ByteOrder::littleEndianInt (f + 4);
                sound.bits = containerBits;
                sound.isFloat = formatTag == 3;
                sound.unsignedBytes = true;

                if (formatTag == 0xfffe)
                {
                    if (length < 40)
                        return "is damaged: its format chunk is cut short";

                    const auto* guid = f + 24;

                    if (isSubFormat (guid, 3))
                        sound.isFloat = true;
                    else if (! isSubFormat (guid, 1) && ! isAmbisonicSubFormat (guid))
                        return codedWavRefusal (juce::ByteOrder::littleEndianInt (guid));

                    // The bits used, of the container's
                    if (const auto valid = (int) juce::ByteOrder::littleEndianShort (f + 18); valid > 0 && valid < containerBits)
                        sound.bits = valid;
                }
                else if (formatTag != 1 && formatTag != 3)
                {
                    return codedWavRefusal (formatTag);
                }

                // Samples sit in containers of whole bytes, which the block size gives; a
                // block size that cannot be one (older writers get it wrong for 12 or 20
                // bits) leaves the container the bits round up to.
                const auto needed = (containerBits + 7) / 8;
                const auto perChannel = sound.channels > 0 && blockAlign % sound.channels == 0 ? blockAlign / sound.channels : 0;
                const auto fits = sound.isFloat ? perChannel == needed : perChannel >= needed && perChannel <= 4;
                sound.containerBytes = fits ? perChannel : needed;
            }
            else if (type == chunkName ("data"))
            {
                seenData = true;
                sound.start = body;

                if (isRF64 && ds64DataBytes > 0)
                    length = ds64DataBytes;

                // A size left open, or 0 where the RIFF size ends at this chunk or is left
                // open too: a recording that was never finished, all of whose sound follows.
                const auto riffEndsHere = (juce::int64) std::min (end, (juce::uint64) std::numeric_limits<juce::int64>::max()) <= body;

                if (length == 0xffffffff || (length == 0 && (sizeLeftOpen || riffEndsHere)))
                {
                    sound.runsToFileEnd = true;
                    sound.claimedBytes = total - body;
                    break;
                }

                sound.claimedBytes = length;
            }
            else if (! isChunkName (type))
            {
                break;
            }

            if (length > total - body)   // nothing follows inside the file
                break;

            in.setPosition (body + length + (length & 1));
        }

        if (! sound.hasFormat || sound.start < 0)
            return noFileOfItsKind (name);

        if (sound.frameBytes() == 0 || sound.bits == 0)
            return "is damaged: its frame size is 0";

        return checkFormat (sound);
    }

    /** The 80-bit extended float of an AIFF rate, in whole hertz as the framework takes
        it; 0 for a negative one. */
    double extendedRate (const juce::uint8* bytes) noexcept
    {
        if ((bytes[0] & 0x80) != 0)
            return 0.0;

        const auto exponent = (int) (juce::ByteOrder::bigEndianShort (bytes) & 0x7fff);
        const auto mantissa = juce::ByteOrder::bigEndianInt64 (bytes + 2);
        return std::floor (std::ldexp ((double) mantissa, exponent - 16383 - 63));
    }

    /** The same for AIFF and AIFC: only the "COMM" format and the "SSND" sound taken.
        The frame count is unsigned; 0xFFFFFFFF, which streaming writers leave, gives
        none, and the sound chunk's size then says how long the sound is. */
    juce::String readAiffHeader (juce::InputStream& in, SoundData& sound)
    {
        const juce::String name ("AIFF file");
        const auto total = in.getTotalLength();

        if (in.readInt() != chunkName ("FORM"))
            return noFileOfItsKind (name);

        const auto end = 8 + (juce::int64) (juce::uint32) in.readIntBigEndian();
        const auto kind = in.readInt();

        if (kind != chunkName ("AIFF") && kind != chunkName ("AIFC"))
            return noFileOfItsKind (name);

        const auto limit = std::min (end, total);
        bool hasVersion = false;

        for (int i = 0; in.getPosition() < limit; ++i)
        {
            if (i == maxChunksLookedAt)
                return tooManyChunks();

            const auto type = in.readInt();
            const auto length = (juce::int64) (juce::uint32) in.readIntBigEndian();
            const auto body = in.getPosition();

            if (type == chunkName ("FVER"))
            {
                hasVersion = true;
                const auto version = (juce::uint32) in.readIntBigEndian();

                if (version != 0 && version != 0xa2805140u)
                    break;
            }
            else if (type == chunkName ("COMM"))
            {
                juce::uint8 c[22] = {};

                if (length < 18 || ! readBody (in, c, (int) std::min (length, (juce::int64) sizeof (c))))
                    return "is damaged: its format chunk is cut short";

                const auto frames = juce::ByteOrder::bigEndianInt (c + 2);
                sound.hasFormat = true;
                sound.channels = (int) juce::ByteOrder::bigEndianShort (c);
                sound.claimedFrames = frames == 0xffffffffu ? -1 : (juce::int64) frames;
                sound.bits = (int) juce::ByteOrder::bigEndianShort (c + 6);
                sound.rate = extendedRate (c + 8);
                sound.bigEndian = true;
                sound.isFloat = false;
                sound.unsignedBytes = false;

                if (length > 18)
                {
                    if (length < 22)
                        return "is damaged: its format chunk is cut short";

                    const auto compression = (int) juce::ByteOrder::littleEndianInt (c + 18);

                    if (compression == chunkName ("sowt"))
                        sound.bigEndian = false;
                    else if (compression == chunkName ("fl32") || compression == chunkName ("FL32")
                             || compression == chunkName ("fl64") || compression == chunkName ("FL64"))
                        sound.isFloat = true;
                    else if (compression != chunkName ("NONE") && compression != chunkName ("twos"))
                        return "is refused: its sound is compressed as " + codeText (c + 18) + ", which audio cues do not read";
                }

                // Samples are left-justified in the bytes their bits take.
                sound.containerBytes = juce::jlimit (0, 8, (sound.bits + 7) / 8);
            }
            else if (type == chunkName ("SSND"))
            {
                const auto offset = (juce::int64) (juce::uint32) in.readIntBigEndian();

                if (length < 8 || offset > length - 8)
                    return "is damaged: its sound chunk is cut short";

                sound.start = body + 8 + offset;
                sound.claimedBytes = length - 8 - offset;
            }
            else if (hasVersion && sound.hasFormat && sound.start >= 0)
            {
                break;
            }

            if (length > total - body)
                break;

            const auto chunkEnd = body + length;
            in.setPosition (chunkEnd + (chunkEnd & 1));
        }

        if (! sound.hasFormat || sound.start < 0)
            return noFileOfItsKind (name);

        if (const auto refusal = checkFormat (sound); refusal.isNotEmpty())
            return refusal;

        if (sound.claimedFrames == 0)
            return "is refused: it holds no sound";

        return {};
    }

    //==============================================================================
    /** Reads the samples of a checked WAV or AIFF header straight from the file with
        the framework's converters: integers as 32-bit integers (a sample of fewer bits
        than its container is left-justified in it), floats as floats, 64-bit ones
        narrowed here and made safe. */
    class PcmReader  : public juce::AudioFormatReader
    {
    public:
        PcmReader (std::unique_ptr<juce::InputStream> file, const SoundData& sound, juce::int64 frames,
                   const juce::String& name)
            : AudioFormatReader (file.release(), name),
              dataStart (sound.start), frameBytes (sound.frameBytes()), containerBytes (sound.containerBytes),
              bigEndian (sound.bigEndian), unsignedBytes (sound.unsignedBytes)
        {
            sampleRate = sound.rate;
            bitsPerSample = (unsigned int) sound.bits;
            numChannels = (unsigned int) sound.channels;
            usesFloatingPointData = sound.isFloat;
            lengthInSamples = frames;
        }

        bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 startFrame, int numFrames) override
        {
            clearSamplesBeyondAvailableLength (dest, numDest, destOffset, startFrame, numFrames, lengthInSamples);

            // Frames before the sound are silence, never the header's bytes.
            if (startFrame < 0)
            {
                const auto before = (int) std::min ((juce::int64) numFrames, -startFrame);

                for (int c = 0; c < numDest; ++c)
                    if (dest[c] != nullptr)
                        std::memset (dest[c] + destOffset, 0, sizeof (int) * (size_t) before);

                destOffset += before;
                numFrames -= before;
                startFrame = 0;
            }

            if (numFrames <= 0)
                return true;

            const auto readable = input->setPosition (dataStart + startFrame * frameBytes);

            while (numFrames > 0)
            {
                const auto count = std::min ((int) sizeof (buffer) / frameBytes, numFrames);
                const auto wanted = count * frameBytes;
                const auto got = readable ? std::max (0, input->read (buffer, wanted)) : 0;

                // The file shrank on disk since it was opened: silence rather than old bytes.
                if (got < wanted)
                    std::memset (buffer + got, 0, (size_t) (wanted - got));

                convert (dest, numDest, destOffset, count);
                destOffset += count;
                numFrames -= count;
            }

            return readable;
        }

    private:
        template <typename Endianness>
        void convertAs (int* const* dest, int numDest, int destOffset, int count) const noexcept
        {
            const auto channels = (int) numChannels;

            switch (containerBytes)
            {
                case 1:
                    if (unsignedBytes)
                        ReadHelper<juce::AudioData::Int32, juce::AudioData::UInt8, Endianness>::read (dest, destOffset, numDest, buffer, channels, count);
                    else
                        ReadHelper<juce::AudioData::Int32, juce::AudioData::Int8, Endianness>::read (dest, destOffset, numDest, buffer, channels, count);
                    break;
                case 2: ReadHelper<juce::AudioData::Int32, juce::AudioData::Int16, Endianness>::read (dest, destOffset, numDest, buffer, channels, count); break;
                case 3: ReadHelper<juce::AudioData::Int32, juce::AudioData::Int24, Endianness>::read (dest, destOffset, numDest, buffer, channels, count); break;
                case 4:
                    if (usesFloatingPointData)
                        ReadHelper<juce::AudioData::Float32, juce::AudioData::Float32, Endianness>::read (dest, destOffset, numDest, buffer, channels, count);
                    else
                        ReadHelper<juce::AudioData::Int32, juce::AudioData::Int32, Endianness>::read (dest, destOffset, numDest, buffer, channels, count);
                    break;
                case 8:  readDoubles (dest, numDest, destOffset, count); break;
                default: break;   // refused when the header was read
            }
        }

        /** The framework converts no 64-bit floats: each is narrowed here, after it is
            made safe, since a double beyond a float's range has no float to become. */
        void readDoubles (int* const* dest, int numDest, int destOffset, int count) const noexcept
        {
            const auto channels = (int) numChannels;

            for (int c = 0; c < numDest; ++c)
            {
                if (dest[c] == nullptr)
                    continue;

                auto* out = reinterpret_cast<float*> (dest[c] + destOffset);

                if (c >= channels)
                {
                    std::fill (out, out + count, 0.0f);
                    continue;
                }

                for (int i = 0; i < count; ++i)
                {
                    const auto* bytes = reinterpret_cast<const juce::uint8*> (buffer + i * frameBytes + c * 8);
                    const auto raw = bigEndian ? juce::ByteOrder::bigEndianInt64 (bytes) : juce::ByteOrder::littleEndianInt64 (bytes);
                    double value;
                    std::memcpy (&value, &raw, sizeof (value));
                    out[i] = std::isfinite (value) ? (float) juce::jlimit (-1.0, 1.0, value) : 0.0f;
                }
            }
        }

        void convert (int* const* dest, int numDest, int destOffset, int count) const noexcept
        {
            if (bigEndian)
                convertAs<juce::AudioData::BigEndian> (dest, numDest, destOffset, count);
            else
                convertAs<juce::AudioData::LittleEndian> (dest, numDest, destOffset, count);
        }

        const juce::int64 dataStart;
        const int frameBytes, containerBytes;
        const bool bigEndian, unsignedBytes;
        alignas (16) char buffer[480 * 3 * 4 * 4];   // aligned: the converters load whole samples
    };

    //==============================================================================
    /** The file with a few of its bytes replaced, as a framework reader is to see it. */
    class PatchedStream  : public juce::InputStream
    {
    public:
        struct Patch
        {
            juce::int64 at;
            juce::MemoryBlock bytes;
        };

        PatchedStream (std::unique_ptr<juce::InputStream> file, std::vector<Patch> patchesToApply)
            : source (std::move (file)), patches (std::move (patchesToApply)) {}

        juce::int64 getTotalLength() override               { return source->getTotalLength(); }
        bool isExhausted() override                         { return source->isExhausted(); }
        juce::int64 getPosition() override                  { return source->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            const auto start = source->getPosition();
            const auto got = source->read (destBuffer, maxBytesToRead);
            auto* dest = static_cast<char*> (destBuffer);

            for (const auto& patch : patches)
            {
                const auto from = std::max (patch.at, start);
                const auto to = std::min (patch.at + (juce::int64) patch.bytes.getSize(), start + got);

                for (auto p = from; p < to; ++p)
                    dest[p - start] = patch.bytes[(size_t) (p - patch.at)];
            }

            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        const std::vector<Patch> patches;
    };

    //==============================================================================
    /** What a FLAC stream's STREAMINFO block says, and where its frames begin. */
    struct FlacStream
    {
        juce::int64 infoAt = -1;            // the STREAMINFO body the decoder takes
        juce::int64 firstFrameAt = -1;      // past the last metadata block; -1 when not found
        int minBlockSize = 0, maxBlockSize = 0;
        juce::int64 totalFrames = 0;        // 0: not given
    };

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

        for (int x; (x = lookahead >= 0 ? std::exchange (lookahead, -1) : next()) >= 0;)
        {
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

    /** The metadata blocks as the decoder reads them: the last STREAMINFO is the one it
        takes. A file that ends inside them, or a STREAMINFO too short to be one, stops
        the decoder: no frames are read. */
    bool readFlacStream (juce::InputStream& in, FlacStream& flac)
    {
        const auto total = in.getTotalLength();
        auto block = findFlacMetadata (in);

        if (block < 0)
            return false;

        for (int i = 0; i < maxChunksLookedAt; ++i)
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

        return flac.infoAt >= 0;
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
    bool readFlacFrameHeader (const juce::uint8* h, size_t available, const FlacStream& flac,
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

    constexpr juce::int64 maxFlacScanBytes = 16 * 1024 * 1024;

    /** The frames a FLAC stream holds up to the end of its last whole frame, found from
        the file's end without decoding: the last frame header whose CRC-8 is right and
        whose frame's CRC-16 is right at the end of the frames, or else (the file is cut
        inside that frame) the first frame of the last header that follows on from the
        one before it. -1 when the end of the file gives no answer within bounds. */
    juce::int64 flacFramesHeld (juce::InputStream& in, const FlacStream& flac)
    {
        const auto total = in.getTotalLength();

        if (flac.firstFrameAt < 0)
            return -1;

        if (flac.firstFrameAt >= total)
            return 0;

        const auto end = endOfFlacFrames (in, total, flac.firstFrameAt);

        if (end <= flac.firstFrameAt)
            return 0;

        // A fixed stream numbers its frames in blocks of the stream info's size, or
        // else of its first frame's.
        int fixedBlockSize = flac.minBlockSize == flac.maxBlockSize ? flac.minBlockSize : 0;
        bool firstParsed = false, firstIsVariable = false;

        {
            juce::uint8 h[16] = {};
            FlacFrame first;

            if (in.setPosition (flac.firstFrameAt))
            {
                const auto got = in.read (h, (int) sizeof (h));

                if (got > 0 && readFlacFrameHeader (h, (size_t) got, flac, fixedBlockSize > 0 ? fixedBlockSize : 65535, first))
                {
                    firstParsed = true;
                    firstIsVariable = first.variable;

                    if (fixedBlockSize <= 0)
                        fixedBlockSize = first.blockSize;
                }
            }
        }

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
                         && (p + 2 == window || isLast))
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

                if (checked > maxFlacScanBytes)
                    return -1;

                at = previous;
                frame = before;
            }

            // Nothing that follows on: the decoder is left to count.
            if (windowStart == flac.firstFrameAt)
                return -1;

            if (window >= maxFlacScanBytes)
                return -1;
        }
    }

    //==============================================================================
    /** The identification and setup headers of the Vorbis stream a file starts with,
        which say how long each of its packets' blocks is. */
    struct VorbisHeaders
    {
        VorbisHeaders()     { vorbis_info_init (&info); vorbis_comment_init (&comment); }
        ~VorbisHeaders()    { vorbis_comment_clear (&comment); vorbis_info_clear (&info); }

        /** False when the file does not start with a whole set of them. */
        bool read (juce::InputStream& in, juce::int64 maxBytes)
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

                if (got < 0)
                    continue;

                if (got == 0)
                {
                    constexpr int chunk = 8192;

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

                while (packets < 3 && ogg_stream_packetout (&stream, &packet) == 1)
                {
                    if (vorbis_synthesis_headerin (&info, &comment, &packet) != 0)
                        packets = -100;   // not Vorbis, or damaged

                    ++packets;
                }

                if (packets < 0)
                    break;
            }

            if (haveStream)
                ogg_stream_clear (&stream);

            ogg_sync_clear (&sync);
            return packets == 3;
        }

        vorbis_info info;
        vorbis_comment comment;
        int serial = 0;

        JUCE_DECLARE_NON_COPYABLE (VorbisHeaders)
    };

    /** Where an Ogg Vorbis stream ends by its packets, against what its last page says. */
    struct OggEnd
    {
        juce::int64 granule = -1;           // what the page of the last packet says of its end
        juce::int64 held = 0;               // where the packets come to
        std::vector<PatchedStream::Patch> patches;   // the last pages, saying `held`
    };

    constexpr juce::int64 maxOggScanBytes = 16 * 1024 * 1024;

    /** The end of a Vorbis stream by its packets, found from the file's end: each
        packet's samples follow from its block size and its predecessor's, counted on
        from a granule position before the last packet (or from the stream's start). A
        last granule position within the last packet's samples of the count is taken (a
        stream may end inside its last block); one outside (the framework's reader takes
        32 bits of it, and a negative one as none) is replaced by the count in the pages
        a reader is shown. False when the file's end gives no answer within bounds, or
        ends with another stream's page. */
    bool findOggEnd (juce::InputStream& in, VorbisHeaders& headers, juce::int64 maxGranule, OggEnd& result)
    {
        const auto total = in.getTotalLength();

        for (auto window = std::min ((juce::int64) 64 * 1024, total);; window = std::min (window * 4, total))
        {
            const auto windowStart = total - window;
            ogg_sync_state sync;
            ogg_stream_state stream;
            ogg_sync_init (&sync);
            ogg_stream_init (&stream, headers.serial);

            struct Page { juce::int64 at; ogg_page page; };
            std::vector<Page> pages;            // of the stream, from the window's start
            auto* buffer = window > 0 ? ogg_sync_buffer (&sync, (long) window) : nullptr;
            bool lastIsOurs = false, haveReference = false, countedToLast = false, haveAudio = false;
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
                            previousBlock = 0;
                            continue;
                        }

                        const auto block = vorbis_packet_blocksize (&headers.info, &packet);

                        if (block <= 0)   // a header, or a packet the decoder passes over
                            continue;

                        const auto samples = previousBlock > 0 ? (juce::int64) (previousBlock / 4 + block / 4) : 0;
                        previousBlock = block;
                        fromStart += samples;
                        countedToLast = haveReference;

                        if (haveReference)
                        {
                            count += samples;
                        }
                        else if (packet.granulepos >= 0 && packet.granulepos <= maxGranule)
                        {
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

            if (! lastIsOurs || buffer == nullptr)
                return give (false);

            if (haveAudio && (countedToLast || windowStart == 0))
            {
                const auto held = countedToLast ? count : fromStart;
                const auto ends = lastGranule >= 0 && lastGranule <= held && lastGranule >= held - lastSamples;
                result.granule = lastGranule;
                result.held = ends ? lastGranule : held;

                for (auto i = lastPacketPage; i < pages.size(); ++i)
                {
                    const auto& page = pages[i].page;

                    if (ogg_page_granulepos (&page) == result.held)
                        continue;

                    PatchedStream::Patch patch { pages[i].at, juce::MemoryBlock (page.header, (size_t) page.header_len) };
                    auto* header = static_cast<unsigned char*> (patch.bytes.getData());
                    auto granule = (juce::uint64) result.held;

                    for (int b = 0; b < 8; ++b, granule >>= 8)
                        header[6 + b] = (unsigned char) granule;

                    ogg_page patched { header, page.header_len, page.body, page.body_len };
                    ogg_page_checksum_set (&patched);
                    result.patches.push_back (std::move (patch));
                }

                return give (true);
            }

            if (windowStart == 0 || window >= maxOggScanBytes)
                return give (false);

            give (false);
        }
    }

    // An Ogg Vorbis packet gives at most 4096 frames and takes at least a byte.
    constexpr juce::int64 maxOggFramesPerByte = 4096;

    /** STREAMINFO's total as a reader is to see it: the 36 bits at info + 13, the four
        bits above them kept. */
    PatchedStream::Patch flacTotalPatch (const FlacStream& flac, juce::uint8 byteBefore, juce::int64 frames)
    {
        juce::MemoryBlock bytes (5, true);
        bytes[0] = (char) ((byteBefore & 0xf0) | ((frames >> 32) & 0x0f));

        for (int i = 0; i < 4; ++i)
            bytes[(size_t) (1 + i)] = (char) (frames >> (24 - 8 * i));

        return { flac.infoAt + 13, std::move (bytes) };
    }

    /** The reader the format makes, for the formats whose headers are the framework's
        own to read, as long as the sound the file holds. A FLAC is as long as its last
        whole frame reaches, and no longer than its stream info's total where that is
        given; the reader is shown that total, so that it seeks within the frames there
        are and counts none itself. Where the end gives no answer, the total is shown as
        none, and the framework's reader counts the frames by decoding them. An Ogg
        Vorbis is as long as its packets come to, its last pages shown saying so when
        they say otherwise; where its end gives no answer (a chain of streams), its
        length is bounded by what the file can hold. */
    std::unique_ptr<juce::AudioFormatReader> openWithFramework (std::unique_ptr<juce::InputStream> stream,
                                                                 juce::AudioFormat& format, juce::int64& declared)
    {
        const auto total = stream->getTotalLength();
        const bool isFlac = dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr;
        const bool isOgg = dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr;
        std::vector<PatchedStream::Patch> patches;
        juce::int64 frames = -1;     // the length found, -1 for the framework's
        declared = -1;

        if (FlacStream flac; isFlac && readFlacStream (*stream, flac))
        {
            juce::uint8 byteBefore = 0;
            stream->setPosition (flac.infoAt + 13);
            stream->read (&byteBefore, 1);

            if (const auto held = flacFramesHeld (*stream, flac); held >= 0)
            {
                frames = flac.totalFrames > 0 ? std::min (flac.totalFrames, held) : held;
                declared = flac.totalFrames > 0 ? flac.totalFrames : frames;

                // The framework takes 32 of the bits: none left would have it count.
                if (frames != flac.totalFrames && (frames & 0xffffffff) != 0)
                    patches.push_back (flacTotalPatch (flac, byteBefore, frames));
            }
            else if (flac.totalFrames > 0)
            {
                // Shown as no length, the framework's reader counts the frames by decoding.
                declared = flac.totalFrames;
                patches.push_back (flacTotalPatch (flac, byteBefore, 0));
            }
        }

        OggEnd oggEnd;
        bool oggEndFound = false;

        if (VorbisHeaders headers; isOgg && stream->setPosition (0) && headers.read (*stream, maxOggScanBytes))
        {
            oggEndFound = findOggEnd (*stream, headers, total * maxOggFramesPerByte, oggEnd);

            if (oggEndFound)
                patches = std::move (oggEnd.patches);
        }

        if (! patches.empty())
            stream = std::make_unique<PatchedStream> (std::move (stream), std::move (patches));

        if (! stream->setPosition (0))
            return {};

        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

        if (reader == nullptr)
            return {};

        if (frames >= 0)
        {
            reader->lengthInSamples = frames;
        }
        else if (isOgg && oggEndFound)
        {
            // Counted from the stream's own start; beyond 32 bits the count is the best there is.
            if (oggEnd.held > std::numeric_limits<juce::uint32>::max())
                reader->lengthInSamples = oggEnd.held;

            // What the last page claimed beyond it, on the same count.
            if (oggEnd.granule > oggEnd.held)
                declared = reader->lengthInSamples + std::min (oggEnd.granule - oggEnd.held,
                                                               std::numeric_limits<juce::int64>::max() - reader->lengthInSamples);
        }
        else if (isOgg)
        {
            reader->lengthInSamples = std::min (reader->lengthInSamples, total * maxOggFramesPerByte);
        }

        if (declared < 0)
            declared = reader->lengthInSamples;

        return reader;
    }

    bool isPcmFormat (const juce::AudioFormat& format)
    {
        return dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr
            || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr;
    }

    /** What the made reader says of the file, against what the engine can play and the
        framework's readers can decode. Empty when it may be played. */
    juce::String checkReader (const juce::AudioFormatReader& reader, const juce::AudioFormat& format)
    {
        SoundData sound;
        sound.channels = (int) reader.numChannels;
        sound.rate = reader.sampleRate;
        sound.bits = 16;
        sound.containerBytes = 2;
        auto refusal = checkFormat (sound);

        if (refusal.isNotEmpty())
            return refusal;

        const auto bits = (int) reader.bitsPerSample;

        if (dynamic_cast<const juce::FlacAudioFormat*> (&format) != nullptr && (bits < 4 || bits > 32))
            return "is refused: it has " + juce::String (bits) + " bits per sample";

        if (reader.lengthInSamples <= 0)
            return "is refused: it holds no sound";

        return {};
    }
}

//==============================================================================
AudioCueFileReader::AudioCueFileReader (std::unique_ptr<juce::AudioFormatReader> checkedReader, juce::int64 framesDeclared)
    : juce::AudioFormatReader (nullptr, checkedReader->getFormatName()),
      source (std::move (checkedReader))
{
    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    lengthInSamples = source->lengthInSamples;
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
    metadataValues = source->metadataValues;
    declaredLength = std::max (framesDeclared, lengthInSamples);
}

AudioCueFileReader::~AudioCueFileReader() = default;

juce::String AudioCueFileReader::extensionOf (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    const auto separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return dot > separator ? path.substring (dot) : juce::String();
}

juce::String AudioCueFileReader::checkPath (const juce::String& path)
{
    if (path.isEmpty())
        return "no sound file is chosen";

    if (! juce::File::isAbsolutePath (path))
        return "the file \"" + path + "\" does not exist";

    return {};
}

std::unique_ptr<AudioCueFileReader> AudioCueFileReader::open (const juce::File& file, juce::AudioFormatManager& formats,
                                                              juce::String& whyNot)
{
    whyNot = checkPath (file.getFullPathName());

    if (whyNot.isNotEmpty())
        return {};

    auto* format = formats.findFormatForFileExtension (extensionOf (file.getFullPathName()));

    if (! file.exists())
        whyNot = "the file " + quoted (file) + " does not exist";
    else if (file.isDirectory())
        whyNot = quoted (file) + " is a folder";
    else if (! InputChecks::isRegularFile (file))   // a FIFO would block the open for good
        whyNot = quoted (file) + " is not a regular file";
    else if (format == nullptr)
        whyNot = "no audio format reads files like \"" + file.getFileName() + "\"";

    if (whyNot.isNotEmpty())
        return {};

    // Checked again on what was opened: the file may have been replaced meanwhile.
    juce::String openFailure;
    auto stream = InputChecks::openRegularFile (file, openFailure);

    if (stream == nullptr)
    {
        whyNot = openFailure == "not a regular file" ? quoted (file) + " is not a regular file"
                                                     : "the file " + quoted (file) + " could not be opened";
        return {};
    }

    const auto fail = [&] (const juce::String& reason)
    {
        whyNot = "the file " + quoted (file) + " " + reason;
        return std::unique_ptr<AudioCueFileReader>();
    };

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 declared = 0;

    if (isPcmFormat (*format))
    {
        SoundData sound;
        const auto damage = dynamic_cast<juce::WavAudioFormat*> (format) != nullptr ? readWavHeader (*stream, sound)
                                                                                    : readAiffHeader (*stream, sound);
        if (damage.isNotEmpty())
            return fail (damage);

        // A sound claiming more than the file holds is what the file holds, in whole frames.
        const auto total = stream->getTotalLength();
        const auto frameBytes = (juce::int64) sound.frameBytes();
        const auto held = std::max ((juce::int64) 0, total - sound.start) / frameBytes;
        declared = sound.runsToFileEnd ? held : sound.claimedBytes / frameBytes;

        if (sound.claimedFrames >= 0)
            declared = std::min (declared, sound.claimedFrames);

        const auto frames = std::min (declared, held);

        if (frames <= 0)
            return fail ("is refused: it holds no sound");

        reader = std::make_unique<PcmReader> (std::move (stream), sound, frames, format->getFormatName());
    }
    else
    {
        reader = openWithFramework (std::move (stream), *format, declared);

        if (reader == nullptr)
            return fail ("is damaged or is no " + format->getFormatName());
    }

    if (const auto refusal = checkReader (*reader, *format); refusal.isNotEmpty())
        return fail (refusal);

    return std::unique_ptr<AudioCueFileReader> (new AudioCueFileReader (std::move (reader), declared));
}

//==============================================================================
void AudioCueFileReader::makeSafe (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = samples[i];
        samples[i] = std::isfinite (s) ? juce::jlimit (-1.0f, 1.0f, s) : 0.0f;
    }
}

bool AudioCueFileReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
{
    const auto ok = source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer,
                                         startSampleInFile, numSamples);

    // Integer samples are within full scale by their nature; float ones are what the
    // file says, NaN and 1e38 included.
    if (usesFloatingPointData)
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                makeSafe (reinterpret_cast<float*> (destChannels[c] + startOffsetInDestBuffer), numSamples);

    return ok;
}
