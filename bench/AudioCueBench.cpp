// What the audio-cue engine costs the device thread: 16 looping players (WAV, FLAC and
// Ogg Vorbis files at 44.1 and 48 kHz, played at 48 kHz, so half of them resample) are
// rendered by a "device" thread that calls the engine's processBlock once per block
// period, as a device would. For each block size it prints the median, 99.9th
// percentile and longest processBlock against the period and the heap allocations the
// device thread made. Then it plays at 64 samples while the message thread re-fires or
// moves a player every 100 ms, and counts late blocks and blocks whose read-ahead fell
// short, what one action costs the message thread (the file is opened and read ahead
// on the opening thread) and how long until the new stream is there. Last, it fires
// groups of 2, 8 and 16 cues together at 64 and 512 samples, cued or still opening,
// with the files in the page cache or dropped from it, and with a waveform opening a
// 10-minute file at the same moment, and prints how far apart their first samples
// came and how long after the tick the first one sounded. Last, it GOs a cued file
// behind 1, 3 and 8 opens that never return and prints how many blocks after its tick
// it sounded; then 300 GOs of a local file while a share's closes hang (the descriptors
// before and after), 300 GOs of a file on a mount whose closes hang while its opens
// answer (the same), and GOs on a share that answers in 20 to 150 ms a call. Run with
// --help for the options.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "BenchSupport.h"
#include "common/AllocationCounter.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCueFileReader.h"
#include "cues/AudioCuePlayer.h"
#include "cues/stuckfs/StuckFileSystem.h"
#include "engine/FileCloser.h"

#include <algorithm>
#include <array>
#include <limits>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    using BenchSupport::Clock;
    using BenchSupport::Parsed;
    constexpr double deviceRate = 48000.0;

    struct Options
    {
        double timingSeconds = 10.0;   // each block size
        double editSeconds = 60.0;
        int firings = 5;   // of each fire-all case
        bool onlyStuckOpens = false;
        bool onlyHungCloses = false;
        bool allStuckOpenRows = true;   // else 1 and 20 stuck opens only
        std::vector<int> blockSizes { 64, 128, 512 };
    };

    void printUsage()
    {
        std::printf ("audiocue_bench [options]\n"
                     "  --seconds S        length of the run with re-fires and moves (default 60)\n"
                     "  --timing-seconds S length of the timing run of each block size (default 10)\n"
                     "  --block-sizes LIST block sizes of the timing runs (default 64,128,512)\n"
                     "  --quick            1 s timing runs, a 3 s run with re-fires, one firing of each\n"
                     "                     fire-all case and 1 and 20 stuck opens only, no hung closes\n"
                     "                     nor slow shares: a smoke test\n"
                     "  --stuck-opens-only only the GOs behind stuck opens\n"
                     "  --hung-closes-only only the GOs while closes hang\n"
                     "Bad options end the program with exit code 2.\n");
    }

    Parsed parseOptions (int argc, char** argv, Options& o)
    {
        BenchSupport::CommandLine args ("audiocue_bench", argc, argv);

        while (args.next())
        {
            const auto& arg = args.option();

            if (arg == "--help" || arg == "-h")  { printUsage(); return Parsed::help; }
            else if (arg == "--quick")            { o.timingSeconds = 1.0; o.editSeconds = 3.0; o.firings = 1; o.allStuckOpenRows = false; }
            else if (arg == "--stuck-opens-only") { o.onlyStuckOpens = true; }
            else if (arg == "--hung-closes-only") { o.onlyHungCloses = true; }
            else if (arg == "--seconds")          { if (! args.number (0.5, 3600.0, false, o.editSeconds))   return args.bad ("--seconds needs a number of seconds (0.5 to 3600)"); }
            else if (arg == "--timing-seconds")   { if (! args.number (0.5, 3600.0, false, o.timingSeconds)) return args.bad ("--timing-seconds needs a number of seconds (0.5 to 3600)"); }
            else if (arg == "--block-sizes")
            {
                if (! args.wholeNumbers (16, 4096, o.blockSizes))
                    return args.bad ("--block-sizes needs whole numbers from 16 to 4096, e.g. 64,128,512");
            }
            else
            {
                return args.bad ("unknown option " + arg);
            }
        }

        return Parsed::run;
    }

    /** 8 s of a stereo chord, written with the framework's own writers. */
    juce::File writeSource (const juce::File& folder, int index)
    {
        const auto kind = index % 3;
        const auto rate = index % 2 == 0 ? 44100.0 : 48000.0;
        std::unique_ptr<juce::AudioFormat> format;

        if (kind == 0)      format = std::make_unique<juce::WavAudioFormat>();
        else if (kind == 1) format = std::make_unique<juce::FlacAudioFormat>();
        else                format = std::make_unique<juce::OggVorbisAudioFormat>();

        auto file = folder.getChildFile ("source" + juce::String (index) + format->getFileExtensions()[0]);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 2, kind == 2 ? 16 : 24, {}, kind == 2 ? 5 : 0));

        if (writer == nullptr)
            return {};

        stream.release();
        const auto frames = (int) (rate * 8.0);
        juce::AudioBuffer<float> block (2, 4096);

        for (int done = 0; done < frames; done += block.getNumSamples())
        {
            const auto n = juce::jmin (block.getNumSamples(), frames - done);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const auto t = (double) (done + i) / rate;
                    block.setSample (c, i, (float) (0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 55.0 * index + 3.0 * c) * t)));
                }

            writer->writeFromAudioSampleBuffer (block, 0, n);
        }

        return file;
    }

    struct Timing
    {
        std::vector<double> callUs;
        int late = 0;
        juce::int64 allocations = 0;
        bool realtime = false;
    };

    /** Calls processBlock once per block period on a thread of its own (real-time
        priority when allowed) until told to stop, timing every call. */
    struct Device
    {
        Device (AudioCueEngine& e, int block) : engine (e), blockSize (block) {}

        /** Device thread, after each block, with the block and its first sample. */
        std::function<void (const juce::AudioBuffer<float>&, juce::int64)> afterBlock;
        std::atomic<juce::int64> samplesDone { 0 };

        void start()
        {
            thread = std::thread ([this] { run(); });
        }

        void stop()
        {
            running = false;
            thread.join();
        }

        void run()
        {
            sched_param param {};
            param.sched_priority = 9;
            timing.realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;

            juce::AudioBuffer<float> buffer (AudioCueEngine::numOutputs, blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> ((double) blockSize / deviceRate);
            const auto periodUs = period.count() * 1.0e6;
            timing.callUs.reserve ((size_t) (deviceRate / blockSize * 4000.0));
            auto due = Clock::now();

            AllocationCounter::setCountingOnThisThread (true);

            while (running.load())
            {
                buffer.clear();
                const auto t0 = Clock::now();
                engine.processBlock (buffer, midi);
                const auto us = std::chrono::duration<double, std::micro> (Clock::now() - t0).count();

                if (afterBlock)
                    afterBlock (buffer, samplesDone.load());

                samplesDone.fetch_add (blockSize);

                if (timing.callUs.size() < timing.callUs.capacity())
                    timing.callUs.push_back (us);

                if (us > periodUs)
                    ++timing.late;

                due += std::chrono::duration_cast<Clock::duration> (period);
                std::this_thread::sleep_until (due);
            }

            AllocationCounter::setCountingOnThisThread (false);
        }

        AudioCueEngine& engine;
        const int blockSize;
        std::atomic<bool> running { true };
        std::thread thread;
        Timing timing;
    };

    /** Has the device note, once watching, the first frame where channel 0 sounds. */
    void watchForFirstSound (Device& device, const std::atomic<bool>& watching, std::atomic<juce::int64>& first)
    {
        device.afterBlock = [&watching, &first] (const juce::AudioBuffer<float>& buffer, juce::int64 at)
        {
            if (! watching.load() || first.load() >= 0)
                return;

            for (int k = 0; k < buffer.getNumSamples(); ++k)
                if (buffer.getSample (0, k) >= 0.2f)
                {
                    first = at + k;
                    break;
                }
        };
    }

    double percentile (std::vector<double> values, double p)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        const auto index = (size_t) std::min ((double) values.size() - 1.0, std::floor (p * (double) (values.size() - 1) + 0.5));
        return values[index];
    }

    /** One looping audio cue a file, each playing on the engine from its start. */
    std::vector<std::unique_ptr<AudioCue>> playLooping (AudioCueEngine& engine, const std::vector<juce::File>& files)
    {
        std::vector<std::unique_ptr<AudioCue>> cues;

        for (auto& f : files)
        {
            auto& cue = *cues.emplace_back (std::make_unique<AudioCue>());
            cue.setLooping (true);
            cue.setAudioFile (&engine, f.getFullPathName());
            engine.playCue (cue);
        }

        return cues;
    }

    juce::int64 underrunsOf (AudioCueEngine& engine)
    {
        juce::int64 total = 0;

        for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
            total += engine.getPlayer (i).getNumUnderruns();

        return total;
    }

    void pump (double seconds, const std::function<void()>& every100ms = {}, const std::function<void()>& everyTurn = {})
    {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
        auto next = Clock::now() + std::chrono::milliseconds (100);

        while (Clock::now() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (everyTurn ? 1 : 5);

            if (everyTurn)
                everyTurn();

            if (every100ms && Clock::now() >= next)
            {
                every100ms();
                next += std::chrono::milliseconds (100);
            }
        }
    }
}


    //==============================================================================
    using BenchSupport::dropFromPageCache;

    /** Two seconds of one level on one channel: cue i plays 0.25 on output i % 8, the
        first eight at gain 1 and the others at 1/1024, so each output shows which of its
        two cues sounds on every sample. */
    juce::File writeLevelFile (const juce::File& folder, int index)
    {
        auto file = folder.getChildFile ("level" + juce::String (index) + ".wav");
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), deviceRate, 1, 32, {}, 0));

        if (writer == nullptr)
            return {};

        stream.release();
        juce::AudioBuffer<float> block (1, (int) (deviceRate * 0.5));
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.25f, block.getNumSamples());

        for (int i = 0; i < 4; ++i)
            writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());

        return file;
    }

    /** Ten minutes of stereo 16-bit sound, for the waveform that opens it. */
    juce::File writeLongFile (const juce::File& folder)
    {
        auto file = folder.getChildFile ("ten-minutes.wav");
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), deviceRate, 2, 16, {}, 0));

        if (writer == nullptr)
            return {};

        stream.release();
        juce::AudioBuffer<float> block (2, 48000);
        juce::Random random (10);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f));

        for (int second = 0; second < 600; ++second)
            writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());

        return file;
    }

    /** What a waveform page asks of the opening thread when it shows a file. */
    struct WaveformJob  : AudioCueOpeningThread::Job
    {
        juce::File file;
        std::atomic<bool> done { false };

        void perform (juce::AudioFormatManager& formats) override
        {
            juce::String whyNot;
            auto reader = AudioCueFileReader::open (file, formats, whyNot);
            juce::FileInputSource (file, false).hashCode();
            done = true;
        }
    };

    float gainOfCue (int index)   { return index < 8 ? 1.0f : 1.0f / 1024.0f; }

    /** Cues on a file system that stops answering (StuckFileSystem: its opens, reads and
        stats wait for good, as on a hard-mounted share whose server went), fired ahead of
        a GO on a local file, cued or not (as after a project load), one GO each or all in
        one fire-all group; past 15 of them the rest are waveforms opening the share's
        files. The GO comes 1.5 s after them, and 10.5 s after the group (past the bound at
        which a group none of whose files came goes without them). Then fire-all groups of
        16 and 24 share cues, the GO 0.5 s after them, while they all wait. Prints, for the local file, the blocks from the end of its
        tick to its first sample (0: the first block), and the opening threads left
        behind and the calls waiting on the share then. */
    void benchStuckOpens (const juce::File& folder, const Options& options)
    {
        constexpr int blockSize = 64;
        constexpr int maxStuck = 20, maxStuckCues = AudioCueEngine::numPlayers - 1, maxShareCues = 24;
        const auto cuedFile = writeLevelFile (folder, 0);
        const auto uncuedFile = writeLevelFile (folder, 1);
        const auto share = folder.getChildFile ("share");
        share.createDirectory();
        std::vector<juce::File> stuckFiles;

        for (int i = 0; i < maxShareCues; ++i)
        {
            auto f = share.getChildFile ("stuck" + juce::String (i) + ".wav");
            writeLevelFile (folder, 100 + i).moveFileTo (f);
            stuckFiles.push_back (f);
        }

        StuckFileSystem mount (share);

        std::printf ("\nStuck opens on a share that stopped answering, ahead of a GO on a local file (%d-sample blocks):\n"
                     "from the end of the GO's tick to its first sample, in blocks (0: the first block after the tick);\n"
                     "opening threads left behind and calls waiting on the share at the GO\n",
                     blockSize);
        std::printf ("%6s  %-22s %-8s %10s %10s %12s %9s\n", "stuck", "ahead of", "GO on", "GO after s", "first blk", "left behind", "waiting");

        struct Row { int numStuck, numCues; bool group; double after; };
        std::vector<Row> rows;

        for (const bool group : { false, true })
            for (const auto numStuck : { 1, 3, 8, 12, maxStuck })
                if (options.allStuckOpenRows || numStuck == 1 || numStuck == maxStuck)
                    rows.push_back ({ numStuck, std::min (numStuck, maxStuckCues), group, group ? 10.5 : 1.5 });

        // As many share cues as players and more, fired together: the GO comes while they
        // all still wait for their files.
        for (const auto numCues : { AudioCueEngine::numPlayers, maxShareCues })
            rows.push_back ({ numCues, numCues, true, 0.5 });

        for (const bool cuedGo : { true, false })
        {
            for (const auto& [numStuck, numCues, group, after] : rows)
            {
                AudioCueEngine engine (nullptr);
                engine.prepareToPlay (deviceRate, blockSize);
                Device device (engine, blockSize);
                std::atomic<juce::int64> first { -1 };
                std::atomic<bool> watching { false };

                watchForFirstSound (device, watching, first);

                device.start();

                auto target = std::make_unique<AudioCue>();

                for (int ch = 0; ch < 8; ++ch)
                    target->getLevelMatrix().setChannelLevel (ch, ch == 0 ? 1.0f : 0.0f, false);

                if (cuedGo)
                {
                    target->setAudioFile (&engine, cuedFile.getFullPathName());
                    pump (0.3);
                }
                else
                {
                    target->setAudioFile ((AudioCueEngine*) nullptr, uncuedFile.getFullPathName());
                }

                mount.stopAnswering();
                std::vector<std::unique_ptr<AudioCue>> stuck;

                for (int i = 0; i < numCues; ++i)
                {
                    auto& cue = *stuck.emplace_back (std::make_unique<AudioCue>());

                    for (int ch = 0; ch < 8; ++ch)
                        cue.getLevelMatrix().setChannelLevel (ch, ch == 1 ? 1.0f : 0.0f, false);

                    cue.setAudioFile ((AudioCueEngine*) nullptr, stuckFiles[(size_t) i].getFullPathName());
                }

                {
                    std::unique_ptr<AudioCueEngine::StartTogether> together;

                    for (auto& cue : stuck)
                    {
                        if (! group || together == nullptr)
                            together = std::make_unique<AudioCueEngine::StartTogether> (&engine);

                        engine.assignPlayer (*cue);
                        engine.playCue (*cue);

                        if (! group)
                            together.reset();
                    }
                }

                std::vector<std::shared_ptr<WaveformJob>> waveforms;

                for (int i = numCues; i < numStuck; ++i)
                {
                    auto job = std::make_shared<WaveformJob>();
                    job->owner = job.get();
                    job->path = stuckFiles[(size_t) (i - numCues)].getFullPathName();
                    job->file = juce::File (job->path);
                    waveforms.push_back (job);
                    engine.getOpeningThread().add (job);
                }

                pump (after);
                watching = true;
                juce::int64 tickAt = 0;
                const auto leftBehind = engine.getOpeningThread().getNumThreadsLeftBehind();
                const auto waiting = StuckFileSystem::getNumCallsWaiting();

                // The tick ends with the scope (a cued GO's file check is waited for there).
                {
                    const AudioCueEngine::StartTogether together (&engine);
                    engine.assignPlayer (*target);
                    engine.playCue (*target);
                }

                tickAt = engine.getStartClock().getNextBlockStart();

                const auto end = Clock::now() + std::chrono::seconds (15);

                while (Clock::now() < end && first.load() < 0)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

                const auto f = first.load();
                std::printf ("%6d  %-22s %-8s %10.1f %10s %12d %9d\n", numStuck, group ? "a fire-all group" : "one GO each",
                             cuedGo ? "cued" : "uncued", after,
                             f < 0 ? "never" : juce::String ((f - tickAt) / blockSize).toRawUTF8(), leftBehind, waiting);
                std::fflush (stdout);

                engine.stopAll();
                mount.answerAgain();

                while (StuckFileSystem::getNumCallsWaiting() > 0)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

                pump (0.3);
                device.stop();
                stuck.clear();
                target.reset();
            }
        }
    }

    /** The descriptors the process holds open now. */
    int countDescriptors()
    {
        int n = 0;

        for (juce::RangedDirectoryIterator it (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories); it != juce::RangedDirectoryIterator(); ++it)
            ++n;

        return n;
    }

    /** Runs the message loop until the condition holds or the seconds have passed. */
    bool pumpUntil (const std::function<bool()>& condition, double seconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds ((int) (seconds * 1000.0));

        while (! condition())
        {
            if (Clock::now() >= end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    /** A GO of the cue as a tick makes it; the next block's start. */
    juce::int64 goOnce (AudioCueEngine& engine, AudioCue& cue)
    {
        {
            const AudioCueEngine::StartTogether together (&engine);
            engine.assignPlayer (cue);
            engine.playCue (cue);
        }

        return engine.getStartClock().getNextBlockStart();
    }

    AudioCue& addCueOn (std::vector<std::unique_ptr<AudioCue>>& cues, int output)
    {
        auto& cue = *cues.emplace_back (std::make_unique<AudioCue>());

        for (int ch = 0; ch < 8; ++ch)
            cue.getLevelMatrix().setChannelLevel (ch, ch == output ? 1.0f : 0.0f, false);

        return cue;
    }

    /** Twelve cues of a share played once and let go while the share's closes hang, then
        300 GOs of a cued local file: the descriptors the process holds before and after
        the GOs, and the closes still waiting (the share's). */
    void benchHungCloses (const juce::File& folder, int numGos)
    {
        constexpr int blockSize = 64;
        const auto share = folder.getChildFile ("closes");
        share.createDirectory();
        std::vector<juce::File> shareFiles;

        for (int i = 0; i < 12; ++i)
        {
            auto f = share.getChildFile ("once" + juce::String (i) + ".wav");
            writeLevelFile (folder, 200 + i).moveFileTo (f);
            shareFiles.push_back (f);
        }

        const auto localFile = writeLevelFile (folder, 2);
        StuckFileSystem mount (share);
        AudioCueEngine engine (nullptr);
        engine.prepareToPlay (deviceRate, blockSize);
        Device device (engine, blockSize);
        device.start();

        std::vector<std::unique_ptr<AudioCue>> onShare, local;

        for (auto& f : shareFiles)
            addCueOn (onShare, 1).setAudioFile (&engine, f.getFullPathName());

        auto& localCue = addCueOn (local, 0);
        localCue.setAudioFile (&engine, localFile.getFullPathName());
        pump (0.5);

        for (auto& c : onShare)
            goOnce (engine, *c);

        pump (0.3);
        engine.stopAll();
        mount.stopAnswering (StuckFileSystem::closes);
        onShare.clear();
        pump (0.3);

        const auto before = countDescriptors();
        const auto started = Clock::now();

        for (int i = 0; i < numGos; ++i)
        {
            goOnce (engine, localCue);
            pumpUntil ([&] { auto* p = localCue.getPlayer(); return p != nullptr && ! p->isOpening() && ! p->isStartPending(); }, 5.0);
        }

        const auto goSeconds = std::chrono::duration<double> (Clock::now() - started).count();
        pumpUntil ([&] { return countDescriptors() <= before + 4; }, 3.0);
        const auto after = countDescriptors();

        std::printf ("\n%d GOs of a cued local file while the closes of 12 share cues hang (%d-sample blocks):\n"
                     "%12s %12s %12s %12s %10s\n%12d %12d %12d %12d %10.1f\n",
                     numGos, blockSize, "fds before", "fds after", "difference", "closes held", "GOs s",
                     before, after, after - before, FileCloser::getNumWaiting(), goSeconds);
        std::fflush (stdout);

        engine.stopAll();
        mount.answerAgain();
        pumpUntil ([] { return StuckFileSystem::getNumCallsWaiting() == 0 && FileCloser::getNumWaiting() == 0; }, 5.0);
        device.stop();
        local.clear();
    }

    /** A mount whose closes hang while its opens, stats and reads answer (a FUSE daemon
        stuck in its flushes): 300 GOs of a cued file there, then a GO of a local file and
        a save beside it. The descriptors the process holds before and after, the closes
        still waiting, and whether the local GO sounded and the save was read back. */
    void benchGosOnAMountWhoseClosesHang (const juce::File& folder, int numGos)
    {
        constexpr int blockSize = 64;
        const auto share = folder.getChildFile ("flushes");
        share.createDirectory();
        const auto shareFile = share.getChildFile ("take.wav");
        writeLevelFile (folder, 300).moveFileTo (shareFile);
        const auto localFile = writeLevelFile (folder, 3);

        StuckFileSystem mount (share);
        AudioCueEngine engine (nullptr);
        engine.prepareToPlay (deviceRate, blockSize);
        Device device (engine, blockSize);
        device.start();

        std::vector<std::unique_ptr<AudioCue>> cues;
        auto& onShare = addCueOn (cues, 1);
        onShare.setAudioFile (&engine, shareFile.getFullPathName());
        auto& localCue = addCueOn (cues, 0);
        localCue.setAudioFile (&engine, localFile.getFullPathName());
        pump (0.5);

        mount.stopAnswering (StuckFileSystem::closes);
        const auto settled = [] (AudioCue& c)
        {
            auto* p = c.getPlayer();
            return p == nullptr || (! p->isOpening() && ! p->isStartPending());
        };

        const auto before = countDescriptors();
        const auto started = Clock::now();

        for (int i = 0; i < numGos; ++i)
        {
            goOnce (engine, onShare);
            pumpUntil ([&] { return settled (onShare); }, 6.0);
        }

        const auto goSeconds = std::chrono::duration<double> (Clock::now() - started).count();
        goOnce (engine, localCue);
        const auto localSounded = pumpUntil ([&] { return localCue.isPlayerActive() && settled (localCue); }, 5.0);
        const auto saved = folder.getChildFile ("show.rack2");
        const auto savedBack = saved.replaceWithText ("saved") && saved.loadFileAsString() == "saved";
        pump (0.3);
        const auto after = countDescriptors();

        std::printf ("\n%d GOs of a cued file on a mount whose closes hang while its opens answer (%d-sample blocks):\n"
                     "%12s %12s %12s %12s %10s %12s %8s\n%12d %12d %12d %12d %10.1f %12s %8s\n",
                     numGos, blockSize, "fds before", "fds after", "difference", "closes held", "GOs s", "local GO", "save",
                     before, after, after - before, FileCloser::getNumWaiting(), goSeconds,
                     localSounded ? "sounded" : "silent", savedBack ? "works" : "fails");
        std::fflush (stdout);

        engine.stopAll();
        mount.answerAgain();
        pumpUntil ([] { return StuckFileSystem::getNumCallsWaiting() == 0 && FileCloser::getNumWaiting() == 0; }, 5.0);
        device.stop();
        cues.clear();
    }

    /** GOs of a cued file on a share whose opens, stats and closes each take 20, 50, 100
        and 150 ms (and answer), one at a time: from the end of the GO's tick to its first
        sample, in ms, and the GOs that never sounded. */
    void benchSlowShare (const juce::File& folder, int numGos)
    {
        constexpr int blockSize = 64;
        const auto share = folder.getChildFile ("slow");
        share.createDirectory();
        const auto file = share.getChildFile ("slow.wav");
        writeLevelFile (folder, 3).moveFileTo (file);
        StuckFileSystem mount (share);

        std::printf ("\nGOs of a cued file on a share that answers slowly (%d-sample blocks, %d GOs each):\n"
                     "from the end of the GO's tick to its first sample, ms\n%10s %10s %10s %10s %8s\n",
                     blockSize, numGos, "call ms", "median", "max", "never", "stuck");

        for (const auto delayMs : { 20, 50, 100, 150 })
        {
            AudioCueEngine engine (nullptr);
            engine.prepareToPlay (deviceRate, blockSize);
            Device device (engine, blockSize);
            std::atomic<juce::int64> first { -1 };
            std::atomic<bool> watching { false };

            watchForFirstSound (device, watching, first);

            device.start();
            std::vector<std::unique_ptr<AudioCue>> cues;
            auto& cue = addCueOn (cues, 0);
            cue.setAudioFile (&engine, file.getFullPathName());
            pump (0.5);
            mount.answerSlowly (delayMs, StuckFileSystem::opens | StuckFileSystem::stats | StuckFileSystem::closes);
            std::vector<double> ms;
            int never = 0;

            for (int i = 0; i < numGos; ++i)
            {
                engine.stopAll();
                pumpUntil ([&] { auto* p = cue.getPlayer(); return p == nullptr || (! p->isOpening() && p->isCued()); }, 5.0);
                pump (0.1);
                first = -1;
                watching = true;
                const auto tickAt = goOnce (engine, cue);

                if (pumpUntil ([&] { return first.load() >= 0; }, 5.0))
                    ms.push_back ((double) (first.load() - tickAt) * 1000.0 / deviceRate);
                else
                    ++never;

                watching = false;
            }

            std::printf ("%10d %10.1f %10.1f %10d %8d\n", delayMs, ms.empty() ? 0.0 : percentile (ms, 0.5),
                         ms.empty() ? 0.0 : *std::max_element (ms.begin(), ms.end()), never,
                         engine.getFileSystems().getNumStuckCalls (StuckFileSystem::getDevice()));
            std::fflush (stdout);

            engine.stopAll();
            mount.answerAgain();
            pump (0.3);
            device.stop();
            cues.clear();
        }
    }

//==============================================================================
int main (int argc, char** argv)
{
    Options options;

    if (const auto parsed = parseOptions (argc, argv, options); parsed != Parsed::run)
        return BenchSupport::exitCodeOf (parsed);

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    BenchSupport::printLoadAtStart ("audiocue_bench");

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("audiocue_bench", "", false);
    folder.createDirectory();
    int status = 0;

    if (options.onlyHungCloses)
    {
        benchHungCloses (folder, 300);
        benchGosOnAMountWhoseClosesHang (folder, 300);
        folder.deleteRecursively();
        return status;
    }

    if (! options.onlyStuckOpens)
    {
        std::vector<juce::File> files;

        for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
            files.push_back (writeSource (folder, i));

        std::printf ("16 stereo players, looping: WAV, FLAC and Ogg Vorbis in turn, 44.1 and 48 kHz sources, played at 48 kHz\n\n");
        std::printf ("%6s %10s %10s %10s %10s %9s %6s %10s %10s\n", "block", "period us", "median us", "99.9% us", "max us",
                     "% period", "late", "underruns", "allocs");

        for (auto blockSize : options.blockSizes)
        {
            AudioCueEngine engine (nullptr);
            engine.prepareToPlay (deviceRate, blockSize);
            auto cues = playLooping (engine, files);

            Device device (engine, blockSize);
            AllocationCounter::reset();
            const auto underrunsBefore = underrunsOf (engine);
            device.start();
            pump (options.timingSeconds);
            device.stop();

            const auto& t = device.timing;
            const auto periodUs = blockSize / deviceRate * 1.0e6;
            const auto median = percentile (t.callUs, 0.5);
            std::printf ("%6d %10.1f %10.2f %10.2f %10.2f %8.2f%% %6d %10lld %10lld%s\n", blockSize, periodUs, median,
                         percentile (t.callUs, 0.999), t.callUs.empty() ? 0.0 : *std::max_element (t.callUs.begin(), t.callUs.end()),
                         100.0 * median / periodUs, t.late, (long long) (underrunsOf (engine) - underrunsBefore),
                         (long long) AllocationCounter::getCount(), t.realtime ? "" : "  (normal priority)");

            for (auto& c : cues)
                if (c->getPlayer() == nullptr)
                    status = 1;
        }

        // Re-fires and moves while playing.
        {
            const int blockSize = 64;
            AudioCueEngine engine (nullptr);
            engine.prepareToPlay (deviceRate, blockSize);
            auto cues = playLooping (engine, files);

            Device device (engine, blockSize);
            AllocationCounter::reset();
            const auto underrunsBefore = underrunsOf (engine);
            juce::Random random (159);
            int actions = 0;
            std::vector<double> actionMs, readyMs;
            AudioCue* waitedFor = nullptr;
            Clock::time_point askedAt;
            device.start();

            pump (options.editSeconds, [&]
            {
                auto& cue = *cues[(size_t) random.nextInt ((int) cues.size())];
                const auto t0 = Clock::now();

                if (actions++ % 2 == 0)
                {
                    if (engine.assignPlayer (cue))
                        engine.playCue (cue);
                }
                else
                {
                    cue.setPlayPosition (random.nextDouble() * 7.5);
                }

                actionMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
                waitedFor = &cue;
                askedAt = t0;
            },
            [&]
            {
                // Until the new stream is there: opened, read ahead and handed back.
                if (waitedFor != nullptr && waitedFor->getPlayer() != nullptr && ! waitedFor->getPlayer()->isOpening())
                {
                    readyMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - askedAt).count());
                    waitedFor = nullptr;
                }
            });

            device.stop();
            const auto& t = device.timing;
            std::printf ("\n%.0f s at 64 samples with a re-fire or a move every 100 ms (%d actions, message thread median %.3f ms, max %.3f ms;\n"
                         "  until the new stream is there: median %.2f ms, max %.2f ms):\n",
                         options.editSeconds, actions, percentile (actionMs, 0.5), percentile (actionMs, 1.0),
                         percentile (readyMs, 0.5), percentile (readyMs, 1.0));
            std::printf ("  blocks %zu, late %d, underruns %lld, longest %.2f us, 99.9%% %.2f us, allocations on the device thread %lld%s\n",
                         t.callUs.size(), t.late, (long long) (underrunsOf (engine) - underrunsBefore),
                         t.callUs.empty() ? 0.0 : *std::max_element (t.callUs.begin(), t.callUs.end()),
                         percentile (t.callUs, 0.999), (long long) AllocationCounter::getCount(),
                         t.realtime ? "" : "  (normal priority)");
        }

        // Fire-all groups.
        {
            std::vector<juce::File> levelFiles;

            for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
                levelFiles.push_back (writeLevelFile (folder, i));

            const auto longFile = writeLongFile (folder);

            struct Case { const char* name; bool cued, dropped, waveform; };
            const Case cases[] = {
                { "cued, page cache",                   true,  false, false },
                { "cued, dropped",                      true,  true,  false },
                { "cued, waveform opens 10 min",        true,  true,  true },
                { "opening, page cache",                false, false, false },
                { "opening, dropped",                   false, true,  false },
                { "opening, dropped, waveform 10 min",  false, true,  true },
            };

            std::printf ("\nFire-all groups, %d firing(s) a case: spread of the first samples (samples); from the end of\n"
                         "the tick to the first sample, in blocks (0: the first block after the tick) and ms; cues that\n"
                         "started after the first; underruns; the tick's own time on the message thread (max ms)\n",
                         options.firings);
            std::printf ("%5s %6s  %-34s %10s %10s %10s %8s %6s %10s %8s\n", "cues", "block", "case", "spread max",
                         "first med", "first max", "max ms", "late", "underruns", "tick ms");

            for (const auto blockSize : { 64, 512 })
            {
                AudioCueEngine engine (nullptr);
                engine.prepareToPlay (deviceRate, blockSize);
                Device device (engine, blockSize);
                std::array<std::atomic<juce::int64>, AudioCueEngine::numPlayers> first;
                std::atomic<int> watched { 0 };

                for (auto& f : first)
                    f = -1;

                device.afterBlock = [&] (const juce::AudioBuffer<float>& buffer, juce::int64 at)
                {
                    for (int i = 0; i < watched.load(); ++i)
                    {
                        if (first[(size_t) i].load() >= 0)
                            continue;

                        const auto* samples = buffer.getReadPointer (i % 8);

                        for (int k = 0; k < buffer.getNumSamples(); ++k)
                        {
                            const auto v = samples[k];
                            const auto loud = v >= 0.2f;
                            const auto sounds = i < 8 ? loud : (v - (loud ? 0.25f : 0.0f)) > 1.0e-4f;

                            if (sounds)
                            {
                                first[(size_t) i] = at + k;
                                break;
                            }
                        }
                    }
                };

                device.start();

                for (const auto numCues : { 2, 8, 16 })
                {
                    for (const auto& c : cases)
                    {
                        std::vector<juce::int64> spreads, firsts;
                        std::vector<double> tickMs;
                        int late = 0;
                        std::vector<std::unique_ptr<AudioCue>> cues;
                        const auto underrunsBefore = underrunsOf (engine);

                        const auto makeCues = [&] (AudioCueEngine* assignTo)
                        {
                            cues.clear();   // their players are free again

                            for (int i = 0; i < numCues; ++i)
                            {
                                auto& cue = *cues.emplace_back (std::make_unique<AudioCue>());

                                for (int ch = 0; ch < 8; ++ch)
                                    cue.getLevelMatrix().setChannelLevel (ch, ch == i % 8 ? gainOfCue (i) : 0.0f, false);

                                cue.setAudioFile (assignTo, levelFiles[(size_t) i].getFullPathName());
                            }
                        };

                        if (c.cued)
                        {
                            makeCues (&engine);
                            pump (0.3);
                        }

                        for (int firing = 0; firing < options.firings; ++firing)
                        {
                            if (! c.cued)
                                makeCues (nullptr);   // as a project loads them: no player yet

                            if (c.dropped)
                                for (int i = 0; i < numCues; ++i)
                                    dropFromPageCache (levelFiles[(size_t) i]);

                            if (c.waveform)
                            {
                                dropFromPageCache (longFile);
                                auto job = std::make_shared<WaveformJob>();
                                job->file = longFile;
                                engine.getOpeningThread().add (job);
                            }

                            for (auto& f : first)
                                f = -1;

                            watched = numCues;
                            juce::int64 tickAt = 0;
                            const auto tickStart = Clock::now();

                            {
                                // One tick of the cue lists: each cue is fired (a player
                                // assigned) and its run step starts it.
                                const AudioCueEngine::StartTogether together (&engine);

                                for (auto& cue : cues)
                                {
                                    engine.assignPlayer (*cue);
                                    engine.playCue (*cue);
                                }
                            }

                            // The first block after the tick, which ends with the scope (the
                            // cued files' checks are waited for there).
                            tickAt = engine.getStartClock().getNextBlockStart();

                            tickMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - tickStart).count());

                            const auto end = Clock::now() + std::chrono::seconds (3);

                            while (Clock::now() < end
                                   && ! std::all_of (first.begin(), first.begin() + numCues, [] (const std::atomic<juce::int64>& f) { return f.load() >= 0; }))
                                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

                            pump (0.3);   // the sounds play on a while
                            watched = 0;

                            juce::int64 lo = std::numeric_limits<juce::int64>::max(), hi = -1;

                            for (int i = 0; i < numCues; ++i)
                            {
                                const auto f = first[(size_t) i].load();
                                lo = std::min (lo, f < 0 ? lo : f);
                                hi = std::max (hi, f);
                            }

                            for (int i = 0; i < numCues; ++i)
                                if (first[(size_t) i].load() != lo)
                                    ++late;

                            if (hi >= 0)
                            {
                                spreads.push_back (hi - lo);
                                firsts.push_back (lo - tickAt);
                            }

                            engine.stopAll();
                            pump (0.15);
                        }

                        std::vector<double> blocks;

                        for (auto f : firsts)
                            blocks.push_back ((double) f / blockSize);

                        std::printf ("%5d %6d  %-34s %10lld %10.0f %10.0f %8.2f %6d %10lld %8.2f\n", numCues, blockSize, c.name,
                                     spreads.empty() ? -1LL : (long long) *std::max_element (spreads.begin(), spreads.end()),
                                     std::floor (percentile (blocks, 0.5)), std::floor (percentile (blocks, 1.0)),
                                     firsts.empty() ? -1.0 : 1000.0 * (double) *std::max_element (firsts.begin(), firsts.end()) / deviceRate,
                                     late, (long long) (underrunsOf (engine) - underrunsBefore), percentile (tickMs, 1.0));

                        cues.clear();
                        pump (0.05);
                    }
                }

                device.stop();
            }
        }
    }

    benchStuckOpens (folder, options);

    // Not in the smoke test, which has its time limit.
    if (! options.onlyStuckOpens && options.firings > 1)
    {
        benchHungCloses (folder, 300);
        benchGosOnAMountWhoseClosesHang (folder, 300);
        benchSlowShare (folder, 10);
    }

    folder.deleteRecursively();
    BenchSupport::printLoadAtEnd (true);
    return status;
}
