#include "cues/AudioCueFileReader.h"

#include "engine/InputChecks.h"

#include <algorithm>
#include <cmath>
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

    // The framework's readers allocate these metadata chunks at the size they claim, and
    // read them into the allocation.
    bool isAllocatedChunk (int type) noexcept
    {
        for (auto* name : { "bext", "smpl", "inst", "INST", "cue " })
            if (type == chunkName (name))
                return true;

        return false;
    }

    constexpr int maxChunksLookedAt = 100000;

    juce::String tooManyChunks()
    {
        return "is damaged: it holds more than " + juce::String (maxChunksLookedAt) + " chunks";
    }

    /** Walks the chunks of a WAV file as the framework's reader does, and refuses what
        sends it wrong: a format chunk after the sound data (the data was measured with
        another frame size), metadata chunks larger than the file, RF64 sizes larger than
        the file (the reader adds them to its position without a check); and frames of 0
        bytes or samples wider than 32 bits, which the reader refuses without saying why.
        Empty when fine or when the file is no WAV file at all (the reader then says so
        itself); else the reason, after "is damaged: " or "is refused: ".

        Where every other chunk that holds something starts goes to hidden: the reader
        parses their text (XML among it) with no regard to its size or its encoding, and
        nothing here uses it. A chunk of no bytes is left alone: the reader ends its walk
        at an unknown empty one, and reads nothing from a known one. */
    juce::String checkWavChunks (juce::InputStream& in, std::vector<juce::int64>& hidden)
    {
        const auto total = in.getTotalLength();
        const auto first = in.readInt();
        juce::int64 end = 0;
        bool isRF64 = false;

        if (first == chunkName ("RIFF"))
        {
            end = 8 + (juce::int64) (juce::uint32) in.readInt();
        }
        else if (first == chunkName ("RF64"))
        {
            isRF64 = true;   // its sizes are in the "ds64" chunk that follows
            in.skipNextBytes (4);
        }
        else
        {
            return {};
        }

        if (in.readInt() != chunkName ("WAVE"))
            return {};

        juce::int64 dataLength = 0;

        if (isRF64)
        {
            if (in.readInt() != chunkName ("ds64"))
                return {};   // the reader finds no chunks then, and fails

            const auto length = (juce::int64) (juce::uint32) in.readInt();

            if (length < 28)
                return {};

            const auto chunkEnd = in.getPosition() + length + (length & 1);
            const auto riffLength = (juce::uint64) in.readInt64();
            dataLength = in.readInt64();

            if (riffLength > (juce::uint64) juce::jmax ((juce::int64) 0, total - 8)
                 || dataLength > total - chunkEnd - 8)
                return "is damaged: a chunk claims more bytes than the file holds";

            end = 8 + (juce::int64) riffLength;
            in.setPosition (chunkEnd);
        }

        end = juce::jmin (end, total);
        bool seenData = false;

        for (int i = 0; in.getPosition() + 8 <= end; ++i)
        {
            if (i == maxChunksLookedAt)
                return tooManyChunks();

            const auto start = in.getPosition();
            const auto type = in.readInt();
            auto length = (juce::int64) (juce::uint32) in.readInt();

            if (type == chunkName ("fmt "))
            {
                if (seenData)
                    return "is damaged: its format chunk comes after its sound data";

                in.skipNextBytes (2);
                const auto channels = (int) (juce::uint16) in.readShort();
                in.skipNextBytes (10);
                const auto bits = (int) (juce::uint16) in.readShort();

                if (channels == 0 || bits == 0)
                    return "is damaged: its frame size is 0";

                if (bits > 32 && bits <= 64)
                    return "is refused: it has " + juce::String (bits) + " bits per sample, not 8, 16, 24 or 32";
            }
            else if (type == chunkName ("data"))
            {
                seenData = true;

                if (isRF64 && dataLength > 0)
                    length = dataLength;
            }
            else if (length > 0)
            {
                hidden.push_back (start);
            }

            if (isAllocatedChunk (type) && length > total - (start + 8))
                return "is damaged: a chunk claims more bytes than the file holds";

            in.setPosition (start + 8 + length + (length & 1));
        }

        return {};
    }

    /** The same for AIFF: the one chunk the framework's reader allocates at its claimed
        size, and every chunk but the header, the version and the sound data to hide. The
        reader reads the text of its markers and comments beyond an empty chunk, so empty
        ones are hidden too. */
    juce::String checkAiffChunks (juce::InputStream& in, std::vector<juce::int64>& hidden)
    {
        const auto total = in.getTotalLength();

        if (in.readInt() != chunkName ("FORM"))
            return {};

        const auto end = juce::jmin (total, 8 + (juce::int64) (juce::uint32) in.readIntBigEndian());
        in.skipNextBytes (4);

        for (int i = 0; in.getPosition() + 8 <= end; ++i)
        {
            if (i == maxChunksLookedAt)
                return tooManyChunks();

            const auto start = in.getPosition();
            const auto type = in.readInt();
            const auto length = (juce::int64) (juce::uint32) in.readIntBigEndian();

            if (type == chunkName ("INST") && length > total - (start + 8))
                return "is damaged: a chunk claims more bytes than the file holds";

            if (type != chunkName ("COMM") && type != chunkName ("SSND") && type != chunkName ("FVER"))
                hidden.push_back (start);

            in.setPosition (start + 8 + length + (length & 1));
        }

        return {};
    }

    /** The file as the framework's reader is to see it: each chunk starting at one of the
        hidden places named "JUNK", which every reader skips. Sizes and places stay. */
    class ChunkHidingStream  : public juce::InputStream
    {
    public:
        ChunkHidingStream (std::unique_ptr<juce::InputStream> file, std::vector<juce::int64> hiddenChunks)
            : source (std::move (file)), hidden (std::move (hiddenChunks))
        {
            std::sort (hidden.begin(), hidden.end());
        }

        juce::int64 getTotalLength() override               { return source->getTotalLength(); }
        bool isExhausted() override                         { return source->isExhausted(); }
        juce::int64 getPosition() override                  { return source->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            const auto start = source->getPosition();
            const auto got = source->read (destBuffer, maxBytesToRead);
            auto* dest = static_cast<char*> (destBuffer);

            for (auto it = std::lower_bound (hidden.begin(), hidden.end(), start - 3);
                 it != hidden.end() && *it < start + got; ++it)
            {
                for (int i = 0; i < 4; ++i)
                {
                    const auto at = *it + i - start;

                    if (at >= 0 && at < got)
                        dest[at] = "JUNK"[i];
                }
            }

            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        std::vector<juce::int64> hidden;
    };

    juce::String rateText (double rate)
    {
        if (std::isfinite (rate) && std::abs (rate) < 1.0e15)
            return juce::String ((juce::int64) std::llround (rate));

        return juce::String (rate);
    }

    bool isPcmFormat (const juce::AudioFormat& format)
    {
        return dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr
            || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr;
    }

    /** What the made reader says of the file, against what the readers and the engine
        can play. Empty when it may be played. */
    juce::String checkReader (const juce::AudioFormatReader& reader, const juce::AudioFormat& format)
    {
        const auto channels = (int) reader.numChannels;
        const auto bits = (int) reader.bitsPerSample;

        if (channels <= 0)
            return "it holds no channels";

        if (channels > AudioCueFileReader::maxChannels)
            return "it has " + juce::String (channels) + " channels, more than the "
                   + juce::String (AudioCueFileReader::maxChannels) + " outputs of the audio cues";

        if (! std::isfinite (reader.sampleRate) || reader.sampleRate < AudioCueFileReader::minSampleRate
             || reader.sampleRate > AudioCueFileReader::maxSampleRate)
            return "its sample rate of " + rateText (reader.sampleRate) + " Hz is outside 1 kHz to 768 kHz";

        if (isPcmFormat (format))
        {
            // Their readers copy only these sizes, divide by the frame size, and take
            // float data as 32-bit floats whatever the size.
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return "it has " + juce::String (bits) + " bits per sample, not 8, 16, 24 or 32";

            if (reader.usesFloatingPointData && bits != 32)
                return "it is marked as float but holds " + juce::String (bits) + "-bit samples";
        }
        else if (dynamic_cast<const juce::FlacAudioFormat*> (&format) != nullptr && (bits < 4 || bits > 32))
        {
            return "it has " + juce::String (bits) + " bits per sample";
        }

        if (reader.lengthInSamples <= 0)
            return "it holds no sound";

        return {};
    }
}

//==============================================================================
AudioCueFileReader::AudioCueFileReader (std::unique_ptr<juce::AudioFormatReader> checkedReader)
    : juce::AudioFormatReader (nullptr, checkedReader->getFormatName()),
      source (std::move (checkedReader))
{
    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    lengthInSamples = source->lengthInSamples;
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
    metadataValues = source->metadataValues;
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

    juce::String damage;
    std::vector<juce::int64> hidden;

    if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr)
        damage = checkWavChunks (*stream, hidden);
    else if (dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr)
        damage = checkAiffChunks (*stream, hidden);

    if (damage.isEmpty() && ! stream->setPosition (0))
        damage = "cannot be read from its start";

    if (damage.isNotEmpty())
    {
        whyNot = "the file " + quoted (file) + " " + damage;
        return {};
    }

    if (! hidden.empty())
        stream = std::make_unique<ChunkHidingStream> (std::move (stream), std::move (hidden));

    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));

    if (reader == nullptr)
    {
        whyNot = "the file " + quoted (file) + " is damaged or is no " + format->getFormatName();
        return {};
    }

    const auto refusal = checkReader (*reader, *format);

    if (refusal.isNotEmpty())
    {
        whyNot = "the file " + quoted (file) + " is refused: " + refusal;
        return {};
    }

    return std::unique_ptr<AudioCueFileReader> (new AudioCueFileReader (std::move (reader)));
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
