// Sounds fired together start together, heard at the Virtual device's outputs while
// its own thread plays the graph: every cue plays a ramp whose every frame differs, so
// the output shows on which sample each cue began and where in its file it is.

#include "cues/AudioCueDeviceRig.h"

#include "cues/CueList.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace AudioCueTestFiles;
using namespace AudioCueDeviceRig;

namespace
{
    /** The 16 cues of a fire-all group: cue i on output i % 8, the first eight at gain 1
        and the others at 0.5, so an output shows whether both its cues began together. */
    constexpr float gainOf (int index)      { return index < 8 ? 1.0f : 0.5f; }

    /** Every output begins the ramp of both its cues on one common frame after `from`,
        which is returned (-1 when not). */
    juce::int64 expectAllStartTogether (const Recorder& r, juce::int64 from, const juce::String& firing)
    {
        SCOPED_TRACE (firing.toStdString());
        const auto both = gainOf (0) + gainOf (8);
        std::vector<juce::int64> starts;

        for (int c = 0; c < AudioCueEngine::numOutputs; ++c)
            starts.push_back (findStart (r, c, both, from));

        for (int c = 0; c < AudioCueEngine::numOutputs; ++c)
        {
            SCOPED_TRACE (c);
            EXPECT_GE (starts[(size_t) c], 0) << "output " << c << " never held both cues' first frame";
            EXPECT_EQ (starts[(size_t) c], starts[0]);

            if (starts[(size_t) c] < 0)
                continue;

            for (const juce::int64 k : { 1, 2, 63, 64, 65, 1000, 12000 })
                EXPECT_EQ (r.at (c, starts[(size_t) c] + k), both * rampValue (k)) << "frame " << k << " after the start";
        }

        return starts[0];
    }

    /** What a list's cues need to have stopped running. */
    bool noneRuns (const CueList& list)     { return list.getNumRunningCues() == 0; }

    /** An opening job that holds its thread until released, as a slow disk would. */
    struct HeldJob  : AudioCueOpeningThread::Job
    {
        juce::WaitableEvent started, release;

        void perform (juce::AudioFormatManager&) override
        {
            started.signal();
            release.wait (20000);
        }
    };
}

TEST (AudioCueEngine, AFireAllGroupOfSixteenStartsOnOneSampleCuedPlayedBeforeAndWhileTwoStillPlay)
{
    DeviceRig d;
    ASSERT_NE (d.device, nullptr);
    TempFolder temp;
    CueList list (d.rig.dm.get());
    auto* group = static_cast<CueGroup*> (list.addSubCue (std::make_unique<CueGroup>(), -1, false));
    group->setGroupMode (false);   // "Fire all cues in the group"
    std::vector<AudioCue*> cues;

    for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
    {
        // Cues 0 and 8 (both on output 0) last 3 s, the others half a second.
        const auto seconds = i % 8 == 0 ? 3.0 : 0.5;
        const auto file = write (temp.folder, "ramp" + juce::String (i), Kind::wav, 1, d.rate,
                                 (juce::int64) (seconds * d.rate), [] (int, juce::int64 f) { return rampValue (f); });
        auto* cue = static_cast<AudioCue*> (group->addSubCue (std::make_unique<AudioCue>(), -1, false));
        routeTo (*cue, i % 8, gainOf (i));
        cue->setAudioFile (&d.engine(), file.getFullPathName());   // cued when given the file
        cues.push_back (cue);
    }

    ASSERT_TRUE (TestWait::pumpUntil ([&] { return std::all_of (cues.begin(), cues.end(), [] (AudioCue* c) { return c->getPlayer()->isCued(); }); }));

    // First firing: all cued.
    auto from = d.recorder.written.load();
    list.fireCue (group, false);
    ASSERT_TRUE (d.tickUntil (list, [&] { return d.recorder.written.load() > from + (juce::int64) (0.4 * d.rate); }));
    const auto first = expectAllStartTogether (d.recorder, from, "first firing");

    // Second firing, after every sound has ended (those that reached the end of their
    // file let their players go meanwhile).
    ASSERT_TRUE (d.tickUntil (list, [&] { return noneRuns (list); }));
    EXPECT_EQ (cues[1]->getPlayer(), nullptr);
    from = d.recorder.written.load();
    list.fireCue (group, false);
    ASSERT_TRUE (d.tickUntil (list, [&] { return d.recorder.written.load() > from + (juce::int64) (0.4 * d.rate); }));
    const auto second = expectAllStartTogether (d.recorder, from, "second firing");

    // Third firing once the short ones have ended: cues 0 and 8 still play and are
    // started again from their in points with the others.
    ASSERT_TRUE (d.tickUntil (list, [&] { return ! cues[1]->isActive() && ! cues[7]->isActive() && ! cues[15]->isActive(); }));
    ASSERT_TRUE (cues[0]->isPlayerActive() && cues[8]->isPlayerActive());
    from = d.recorder.written.load();
    list.fireCue (group, false);
    ASSERT_TRUE (d.tickUntil (list, [&] { return d.recorder.written.load() > from + (juce::int64) (0.4 * d.rate); }));
    const auto third = expectAllStartTogether (d.recorder, from, "third firing");

    EXPECT_LT (first, second);
    EXPECT_LT (second, third);
    EXPECT_TRUE (d.rig.prompts.warnings.isEmpty()) << d.rig.prompts.warnings.joinIntoString ("\n");

    d.engine().stopAll();
    EXPECT_TRUE (d.tickUntil (list, [&] { return noneRuns (list); }));
}

TEST (AudioCueEngine, AFileLaterThanTheBoundJoinsTheSoundsFiredWithItWhereTheyHaveGotToAndTheNoticeSaysSo)
{
    DeviceRig d;
    ASSERT_NE (d.device, nullptr);
    TempFolder temp;
    CueList list (d.rig.dm.get());
    auto* group = static_cast<CueGroup*> (list.addSubCue (std::make_unique<CueGroup>(), -1, false));
    group->setGroupMode (false);
    std::vector<AudioCue*> cues;
    constexpr int numCued = 4;

    for (int i = 0; i <= numCued; ++i)
    {
        const auto file = write (temp.folder, "ramp" + juce::String (i), Kind::wav, 1, d.rate,
                                 (juce::int64) (3.0 * d.rate), [] (int, juce::int64 f) { return rampValue (f); });
        auto* cue = static_cast<AudioCue*> (group->addSubCue (std::make_unique<AudioCue>(), -1, false));
        routeTo (*cue, i, 1.0f);

        // The last one as a project loads it: a file and no player, so it is opened when fired.
        cue->setAudioFile (i < numCued ? &d.engine() : nullptr, file.getFullPathName());
        cues.push_back (cue);
    }

    auto* late = cues.back();
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return std::all_of (cues.begin(), cues.end() - 1, [] (AudioCue* c) { return c->getPlayer()->isCued(); }); }));

    // A job ahead of the late file's holds the opening thread.
    // One thread that a slow job does not make room beside, as on the slowest disk.
    AudioCueOpeningThread::Limits one;
    one.servingThreads = 1;
    one.maxInSlowJobs = 0;
    one.slowMs = one.timeLimitMs = 60000;
    d.engine().getOpeningThread().setLimits (one);

    auto hold = std::make_shared<HeldJob>();
    hold->urgency = AudioCueOpeningThread::Urgency::start;
    d.engine().getOpeningThread().add (hold);
    ASSERT_TRUE (hold->started.wait (10000));

    const auto from = d.recorder.written.load();
    list.fireCue (group, false);

    // The ready ones wait for the late file a while, then start on one sample.
    ASSERT_TRUE (d.tickUntil (list, [&] { return findStart (d.recorder, numCued - 1, 1.0f, from) >= 0; }));
    const auto start = findStart (d.recorder, 0, 1.0f, from);
    ASSERT_GE (start, from);

    for (int c = 1; c < numCued; ++c)
        EXPECT_EQ (findStart (d.recorder, c, 1.0f, from), start) << c;

    EXPECT_TRUE (late->getPlayer()->isOpening());
    ASSERT_TRUE (d.tickUntil (list, [&] { return d.recorder.written.load() > start + (juce::int64) (0.3 * d.rate); }));
    hold->release.signal();

    // The late one sounds the frame the others sound, every frame.
    juce::int64 joined = -1;
    ASSERT_TRUE (d.tickUntil (list, [&]
    {
        for (auto f = start; f < d.recorder.written.load() && joined < 0; ++f)
            if (d.recorder.at (numCued, f) != 0.0f)
                joined = f;

        return joined >= 0 && d.recorder.written.load() > joined + 4096;
    }));

    EXPECT_GE (joined - start, (juce::int64) (0.3 * d.rate));

    for (auto f = joined; f < joined + 4096; ++f)
    {
        ASSERT_EQ (d.recorder.at (numCued, f), rampValue (f - start)) << "frame " << f - joined << " after it joined";
        ASSERT_EQ (d.recorder.at (0, f), rampValue (f - start));
    }

    ASSERT_EQ (d.rig.prompts.warnings.size(), 1) << d.rig.prompts.warnings.joinIntoString ("\n");
    EXPECT_TRUE (d.rig.prompts.warnings[0].startsWith ("Audio Cue|The sound of \"ramp4\" came late")) << d.rig.prompts.warnings[0];

    d.engine().stopAll();
    EXPECT_TRUE (d.tickUntil (list, [&] { return noneRuns (list); }));
}

TEST (AudioCueEngine, StopAllEndsTheCuesAndFreesTheirPlayersWithoutARunningDevice)
{
    enum class Without { closedWhilePlaying, closedBeforeFiring, processingSuspended };

    for (auto without : { Without::closedWhilePlaying, Without::closedBeforeFiring, Without::processingSuspended })
    {
        SCOPED_TRACE ((int) without);
        DeviceRig d;
        ASSERT_NE (d.device, nullptr);
        TempFolder temp;
        CueList list (d.rig.dm.get());
        auto* group = static_cast<CueGroup*> (list.addSubCue (std::make_unique<CueGroup>(), -1, false));
        group->setGroupMode (false);
        std::vector<AudioCue*> cues;

        for (int i = 0; i < 3; ++i)
        {
            const auto file = write (temp.folder, "long" + juce::String (i), Kind::wav, 1, d.rate, (juce::int64) (20.0 * d.rate));
            auto* cue = static_cast<AudioCue*> (group->addSubCue (std::make_unique<AudioCue>(), -1, false));
            cue->setAudioFile (&d.engine(), file.getFullPathName());
            cues.push_back (cue);
        }

        ASSERT_TRUE (TestWait::pumpUntil ([&] { return std::all_of (cues.begin(), cues.end(), [] (AudioCue* c) { return c->getPlayer()->isCued(); }); }));

        if (without == Without::closedBeforeFiring)
        {
            d.device->setTap (nullptr);
            d.rig.core().closeAudioDevice();
        }

        list.fireCue (group, false);
        ASSERT_TRUE (d.tickUntil (list, [&] { return std::all_of (cues.begin(), cues.end(), [] (AudioCue* c) { return c->isPlayerActive(); }); }));

        if (without == Without::closedWhilePlaying)
        {
            ASSERT_TRUE (d.tickUntil (list, [&] { return d.recorder.written.load() > 4800; }));
            d.device->setTap (nullptr);
            d.rig.core().closeAudioDevice();
        }
        else if (without == Without::processingSuspended)
        {
            d.rig.core().suspendProcessing();   // as while a project loads
        }

        d.playOn (300);
        d.engine().stopAll();

        // The next ticks end them (the cues, then their group), with no block to wait for.
        EXPECT_TRUE (d.tickUntil (list, [&] { return noneRuns (list); }, 400));

        for (auto* cue : cues)
        {
            EXPECT_FALSE (cue->isPlayerActive());
            EXPECT_FALSE (cue->isActive());
        }

        if (without == Without::processingSuspended)
            d.rig.core().resumeAudio();
    }
}

TEST (AudioCueEngine, ALoadedCueSoundsInTheFirstBlockAfterItsStartWithoutOpeningItsFileAgain)
{
    enum class Before { cuedAtLoad, playedToTheEnd, stopped, inPointMoved, outPointMoved, loopingSwitched };

    for (auto before : { Before::cuedAtLoad, Before::playedToTheEnd, Before::stopped, Before::inPointMoved,
                         Before::outPointMoved, Before::loopingSwitched })
    {
        SCOPED_TRACE ((int) before);
        TempFolder temp;
        EngineRig rig (48000.0, 64);
        auto cue = rig.cueFor (write (temp.folder, "ramp", Kind::wav, 1, 48000.0, 4800, [] (int, juce::int64 f) { return rampValue (f); }));
        ASSERT_TRUE (cue->getPlayer()->isCued());

        if (before != Before::cuedAtLoad)
        {
            rig.engine.playCue (*cue);
            rig.render (before == Before::playedToTheEnd ? 6400 : 640);
        }

        switch (before)
        {
            case Before::stopped:         rig.engine.stopAll(); break;
            case Before::inPointMoved:    rig.engine.stopAll(); cue->setInPoint (0.01); break;
            case Before::outPointMoved:   rig.engine.stopAll(); cue->setOutPoint (0.05); break;
            case Before::loopingSwitched: rig.engine.stopAll(); cue->setLooping (true); break;
            default: break;
        }

        // Whatever opening there is happens now, in the background.
        ASSERT_TRUE (pumpUntil ([&]
        {
            rig.render (64);
            return ! rig.engine.getPlayer (0).isOpening() && ! cue->isPlayerActive();
        }));

        // Fired: a player is assigned (the same one, taken back after the end of the
        // file) and the run step starts it; the very next block holds its in point.
        ASSERT_TRUE (rig.engine.assignPlayer (*cue));
        EXPECT_EQ (cue->getPlayer(), &rig.engine.getPlayer (0));
        EXPECT_FALSE (cue->getPlayer()->isOpening());
        EXPECT_TRUE (cue->getPlayer()->isCued());
        rig.engine.playCue (*cue);
        EXPECT_FALSE (cue->getPlayer()->isStartPending());

        juce::AudioBuffer<float> block (AudioCueEngine::numOutputs, 64);
        block.clear();
        juce::MidiBuffer midi;
        rig.engine.processBlock (block, midi);
        const auto in = before == Before::inPointMoved ? 480 : 0;
        EXPECT_EQ (block.getSample (0, 0), rampValue (in));
        EXPECT_EQ (block.getSample (0, 63), rampValue (in + 63));
        EXPECT_TRUE (rig.prompts.warnings.isEmpty()) << rig.prompts.warnings.joinIntoString ("\n");
    }
}

TEST (AudioCueOpeningThread, AFileAStartWaitsForIsOpenedBeforeAWaveformsThatCameFirst)
{
    AudioCueOpeningThread thread;
    AudioCueOpeningThread::Limits one;   // one thread, so the order shows
    one.servingThreads = 1;
    one.maxInSlowJobs = 0;
    one.slowMs = one.timeLimitMs = 60000;
    thread.setLimits (one);
    thread.start();

    struct Note  : AudioCueOpeningThread::Job
    {
        Note (std::vector<int>& o, std::mutex& m, int n) : order (o), lock (m), number (n) {}
        void perform (juce::AudioFormatManager&) override { const std::lock_guard<std::mutex> l (lock); order.push_back (number); }
        std::vector<int>& order;
        std::mutex& lock;
        const int number;
    };

    auto hold = std::make_shared<HeldJob>();
    thread.add (hold);
    ASSERT_TRUE (hold->started.wait (10000));

    std::vector<int> order;
    std::mutex lock;
    const int owners[5] = {};
    const auto add = [&] (int number, AudioCueOpeningThread::Urgency urgency)
    {
        auto job = std::make_shared<Note> (order, lock, number);
        job->owner = &owners[number];
        job->urgency = urgency;
        thread.add (job);
    };

    add (0, AudioCueOpeningThread::Urgency::background);   // a waveform
    add (1, AudioCueOpeningThread::Urgency::cue);          // a cue given a file
    add (2, AudioCueOpeningThread::Urgency::background);   // another waveform
    add (3, AudioCueOpeningThread::Urgency::cue);          // fired: a start waits for it now
    thread.hurry (&owners[3], AudioCueOpeningThread::Urgency::start);
    add (4, AudioCueOpeningThread::Urgency::start);

    hold->release.signal();
    ASSERT_TRUE (TestWait::sleepUntil ([&] { const std::lock_guard<std::mutex> l (lock); return order.size() == 5; }));
    EXPECT_EQ (order, (std::vector<int> { 3, 4, 1, 0, 2 }));
}

//==============================================================================
namespace
{
    /** Reads of one file hang, as on a disk that stops answering, until this is gone. */
    struct HeldReads
    {
        explicit HeldReads (const juce::String& heldPath) : path (heldPath)
        {
            AudioCueStream::setReadHookForTests (&hook);
        }

        ~HeldReads()
        {
            release.signal();
            EXPECT_TRUE (TestWait::sleepUntil ([this] { return inside.load() == 0; }));
            AudioCueStream::setReadHookForTests (nullptr);
        }

        const juce::String path;
        juce::WaitableEvent release { true };   // lets every held thread go
        std::atomic<int> inside { 0 };
        AudioCueStream::ReadHook hook = [this] (const juce::String& p)
        {
            if (p != path)
                return;

            ++inside;
            release.wait (20000);
            --inside;
        };
    };

    /** One show on the Virtual device: cues of ramp files on outputs of their own, fired
        by GO as the list's tick fires them. */
    struct Show
    {
        Show()  { EXPECT_NE (d.device, nullptr); }

        ~Show()
        {
            for (auto& job : holds)
                job->release.signal();

            AudioCueStream::setReadHookForTests (nullptr);
        }

        AudioCueOpeningThread& opener()     { return d.engine().getOpeningThread(); }
        AudioCueStartClock& clock()         { return d.engine().getStartClock(); }

        juce::File rampFile (const juce::String& name, double seconds = 3.0, float sign = 1.0f)
        {
            return write (temp.folder, name, Kind::wav, 1, d.rate, (juce::int64) (seconds * d.rate),
                          [sign] (int, juce::int64 f) { return sign * rampValue (f); });
        }

        /** A top-level cue (or one in the group) on the output; cued when given a player,
            else opened when fired, as after a project load. */
        AudioCue* cueOn (int output, const juce::String& name, bool cued, CueGroup* group = nullptr)
        {
            auto* parent = group != nullptr ? group : static_cast<CueGroup*> (&list);
            auto* cue = static_cast<AudioCue*> (parent->addSubCue (std::make_unique<AudioCue>(), -1, false));
            routeTo (*cue, output, 1.0f);
            cue->setAudioFile (cued ? &d.engine() : nullptr, rampFile (name).getFullPathName());

            if (cued)
            {
                EXPECT_TRUE (TestWait::pumpUntil ([cue] { return cue->getPlayer() != nullptr && cue->getPlayer()->isCued(); }));
            }

            return cue;
        }

        CueGroup* fireAllGroup()
        {
            auto* group = static_cast<CueGroup*> (list.addSubCue (std::make_unique<CueGroup>(), -1, false));
            group->setGroupMode (false);
            return group;
        }

        std::shared_ptr<HeldJob> hold (bool waitUntilRunning = true)
        {
            auto job = std::make_shared<HeldJob>();
            job->urgency = AudioCueOpeningThread::Urgency::start;
            opener().add (job);
            holds.push_back (job);

            if (waitUntilRunning)
            {
                EXPECT_TRUE (job->started.wait (10000));
            }

            return job;
        }

        /** GO on the cue: fired, then the tick that starts it. Gives the frames written
            before the firing and after the tick. */
        std::pair<juce::int64, juce::int64> go (Cue& cue)
        {
            const auto before = d.recorder.written.load();
            list.fireCue (&cue, false);
            list.tick (nullptr);
            return { before, d.recorder.written.load() };
        }

        /** Ticks on for the time given. */
        void tickFor (int ms)
        {
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
            d.tickUntil (list, [until] { return juce::Time::getMillisecondCounter() >= until; }, ms + 1000);
        }

        /** Where the ramp begins on the output once it does (ticking meanwhile), -1 if not in time. */
        juce::int64 startOn (int output, juce::int64 from, float sign = 1.0f, int timeoutMs = 8000)
        {
            juce::int64 start = -1;
            d.tickUntil (list, [&] { start = findStart (d.recorder, output, sign, from); return start >= 0; }, timeoutMs);
            return start;
        }

        /** The cue went in the first block after the tick that started it, and plays its
            file from its first frame on. */
        void expectSoundsInTheFirstBlock (int output, std::pair<juce::int64, juce::int64> go)
        {
            const auto start = startOn (output, go.first);
            ASSERT_GE (start, 0) << "the cue never sounded";
            EXPECT_LE (start, go.second + d.device->getCurrentBufferSizeSamples())
                << "sounded " << (start - go.second) << " frames after its tick";
            expectRamp (output, start, 4096);
        }

        void expectRamp (int output, juce::int64 start, int frames, float sign = 1.0f)
        {
            ASSERT_TRUE (d.tickUntil (list, [&] { return d.recorder.written.load() > start + frames; }));

            for (juce::int64 k = 0; k < frames; ++k)
                ASSERT_EQ (d.recorder.at (output, start + k), sign * rampValue (k)) << "frame " << k << " of output " << output;
        }

        bool silentFrom (int output, juce::int64 from, juce::int64 to) const
        {
            for (auto f = from; f < to; ++f)
                if (d.recorder.at (output, f) != 0.0f)
                    return false;

            return true;
        }

        DeviceRig d;
        TempFolder temp;
        CueList list { d.rig.dm.get() };
        std::vector<std::shared_ptr<HeldJob>> holds;
    };

    AudioCueOpeningThread::Limits limitsWith (int servingThreads, int slowMs, int timeLimitMs = AudioCueOpeningThread::jobTimeLimitMs)
    {
        AudioCueOpeningThread::Limits l;
        l.servingThreads = servingThreads;
        l.maxInSlowJobs = 0;   // no more threads than these, also for a cue's open
        l.slowMs = slowMs;
        l.timeLimitMs = timeLimitMs;
        return l;
    }

    /** Writes the file again in place (same inode): a 16-bit stereo WAV of the levels
        0.1 and 0.2, as big as the 32-bit mono ramp it replaces. */
    void rewriteInPlaceAs16BitStereo (const juce::File& file, juce::int64 frames)
    {
        juce::MemoryBlock bytes;

        {
            auto* out = new juce::MemoryOutputStream (bytes, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out, 48000.0, 2, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            juce::AudioBuffer<float> block (2, (int) frames);

            for (int i = 0; i < (int) frames; ++i)
            {
                block.setSample (0, i, 0.1f);
                block.setSample (1, i, 0.2f);
            }

            writer->writeFromAudioSampleBuffer (block, 0, (int) frames);
        }

        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC);
        ASSERT_GE (fd, 0);
        EXPECT_EQ (::write (fd, bytes.getData(), bytes.getSize()), (ssize_t) bytes.getSize());
        ::close (fd);
    }
}

TEST (AudioCueEngine, AFileThatIsSlowStuckOrChangedCostsOnlyItsOwnCueAndGoPlaysTheFileAsItIsNow)
{
    enum class Row
    {
        stuckOpensAheadOfACuedGo,
        stuckOpensAheadOfAFireAllGroupThenACuedGoAfterItsBound,
        goJustAfterASlowGroupsFirstFile,
        stopOthersOnAnUncuedCueInAFireAllGroup,
        fileRenamedOverBeforeGo,
        fileRewrittenInPlaceInAnotherFormatBeforeGo,
        heldReadOnOnePlayerWhileAnotherPlays,
        goAfterARefusedCueThenAnotherGo
    };

    const std::pair<Row, const char*> rows[] = {
        { Row::stuckOpensAheadOfACuedGo, "8 stuck opens ahead of a cued GO" },
        { Row::stuckOpensAheadOfAFireAllGroupThenACuedGoAfterItsBound, "3 stuck opens ahead of a fire-all group, then a cued GO after its bound" },
        { Row::goJustAfterASlowGroupsFirstFile, "a GO 50 ms after a slow group's first file" },
        { Row::stopOthersOnAnUncuedCueInAFireAllGroup, "\"Stop Others\" on an uncued cue in a fire-all group" },
        { Row::fileRenamedOverBeforeGo, "a file renamed over before a GO" },
        { Row::fileRewrittenInPlaceInAnotherFormatBeforeGo, "a file rewritten in place in another format before a GO" },
        { Row::heldReadOnOnePlayerWhileAnotherPlays, "a held read on one player while another plays" },
        { Row::goAfterARefusedCueThenAnotherGo, "a GO after a refused cue, then another GO" },
    };

    for (const auto& [row, name] : rows)
    {
        SCOPED_TRACE (name);
        Show show;
        ASSERT_NE (show.d.device, nullptr);
        auto& d = show.d;

        switch (row)
        {
            case Row::stuckOpensAheadOfACuedGo:
            {
                auto* cued = show.cueOn (0, "cued", true);

                for (int i = 0; i < 8; ++i)
                    show.hold (false);

                // Long enough for the stuck ones to be slow and have fresh threads beside them.
                show.tickFor (400);
                show.expectSoundsInTheFirstBlock (0, show.go (*cued));
                break;
            }

            case Row::stuckOpensAheadOfAFireAllGroupThenACuedGoAfterItsBound:
            {
                // The group's files never come while the three threads are held; its
                // bound (10 s in the show) is 1 s here.
                show.opener().setLimits (limitsWith (3, 60000, 60000));
                show.clock().setBounds (AudioCueStartClock::lateFileBoundSeconds, 1.0);
                auto* cued = show.cueOn (0, "cued", true);
                auto* group = show.fireAllGroup();

                for (int i = 1; i <= 4; ++i)
                    show.cueOn (i, "member" + juce::String (i), false, group);

                for (int i = 0; i < 3; ++i)
                    show.hold();

                show.go (*group);
                show.tickFor (1100);
                show.expectSoundsInTheFirstBlock (0, show.go (*cued));

                // Once the disk answers, the group's sounds come and join late.
                for (auto& job : show.holds)
                    job->release.signal();

                for (int i = 1; i <= 4; ++i)
                    EXPECT_TRUE (d.tickUntil (show.list, [&] { return group->getSubCue (i - 1)->isActive()
                                                                   && static_cast<AudioCue*> (group->getSubCue (i - 1))->isPlayerActive(); }))
                        << "member " << i;

                break;
            }

            case Row::goJustAfterASlowGroupsFirstFile:
            {
                // One thread: the first member's file comes when the first hold ends,
                // the second's waits behind the second hold.
                show.opener().setLimits (limitsWith (1, 60000, 60000));
                auto* cued = show.cueOn (0, "cued", true);
                show.hold();
                auto* group = show.fireAllGroup();
                auto* first = show.cueOn (1, "first", false, group);
                first->setAudioFile (&d.engine(), first->getAudioFileName());
                auto second = show.hold (false);
                auto* last = show.cueOn (2, "last", false, group);
                last->setAudioFile (&d.engine(), last->getAudioFileName());

                show.go (*group);
                show.tickFor (1000);
                show.holds.front()->release.signal();
                ASSERT_TRUE (d.tickUntil (show.list, [&] { return first->getPlayer()->isLoaded() && ! first->getPlayer()->isStartPending(); }));
                show.tickFor (50);
                show.expectSoundsInTheFirstBlock (0, show.go (*cued));

                second->release.signal();
                EXPECT_GE (show.startOn (1, 0), 0);
                break;
            }

            case Row::stopOthersOnAnUncuedCueInAFireAllGroup:
            {
                // Long enough a wait for the uncued file that all start on one sample.
                show.clock().setBounds (2.0, AudioCueStartClock::noneReadyGiveUpSeconds);
                auto* before = show.cueOn (0, "before", true);
                const auto firstGo = show.go (*before);
                const auto beforeStart = show.startOn (0, firstGo.first);
                ASSERT_GE (beforeStart, 0);

                auto* group = show.fireAllGroup();
                show.cueOn (1, "cued", true, group);
                auto* stopper = show.cueOn (2, "stopper", false, group);
                stopper->setStopOthers (true);

                const auto groupGo = show.go (*group);
                const auto stopperStart = show.startOn (2, groupGo.first);
                ASSERT_GE (stopperStart, 0);
                const auto cuedStart = show.startOn (1, groupGo.first);
                ASSERT_GE (cuedStart, 0);

                // What played before the GO stops; what the GO started plays on, whole.
                show.expectRamp (1, cuedStart, (int) (0.5 * d.rate));
                show.expectRamp (2, stopperStart, (int) (0.5 * d.rate));
                const auto blocks = 2 * d.device->getCurrentBufferSizeSamples();
                EXPECT_TRUE (show.silentFrom (0, stopperStart + blocks, stopperStart + (juce::int64) (0.5 * d.rate)));
                break;
            }

            case Row::fileRenamedOverBeforeGo:
            {
                auto* cue = show.cueOn (0, "renamed", true);
                const auto replacement = show.rampFile ("replacement", 3.0, -1.0f);
                ASSERT_TRUE (replacement.moveFileTo (juce::File (cue->getAudioFileName())));

                const auto go = show.go (*cue);
                const auto start = show.startOn (0, go.first, -1.0f);
                ASSERT_GE (start, 0) << "the new file never sounded";
                show.expectRamp (0, start, (int) (0.7 * d.rate), -1.0f);
                break;
            }

            case Row::fileRewrittenInPlaceInAnotherFormatBeforeGo:
            {
                auto* cue = show.cueOn (0, "rewritten", true);
                rewriteInPlaceAs16BitStereo (juce::File (cue->getAudioFileName()), (juce::int64) (3.0 * d.rate));

                const auto go = show.go (*cue);
                juce::int64 start = -1;
                ASSERT_TRUE (d.tickUntil (show.list, [&]
                {
                    for (auto f = go.first; f < d.recorder.written.load() && start < 0; ++f)
                        if (d.recorder.at (0, f) != 0.0f)
                            start = f;

                    return start >= 0 && d.recorder.written.load() > start + (juce::int64) (0.8 * d.rate);
                }));

                // The new version's left channel, from its first frame, never the old
                // header over the new bytes.
                for (auto f = start; f < start + (juce::int64) (0.8 * d.rate); ++f)
                    ASSERT_NEAR (d.recorder.at (0, f), 0.1f, 1.0e-3f) << "frame " << f - start;

                break;
            }

            case Row::heldReadOnOnePlayerWhileAnotherPlays:
            {
                auto* stuck = show.cueOn (0, "stuck", true);
                auto* other = show.cueOn (1, "other", true);
                const auto stuckStart = show.startOn (0, show.go (*stuck).first);
                const auto otherStart = show.startOn (1, show.go (*other).first);
                ASSERT_GE (stuckStart, 0);
                ASSERT_GE (otherStart, 0);

                const auto stuckPath = stuck->getAudioFileName();
                HeldReads held (stuckPath);
                show.tickFor (AudioCuePlayer::stuckReadMs + 1000);

                // The other plays on, every frame to its end; the stuck one falls silent and is named.
                show.expectRamp (1, otherStart, (int) juce::jmin (d.recorder.written.load() - otherStart, (juce::int64) (3.0 * d.rate)));
                const auto end = d.recorder.written.load();
                EXPECT_TRUE (show.silentFrom (0, end - (juce::int64) (0.3 * d.rate), end));
                EXPECT_FALSE (stuck->isPlayerActive());
                const auto notice = d.rig.prompts.warnings.joinIntoString ("\n");
                EXPECT_TRUE (notice.contains ("reading its file \"" + stuckPath + "\" did not return")) << notice;

                break;
            }

            case Row::goAfterARefusedCueThenAnotherGo:
            {
                // One thread, and the refused cue's own open never returns: it is given
                // up at its bound, and the next cue's file is opened after it.
                show.opener().setLimits (limitsWith (1, 60000, 800));
                auto* refused = show.cueOn (0, "refused", false);
                auto* next = show.cueOn (1, "next", false);
                auto* cued = show.cueOn (2, "cued", true);

                HeldReads held (refused->getAudioFileName());
                show.go (*refused);
                show.tickFor (300);
                const auto nextGo = show.go (*next);
                ASSERT_TRUE (d.tickUntil (show.list, [&] { return next->getPlayer()->isLoaded() && ! next->getPlayer()->isStartPending(); }));
                const auto arrived = d.recorder.written.load();
                const auto notice = d.rig.prompts.warnings.joinIntoString ("\n");
                EXPECT_TRUE (notice.contains ("\"refused\" cannot be played") && notice.contains ("still opening")) << notice;

                // The GO after it sounds as soon as its own file is there, and the next GO
                // in its first block, on a sample of its own.
                const auto cuedGo = show.go (*cued);
                show.expectSoundsInTheFirstBlock (2, cuedGo);
                const auto nextStart = show.startOn (1, nextGo.first);
                ASSERT_GE (nextStart, 0);
                EXPECT_LE (nextStart, arrived + d.device->getCurrentBufferSizeSamples());

                break;
            }
        }

        d.engine().stopAll();
        EXPECT_TRUE (d.tickUntil (show.list, [&] { return noneRuns (show.list); }));
    }
}

TEST (AudioCueEngine, ARenameMoveChmodLinkOrAttributeWhileACuePlaysChangesNoFrameAndANewTakeIsWhatTheNextGoPlays)
{
    enum class Change { rename, move, chmod, hardLink, attribute };

    const std::pair<Change, const char*> rows[] = {
        { Change::rename, "renamed 1 s into a 3 s sound" },
        { Change::move, "moved to another folder 1 s into a 3 s sound" },
        { Change::chmod, "chmod'ed 1 s into a 3 s sound" },
        { Change::hardLink, "hard-linked 1 s into a 3 s sound" },
        { Change::attribute, "given an extended attribute 1 s into a 3 s sound" },
    };

    for (const auto& [change, name] : rows)
    {
        SCOPED_TRACE (name);
        Show show;
        ASSERT_NE (show.d.device, nullptr);
        auto& d = show.d;
        auto* cue = show.cueOn (0, "take", true);
        const auto path = cue->getAudioFileName();
        const auto start = show.startOn (0, show.go (*cue).first);
        ASSERT_GE (start, 0);
        ASSERT_TRUE (d.tickUntil (show.list, [&] { return d.recorder.written.load() >= start + (juce::int64) d.rate; }));

        auto stillNamed = true;

        switch (change)
        {
            case Change::rename:
                ASSERT_EQ (::rename (path.toRawUTF8(), (path + ".old").toRawUTF8()), 0);
                stillNamed = false;
                break;

            case Change::move:
            {
                const auto folder = show.temp.folder.getChildFile ("moved");
                ASSERT_TRUE (folder.createDirectory());
                ASSERT_EQ (::rename (path.toRawUTF8(), folder.getChildFile ("take.wav").getFullPathName().toRawUTF8()), 0);
                stillNamed = false;
                break;
            }

            case Change::chmod:
                ASSERT_EQ (::chmod (path.toRawUTF8(), 0400), 0);
                break;

            case Change::hardLink:
                ASSERT_EQ (::link (path.toRawUTF8(), (path + ".backup").toRawUTF8()), 0);
                break;

            case Change::attribute:
                // A file system without user attributes cannot try the row: it says so.
                if (::setxattr (path.toRawUTF8(), "user.corvane.take", "1", 1, 0) != 0)
                {
                    std::cerr << "no extended attributes on the temporary folder (errno " << errno << "): row not tried\n";
                    continue;
                }

                break;
        }

        // Every frame as in the file, to its end, and nothing said.
        show.expectRamp (0, start, (int) (3.0 * d.rate));
        EXPECT_TRUE (d.tickUntil (show.list, [&] { return ! cue->isPlayerActive(); }));
        EXPECT_TRUE (d.rig.prompts.warnings.isEmpty()) << d.rig.prompts.warnings.joinIntoString ("\n");

        // A new take at the path is what the next GO plays, from its first frame.
        if (! stillNamed)
            ASSERT_FALSE (juce::File (path).exists());

        ASSERT_TRUE (show.rampFile ("newTake", 3.0, -1.0f).moveFileTo (juce::File (path)));
        const auto next = show.go (*cue);
        const auto newStart = show.startOn (0, next.first, -1.0f);
        ASSERT_GE (newStart, 0) << "the new take never sounded";
        show.expectRamp (0, newStart, (int) (0.5 * d.rate), -1.0f);
        EXPECT_EQ (findStart (d.recorder, 0, 1.0f, next.first), -1) << "the old take was heard";

        d.engine().stopAll();
        EXPECT_TRUE (d.tickUntil (show.list, [&] { return noneRuns (show.list); }));
    }
}

TEST (AudioCueEngine, AReadThatReturnsLateCostsAGapAndTheSoundPlaysOnInTimeToItsEndWithANoticeOfHowLong)
{
    for (const auto heldMs : { 600, 1000, 2000 })
    {
        SCOPED_TRACE ("reads held " + std::to_string (heldMs) + " ms");
        Show show;
        ASSERT_NE (show.d.device, nullptr);
        auto& d = show.d;
        auto* cue = show.cueOn (0, "late", true);
        const auto start = show.startOn (0, show.go (*cue).first);
        ASSERT_GE (start, 0);
        ASSERT_TRUE (d.tickUntil (show.list, [&] { return d.recorder.written.load() >= start + (juce::int64) (0.5 * d.rate); }));

        {
            HeldReads held (cue->getAudioFileName());
            ASSERT_TRUE (d.tickUntil (show.list, [&] { return held.inside.load() > 0; }, 2000));
            // Held for that long of the device's time: a loaded machine may run it slower
            // than the clock on the wall.
            const auto heldFrom = d.recorder.written.load();
            ASSERT_TRUE (d.tickUntil (show.list, [&] { return d.recorder.written.load() >= heldFrom + (juce::int64) heldMs * (juce::int64) d.rate / 1000; },
                                      heldMs + 10000));
        }

        // Silence while it ran dry, and from its return on every frame where it belongs,
        // to the last one.
        const auto frames = (juce::int64) (3.0 * d.rate);
        ASSERT_TRUE (d.tickUntil (show.list, [&] { return d.recorder.written.load() > start + frames + 4096; }));
        juce::int64 gap = 0, lastHeard = -1;

        for (juce::int64 k = 0; k < frames; ++k)
        {
            const auto v = d.recorder.at (0, start + k);

            if (v == rampValue (k))
            {
                ASSERT_TRUE (gap == 0 || lastHeard == k - 1 || lastHeard > (juce::int64) (0.5 * d.rate)) << "frame " << k;
                lastHeard = k;
            }
            else
            {
                ASSERT_EQ (v, 0.0f) << "frame " << k << " is out of time";
                ++gap;
            }
        }

        EXPECT_EQ (lastHeard, frames - 1) << "the sound did not play to its end";
        EXPECT_GT (gap, 0);
        EXPECT_LT (gap, (juce::int64) ((heldMs + 300) * d.rate / 1000));

        const auto notices = d.rig.prompts.warnings.joinIntoString ("\n");
        EXPECT_FALSE (notices.contains ("did not return")) << notices;
        EXPECT_TRUE (notices.contains ("The sound of \"late\" was silent for ")) << notices;
        EXPECT_EQ (d.rig.prompts.warnings.size(), 1) << notices;

        d.engine().stopAll();
        EXPECT_TRUE (d.tickUntil (show.list, [&] { return noneRuns (show.list); }));
    }
}
