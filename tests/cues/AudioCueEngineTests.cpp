/*
 * Plays audio cues through an engine with a fixed pool of players and checks what is heard, which
 * player each cue holds and what the user is told. Most tests build an EngineRig, write short
 * files of constant level into a temporary folder, make cues with cueFor, then call playCue and
 * render by turns, so audio time moves on when the test asks for it. Files open on a separate
 * thread, so a test waits for the file or pumps messages before it checks the result. The first
 * and last tests run the engine inside a whole data module instead, and the last one also drives a
 * CueList by calling tick itself.
 */
#include "cues/AudioCueTestFiles.h"

#include "app/ModelTestRig.h"
#include "cues/CueList.h"

#include <algorithm>

using namespace AudioCueTestFiles;

TEST (AudioCueEngine, IsNode159AudioCuesWithEightOutputsInTheDataModulesGraph)
{
    ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig (false);
    auto* engine = rig.dm->getAudioCueEngine();
    ASSERT_NE (engine, nullptr);

    auto* node = rig.router().getNodeForId (AudioCueEngine::nodeId);
    ASSERT_NE (node, nullptr);
    // The same object has to come from both places: a second engine in the graph would leave cues
    // playing into one that is not heard.
    EXPECT_EQ (node->getProcessor(), engine);
    EXPECT_EQ (engine->getName(), "Audio Cues");
    EXPECT_EQ (engine->getId(), 159u);
    EXPECT_EQ (engine->getColour(), juce::Colour (0xff62ccca));
    EXPECT_EQ (engine->getTotalNumInputChannels(), 0);
    EXPECT_EQ (engine->getTotalNumOutputChannels(), 8);
    EXPECT_EQ (engine->getControllableTypeId(), "AudioCueEngine");
    EXPECT_FALSE (engine->acceptsMidi() || engine->producesMidi() || engine->canReceiveMidi() || engine->canSendMidi());
}

TEST (AudioCueEngine, OutputsThePlainSumOfItsPlayersWhateverTheProcessingState)
{
    TempFolder temp;
    EngineRig rig;
    auto mono = rig.cueFor (write (temp.folder, "mono", Kind::wav, 1, 44100.0, 4410));
    auto stereo = rig.cueFor (write (temp.folder, "stereo", Kind::wav, 2, 44100.0, 4410));

    // A gain of 0 or a mute that was honoured would bring the outputs to 0, so the sums below hold
    // just when the engine ignores all these settings.
    rig.engine.setBypassed (true, false);
    rig.engine.setAudioMuted (true, false);
    rig.engine.setProcessingEnabled (false, false);
    rig.engine.setOutputGain (0.0f, false);
    rig.engine.setInputGain (0.0f, false);

    rig.engine.playCue (*mono);
    rig.engine.playCue (*stereo);
    const auto out = rig.render (512);

    // The mono file gives 0.1 on each of the eight outputs. The stereo file repeats its pair
    // across them, 0.1 on even and 0.2 on odd ones, so output 0 expects 0.2 and output 1 expects
    // 0.3. Frame 300 lies well inside the 4410 frames of both files.
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_FLOAT_EQ (out.getSample (ch, 300), 0.1f + (ch % 2 == 0 ? 0.1f : 0.2f)) << ch;
}

TEST (AudioCueEngine, StopOthersStopsEveryOtherPlayerPausedOnesIncluded)
{
    TempFolder temp;
    EngineRig rig;
    // One second of sound, far longer than the few hundred frames rendered below, so no player
    // falls silent by reaching its end.
    auto file = write (temp.folder, "dc", Kind::wav, 1, 44100.0, 44100);
    auto playing = rig.cueFor (file);
    auto paused = rig.cueFor (file);
    auto loadedOnly = rig.cueFor (file);
    auto stopper = rig.cueFor (file);
    stopper->setStopOthers (true);

    rig.engine.playCue (*playing);
    rig.engine.playCue (*paused);
    // Both cues sound for a block before one is paused, so the stop meets a player that is paused
    // in mid-file and not one that has yet to start.
    rig.render (128);
    paused->pause();

    rig.engine.playCue (*stopper);
    // The stops are carried out while a block is processed, so one is rendered before the states
    // are checked.
    rig.render (128);

    EXPECT_FALSE (playing->isPlayerActive());
    EXPECT_FALSE (paused->isPlayerActive());
    EXPECT_FALSE (paused->isPaused());
    EXPECT_FALSE (loadedOnly->getPlayer()->isCued());
    EXPECT_TRUE (stopper->isPlayerActive());
    // One more player still sounding would make this 0.2.
    EXPECT_FLOAT_EQ (rig.render (64).getSample (0, 10), 0.1f);   // the stopper alone

    // Each keeps its player and file.
    EXPECT_TRUE (playing->getPlayer()->isLoaded());
    EXPECT_TRUE (paused->getPlayer()->isLoaded());

    // No block is rendered between the stop and the check, so the very next block has to be silent
    // from its start.
    rig.engine.stopAll();
    EXPECT_EQ (soundingLength (rig.render (256), 0), 0);
}

TEST (AudioCueEngine, ASeventeenthCueTakesTheLeastRecentlyUsedSilentPlayerAndIsToldWhenAllSound)
{
    TempFolder temp;
    EngineRig rig;
    auto file = write (temp.folder, "dc", Kind::wav, 1, 44100.0, 44100);
    std::vector<std::unique_ptr<AudioCue>> cues;

    for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
        cues.push_back (rig.cueFor (file));

    // Players are handed out in index order, which lets the rest of the test name a cue's player
    // by its number.
    for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
        EXPECT_EQ (cues[(size_t) i]->getPlayer(), &rig.engine.getPlayer (i)) << i;

    // A player that belongs to a cue does not count as free, even when it is silent.
    EXPECT_EQ (rig.engine.findFreePlayer(), nullptr);

    // None sounds: the seventeenth takes the player used longest ago.
    rig.engine.playCue (*cues[0]);
    // Player 0 is now silent but the most recently used, which leaves player 1 as the oldest.
    // Without this play and stop, player 0 would be the one to go.
    rig.engine.getPlayer (0).stop();
    auto seventeenth = rig.cueFor (file);
    EXPECT_EQ (seventeenth->getPlayer(), &rig.engine.getPlayer (1));
    // The cue that loses its player is left with none, so two cues never share player 1.
    EXPECT_EQ (cues[1]->getPlayer(), nullptr);
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());

    rig.engine.playCue (*seventeenth);
    EXPECT_FLOAT_EQ (rig.render (64).getSample (0, 5), 0.1f);

    // All sixteen sound: nothing is taken from them, and the user hears why.
    for (size_t i = 2; i < cues.size(); ++i)
        rig.engine.playCue (*cues[i]);

    // This makes sixteen: fourteen from the loop on players 2 to 15, the seventeenth cue on player
    // 1 and this one on player 0. Cue 1 is the one left without a player.
    rig.engine.playCue (*cues[0]);
    EXPECT_FALSE (rig.engine.assignPlayer (*cues[1]));
    EXPECT_EQ (cues[1]->getPlayer(), nullptr);
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Audio Cues|All 16 audio cue players are sounding")) << rig.prompts.warnings[0];

    // The sounding cues keep their players.
    EXPECT_EQ (seventeenth->getPlayer(), &rig.engine.getPlayer (1));
    EXPECT_EQ (cues[0]->getPlayer(), &rig.engine.getPlayer (0));
}

TEST (AudioCueEngine, PlayingACueWhoseFileIsStillOpeningReturnsAtOnceAndTheSoundStartsWhenItIsReady)
{
    TempFolder temp;
    EngineRig rig;
    auto file = write (temp.folder, "dc", Kind::wav, 1, 44100.0, 44100);

    // A job ahead of the file's holds the opening thread, as a slow disk would.
    struct Hold  : AudioCueOpeningThread::Job
    {
        juce::WaitableEvent started, release;
        void perform (juce::AudioFormatManager&) override
        {
            started.signal();
            // The limit lets the thread go on even if an assertion ends the test before the
            // release.
            release.wait (20000);
        }
    };

    auto hold = std::make_shared<Hold>();
    rig.engine.getOpeningThread().add (hold);
    // Waits until the job is really running, so the file's job added next cannot be taken up
    // before it.
    ASSERT_TRUE (hold->started.wait (10000));

    auto cue = std::make_unique<AudioCue>();
    cue->setAudioFile (&rig.engine, file.getFullPathName());
    ASSERT_NE (cue->getPlayer(), nullptr);
    rig.engine.playCue (*cue);

    // Had the message thread waited for the file, the hold would have timed out by now.
    EXPECT_TRUE (cue->getPlayer()->isOpening());

    hold->release.signal();
    // playCue is not called again: the start asked for while the file was opening has to be kept
    // and carried out once it is ready.
    EngineRig::waitForFile (*cue);
    EXPECT_TRUE (cue->isPlayerActive());
    EXPECT_GT (soundingLength (rig.render (512), 0), 0);
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());
}

TEST (AudioCueEngine, AJobThatNeverReturnsIsGivenUpSoTheNextCuePlaysAndTheEngineIsStillDeletedAtOnce)
{
    TempFolder temp;
    // Held by pointer so that the test can delete the engine at a chosen moment and time it.
    auto rig = std::make_unique<EngineRig>();
    auto file = write (temp.folder, "next", Kind::wav, 1, 44100.0, 44100);

    // Holds the opening thread as a file system that hangs would: it returns only once
    // the test is over, long after its engine.
    struct Hold  : AudioCueOpeningThread::Job
    {
        juce::WaitableEvent started, release;
        // Atomic so that the values can be read correctly even if the call came from a thread
        // other than the expected one.
        std::atomic<int> givenUpCalls { 0 };
        std::atomic<bool> givenUpOnMessageThread { false };

        void perform (juce::AudioFormatManager&) override
        {
            started.signal();
            release.wait (60000);
        }

        void givenUp() override
        {
            ++givenUpCalls;
            givenUpOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
    };

    auto hold = std::make_shared<Hold>();
    rig->engine.getOpeningThread().add (hold);
    ASSERT_TRUE (hold->started.wait (10000));
    const auto heldAt = juce::Time::getMillisecondCounter();

    auto cue = std::make_unique<AudioCue>();
    cue->setAudioFile (&rig->engine, file.getFullPathName());
    ASSERT_NE (cue->getPlayer(), nullptr);
    rig->engine.playCue (*cue);

    // The cue behind it does not wait for it: another thread opens its file meanwhile.
    ASSERT_TRUE (pumpUntil ([&] { return ! cue->getPlayer()->isOpening(); },
                            AudioCueOpeningThread::jobTimeLimitMs + 5000));
    // Still 0 here, so the cue's file was opened while the first job was stuck and not because
    // that job had been given up.
    EXPECT_EQ (hold->givenUpCalls.load(), 0);
    EXPECT_TRUE (cue->isPlayerActive());

    // The stuck job is given up after its bound, not before, on the message thread.
    ASSERT_TRUE (pumpUntil ([&] { return hold->givenUpCalls.load() > 0; }, AudioCueOpeningThread::jobTimeLimitMs + 5000));
    // heldAt is read slightly after the job began, so the measured time may fall a little short of
    // the limit; 300 ms allows for it. The unsigned difference stays right if the counter wraps.
    EXPECT_GE (juce::Time::getMillisecondCounter() - heldAt, (juce::uint32) AudioCueOpeningThread::jobTimeLimitMs - 300);
    EXPECT_EQ (hold->givenUpCalls.load(), 1);
    EXPECT_TRUE (hold->givenUpOnMessageThread.load());
    EXPECT_GT (soundingLength (rig->render (512), 0), 0);
    EXPECT_TRUE (rig->prompts.warnings.isEmpty()) << rig->prompts.warnings.joinIntoString ("\n");

    // And the next one too, at once.
    auto after = rig->cueFor (file);
    EXPECT_TRUE (after->getPlayer()->isLoaded());

    // The stuck thread is not waited for.
    cue.reset();
    after.reset();
    const auto deleting = juce::Time::getMillisecondCounter();
    rig.reset();
    // Joining the stuck thread would take until its 60 s wait ran out, far beyond these 2 s.
    EXPECT_LT (juce::Time::getMillisecondCounter() - deleting, 2000u);
    EXPECT_EQ (hold->givenUpCalls.load(), 1);

    hold->release.signal();   // lets the abandoned thread end
}

TEST (AudioCueEngine, UnreadableFilesLeaveTheCueUnloadedAndTellTheUser)
{
    TempFolder temp;
    auto good = write (temp.folder, "good", Kind::wav, 1, 44100.0, 1000);
    auto damaged = temp.folder.getChildFile ("damaged.wav");
    // The length is given because the text holds zero bytes. The declared size, 0x10 or 16,
    // matches the 24 bytes less the 8 before it, so the header agrees with itself and the file
    // fails for want of format and data chunks.
    damaged.replaceWithData ("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24);
    auto wrongExtension = temp.folder.getChildFile ("good.xyz");
    // The bytes are those of the good file, so the extension alone causes the refusal.
    good.copyFileTo (wrongExtension);
    auto notSound = temp.folder.getChildFile ("notes.wav");
    notSound.replaceWithText ("just text, no sound");

    struct Case { juce::String path; juce::String says; };
    // Each path goes with words its warning must contain. The last is absolute on Windows but not
    // on other platforms, and has to be reported like any missing file.
    const Case cases[] = {
        { damaged.getFullPathName(), "is damaged" },
        { notSound.getFullPathName(), "is damaged" },
        { wrongExtension.getFullPathName(), "no audio format reads" },
        { temp.folder.getChildFile ("missing.wav").getFullPathName(), "does not exist" },
        { temp.folder.getFullPathName(), "is a folder" },
        { "C:\\Sounds\\Intro.wav", "does not exist" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // A new rig for each case starts with no warnings, so the count of one below belongs to
        // this path.
        EngineRig rig;
        auto cue = rig.cueFor (juce::File());
        cue->setAudioFile (&rig.engine, c.path);
        EngineRig::waitForFile (*cue);

        ASSERT_NE (cue->getPlayer(), nullptr);
        EXPECT_FALSE (cue->getPlayer()->isLoaded());
        EXPECT_FALSE (cue->getPlayer()->isCued());
        EXPECT_EQ (cue->getPlayer()->getLengthSeconds(), 0.0);
        ASSERT_EQ (rig.prompts.warnings.size(), 1);
        EXPECT_TRUE (rig.prompts.warnings[0].contains (c.says)) << rig.prompts.warnings[0];

        rig.engine.playCue (*cue);
        // Waits again so that any opening this play sets off is over before the silence is
        // checked.
        EngineRig::waitForFile (*cue);
        EXPECT_FALSE (cue->isPlayerActive());
        EXPECT_EQ (soundingLength (rig.render (128), 0), 0);
    }
}

TEST (AudioCueEngine, AFireAllGroupOfSeventeenSoundsSixteenAndRefusesTheSeventeenthWithOneNotice)
{
    ModelTestRig::RigBase<ModelTestRig::BasicPrompts> rig (false);
    // With the device open, its thread could call processBlock at the same time as the test does.
    rig.core().closeAudioDevice();   // this test renders the engine's blocks itself
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    auto& engine = *rig.dm->getAudioCueEngine();
    engine.prepareToPlay (44100.0, 64);
    TempFolder temp;
    const auto file = write (temp.folder, "dc", Kind::wav, 1, 44100.0, 44100 * 2);

    CueList list (rig.dm.get());
    auto* group = static_cast<CueGroup*> (list.addSubCue (std::make_unique<CueGroup>(), -1, false));
    group->setGroupMode (false);   // "Fire all cues in the group"
    std::vector<AudioCue*> cues;

    for (int i = 0; i < AudioCueEngine::numPlayers + 1; ++i)
    {
        // As a project loads them: a file each, no player yet.
        auto* cue = static_cast<AudioCue*> (group->addSubCue (std::make_unique<AudioCue>(), -1, false));
        // The cast gives the null pointer a type, which picks the overload that takes an engine.
        cue->setAudioFile (static_cast<AudioCueEngine*> (nullptr), file.getFullPathName());
        cues.push_back (cue);
    }

    list.fireCue (group, false);
    // Nothing else advances the list here, so each round ticks it. The last cue is left out
    // because it is refused and never becomes active. Being active is not enough, as the start may
    // still be pending.
    EXPECT_TRUE (TestWait::pumpUntil ([&]
    {
        list.tick (nullptr);
        return std::all_of (cues.begin(), cues.end() - 1, [] (AudioCue* c) { return c->isPlayerActive() && ! c->getPlayer()->isStartPending(); });
    }));

    for (int i = 0; i < AudioCueEngine::numPlayers; ++i)
        EXPECT_EQ (cues[(size_t) i]->getPlayer(), &engine.getPlayer (i)) << i;   // the first keeps player 0

    EXPECT_EQ (cues.back()->getPlayer(), nullptr);
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Audio Cues|All 16 audio cue players are sounding")) << rig.prompts.warnings[0];
    EXPECT_TRUE (rig.prompts.warnings[0].contains ("\"dc\""));

    // All sixteen are heard, each at the file's level.
    juce::AudioBuffer<float> block (8, 64);
    // A player whose read-ahead is not filled could add silence to the block and make the sum too
    // low.
    EXPECT_TRUE (TestWait::pumpUntil ([&] { for (int i = 0; i < 16; ++i) if (! engine.getPlayer (i).isReadAheadReady (64)) return false; return true; }));
    // A new AudioBuffer holds whatever was in its memory, so it is cleared before the engine gets
    // it.
    block.clear();
    juce::MidiBuffer midi;
    engine.processBlock (block, midi);
    // Sixteen times 0.1 is 1.6, above full scale, so the sum must be neither clipped nor scaled
    // down. The tolerance covers rounding over sixteen float additions.
    EXPECT_NEAR (block.getSample (0, 10), 16 * 0.1f, 1.0e-5f);

    // A cue in its pre-wait is fired too: its player is not taken, even when it is the
    // one used longest ago.
    engine.stopAll();
    EXPECT_TRUE (TestWait::pumpUntil ([&]
    {
        engine.processBlock (block, midi);   // the device thread ends the stops
        list.tick (nullptr);
        return list.getNumRunningCues() == 0;
    }));
    // Drops the notice about the seventeenth cue, so the last check of the warnings covers what
    // happens from here on.
    rig.prompts.warnings.clear();

    auto* waiting = cues[0];
    // The pre-wait has to outlast the assignments below, since the cue must still be waiting when
    // a player is looked for.
    waiting->setPreWait (1000);
    list.fireCue (waiting, false);
    list.tick (nullptr);
    ASSERT_EQ (waiting->getPlayer(), &engine.getPlayer (0));

    // Assigning a cue that already has a player marks that player as used. Players 1 to 15 are
    // thus all newer than player 0, and a choice by age alone would take it from the waiting cue.
    for (size_t i = 1; i < (size_t) AudioCueEngine::numPlayers; ++i)
        engine.assignPlayer (*cues[i]);   // used since

    // With player 0 held back, player 1 is the oldest left, so cue 1 gives up its player and no
    // notice is due.
    EXPECT_TRUE (engine.assignPlayer (*cues.back()));
    EXPECT_EQ (waiting->getPlayer(), &engine.getPlayer (0));
    EXPECT_EQ (cues.back()->getPlayer(), &engine.getPlayer (1));
    EXPECT_EQ (cues[1]->getPlayer(), nullptr);
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());

    // And it sounds once its pre-wait is over.
    EXPECT_TRUE (TestWait::pumpUntil ([&] { list.tick (nullptr); return waiting->isPlayerActive() && ! waiting->getPlayer()->isStartPending(); }));
}
