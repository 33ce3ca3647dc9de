// Thousands of mutated copies of good WAV, RF64, AIFF, AIFC, FLAC and Ogg Vorbis files,
// each written to disk and opened through the audio cues' reader: every one is refused
// with a reason in one line, or read as finite samples within full scale and no longer
// than the sound it can hold, in a bounded time, and from any start what a read from its
// start gave there, whatever was read before.

#include <gtest/gtest.h>

#include "cues/AudioCueFileReader.h"
#include "cues/DamagedSoundFiles.h"

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <thread>

using namespace DamagedSoundFiles;

namespace
{
    enum class Family { chunks, flac, ogg };

    struct GoodFile
    {
        const char* what;
        const char* extension;
        Container container;
        juce::MemoryBlock bytes;
        Family family = Family::chunks;
        int frames = 0;                 // FLAC and Ogg: the frames written
    };

    constexpr int compressedFrames = 60000;   // a dozen FLAC frames and Ogg pages

    juce::MemoryBlock littleEndianPcm16 (int numChannels, int numFrames)
    {
        return pcm16 (numChannels, numFrames);
    }

    /** A stereo sine with noise, by the format's own writer: a file of many frames or
        pages. */
    juce::MemoryBlock noisy (juce::AudioFormat& format, int quality)
    {
        juce::MemoryBlock block;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                                 44100.0, 2, 16, {}, quality));
        juce::AudioBuffer<float> buffer (2, compressedFrames);
        juce::Random noise (91);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < compressedFrames; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.01 * i + c) + 0.2f * (noise.nextFloat() - 0.5f));

        writer->writeFromAudioSampleBuffer (buffer, 0, compressedFrames);
        writer.reset();
        return block;
    }

    std::vector<GoodFile> goodFiles()
    {
        std::vector<GoodFile> files;

        {
            Wav w;
            w.channels = 2;
            w.data = pcm16 (2, 1500);
            w.chunks.push_back ({ "iXML", textBytes ("<BWFXML><NOTE>take 1</NOTE></BWFXML>") });
            juce::MemoryOutputStream list;
            list.write ("INFOINAM", 8);
            list.writeInt (6);
            list.write ("Intro\0", 6);
            w.chunksAfter.push_back ({ "LIST", list.getMemoryBlock() });
            files.push_back ({ "16-bit WAV", ".wav", Container::riff, w.bytes() });
        }

        juce::WavAudioFormat wav;
        files.push_back ({ "24-bit WAV", ".wav", Container::riff, written (wav, 2, 44100.0, 1200, 24) });
        files.push_back ({ "float WAV", ".wav", Container::riff, written (wav, 1, 48000.0, 1500, 32) });

        {
            Wav w;
            w.rf64 = true;
            w.data = pcm16 (1, 2000);
            w.chunksAfter.push_back ({ "axml", textBytes ("<ebucore/>") });
            files.push_back ({ "RF64", ".wav", Container::rf64, w.bytes() });
        }

        {
            Aiff a;
            a.frames = 2000;
            a.data = pcm16BigEndian (2000);
            juce::MemoryOutputStream mark;
            mark.writeShortBigEndian (1);
            mark.writeShortBigEndian (1);
            mark.writeIntBigEndian (10);
            mark.writeByte (5);
            mark.write ("Start", 5);
            a.chunks.push_back ({ "MARK", mark.getMemoryBlock(), true });
            files.push_back ({ "AIFF", ".aiff", Container::form, a.bytes() });
        }

        {
            Aiff a;
            a.aifc = true;
            a.compression = "sowt";
            a.frames = 2000;
            a.data = littleEndianPcm16 (1, 2000);
            a.chunksAfter.push_back ({ "NAME", textBytes ("sowt take"), true });
            files.push_back ({ "AIFC sowt", ".aiff", Container::form, a.bytes() });
        }

        juce::FlacAudioFormat flac;
        files.push_back ({ "FLAC", ".flac", Container::riff, noisy (flac, 0), Family::flac, compressedFrames });
        juce::OggVorbisAudioFormat ogg;
        files.push_back ({ "Ogg Vorbis", ".ogg", Container::riff, noisy (ogg, 8), Family::ogg, compressedFrames });

        // Two streams multiplexed, a page of each in turn: the first is the sound.
        const auto first = oggStreamPages (noisy (ogg, 8), 0x0a0a0a0a), second = oggStreamPages (noisy (ogg, 2), 0x0b0b0b0b);
        std::vector<juce::MemoryBlock> pages { first[0], second[0] };

        for (size_t i = 1; i < std::max (first.size(), second.size()); ++i)
            for (const auto* stream : { &first, &second })
                if (i < stream->size())
                    pages.push_back ((*stream)[i]);

        files.push_back ({ "multiplexed Ogg Vorbis", ".ogg", Container::riff, joinedPages (pages), Family::ogg, compressedFrames });
        return files;
    }

    /** Where each top-level chunk of a good file starts, and where the chunks end. */
    std::vector<size_t> chunkStarts (const juce::MemoryBlock& file, Container container, size_t& end)
    {
        std::vector<size_t> starts;
        auto* d = static_cast<const juce::uint8*> (file.getData());
        size_t p = 12;

        while (p + 8 <= file.getSize())
        {
            starts.push_back (p);
            const auto length = container == Container::form ? juce::ByteOrder::bigEndianInt (d + p + 4)
                                                             : juce::ByteOrder::littleEndianInt (d + p + 4);
            auto next = p + 8 + (size_t) length;
            next += next & 1;

            // An RF64 data chunk says -1: its size is in the ds64 chunk.
            if (next > file.getSize())
                next = file.getSize();

            p = next;
        }

        end = p;
        return starts;
    }

    /** Where the metadata blocks and the frames of a FLAC start (frames found by their
        sync code and CRC-8), or the pages of an Ogg file. */
    std::vector<size_t> unitStarts (const juce::MemoryBlock& file, Family family)
    {
        std::vector<size_t> starts;
        auto* d = static_cast<const juce::uint8*> (file.getData());
        const auto size = file.getSize();

        if (family == Family::ogg)
        {
            for (size_t p = 0; p + 4 <= size; ++p)
                if (std::memcmp (d + p, "OggS", 4) == 0)
                    starts.push_back (p);

            return starts;
        }

        size_t p = 4;

        while (p + 4 <= size && size >= 4 && std::memcmp (d, "fLaC", 4) == 0)
        {
            starts.push_back (p);
            const auto last = (d[p] & 0x80) != 0;
            p += 4 + (((size_t) d[p + 1] << 16) | ((size_t) d[p + 2] << 8) | d[p + 3]);

            if (last)
                break;
        }

        for (; p + 6 <= size; ++p)
            if (const auto place = flacHeaderAt (d, size, p); place.crcAt != 0 && flacCrc8 (d + p, place.crcAt - p) == d[place.crcAt])
                starts.push_back (p);

        return starts;
    }

    enum class Mutation
    {
        flip, cut, repeat, move,                                    // of every file
        chunkSize, wholeSize, endInside, namesOrSizes,              // of WAV and AIFF chunks
        drop, length, headerWithCrc, description, tail              // of FLAC frames and Ogg pages
    };

    /** One copy of the file with one to three mutations, chosen by the generator. WAV
        and AIFF: chunk sizes, the declared size, a declared end inside a chunk header,
        RF64 sizes or chunk names changed. FLAC and Ogg: the lengths the stream info or a
        page gives, frame and page headers changed with their CRC made right, what the
        stream says of itself, something after its end, a frame or page dropped. Of all:
        bytes flipped, mostly in headers, the file cut, a unit repeated or moved. */
    juce::MemoryBlock mutate (const GoodFile& good, juce::Random& random)
    {

        using M = Mutation;
        static const M chunkMutations[] = { M::flip, M::chunkSize, M::wholeSize, M::cut, M::repeat, M::move, M::endInside, M::namesOrSizes };
        static const M compressedMutations[] = { M::flip, M::length, M::cut, M::repeat, M::move, M::drop, M::headerWithCrc, M::description, M::tail };

        auto bytes = good.bytes;
        const auto numMutations = 1 + random.nextInt (3);
        const auto isChunks = good.family == Family::chunks, isOgg = good.family == Family::ogg;
        const auto frames = (juce::int64) good.frames;

        for (int m = 0; m < numMutations; ++m)
        {
            size_t end = bytes.getSize();
            const auto starts = isChunks ? chunkStarts (bytes, good.container, end) : unitStarts (bytes, good.family);
            auto* d = static_cast<juce::uint8*> (bytes.getData());
            const auto size = bytes.getSize();

            if (size < (isChunks ? 16u : 64u) || starts.empty())
                break;

            const auto unit = (size_t) random.nextInt ((int) starts.size());
            const auto unitAt = starts[unit];
            const auto unitEnd = unit + 1 < starts.size() ? starts[unit + 1] : end;

            const auto writeSize = [&] (size_t at, juce::uint32 value)
            {
                if (at + 4 > bytes.getSize())
                    return;

                for (int i = 0; i < 4; ++i)
                    d[at + (size_t) i] = (juce::uint8) (value >> (8 * (good.container == Container::form ? 3 - i : i)));
            };

            const auto pageFits = [&] (size_t at) { return at + 27 <= size && at + oggPageSize (d + at) <= size; };

            std::vector<juce::uint32> sizes;

            if (isChunks)
                sizes = { 0u, 1u, 7u, 0x7fffffffu, 0x80000000u, 0xfffffff0u, 0xffffffffu,
                          (juce::uint32) random.nextInt(), (juce::uint32) (unitEnd - unitAt - 8 + 1),
                          (juce::uint32) (unitEnd - unitAt - 8 - 1), (juce::uint32) (unitEnd - unitAt) };

            const auto mutation = isChunks ? chunkMutations[random.nextInt ((int) std::size (chunkMutations))]
                                           : compressedMutations[random.nextInt ((int) std::size (compressedMutations))];

            switch (mutation)
            {
                case M::flip:   // bytes flipped, mostly in the headers
                    for (int i = 1 + random.nextInt (16); --i >= 0;)
                    {
                        size_t at = 0;

                        if (isChunks)
                            at = random.nextInt (4) != 0 ? (size_t) random.nextInt ((int) juce::jmin (size, (size_t) 160))
                                                         : (size_t) random.nextInt ((int) size);
                        else
                            at = random.nextInt (3) == 0 ? (size_t) random.nextInt ((int) size)
                                                         : juce::jmin (size - 1, unitAt + (size_t) random.nextInt (32));

                        d[at] ^= (juce::uint8) (1 + random.nextInt (255));
                    }
                    break;

                case M::cut:
                    bytes.setSize ((size_t) random.nextInt ((int) size));
                    break;

                case M::repeat:   // right after itself or at another one's place
                {
                    const juce::MemoryBlock copy (d + unitAt, unitEnd - unitAt);
                    const auto to = random.nextBool() ? unitEnd : starts[(size_t) random.nextInt ((int) starts.size())];
                    bytes.insert (copy.getData(), copy.getSize(), to);
                    break;
                }

                case M::move:
                {
                    const juce::MemoryBlock moved (d + unitAt, unitEnd - unitAt);
                    bytes.removeSection (unitAt, unitEnd - unitAt);
                    const auto to = juce::jmin ((size_t) starts[(size_t) random.nextInt ((int) starts.size())], bytes.getSize());
                    bytes.insert (moved.getData(), moved.getSize(), to);
                    break;
                }

                case M::chunkSize:
                    writeSize (unitAt + 4, sizes[(size_t) random.nextInt ((int) sizes.size())]);
                    break;

                case M::wholeSize:
                    writeSize (4, sizes[(size_t) random.nextInt ((int) sizes.size())]);
                    break;

                case M::endInside:   // a chunk header straddling the declared end
                    bytes = withDeclaredEndInside (bytes, good.container, unitAt, 1 + random.nextInt (7));
                    break;

                case M::namesOrSizes:   // the RF64 sizes, or a chunk's name
                    if (good.container == Container::rf64 && size >= 36)
                    {
                        const juce::uint64 claims[] = { 0, 1, (juce::uint64) size, (juce::uint64) size * 1000,
                                                        0x7fffffffffffffffull, 0x8000000000000000ull, ~0ull };
                        const auto claim = claims[random.nextInt ((int) std::size (claims))];
                        std::memcpy (d + (random.nextBool() ? 20 : 28), &claim, 8);
                    }
                    else
                    {
                        static const char* const names[] = { "data", "fmt ", "SSND", "COMM", "ds64", "JUNK", "iXML", "FVER", "bext" };
                        std::memcpy (d + unitAt, names[random.nextInt ((int) std::size (names))], 4);
                    }
                    break;

                case M::drop:
                    bytes.removeSection (unitAt, unitEnd - unitAt);
                    break;
                case M::length:   // the length the stream info or a page gives
                {
                    const juce::int64 lengths[] = { 0, 1, -1, -2, frames / 2, frames * 100, 1ll << 32, 1ll << 40, (1ll << 36) - 1,
                                                    std::numeric_limits<juce::int64>::max(), random.nextInt64() };
                    const auto length = lengths[random.nextInt ((int) std::size (lengths))];

                    if (! isOgg)
                    {
                        bytes = flacWithTotal (bytes, (juce::uint64) length);
                        break;
                    }

                    const auto page = random.nextBool() ? starts.back() : unitAt;

                    if (! pageFits (page))
                        break;

                    for (int i = 0; i < 8; ++i)
                        d[page + 6 + (size_t) i] = (juce::uint8) ((juce::uint64) length >> (8 * i));

                    if (random.nextInt (4) != 0)
                        setOggPageCrc (d + page);
                    break;
                }

                case M::headerWithCrc:   // a frame or page header changed and its CRC made right
                    if (isOgg)
                    {
                        if (! pageFits (unitAt))
                            break;

                        const size_t fields[] = { 5, 14, 15, 18, 19, 26, 27 };   // flags, serial, sequence, segments
                        const auto field = fields[random.nextInt ((int) std::size (fields))];

                        if (field == 26)   // a lacing value, the page's size kept
                        {
                            if (d[unitAt + 26] > 0)
                                d[unitAt + 27 + (size_t) random.nextInt (d[unitAt + 26])] ^= (juce::uint8) (1 + random.nextInt (255));
                        }
                        else
                        {
                            d[unitAt + field] ^= (juce::uint8) (1 + random.nextInt (255));
                        }

                        if (pageFits (unitAt))
                            setOggPageCrc (d + unitAt);
                    }
                    else if (unitAt + 16 <= size && d[unitAt] == 0xff)
                    {
                        // The strategy, block size code or frame number, the CRC-8 again.
                        const auto which = random.nextInt (3);

                        if (which == 0)
                            d[unitAt + 1] ^= 1;
                        else if (which == 1)
                            d[unitAt + 2] = (juce::uint8) ((d[unitAt + 2] & 0x0f) | ((1 + random.nextInt (15)) << 4));
                        else
                            d[unitAt + 4] = (juce::uint8) ((d[unitAt + 4] & 0x80) != 0 ? d[unitAt + 4] : random.nextInt (128));

                        if (const auto place = flacHeaderAt (d, size, unitAt); place.crcAt != 0)
                            d[place.crcAt] = flacCrc8 (d + unitAt, place.crcAt - unitAt);
                    }
                    break;

                case M::description:   // what the stream says of itself: block sizes, channels, bits, rate
                    if (isOgg)
                    {
                        // The identification header: channels, rate, block sizes.
                        const size_t fields[] = { 28 + 11, 28 + 12, 28 + 14, 28 + 28 };

                        if (pageFits (0) && d[26] == 1)
                        {
                            d[fields[random.nextInt ((int) std::size (fields))]] = (juce::uint8) random.nextInt (256);
                            setOggPageCrc (d);
                        }
                    }
                    else if (size > 8 + 34)
                    {
                        d[8 + (size_t) random.nextInt (14)] = (juce::uint8) random.nextInt (256);
                    }
                    break;

                case M::tail:   // something after the end: a tag, zeros, a page or frame cut short
                {
                    const juce::MemoryBlock tails[] = { juce::MemoryBlock ("TAG", 3), juce::MemoryBlock (128, true),
                                                        juce::MemoryBlock (d + unitAt, (unitEnd - unitAt) / 2) };
                    auto tail = tails[random.nextInt ((int) std::size (tails))];

                    if (tail.getSize() == 3)
                        tail.setSize (128, true);

                    bytes.append (tail.getData(), tail.getSize());
                    break;
                }
            }
        }

        return bytes;
    }

    /** True when an Ogg file holds a whole page of a second stream: it is then read as
        a chain of streams, whose length the framework's reader gives. */
    bool holdsAnotherOggStream (const juce::MemoryBlock& file)
    {
        auto* d = static_cast<const juce::uint8*> (file.getData());
        const auto size = file.getSize();
        const auto serialAt = [&] (size_t p) { return juce::ByteOrder::littleEndianInt (d + p + 14); };

        for (size_t p = 0; p + 27 <= size; ++p)
        {
            if (std::memcmp (d + p, "OggS", 4) != 0 || p + oggPageSize (d + p) > size)
                continue;

            juce::MemoryBlock page (d + p, oggPageSize (d + p));
            const auto crc = juce::ByteOrder::littleEndianInt (d + p + 22);
            setOggPageCrc (static_cast<juce::uint8*> (page.getData()));

            if (juce::ByteOrder::littleEndianInt (static_cast<const char*> (page.getData()) + 22) == crc
                 && serialAt (p) != serialAt (0))
                return true;
        }

        return false;
    }

    /** What opening and reading one file came to; empty when it was fine. */
    juce::String openAndRead (const juce::File& file, const GoodFile& good, const juce::MemoryBlock& bytes,
                              juce::AudioFormatManager& formats, juce::Random& random, bool& opened)
    {
        juce::String whyNot;
        auto reader = AudioCueFileReader::open (file, formats, whyNot);
        opened = reader != nullptr;

        if (reader == nullptr)
        {
            if (whyNot.isEmpty() || whyNot.containsAnyOf ("\r\n"))
                return "refused without a reason in one line: \"" + whyNot + "\"";

            return {};
        }

        // A WAV or AIFF holds a frame in a byte at least; a copy of a FLAC or Ogg file
        // holds no more than the four copies of its frames or packets three mutations can
        // leave in it, and a packet or frame more. A chain of Ogg streams is as long as
        // the framework's reader takes it, within what its bytes can hold.
        const auto mostFrames = good.family == Family::chunks ? file.getSize()
                              : good.family == Family::ogg && holdsAnotherOggStream (bytes) ? file.getSize() * 4096
                              : (juce::int64) good.frames * 4 + 65536;

        if (reader->numChannels < 1 || reader->numChannels > (unsigned int) AudioCueFileReader::maxChannels
            || reader->lengthInSamples < 1 || reader->lengthInSamples > mostFrames
            || reader->getDeclaredLength() < reader->lengthInSamples
            || ! (reader->sampleRate >= AudioCueFileReader::minSampleRate && reader->sampleRate <= AudioCueFileReader::maxSampleRate))
            return "opened with " + juce::String (reader->numChannels) + " channels, " + juce::String (reader->lengthInSamples)
                   + " frames at " + juce::String (reader->sampleRate) + " Hz";

        const auto channels = (int) reader->numChannels;
        juce::AudioBuffer<float> block (channels, 1024);

        // The whole sound from its start (of a chain, its first 200,000 frames), then a read
        // from anywhere, before or past the end included, then one from a start inside
        // what was read, as a cue's in point reads it, and that one again after another
        // read elsewhere: each gives what the whole read gave there, however damaged the
        // file, and the same read made twice gives the same sound.
        const auto wholeLength = (int) juce::jmin (reader->lengthInSamples, (juce::int64) 200000);
        juce::AudioBuffer<float> whole (channels, wholeLength);
        const auto inside = (juce::int64) random.nextInt (wholeLength);
        const std::vector<juce::int64> starts { 0, random.nextInt64() % (reader->lengthInSamples + 2048) - 1024, inside,
                                                (juce::int64) random.nextInt (wholeLength), inside };

        for (auto first : starts)
        {
            const auto last = first == 0 ? (juce::int64) wholeLength : first + block.getNumSamples();

            for (auto at = first; at < last; at += block.getNumSamples())
            {
                block.clear();
                reader->read (block.getArrayOfWritePointers(), channels, at, block.getNumSamples());

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        if (const auto s = block.getSample (c, i); ! std::isfinite (s) || std::abs (s) > 1.0f)
                            return "read " + juce::String (s) + " at frame " + juce::String (at + i);

                if (first == 0)
                {
                    for (int c = 0; c < channels; ++c)
                        whole.copyFrom (c, (int) at, block, c, 0, (int) juce::jmin ((juce::int64) block.getNumSamples(), last - at));

                    continue;
                }

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < block.getNumSamples() && at + i >= 0 && at + i < wholeLength; ++i)
                        if (block.getSample (c, i) != whole.getSample (c, (int) (at + i)))
                            return "read from " + juce::String (at) + ": " + juce::String (block.getSample (c, i)) + " at frame "
                                   + juce::String (at + i) + ", the whole read " + juce::String (whole.getSample (c, (int) (at + i)));
            }
        }

        return {};
    }
}

TEST (AudioCueFileReader, RefusesOrReadsWithinFullScaleEveryMutatedCopyOfGoodFiles)
{
    constexpr int copiesPerFile = 600;
    // In memory where the system has such a folder: thousands of files are written.
    const juce::File shared ("/dev/shm");
    const auto folder = (shared.isDirectory() && shared.hasWriteAccess() ? shared : juce::File::getSpecialLocation (juce::File::tempDirectory))
                            .getNonexistentChildFile ("corvane-mutated-sound-files", "");
    ASSERT_TRUE (folder.createDirectory());

    struct Run
    {
        std::atomic<int> done { 0 };
        juce::String current;   // written by the worker before each file
        juce::StringArray faults;
        int opened = 0, refused = 0;
    };

    auto run = std::make_shared<Run>();
    const auto files = goodFiles();

    // On a worker, as the program opens files; the test waits a bounded time.
    auto finished = std::async (std::launch::async, [run, files, folder]
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        for (const auto& good : files)
        {
            // The good file itself opens and plays.
            const auto original = folder.getChildFile (juce::String ("good") + good.extension);
            original.replaceWithData (good.bytes.getData(), good.bytes.getSize());
            juce::String whyNot;

            if (AudioCueFileReader::open (original, formats, whyNot) == nullptr)
                run->faults.add (juce::String (good.what) + ": the good file is refused: " + whyNot);

            for (int i = 0; i < copiesPerFile; ++i)
            {
                juce::Random random (8000 + i + 7919 * (juce::int64) (&good - files.data()));
                const auto bytes = mutate (good, random);
                const auto copy = folder.getChildFile (juce::String ("mutated") + good.extension);

                {
                    juce::FileOutputStream out (copy);
                    out.setPosition (0);
                    out.truncate();
                    out.write (bytes.getData(), bytes.getSize());
                }

                run->current = juce::String (good.what) + ", copy " + juce::String (i);

                bool opened = false;
                const auto fault = openAndRead (copy, good, bytes, formats, random, opened);

                if (fault.isNotEmpty())
                    run->faults.add (run->current + ": " + fault);

                ++(opened ? run->opened : run->refused);
                ++run->done;
            }
        }
    });

    if (finished.wait_for (std::chrono::seconds (120)) != std::future_status::ready)
    {
        ADD_FAILURE() << "still opening after 120 s, at " << run->current;
        std::thread ([f = std::move (finished)]() mutable { f.wait(); }).detach();
        return;
    }

    EXPECT_EQ (run->done.load(), copiesPerFile * (int) files.size());
    EXPECT_TRUE (run->faults.isEmpty()) << run->faults.size() << " faults:\n"
                                        << run->faults.joinIntoString ("\n").substring (0, 4000);
    // Both outcomes were met often, so the mutations reached past the first check.
    EXPECT_GT (run->opened, copiesPerFile);
    EXPECT_GT (run->refused, copiesPerFile);
    folder.deleteRecursively();
}
