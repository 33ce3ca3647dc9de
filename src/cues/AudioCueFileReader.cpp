#include "cues/AudioCueFileReader.h"

#include "cues/FlacEndFinder.h"
#include "cues/FlacFrameReader.h"
#include "cues/OggEndFinder.h"
#include "cues/OggPageWalk.h"
#include "cues/OggVorbisReader.h"
#include "cues/PatchedInputStream.h"
#include "engine/InputChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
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

    /** Whether a chunk's header, its size inside the RIFF size `end`, stands at `at`;
        the stream is left where it was. */
    bool chunkFollows (juce::InputStream& in, juce::int64 at, juce::uint64 end)
    {
        const auto was = in.getPosition();
        juce::uint8 header[8] = {};
        const auto read = in.setPosition (at) && readBody (in, header, 8);
        in.setPosition (was);

        if (! read || ! isChunkName ((int) juce::ByteOrder::littleEndianInt (header)))
            return false;

        const auto length = (juce::uint64) juce::ByteOrder::littleEndianInt (header + 4);
        return (juce::uint64) at + 8 + length <= end;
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

                // A size of 0 where the RIFF size goes on past the chunk and no chunk
                // follows it: a recorder cut off before it wrote the size, its sound the
                // bytes the RIFF size covers.
                if (length == 0 && ! sizeLeftOpen && ! riffEndsHere && ! chunkFollows (in, body, end))
                {
                    sound.claimedBytes = (juce::int64) std::min (end, (juce::uint64) std::numeric_limits<juce::int64>::max()) - body;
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

        // A FORM size of 0 or 0xFFFFFFFF (a streaming writer's) declares none: the chunks
        // run to the file's end, and a sound chunk whose sizes were left so with them.
        const auto formSize = (juce::uint32) in.readIntBigEndian();
        const auto sizeLeftOpen = formSize == 0 || formSize == 0xffffffffu;
        const auto end = sizeLeftOpen ? total : 8 + (juce::int64) formSize;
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

                if (sizeLeftOpen && (length == 0 || length == 0xffffffffu || length == 8 + offset))
                {
                    sound.start = body + 8 + offset;
                    sound.runsToFileEnd = true;
                    break;   // the sound is the rest of the file
                }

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

        if (sound.claimedFrames == 0 && sizeLeftOpen && sound.runsToFileEnd)
            sound.claimedFrames = -1;   // left for the writer to fill in at the end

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

    /** The file as a reader is to see it while the reader is made: reads end
        (the stream seems to end there) once the opener gives up, or once the making has
        run for maxLengthCountMs, which only a decode that counts the length takes; the
        flag given says so. After finishOpening it only passes reads on. */
    class GiveUpStream  : public juce::InputStream
    {
    public:
        GiveUpStream (std::unique_ptr<juce::InputStream> file, const std::function<bool()>& giveUp, bool& stoppedFlag)
            : source (std::move (file)), shouldGiveUp (giveUp), stopped (&stoppedFlag),
              deadline (juce::Time::getMillisecondCounter() + (juce::uint32) AudioCueFileReader::maxLengthCountMs) {}

        juce::int64 getTotalLength() override               { return source->getTotalLength(); }
        bool isExhausted() override                         { return isStopped() || source->isExhausted(); }
        juce::int64 getPosition() override                  { return source->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            if (stopped != nullptr && ! *stopped
                 && ((shouldGiveUp != nullptr && shouldGiveUp()) || juce::Time::getMillisecondCounter() >= deadline))
                *stopped = true;

            return isStopped() ? 0 : source->read (destBuffer, maxBytesToRead);
        }

        /** The reader is made: from now on every read goes through, and the flag (whose
            owner may go) is no longer touched. */
        void finishOpening() noexcept       { stopped = nullptr; }

    private:
        bool isStopped() const noexcept     { return stopped != nullptr && *stopped; }

        std::unique_ptr<juce::InputStream> source;
        const std::function<bool()> shouldGiveUp;   // a copy: only used while opening
        bool* stopped;
        const juce::uint32 deadline;
    };

    /** A FLAC's reader (FlacFrameReader), as long as the sound the file holds: to the end
        of its last whole frame, counted from its first frame's number, and no longer than
        its stream info's total where that is given. Where the end gives no answer, the
        frames are counted by decoding them, until the opener gives up or for
        maxLengthCountMs at most (gaveUp says so). */
    std::unique_ptr<juce::AudioFormatReader> openFlac (std::unique_ptr<juce::InputStream> stream, juce::int64& declared,
                                                       const std::function<bool()>& shouldGiveUp, bool& gaveUp)
    {
        FlacEndFinder::StreamInfo flac;

        if (! FlacEndFinder::readStreamInfo (*stream, flac))
            return {};

        const auto held = FlacEndFinder::findLength (*stream, flac, shouldGiveUp);

        if (shouldGiveUp != nullptr && shouldGiveUp())
        {
            gaveUp = true;
            return {};
        }

        auto reader = FlacFrameReader::create (stream.release(), flac);

        if (reader == nullptr)
            return {};

        auto frames = held;

        if (held >= 0)
        {
            if (flac.totalFrames > 0)
                frames = std::min (flac.totalFrames, held);
        }
        else
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) AudioCueFileReader::maxLengthCountMs;
            frames = reader->countFrames ([&]
            {
                return (shouldGiveUp != nullptr && shouldGiveUp()) || juce::Time::getMillisecondCounter() >= deadline;
            });

            if (frames < 0)
            {
                gaveUp = true;
                return {};
            }
        }

        declared = std::max (frames, flac.totalFrames);
        reader->lengthInSamples = frames;
        return reader;
    }

    /** The reader of a compressed format, as long as the sound the file holds: a FLAC's
        (openFlac), an Ogg Vorbis's (OggVorbisReader), another's by the framework. An Ogg
        Vorbis is as long as its
        packets come to, its last pages shown saying so when they say otherwise; where
        its end gives no answer (a chain of streams), its length is bounded by what the
        file can hold. */
    std::unique_ptr<juce::AudioFormatReader> openWithFramework (std::unique_ptr<juce::InputStream> stream,
                                                                 juce::AudioFormat& format, juce::int64& declared,
                                                                 const std::function<bool()>& shouldGiveUp, bool& gaveUp,
                                                                 const OggPageWalk* oggPages,
                                                                 std::shared_ptr<const std::vector<OggPageWalk::Hole>> oggHolesFoundLater)
    {
        if (dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr)
            return openFlac (std::move (stream), declared, shouldGiveUp, gaveUp);

        const auto total = stream->getTotalLength();
        const bool isOgg = dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr;
        std::vector<PatchedInputStream::Patch> patches;
        declared = -1;

        OggEndFinder::End oggEnd;
        bool oggEndFound = false;

        if (OggEndFinder::VorbisHeaders headers; isOgg && stream->setPosition (0) && headers.read (*stream, OggEndFinder::maxScanBytes))
        {
            oggEndFound = OggEndFinder::find (*stream, headers, total * OggEndFinder::maxFramesPerByte, oggEnd, shouldGiveUp);

            if (oggEndFound)
                patches = std::move (oggEnd.patches);
        }

        if (! patches.empty())
            stream = std::make_unique<PatchedInputStream> (std::move (stream), std::move (patches));

        if (! stream->setPosition (0))
            return {};

        // Counting the length may decode the whole file: it stops when the opener gives up.
        auto* watched = new GiveUpStream (std::move (stream), shouldGiveUp, gaveUp);
        std::unique_ptr<juce::AudioFormatReader> reader;

        if (isOgg)
            reader = OggVorbisReader::create (watched, oggPages, std::move (oggHolesFoundLater));
        else
            reader.reset (format.createReaderFor (watched, true));

        if (reader == nullptr || gaveUp)
            return {};

        watched->finishOpening();

        if (isOgg && oggEndFound)
        {
            // What the last page claimed beyond it, on the same count.
            if (oggEnd.granule > oggEnd.held)
                declared = reader->lengthInSamples + std::min (oggEnd.granule - oggEnd.held,
                                                               std::numeric_limits<juce::int64>::max() - reader->lengthInSamples);
        }
        else if (isOgg)
        {
            reader->lengthInSamples = std::min (reader->lengthInSamples, total * OggEndFinder::maxFramesPerByte);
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
    copyDetails (*source, *this);
    declaredLength = std::max (framesDeclared, lengthInSamples);
}

AudioCueFileReader::~AudioCueFileReader() = default;

void AudioCueFileReader::copyDetails (const juce::AudioFormatReader& from, juce::AudioFormatReader& to)
{
    to.sampleRate = from.sampleRate;
    to.bitsPerSample = from.bitsPerSample;
    to.lengthInSamples = from.lengthInSamples;
    to.numChannels = from.numChannels;
    to.usesFloatingPointData = from.usesFloatingPointData;
    to.metadataValues = from.metadataValues;
}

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
                                                              juce::String& whyNot, const std::function<bool()>& shouldGiveUp)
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

    // An Ogg's decoder is shown the whole pages of its sound and nothing else.
    std::optional<OggPageWalk> oggPages;
    auto oggHolesFoundLater = std::make_shared<std::vector<OggPageWalk::Hole>>();

    if (dynamic_cast<juce::OggVorbisAudioFormat*> (format) != nullptr)
    {
        oggPages.emplace (*stream, shouldGiveUp);

        if (oggPages->getRefusal().isNotEmpty())
            return fail (oggPages->getRefusal());

        stream = oggPages->createView (std::move (stream), oggHolesFoundLater);
    }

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
        bool gaveUp = false;
        reader = openWithFramework (std::move (stream), *format, declared, shouldGiveUp, gaveUp,
                                    oggPages.has_value() ? &*oggPages : nullptr, oggHolesFoundLater);

        if (gaveUp)
            return fail ("is refused: its header gives no length, and counting it took longer than "
                         + juce::String (maxLengthCountMs / 1000) + " seconds");

        if (reader == nullptr)
            return fail ("is damaged or is no " + format->getFormatName());
    }

    // Cut off at damage: the pages past it said how much more it was to hold.
    if (oggPages.has_value() && oggPages->getFramesCutOff() > 0)
        declared = std::max (declared, reader->lengthInSamples + std::min (oggPages->getFramesCutOff(),
                                                                             std::numeric_limits<juce::int64>::max() - reader->lengthInSamples));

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
