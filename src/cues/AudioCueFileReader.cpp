#include "cues/AudioCueFileReader.h"

#include "engine/InputChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

    /** What a WAV or AIFF header says of its sound, as far as the program takes it. */
    struct SoundData
    {
        bool hasFormat = false;
        int channels = 0, bits = 0;
        bool isFloat = false, bigEndian = false, unsignedBytes = false;
        double rate = 0.0;
        juce::int64 start = -1;                 // the first byte of the sound
        juce::int64 claimedBytes = 0;           // what the sound chunk says it holds
        juce::int64 claimedFrames = -1;         // what the header says besides (AIFF), -1 for nothing

        int frameBytes() const noexcept         { return channels * (bits / 8); }
    };

    juce::String noFileOfItsKind (const juce::String& formatName)
    {
        return "is damaged or is no " + formatName;
    }

    /** The checks every header's format passes; empty when it may be read. */
    juce::String checkFormat (const SoundData& sound)
    {
        const auto refused = [] (const juce::String& why) { return "is refused: " + why; };

        if (sound.channels <= 0)
            return refused ("it holds no channels");

        if (sound.channels > AudioCueFileReader::maxChannels)
            return refused ("it has " + juce::String (sound.channels) + " channels, more than the "
                            + juce::String (AudioCueFileReader::maxChannels) + " outputs of the audio cues");

        if (! std::isfinite (sound.rate) || sound.rate < AudioCueFileReader::minSampleRate
             || sound.rate > AudioCueFileReader::maxSampleRate)
            return refused ("its sample rate of " + rateText (sound.rate) + " Hz is outside 1 kHz to 768 kHz");

        if (sound.bits != 8 && sound.bits != 16 && sound.bits != 24 && sound.bits != 32)
            return refused ("it has " + juce::String (sound.bits) + " bits per sample, not 8, 16, 24 or 32");

        if (sound.isFloat && sound.bits != 32)
            return refused ("it is marked as float but holds " + juce::String (sound.bits) + "-bit samples");

        return {};
    }

    /** A chunk's body of up to `size` bytes into dest; false when the file ends first. */
    bool readBody (juce::InputStream& in, juce::uint8* dest, int size)
    {
        return in.read (dest, size) == size;
    }

    // The framework's WAV reader goes on past an empty chunk only when it knows the
    // chunk's name: an empty unknown one ends its walk, and so this one.
    bool isNamedWavChunk (int type) noexcept
    {
        for (auto* name : { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
            if (type == chunkName (name))
                return true;

        return false;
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

    /** Reads a WAV or RF64 header. The chunks are visited where the framework's reader
        would visit them: while a chunk starts before the end the RIFF (or ds64) size
        declares and before the file's end, a chunk whose header reaches past the
        declared end included. Only the format, the place and size of the sound and
        the ds64 sizes are taken. Empty when fine, else the reason. */
    juce::String readWavHeader (juce::InputStream& in, SoundData& sound)
    {
        const juce::String name ("WAV file");
        const auto total = in.getTotalLength();
        const auto first = in.readInt();
        juce::uint64 end = 0;
        bool isRF64 = false;

        if (first == chunkName ("RIFF"))
        {
            end = 8 + (juce::uint64) (juce::uint32) in.readInt();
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
            end = 8 + (juce::uint64) in.readInt64();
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

                const auto formatTag = (int) juce::ByteOrder::littleEndianShort (f);
                sound.hasFormat = true;
                sound.channels = (int) juce::ByteOrder::littleEndianShort (f + 2);
                sound.rate = (double) juce::ByteOrder::littleEndianInt (f + 4);
                sound.bits = (int) juce::ByteOrder::littleEndianShort (f + 14);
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
                        return "is refused: its sound is stored in a coded form that audio cues do not read";
                }
                else if (formatTag != 1 && formatTag != 3)
                {
                    return "is refused: its sound is stored in a coded form that audio cues do not read";
                }
            }
            else if (type == chunkName ("data"))
            {
                seenData = true;

                if (isRF64 && ds64DataBytes > 0)
                    length = ds64DataBytes;

                sound.start = body;
                sound.claimedBytes = length;
            }
            else if (length == 0 && ! isNamedWavChunk (type))
            {
                break;
            }

            if (length > total - body)   // nothing follows inside the file
                break;

            in.setPosition (body + length + (length & 1));
        }

        if (! sound.hasFormat || sound.start < 0)
            return noFileOfItsKind (name);

        if (sound.channels == 0 || sound.bits == 0)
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

    /** The same for AIFF and AIFC: chunks visited as the framework's reader would,
        only the "COMM" format and the "SSND" sound taken. */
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

                sound.hasFormat = true;
                sound.channels = (int) juce::ByteOrder::bigEndianShort (c);
                sound.claimedFrames = (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (c + 2);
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
                    else if (compression == chunkName ("fl32") || compression == chunkName ("FL32"))
                        sound.isFloat = true;
                    else if (compression != chunkName ("NONE") && compression != chunkName ("twos"))
                        return "is refused: its sound is compressed in a way that audio cues do not read";
                }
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
                break;   // where the framework's reader stops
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

        if (sound.claimedFrames <= 0)
            return "is refused: it holds no sound";

        return {};
    }

    //==============================================================================
    /** Reads the samples of a checked WAV or AIFF header straight from the file with
        the framework's converters: integers as 32-bit integers, floats as floats. */
    class PcmReader  : public juce::AudioFormatReader
    {
    public:
        PcmReader (std::unique_ptr<juce::InputStream> file, const SoundData& sound, juce::int64 frames,
                   const juce::String& name)
            : AudioFormatReader (file.release(), name),
              dataStart (sound.start), frameBytes (sound.frameBytes()),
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

            switch (bitsPerSample)
            {
                case 8:
                    if (unsignedBytes)
                        ReadHelper<juce::AudioData::Int32, juce::AudioData::UInt8, Endianness>::read (dest, destOffset, numDest, buffer, channels, count);
                    else
                        ReadHelper<juce::AudioData::Int32, juce::AudioData::Int8, Endianness>::read (dest, destOffset, numDest, buffer, channels, count);
                    break;
                case 16: ReadHelper<juce::AudioData::Int32, juce::AudioData::Int16, Endianness>::read (dest, destOffset, numDest, buffer, channels, count); break;
                case 24: ReadHelper<juce::AudioData::Int32, juce::AudioData::Int24, Endianness>::read (dest, destOffset, numDest, buffer, channels, count); break;
                case 32:
                    if (usesFloatingPointData)
                        ReadHelper<juce::AudioData::Float32, juce::AudioData::Float32, Endianness>::read (dest, destOffset, numDest, buffer, channels, count);
                    else
                        ReadHelper<juce::AudioData::Int32, juce::AudioData::Int32, Endianness>::read (dest, destOffset, numDest, buffer, channels, count);
                    break;
                default: break;   // refused when the header was read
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
        const int frameBytes;
        const bool bigEndian, unsignedBytes;
        alignas (16) char buffer[480 * 3 * 4 * 4];   // aligned: the converters load whole samples
    };

    //==============================================================================
    /** The file with a few of its bytes replaced, as a framework reader is to see it. */
    class PatchedStream  : public juce::InputStream
    {
    public:
        PatchedStream (std::unique_ptr<juce::InputStream> file, juce::int64 patchAt, juce::MemoryBlock patchBytes)
            : source (std::move (file)), at (patchAt), patch (std::move (patchBytes)) {}

        juce::int64 getTotalLength() override               { return source->getTotalLength(); }
        bool isExhausted() override                         { return source->isExhausted(); }
        juce::int64 getPosition() override                  { return source->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            const auto start = source->getPosition();
            const auto got = source->read (destBuffer, maxBytesToRead);
            auto* dest = static_cast<char*> (destBuffer);

            for (size_t i = 0; i < patch.getSize(); ++i)
                if (const auto to = at + (juce::int64) i - start; to >= 0 && to < got)
                    dest[to] = patch[i];

            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        const juce::int64 at;
        const juce::MemoryBlock patch;
    };

    /** The file as a framework reader is to see it while the reader is made: reads end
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

    /** Where a FLAC stream's STREAMINFO block starts (after an ID3v2 tag, which the
        decoder skips), or -1. */
    juce::int64 findFlacStreamInfo (juce::InputStream& in)
    {
        juce::uint8 head[10] = {};

        if (in.read (head, 10) != 10)
            return -1;

        juce::int64 start = 0;

        if (std::memcmp (head, "ID3", 3) == 0)
        {
            const auto size = ((juce::int64) (head[6] & 0x7f) << 21) | ((head[7] & 0x7f) << 14) | ((head[8] & 0x7f) << 7) | (head[9] & 0x7f);
            start = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
            in.setPosition (start);

            if (in.read (head, 8) != 8)
                return -1;
        }

        if (std::memcmp (head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0)
            return -1;

        const auto length = ((int) head[5] << 16) | ((int) head[6] << 8) | head[7];
        return length >= 34 ? start + 8 : -1;
    }

    // The fewest bytes a FLAC frame takes (header, one constant subframe, CRC), and the
    // most frames it holds; an Ogg Vorbis packet gives at most 4096 frames and takes
    // at least a byte.
    constexpr juce::int64 minFlacFrameBytes = 10, maxFlacFramesPerBlock = 65535, maxOggFramesPerByte = 4096;

    juce::int64 flacFramesTheFileCanHold (juce::int64 fileBytes)
    {
        return (fileBytes / minFlacFrameBytes + 1) * maxFlacFramesPerBlock;
    }

    /** The reader the format makes, for the formats whose headers are the framework's
        own to read. A FLAC length is taken from its full 36 bits (the framework keeps
        32 of them); one beyond what the file can hold is counted by decoding the whole
        file instead. An Ogg length is bounded by what the file can hold. */
    std::unique_ptr<juce::AudioFormatReader> openWithFramework (std::unique_ptr<juce::InputStream> stream,
                                                                 juce::AudioFormat& format, juce::int64& declared,
                                                                 const std::function<bool()>& shouldGiveUp, bool& gaveUp)
    {
        const auto total = stream->getTotalLength();
        const bool isFlac = dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr;
        juce::int64 flacFrames = -1;

        if (isFlac)
        {
            if (const auto info = findFlacStreamInfo (*stream); info >= 0 && stream->setPosition (info))
            {
                juce::uint8 s[34] = {};

                if (stream->read (s, 34) == 34)
                {
                    flacFrames = ((juce::int64) (s[13] & 0x0f) << 32) | (juce::int64) juce::ByteOrder::bigEndianInt (s + 14);

                    // Shown as no length, the framework's reader counts it itself.
                    if (flacFrames > flacFramesTheFileCanHold (total))
                    {
                        juce::MemoryBlock patch (5, true);
                        patch[0] = (char) (s[13] & 0xf0);
                        stream = std::make_unique<PatchedStream> (std::move (stream), info + 13, std::move (patch));
                    }
                }
            }
        }

        if (! stream->setPosition (0))
            return {};

        // Counting the length may decode the whole file: it stops when the opener gives up.
        auto* watched = new GiveUpStream (std::move (stream), shouldGiveUp, gaveUp);
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (watched, true));

        if (reader == nullptr || gaveUp)
            return {};

        watched->finishOpening();

        declared = reader->lengthInSamples;

        if (isFlac && flacFrames > 0)
        {
            declared = flacFrames;

            if (flacFrames <= flacFramesTheFileCanHold (total))
                reader->lengthInSamples = flacFrames;
        }
        else if (dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr)
        {
            reader->lengthInSamples = std::min (reader->lengthInSamples, total * maxOggFramesPerByte);
        }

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
        declared = sound.claimedBytes / frameBytes;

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
        reader = openWithFramework (std::move (stream), *format, declared, shouldGiveUp, gaveUp);

        if (gaveUp)
            return fail ("is refused: its header gives no length, and counting it took longer than "
                         + juce::String (maxLengthCountMs / 1000) + " seconds");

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
