// Thousands of mutated copies of good WAV, RF64, AIFF and AIFC files, each written to
// disk and opened through the audio cues' reader: every one is refused with a reason
// in one line, or read as finite samples within full scale, in a bounded time.

#include <gtest/gtest.h>

#include "cues/AudioCueFileReader.h"
#include "cues/DamagedSoundFiles.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace DamagedSoundFiles;

namespace
{
    struct GoodFile
    {
        const char* what;
        const char* extension;
        Container container;
        juce::MemoryBlock bytes;
    };

    juce::MemoryBlock littleEndianPcm16 (int numChannels, int numFrames)
    {
        return pcm16 (numChannels, numFrames);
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

    /** One copy of the file with one to three mutations, chosen by the generator. */
    juce::MemoryBlock mutate (const GoodFile& good, juce::Random& random)
    {
        auto bytes = good.bytes;
        const auto numMutations = 1 + random.nextInt (3);

        for (int m = 0; m < numMutations; ++m)
        {
            size_t end = 0;
            const auto starts = chunkStarts (bytes, good.container, end);
            auto* d = static_cast<juce::uint8*> (bytes.getData());
            const auto size = bytes.getSize();

            if (size < 16 || starts.empty())
                break;

            const auto chunk = (size_t) random.nextInt ((int) starts.size());
            const auto chunkAt = starts[chunk];
            const auto chunkEnd = chunk + 1 < starts.size() ? starts[chunk + 1] : end;

            const auto writeSize = [&] (size_t at, juce::uint32 value)
            {
                if (at + 4 > bytes.getSize())
                    return;

                for (int i = 0; i < 4; ++i)
                    d[at + (size_t) i] = (juce::uint8) (value >> (8 * (good.container == Container::form ? 3 - i : i)));
            };

            const juce::uint32 sizes[] = { 0u, 1u, 7u, 0x7fffffffu, 0x80000000u, 0xfffffff0u, 0xffffffffu,
                                           (juce::uint32) random.nextInt(), (juce::uint32) (chunkEnd - chunkAt - 8 + 1),
                                           (juce::uint32) (chunkEnd - chunkAt - 8 - 1), (juce::uint32) (chunkEnd - chunkAt) };

            switch (random.nextInt (8))
            {
                case 0:   // bytes flipped, mostly in the header
                    for (int i = 1 + random.nextInt (16); --i >= 0;)
                    {
                        const auto at = random.nextInt (4) != 0 ? (size_t) random.nextInt ((int) juce::jmin (size, (size_t) 160))
                                                                : (size_t) random.nextInt ((int) size);
                        d[at] ^= (juce::uint8) (1 + random.nextInt (255));
                    }
                    break;

                case 1:   // a chunk's size changed
                    writeSize (chunkAt + 4, sizes[random.nextInt ((int) std::size (sizes))]);
                    break;

                case 2:   // the declared size of the whole changed
                    writeSize (4, sizes[random.nextInt ((int) std::size (sizes))]);
                    break;

                case 3:   // the file cut
                    bytes.setSize ((size_t) random.nextInt ((int) size));
                    break;

                case 4:   // a chunk repeated, right after itself or at another chunk's place
                {
                    const juce::MemoryBlock copy (d + chunkAt, chunkEnd - chunkAt);
                    const auto to = random.nextBool() ? chunkEnd : starts[(size_t) random.nextInt ((int) starts.size())];
                    bytes.insert (copy.getData(), copy.getSize(), to);
                    break;
                }

                case 5:   // a chunk moved
                {
                    const juce::MemoryBlock moved (d + chunkAt, chunkEnd - chunkAt);
                    bytes.removeSection (chunkAt, chunkEnd - chunkAt);
                    const auto to = juce::jmin ((size_t) starts[(size_t) random.nextInt ((int) starts.size())], bytes.getSize());
                    bytes.insert (moved.getData(), moved.getSize(), to);
                    break;
                }

                case 6:   // a chunk header straddling the declared end
                    bytes = withDeclaredEndInside (bytes, good.container, chunkAt, 1 + random.nextInt (7));
                    break;

                default:  // the RF64 sizes, or a chunk's name, changed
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
                        std::memcpy (d + chunkAt, names[random.nextInt ((int) std::size (names))], 4);
                    }
                    break;
            }
        }

        return bytes;
    }

    /** What opening and reading one file came to; empty when it was fine. */
    juce::String openAndRead (const juce::File& file, juce::AudioFormatManager& formats, juce::Random& random, bool& opened)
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

        if (reader->numChannels < 1 || reader->numChannels > (unsigned int) AudioCueFileReader::maxChannels
            || reader->lengthInSamples < 1 || reader->lengthInSamples > file.getSize()
            || reader->getDeclaredLength() < reader->lengthInSamples
            || ! (reader->sampleRate >= AudioCueFileReader::minSampleRate && reader->sampleRate <= AudioCueFileReader::maxSampleRate))
            return "opened with " + juce::String (reader->numChannels) + " channels, " + juce::String (reader->lengthInSamples)
                   + " frames at " + juce::String (reader->sampleRate) + " Hz";

        const auto channels = (int) reader->numChannels;
        juce::AudioBuffer<float> block (channels, 1024);

        // The whole sound from its start, then a read from anywhere, before or past the end included.
        auto starts = std::vector<juce::int64> { 0 };
        starts.push_back ((juce::int64) random.nextInt ((int) reader->lengthInSamples + 2048) - 1024);

        for (auto first : starts)
        {
            const auto last = first == 0 ? reader->lengthInSamples : first + block.getNumSamples();

            for (auto at = first; at < last; at += block.getNumSamples())
            {
                block.clear();
                reader->read (block.getArrayOfWritePointers(), channels, at, block.getNumSamples());

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        if (const auto s = block.getSample (c, i); ! std::isfinite (s) || std::abs (s) > 1.0f)
                            return "read " + juce::String (s) + " at frame " + juce::String (at + i);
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
                const auto fault = openAndRead (copy, formats, random, opened);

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
