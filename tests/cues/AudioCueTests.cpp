/*
 * Checks audio cues at three depths: as plain stored data, with a player from an engine rendered
 * by hand, and inside a cue list that fires them. Where there is an engine, setAudioFile assigns a
 * player at once but the file opens later, so the tests pump the message loop before they read
 * durations or load results. In the list tests control runs from fireCue through tick to the
 * player, and sound appears only when the test calls processBlock itself. Levels are checked both
 * by what is stored and by the gain worked out from master and channel.
 */
#include "cues/AudioCueTestFiles.h"
#include "cues/CueListManager.h"

using namespace AudioCueTestFiles;

// The name is what follows the last separator of either kind, less the part from its last dot on.
// The dot in "My.Folder" must not count as the start of an extension, and "Intro.take.2.aiff"
// loses only ".aiff".
TEST (AudioCue, IsNamedAfterItsFileWhicheverSeparatorThePathUses)
{
    struct Case { const char* path; const char* name; };
    for (auto c : { Case { "C:\\Sounds\\Intro.wav", "Intro" }, Case { "C:\\My.Folder\\Intro", "Intro" },
                    Case { "Intro.wav", "Intro" }, Case { "/home/show/Sounds/Intro.wav", "Intro" },
                    Case { "/home/my.show/Intro", "Intro" }, Case { "/home/show/Intro.take.2.aiff", "Intro.take.2" },
                    Case { "", "" } })
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (AudioCue::nameFromPath (c.path), juce::String (c.name));
    }

    AudioCue cue;
    // The cast picks the overload that takes an engine, since setAudioFile accepts other pointers
    // too. With no engine the cue still takes its path and name.
    cue.setAudioFile (static_cast<AudioCueEngine*> (nullptr), "/home/show/Sounds/Intro.wav");
    EXPECT_EQ (cue.getName(), "Intro");
    EXPECT_EQ (cue.getAudioFileName(), "/home/show/Sounds/Intro.wav");
}

// At 1000 Hz one frame lasts one millisecond, so durations can be read straight from frame counts.
// An out point of 0 means the end of the file: from 2 s that leaves 8000 ms. An out point of 12 s
// is cut back to the file's 10 s and gives the same, while 5.5 s gives 3500 ms.
TEST (AudioCue, DurationAndEndTimeStayWithinTheFile)
{
    struct Case { double in, out; juce::int64 duration; double end; };
    TempFolder temp;
    auto file = write (temp.folder, "ten", Kind::wav, 1, 1000.0, 10000);   // 10 s

    for (auto c : { Case { 2.0, 0.0, 8000, 10.0 }, Case { 2.0, 12.0, 8000, 10.0 }, Case { 2.0, 5.5, 3500, 5.5 },
                    Case { 0.0, 0.0, 10000, 10.0 } })
    {
        SCOPED_TRACE (juce::String (c.in) + " to " + juce::String (c.out));
        EngineRig rig;
        auto cue = std::make_unique<AudioCue>();
        // The points are set before the file, which is why cueFor is not used here: the duration
        // has to come out right once the file's length becomes known.
        cue->setInPoint (c.in);
        cue->setOutPoint (c.out);
        cue->setAudioFile (&rig.engine, file.getFullPathName());
        EngineRig::waitForFile (*cue);

        EXPECT_EQ (cue->getDuration(), c.duration);
        // The stored duration must follow the opened file, because it is what the cue falls back
        // on when it has no player.
        EXPECT_EQ (cue->getStoredDuration(), c.duration);
        EXPECT_DOUBLE_EQ (cue->getEndTimeSeconds(), c.end);
    }

    // Without a player the stored duration stands.
    AudioCue unbound;
    unbound.setOutPoint (0.0);
    juce::ValueTree tree ("QVCue");
    tree.setProperty ("AudioFileDuration", 4200, nullptr);
    unbound.loadFromTree (tree, false);
    // Stored in milliseconds: 4200 with an in point of 0 puts the end at 4.2 s.
    EXPECT_EQ (unbound.getDuration(), 4200);
    EXPECT_DOUBLE_EQ (unbound.getEndTimeSeconds(), 4.2);
}

TEST (AudioCue, ANegativeInPointIsRefusedBothBySetterAndByLoad)
{
    AudioCue cue;
    cue.setInPoint (-1.0);
    EXPECT_EQ (cue.getInPoint(), 0.0);

    // Loading is tried apart from the setter, since a tree can hold a value that never went
    // through setInPoint.
    juce::ValueTree tree ("QVCue");
    tree.setProperty ("AudioInPoint", -1.0, nullptr);
    AudioCue loaded;
    loaded.loadFromTree (tree, false);
    EXPECT_EQ (loaded.getInPoint(), 0.0);
}

// The values are sums of powers of two, so they survive the trip through double and float
// unchanged and can be compared exactly. Each channel has its own level, so a mixed-up index would
// show.
TEST (AudioCue, SavedAndLoadedItKeepsFilePointsFlagsAndAllNineLevels)
{
    AudioCue cue;
    cue.setAudioFile (static_cast<AudioCueEngine*> (nullptr), "/show/Sounds/Thunder.flac");
    cue.setInPoint (1.25);
    cue.setOutPoint (7.5);
    cue.setLooping (true);
    cue.setStopOthers (true);
    cue.getLevelMatrix().setMasterLevel (0.75, false);

    for (int i = 0; i < 8; ++i)
        cue.getLevelMatrix().setChannelLevel (i, 0.125 * i, false);

    juce::ValueTree tree ("QVCue");
    cue.saveToTree (tree);
    EXPECT_EQ (tree.getProperty ("AudioFileName").toString(), "/show/Sounds/Thunder.flac");
    const auto levels = tree.getChildWithName ("AudioCueLevels");
    ASSERT_TRUE (levels.isValid());
    // The levels have to be the last child of the cue's tree; a child added after them when saving
    // breaks this check.
    EXPECT_EQ (tree.indexOf (levels), tree.getNumChildren() - 1);
    EXPECT_EQ ((double) levels.getProperty ("MasterLevel"), 0.75);
    EXPECT_EQ ((double) levels.getProperty ("ChMaster7"), 0.875);

    AudioCue loaded;
    loaded.loadFromTree (tree, false);
    EXPECT_EQ (loaded.getAudioFileName(), "/show/Sounds/Thunder.flac");
    EXPECT_EQ (loaded.getInPoint(), 1.25);
    EXPECT_EQ (loaded.getOutPoint(), 7.5);
    EXPECT_TRUE (loaded.isLooping());
    EXPECT_TRUE (loaded.getStopOthers());
    EXPECT_EQ (loaded.getStoredDuration(), cue.getStoredDuration());
    // Loading restores the path alone. A player comes only with a call to setAudioFile that has an
    // engine to ask.
    EXPECT_EQ (loaded.getPlayer(), nullptr);
    EXPECT_EQ (loaded.getLevelMatrix().getMasterLevel(), 0.75);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (loaded.getLevelMatrix().getChannelLevel (i), (float) (0.125 * i)) << i;
        // The gain is master times channel: for channel 7, 0.75 * 0.875 = 0.65625.
        EXPECT_EQ (loaded.getLevelMatrix().getChannelGain (i), (float) (0.75 * 0.125 * i)) << i;
    }

    // A tree without levels leaves them at 1.
    AudioCue plain;
    plain.loadFromTree (juce::ValueTree ("QVCue"), false);
    EXPECT_EQ (plain.getLevelMatrix().getMasterLevel(), 1.0);
    EXPECT_EQ (plain.getLevelMatrix().getChannelLevel (7), 1.0f);
}

TEST (AudioCue, DamagedStoredLevelsAndPointsKeepTheirDefaultsOrStayWithinWhatThePagesOffer)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // One stored value goes into both points, the master and all eight channels; level and point
    // are what each must become. Levels are limited to 0 to 2, whereas a point out of range falls
    // back to 0. Text must keep the default of 1, although a juce::var holding "loud" converts to
    // 0, which would silence the cue.
    struct Case { const char* what; juce::var stored; double level; double point; };
    const Case cases[] = {
        { "not a number", nan,                                      1.0, 0.0 },
        { "infinite",     std::numeric_limits<double>::infinity(),  1.0, 0.0 },
        { "1e6",          1.0e6,                                    2.0, 0.0 },   // +6 dB at most, and no point past a day
        { "negative",     -0.5,                                     0.0, 0.0 },
        { "text",         "loud",                                   1.0, 0.0 },
        { "as stored",    0.75,                                     0.75, 0.75 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree tree ("QVCue");
        // Saving a default cue first provides the levels child, so the loop below damages a
        // complete tree.
        AudioCue().saveToTree (tree);
        tree.setProperty ("AudioInPoint", c.stored, nullptr);
        tree.setProperty ("AudioOutPoint", c.stored, nullptr);
        // A ValueTree is a handle on shared data, so what is set through this copy also changes
        // the tree that is loaded.
        auto levels = tree.getChildWithName ("AudioCueLevels");
        levels.setProperty ("MasterLevel", c.stored, nullptr);

        for (int i = 0; i < 8; ++i)
            levels.setProperty ("ChMaster" + juce::String (i), c.stored, nullptr);

        AudioCue cue;
        cue.loadFromTree (tree, false);
        EXPECT_EQ (cue.getInPoint(), c.point);
        EXPECT_EQ (cue.getOutPoint(), c.point);
        EXPECT_EQ (cue.getLevelMatrix().getMasterLevel(), c.level);

        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (cue.getLevelMatrix().getChannelLevel (i), (float) c.level) << i;
            EXPECT_TRUE (std::isfinite (cue.getLevelMatrix().getChannelGain (i))) << i;
            // With master and channel both held to 2, the gain can reach 2 * 2 = 4 and no more.
            EXPECT_LE (cue.getLevelMatrix().getChannelGain (i), 4.0f) << i;
        }
    }
}

TEST (AudioCueLevelMatrix, HasEightOutputsAndNothingBeyond)
{
    AudioCueLevelMatrix levels;
    EXPECT_EQ (levels.getNumChannelLevels(), 8);

    // One index below the range, the first two above it and one far off. Setting them must do
    // nothing, and reading them gives 0 rather than the default of 1.
    for (int i : { -1, 8, 9, 100 })
    {
        SCOPED_TRACE (i);
        levels.setChannelLevel (i, 0.5, false);
        EXPECT_EQ (levels.getChannelLevel (i), 0.0f);
        EXPECT_EQ (levels.getChannelGain (i), 0.0f);
    }

    // Checked again after the writes, because a setter that grew its storage to fit index 100
    // would change the count.
    EXPECT_EQ (levels.getNumChannelLevels(), 8);

    juce::ValueTree invalid;
    // Saving into an invalid tree must be harmless and must not turn it into a valid one.
    levels.saveToTree (invalid);
    EXPECT_FALSE (invalid.isValid());
}

#include "app/ModelTestRig.h"
#include "cues/CueFactory.h"
#include "cues/CueList.h"

TEST (AudioCue, TheFactoryMakesOneForTypeId31AndAClonePlaysTheSameWithoutAPlayer)
{
    auto made = CueFactory::createCue (31);
    auto* cue = dynamic_cast<AudioCue*> (made.get());
    ASSERT_NE (cue, nullptr);
    EXPECT_EQ (cue->getTypeId(), 31);
    EXPECT_EQ (cue->getDisplayName(), "Audio Cue");
    EXPECT_TRUE (cue->hasDuration());
    EXPECT_FALSE (cue->usesFadeTime());

    TempFolder temp;
    EngineRig rig;
    cue->setInPoint (0.5);
    cue->setOutPoint (0.75);
    cue->setLooping (true);
    cue->setStopOthers (true);
    cue->getLevelMatrix().setChannelLevel (5, 0.3, false);
    cue->setAudioFile (&rig.engine, write (temp.folder, "one", Kind::wav, 1, 44100.0, 44100).getFullPathName());
    ASSERT_NE (cue->getPlayer(), nullptr);
    // The clone takes over the duration, which is known only once the file is open; cloning
    // earlier would miss it.
    EngineRig::waitForFile (*cue);

    auto copied = cue->clone();
    auto* copy = dynamic_cast<AudioCue*> (copied.get());
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy->getUid(), cue->getUid());
    EXPECT_EQ (copy->getPlayer(), nullptr);
    EXPECT_EQ (copy->getAudioFileName(), cue->getAudioFileName());
    EXPECT_EQ (copy->getName(), "one");
    EXPECT_EQ (copy->getInPoint(), 0.5);
    EXPECT_EQ (copy->getOutPoint(), 0.75);
    EXPECT_TRUE (copy->isLooping() && copy->getStopOthers());
    // From 0.5 s to 0.75 s is 250 ms. The copy has no player, so this comes from the duration it
    // was given.
    EXPECT_EQ (copy->getDuration(), 250);
    EXPECT_EQ (copy->getLevelMatrix().getChannelLevel (5), 0.3f);
}

TEST (AudioCue, FiredFromItsListItSoundsAfterThePreWaitStopsTheOthersThenAndRunsWhileItSounds)
{
    ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig (false);
    rig.core().closeAudioDevice();   // this test renders the engine's blocks itself
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);   // the graph settles
    auto& engine = *rig.dm->getAudioCueEngine();
    // Sets the rate of the files written below, so they play without resampling and their frames
    // can be counted in blocks.
    engine.prepareToPlay (44100.0, 64);
    TempFolder temp;
    const auto longFile = write (temp.folder, "long", Kind::wav, 1, 44100.0, 44100 * 3);
    const auto shortFile = write (temp.folder, "short", Kind::wav, 2, 44100.0, 4410);

    CueList list (rig.dm.get());
    auto* first = static_cast<AudioCue*> (list.addSubCue (std::make_unique<AudioCue>(), -1, false));
    auto* second = static_cast<AudioCue*> (list.addSubCue (std::make_unique<AudioCue>(), -1, false));
    first->setAudioFile (rig.dm.get(), longFile.getFullPathName());
    second->setAudioFile (rig.dm.get(), shortFile.getFullPathName());
    second->setStopOthers (true);
    // The wait, in milliseconds, separates firing from sounding, so the test can see that the
    // other cue is stopped at the second moment and not at the first.
    second->setPreWait (100);

    juce::AudioBuffer<float> block (8, 64);
    auto render = [&]
    {
        // Without this wait a block could be rendered before a player has read its file, and
        // silence would be mistaken for a fault in the cue.
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return engine.getPlayer (i).isReadAheadReady (64); }));

        block.clear();
        juce::MidiBuffer midi;
        engine.processBlock (block, midi);
        // Output 1 tells the files apart: the mono file is heard there at 0.1, the stereo file's
        // second channel at 0.2.
        return block.getSample (1, 10);
    };

    list.fireCue (first, false);
    // Firing alone is not relied on to start the sound: the list acts on its running cues when it
    // is ticked.
    list.tick (nullptr);
    EXPECT_FLOAT_EQ (render(), 0.1f);

    // Fired again while it plays: from the in point on the same player.
    auto* player = first->getPlayer();
    // 50 blocks of 64 frames are about 73 ms, enough for the position to have moved, so that a
    // position of 0 afterwards proves the restart.
    for (int i = 0; i < 50; ++i)
        render();
    list.fireCue (first, false);
    list.tick (nullptr);
    EXPECT_EQ (first->getPlayer(), player);
    EXPECT_NEAR (first->getPlayPosition(), 0.0, 1.0e-9);

    list.fireCue (second, false);
    int ticks = 0;

    // Twenty ticks bound the loop, so a cue that never starts fails the test instead of hanging
    // it.
    while (! second->isPlayerActive() && ticks < 20)
    {
        EXPECT_TRUE (first->isPlayerActive()) << "stopped before the pre-wait ended, tick " << ticks;
        list.tick (nullptr);
        ++ticks;
    }

    // A single tick would mean that the pre-wait had been skipped.
    EXPECT_GE (ticks, 2);
    EXPECT_FLOAT_EQ (render(), 0.2f);    // the short stereo file alone
    EXPECT_FALSE (first->isPlayerActive());

    // Paused from its page, the cue keeps running in its list.
    second->pause();
    // Several ticks, so that a list which took a paused cue for a finished one would have dropped
    // it by now.
    for (int i = 0; i < 5; ++i)
        list.tick (nullptr);
    EXPECT_EQ (list.getNumRunningCues(), 1);

    second->play();
    // The file's 4410 frames fill 69 blocks of 64, so 80 blocks run past its end even from the
    // start.
    for (int i = 0; i < 80; ++i)
        render();

    // Played to its end, the cue finishes and lets its player go.
    EXPECT_TRUE (TestWait::pumpUntil ([&] { list.tick (nullptr); return list.getNumRunningCues() == 0; }, 5000));
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return second->getPlayer() == nullptr; }, 5000));
    // The player is gone by now, so the 100 ms come from the stored duration.
    EXPECT_EQ (second->getDuration(), 100);
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());
}

TEST (AudioCue, AFileThatCannotBePlayedIsToldThroughTheProgramsPrompts)
{
    ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig (false);
    TempFolder temp;
    auto bad = temp.folder.getChildFile ("broken.aif");
    // The name and the first four letters suit an AIFF file, but the rest of the header is not
    // there, so the failure shows while the file is being opened.
    bad.replaceWithText ("FORM but nothing else");

    AudioCue cue;
    cue.setAudioFile (rig.dm.get(), bad.getFullPathName());
    EXPECT_EQ (cue.getName(), "broken");
    // A player is assigned before anyone knows that the file is bad. The failure shows later, as a
    // player that is done opening but not loaded.
    ASSERT_NE (cue.getPlayer(), nullptr);
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return ! cue.getPlayer()->isOpening(); }));
    EXPECT_FALSE (cue.getPlayer()->isLoaded());
    // Exactly one warning is required, and it is an ASSERT because the next line reads the first
    // entry.
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Audio Cue|The sound of \"broken\" cannot be played")) << rig.prompts.warnings[0];
}

TEST (AudioCue, ComesBackFromItsListsTreeWithPathPointsFlagsAndLevels)
{
    CueList list;
    auto* cue = static_cast<AudioCue*> (list.addSubCue (std::make_unique<AudioCue>(), -1, false));
    cue->setAudioFile (static_cast<AudioCueEngine*> (nullptr), "/show/Sounds/Rain.wav");
    cue->setInPoint (0.5);
    cue->setOutPoint (3.0);
    cue->setLooping (true);
    cue->getLevelMatrix().setMasterLevel (0.5, false);
    cue->getLevelMatrix().setChannelLevel (7, 0.25, false);

    juce::ValueTree tree ("CueList");
    list.saveToTree (tree);

    CueList back;
    back.loadFromTree (tree, false);
    ASSERT_EQ (back.getNumSubCues(), 1);
    auto* loaded = dynamic_cast<AudioCue*> (back.getSubCue (0));
    ASSERT_NE (loaded, nullptr);
    // A reloaded cue keeps its uid, unlike a clone, which gets a new one.
    EXPECT_EQ (loaded->getUid(), cue->getUid());
    EXPECT_EQ (loaded->getName(), "Rain");
    EXPECT_EQ (loaded->getAudioFileName(), "/show/Sounds/Rain.wav");
    EXPECT_EQ (loaded->getInPoint(), 0.5);
    EXPECT_EQ (loaded->getOutPoint(), 3.0);
    EXPECT_TRUE (loaded->isLooping());
    EXPECT_EQ (loaded->getLevelMatrix().getMasterLevel(), 0.5);
    EXPECT_EQ (loaded->getLevelMatrix().getChannelLevel (7), 0.25f);
    // A channel nobody set comes back at 1, so saving the other levels has not disturbed it.
    EXPECT_EQ (loaded->getLevelMatrix().getChannelLevel (0), 1.0f);
    EXPECT_EQ (loaded->getPlayer(), nullptr);
}

TEST (AudioCue, StoppedItsRowShowsItsLengthAgainWhilePausedTheTimeLeft)
{
    ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig (false);
    rig.core().closeAudioDevice();   // this test renders the engine's blocks itself
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    auto& engine = *rig.dm->getAudioCueEngine();
    engine.prepareToPlay (44100.0, 64);
    TempFolder temp;
    const auto file = write (temp.folder, "long", Kind::wav, 1, 44100.0, 44100 * 3);

    CueList list (rig.dm.get());
    auto* cue = static_cast<AudioCue*> (list.addSubCue (std::make_unique<AudioCue>(), -1, false));
    cue->setAudioFile (rig.dm.get(), file.getFullPathName());
    // 44100 * 3 frames last 3000 ms. Reaching that value also shows that the file is open before
    // the cases fire the cue.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return cue->getDuration() == 3000; }));

    juce::AudioBuffer<float> block (8, 64);
    auto render = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            // A cue lets its player go after it has ended, so having none counts as ready;
            // otherwise the wait would run out its time.
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return cue->getPlayer() == nullptr || cue->getPlayer()->isReadAheadReady (64); }));
            block.clear();
            juce::MidiBuffer midi;
            engine.processBlock (block, midi);
        }
    };

    // Both ways of silencing the cue go through the same steps; they differ only in whether
    // progress must remain visible.
    struct Case { const char* what; std::function<void()> act; bool showsProgress; };
    const Case cases[] = {
        { "paused", [&] { cue->pause(); }, true },
        { "stopped by Stop All", [&] { rig.dm->getCueListManager()->stopAllAudioCues(); }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        list.fireCue (cue, false);
        list.tick (nullptr);
        // 200 blocks of 64 frames are about 290 ms, well inside the 3 s file, so the cue is still
        // playing when it is paused or stopped.
        render (200);
        ASSERT_GT (cue->getProgress(), 0.0f);

        c.act();
        // Progress must be right as soon as the call returns, and still be right after a block has
        // been rendered and its messages delivered.
        EXPECT_EQ (cue->getProgress() > 0.0f, c.showsProgress) << "before the next block";
        render (1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (cue->getProgress() > 0.0f, c.showsProgress);
        EXPECT_EQ (cue->getDuration(), 3000);

        // Leaves the cue stopped whichever case ran, so the next one fires it afresh; the ticks
        // let the list notice that it has ended.
        rig.dm->getCueListManager()->stopAllAudioCues();
        render (1);

        for (int i = 0; i < 5; ++i)
            list.tick (nullptr);
    }
}
