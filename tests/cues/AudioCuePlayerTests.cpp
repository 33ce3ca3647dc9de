/*
 * Plays generated audio files through a real engine, without a sound device, and checks the
 * rendered samples against values worked out from the file contents. A test writes its file to a
 * temporary folder, binds a cue to it, fires the cue and pulls output in blocks. Constant-level
 * files show which channel and gain reached an output, while ramp files give away the exact frame
 * being played. Player state that changes at the end of playback is polled with the message loop
 * running, since it need not be settled when rendering returns.
 */
#include "cues/AudioCueTestFiles.h"

#include "common/AllocationCounter.h"
#include "common/ChangeCounter.h"

using namespace AudioCueTestFiles;

TEST (AudioCuePlayer, FileChannelsFanOutToTheEightOutputsWithMasterTimesChannelGain)
{
    // sourceOf[ch] is the file channel heard on output ch, which is ch modulo the file's channel
    // count: with three channels, output 7 plays channel 1.
    struct Case { int fileChannels; std::array<int, 8> sourceOf; };
    const Case cases[] = {
        { 1, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 2, { 0, 1, 0, 1, 0, 1, 0, 1 } },
        { 3, { 0, 1, 2, 0, 1, 2, 0, 1 } },
    };

    TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileChannels);
        EngineRig rig;
        auto file = write (temp.folder, "dc" + juce::String (c.fileChannels), Kind::wav, c.fileChannels, 44100.0, 4410);
        auto cue = rig.cueFor (file);
        ASSERT_NE (cue->getPlayer(), nullptr);
        EXPECT_EQ (cue->getNumChannels(), c.fileChannels);

        auto& levels = cue->getLevelMatrix();
        levels.setMasterLevel (0.5, false);
        levels.setChannelLevel (3, 0.25, false);
        levels.setChannelLevel (6, 0.0, false);

        rig.engine.playCue (*cue);
        const auto out = rig.render (256);

        for (int ch = 0; ch < 8; ++ch)
        {
            SCOPED_TRACE (ch);
            const auto channelLevel = ch == 3 ? 0.25f : (ch == 6 ? 0.0f : 1.0f);
            // For output 3 the factor is 0.5 * 0.25 = 0.125 of the source level; output 6 must be
            // silent, as its channel gain is zero.
            const auto expected = dcLevel (c.sourceOf[(size_t) ch], 0) * 0.5f * channelLevel;

            // A stride of 37 shares no factor with the 64-frame block, so the probes land at
            // differing offsets within the blocks.
            for (int i = 0; i < out.getNumSamples(); i += 37)
                ASSERT_FLOAT_EQ (out.getSample (ch, i), expected) << "frame " << i;
        }
    }
}

TEST (AudioCuePlayer, PlaysEveryFormatTheChooserOffersAndTheBasicFormatsRead)
{
    struct Case { Kind kind; float tolerance; };
    TempFolder temp;

    // The tolerance is per format: WAV must match exactly, while Ogg, being lossy, may be off by
    // 0.02.
    for (auto c : { Case { Kind::wav, 0.0f }, Case { Kind::aiff, 1.0e-6f }, Case { Kind::flac, 1.0e-6f }, Case { Kind::ogg, 0.02f } })
    {
        SCOPED_TRACE (extensionOf (c.kind));
        EngineRig rig;
        auto cue = rig.cueFor (write (temp.folder, "tone", c.kind, 2, 44100.0, 22050));
        ASSERT_NE (cue->getPlayer(), nullptr);
        ASSERT_TRUE (cue->getPlayer()->isLoaded());
        EXPECT_NEAR (cue->getPlayer()->getLengthSeconds(), 0.5, 0.01);
        EXPECT_TRUE (rig.prompts.warnings.isEmpty());

        rig.engine.playCue (*cue);
        const auto out = rig.render (8192);

        // Past the codec's first frames, which lossy coding smears.
        EXPECT_NEAR (out.getSample (0, 4000), 0.1f, c.tolerance);
        EXPECT_NEAR (out.getSample (1, 4000), 0.2f, c.tolerance);
        // Output 7 repeats file channel 1 of the stereo file, hence 0.2 again.
        EXPECT_NEAR (out.getSample (7, 8000), 0.2f, c.tolerance);
    }
}

TEST (AudioCuePlayer, A48kFileOnA44kDeviceKeepsItsLength)
{
    TempFolder temp;
    EngineRig rig (44100.0, 128);
    auto cue = rig.cueFor (write (temp.folder, "fast", Kind::wav, 1, 48000.0, 48000));
    EXPECT_DOUBLE_EQ (cue->getPlayer()->getLengthSeconds(), 1.0);

    rig.engine.playCue (*cue);
    // One second of file should fill 44100 device frames; the extra 1024 let a cue that runs long
    // show up.
    const auto out = rig.render (44100 + 1024);

    EXPECT_NEAR (soundingLength (out, 0), 44100, 2);
    EXPECT_NEAR (out.getSample (0, 22050), 0.1f, 1.0e-3f);
}

TEST (AudioCuePlayer, TheBlockThatReachesTheEndTimeIsPlayedUpToTheEndSample)
{
    TempFolder temp;
    EngineRig rig;
    auto file = write (temp.folder, "ramp", Kind::wav, 1, 44100.0, 44100, ramp);
    auto cue = rig.cueFor (file);
    cue->setInPoint (100.0 / 44100.0);
    cue->setOutPoint (1000.0 / 44100.0);    // inside the 16th block of 64

    rig.engine.playCue (*cue);
    const auto out = rig.render (2048);

    // From frame 100 to frame 1000 is 900 frames, or 14 whole blocks plus 4, so the last sounding
    // block must be cut after its fourth frame.
    for (int i = 0; i < 900; ++i)
        ASSERT_EQ (out.getSample (0, i), ramp (0, 100 + i)) << i;

    EXPECT_EQ (soundingLength (out, 0), 900);

    // Stopped at the end time: the cue keeps its loaded player and plays again from the in point.
    auto* player = cue->getPlayer();
    ASSERT_TRUE (pumpUntil ([&] { return ! player->isActive(); }));
    EXPECT_EQ (cue->getPlayer(), player);
    EXPECT_TRUE (player->isLoaded());

    cue->play();
    const auto again = rig.render (128);
    EXPECT_EQ (again.getSample (0, 0), ramp (0, 100));
}

TEST (AudioCuePlayer, ALoopJoinsTheEndSampleToTheInPointSampleBySample)
{
    struct Case { int in, out, block; };
    TempFolder temp;
    auto file = write (temp.folder, "ramp", Kind::wav, 2, 44100.0, 8000, ramp);

    // The spans cover a loop that wraps inside a block, one over the whole file, where reaching
    // the last frame must not end playback, and one of 3 frames that wraps over 40 times in a
    // single 128-frame block.
    for (auto c : { Case { 100, 400, 64 }, Case { 0, 8000, 512 }, Case { 1000, 1003, 128 } })
    {
        SCOPED_TRACE (juce::String (c.in) + " to " + juce::String (c.out) + " in blocks of " + juce::String (c.block));
        EngineRig rig (44100.0, c.block);
        // Built by hand rather than with cueFor so that the points and the loop flag are already
        // set when the file is loaded.
        auto cue = std::make_unique<AudioCue>();
        cue->setInPoint (c.in / 44100.0);
        cue->setOutPoint (c.out / 44100.0);
        cue->setLooping (true);
        cue->setAudioFile (&rig.engine, file.getFullPathName());

        rig.engine.playCue (*cue);
        const auto frames = 3 * (c.out - c.in) + 777;
        const auto out = rig.render (frames);
        const auto span = c.out - c.in;

        for (int i = 0; i < frames; ++i)
        {
            // For the first case, i = 299 expects frame 399 and i = 300 expects frame 100 again:
            // the out point itself is not played.
            ASSERT_EQ (out.getSample (0, i), ramp (0, c.in + i % span)) << i;
            ASSERT_EQ (out.getSample (1, i), ramp (1, c.in + i % span)) << i;
        }

        EXPECT_TRUE (cue->isPlayerActive());
    }
}

TEST (AudioCuePlayer, PlayingToTheEndOfTheFileFreesThePlayerWithOneChangeMessage)
{
    TempFolder temp;
    EngineRig rig;
    auto cue = rig.cueFor (write (temp.folder, "short", Kind::wav, 1, 44100.0, 1000));
    auto* player = cue->getPlayer();
    ASSERT_NE (player, nullptr);

    rig.engine.playCue (*cue);
    // Flushes messages pending from loading and starting, so that the counters attached below see
    // just those caused by the end of the file.
    deliverMessages();

    ChangeCounter fromPlayer, fromCue;
    player->addChangeListener (&fromPlayer);
    cue->addChangeListener (&fromCue);

    const auto out = rig.render (64 * 100);   // far past the end, block after block
    EXPECT_EQ (soundingLength (out, 0), 1000);

    ASSERT_TRUE (pumpUntil ([&] { return cue->getPlayer() == nullptr; }));
    EXPECT_EQ (player->getCue(), nullptr);
    EXPECT_FALSE (player->isLoaded());

    // JUCE merges change messages that are still pending, so a repeated notification could hide
    // behind the first. Rendering and dispatching again after the first has arrived gives a late
    // duplicate the chance to be counted.
    rig.render (64 * 20);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (fromPlayer.count, 1);
    EXPECT_EQ (fromCue.count, 1);
    // The counters are destroyed before the cue and the rig, so they must be detached while still
    // alive.
    player->removeChangeListener (&fromPlayer);
    cue->removeChangeListener (&fromCue);

    // Fired again, it takes the first free player.
    rig.engine.playCue (*cue);
    EXPECT_EQ (cue->getPlayer(), &rig.engine.getPlayer (0));
}

TEST (AudioCuePlayer, PauseResumesWherePausedAndStopRestartsFromTheInPoint)
{
    TempFolder temp;
    EngineRig rig;
    auto cue = rig.cueFor (write (temp.folder, "ramp", Kind::wav, 1, 44100.0, 20000, ramp));
    cue->setInPoint (50.0 / 44100.0);

    rig.engine.playCue (*cue);
    rig.render (640);
    cue->pause();
    EXPECT_TRUE (cue->isPaused());
    EXPECT_TRUE (cue->isPlayerActive());
    // The position counts from the start of the file, not from the in point: 50 + 640 = frame 690.
    // The silent render that follows must not advance it, or the resume check fails.
    EXPECT_NEAR (cue->getPlayPosition(), (50 + 640) / 44100.0, 1.0e-9);
    EXPECT_EQ (soundingLength (rig.render (256), 0), 0);

    cue->play();
    EXPECT_EQ (rig.render (64).getSample (0, 0), ramp (0, 50 + 640));

    cue->getPlayer()->stop();
    EXPECT_EQ (soundingLength (rig.render (128), 0), 0);
    cue->play();
    EXPECT_EQ (rig.render (64).getSample (0, 0), ramp (0, 50));

    // Seeks while playing; the target is again a file position, so the in point of 50 is not
    // added.
    cue->setPlayPosition (5000.0 / 44100.0);
    EXPECT_EQ (rig.render (64).getSample (0, 0), ramp (0, 5000));
}

TEST (AudioCuePlayer, RefiringAPlayingCueRestartsItFromTheInPointOnTheSamePlayer)
{
    TempFolder temp;
    EngineRig rig;
    auto cue = rig.cueFor (write (temp.folder, "ramp", Kind::wav, 1, 44100.0, 20000, ramp));
    cue->setInPoint (10.0 / 44100.0);

    rig.engine.playCue (*cue);
    auto* player = cue->getPlayer();
    rig.render (3200);

    ASSERT_TRUE (rig.engine.assignPlayer (*cue));   // firing binds and reloads
    rig.engine.playCue (*cue);
    EXPECT_EQ (cue->getPlayer(), player);

    const auto out = rig.render (64);
    // The first new frame must come from the in point, with nothing left over from around frame
    // 3210, where the first run had got to.
    EXPECT_EQ (out.getSample (0, 0), ramp (0, 10));
    EXPECT_EQ (out.getSample (0, 63), ramp (0, 73));
}

TEST (AudioCuePlayer, TheDeviceThreadAllocatesNothingWhilePlayingLoopingAndRefiring)
{
    TempFolder temp;
    EngineRig rig (48000.0, 64);
    auto a = rig.cueFor (write (temp.folder, "a", Kind::wav, 2, 48000.0, 9000, ramp));
    auto b = rig.cueFor (write (temp.folder, "b", Kind::flac, 1, 44100.0, 9000, ramp));
    b->setLooping (true);
    rig.engine.assignPlayer (*b);

    juce::AudioBuffer<float> block (8, 64);
    auto renderCounted = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            // Read-ahead must be ready before each block. The null check comes first because a
            // loses its player when its file ends; b loops and keeps its own.
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return a->getPlayer() == nullptr || a->getPlayer()->isReadAheadReady (64); }));
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return b->getPlayer()->isReadAheadReady (64); }));
            // Opened after the waits, which may allocate, so the counted scope holds little beyond
            // processBlock. The output block is likewise created once, outside it.
            AllocationCounter::ScopedCounting counting;
            juce::MidiBuffer midi;
            rig.engine.processBlock (block, midi);
        }
    };

    AllocationCounter::reset();
    rig.engine.playCue (*a);
    rig.engine.playCue (*b);
    renderCounted (100);
    rig.engine.playCue (*b);          // re-fired while it plays
    b->setPlayPosition (0.1);
    // At 48 kHz, a has 9000 - 6400 = 2600 frames left, about 41 blocks. From 0.1 s, b reaches its
    // end after about 0.104 s and wraps twice within these 0.4 s.
    renderCounted (300);              // a ends at its file's end, b loops
    EXPECT_EQ (AllocationCounter::getCount(), 0);
}
