// The tempo change cue on the play head of a real data module.

#include "app/DataModuleTestRig.h"
#include "cues/CueKindIdentifiers.h"
#include "cues/CueRunning.h"
#include "cues/TempoChangeCue.h"
#include "engine/GraphProcessor.h"

using namespace DataModuleTestRig;

namespace
{
    using TempoChangeCueTest = SettingsFolderTest;
}

// Steps are worked out for 50 ms ticks. A fade of 1000 from 120 to 140 has 20 steps of 1 BPM, and
// tick 21 then sets the target and ends the action.
TEST_F (TempoChangeCueTest, TheTempoMovesOneStepATickAndIsSetExactlyOnTheTickAfter)
{
    Rig rig;
    auto& player = rig.core().getGraphProcessor();

    struct Case { juce::int64 fadeTime; int finalTick; };
    // 1020 still moves 1 BPM a tick but needs one tick more; 30 is shorter than a tick, so its
    // single step covers all 20 BPM; 0 has no step and lands on the first tick.
    for (auto c : { Case { 1000, 21 }, Case { 1020, 22 }, Case { 30, 2 }, Case { 0, 1 } })
    {
        SCOPED_TRACE (c.fadeTime);
        // The rig is shared by the cases, and the one before left the player at 140 and 7/8:
        // without this reset there would be nothing to fade.
        player.setTempoAndTimeSignature (120.0, 4, 4);

        TempoChangeCue cue;
        cue.setTempo (140.0f);
        cue.setTimeSigUpper (7);
        cue.setTimeSigLower (8);
        cue.setFadeTime (c.fadeTime);
        // Comes after the setters and the player's reset, since the step is fixed here from the
        // tempo then playing.
        cue.prepareToFire (rig.dm.get());

        for (int tick = 1; tick <= c.finalTick; ++tick)
        {
            SCOPED_TRACE (tick);
            cue.advance (nullptr, rig.dm.get());

            // The signature comes with the first step.
            EXPECT_EQ (player.getTimeSigNumerator(), 7);
            EXPECT_EQ (player.getTimeSigDenominator(), 8);
            EXPECT_EQ (cue.isActionDone(), tick == c.finalTick);

            // Steps add up in floating point, hence the tolerance; the last tick assigns the
            // target, so it must match exactly. With 1020, tick 20 reaches 140 and tick 21 is held
            // there.
            if (tick < c.finalTick)
                EXPECT_NEAR (player.getTempo(), juce::jmin (140.0, 120.0 + tick * (c.fadeTime == 30 ? 20.0 : 1.0)), 1.0e-4);
            else
                EXPECT_EQ (player.getTempo(), 140.0);
        }
    }
}

TEST_F (TempoChangeCueTest, TheStepIsTakenAtGoAndADownwardFadeStopsAtItsTarget)
{
    Rig rig;
    auto& player = rig.core().getGraphProcessor();
    player.setTempoAndTimeSignature (100.0, 3, 4);

    TempoChangeCue cue;
    cue.setTempo (90.0f);
    cue.setFadeTime (100);
    // One tick of waiting leaves a gap between fixing the step and taking it, in which the tempo
    // can be changed.
    cue.setPreWait (50);
    cue.prepareToFire (rig.dm.get());
    // (90 - 100) over the two 50 ms ticks in 100.
    EXPECT_DOUBLE_EQ (cue.getFadeStep(), -5.0);

    cue.advance (nullptr, rig.dm.get());          // pre-wait
    player.setTempo (93.0);                       // not seen by the step
    cue.advance (nullptr, rig.dm.get());
    EXPECT_DOUBLE_EQ (player.getTempo(), 90.0);   // 88 would pass the target
    // The cue was given no signature, so its default 4/4 replaces the player's 3/4.
    EXPECT_EQ (player.getTimeSigNumerator(), 4);
}

TEST (TempoChangeCue, RefusedValuesChangeNothingInTheSettersAndOnLoad)
{
    TempoChangeCue cue;
    EXPECT_EQ (cue.getName(), "Tempo Change Action");
    EXPECT_EQ (cue.getDefaultName(), "");
    EXPECT_EQ (cue.getTempo(), 120.0f);
    EXPECT_EQ (cue.getTimeSigUpper(), 4);
    EXPECT_EQ (cue.getTimeSigLower(), 4);
    EXPECT_TRUE (cue.usesFadeTime());

    cue.setTempo (0.5f);
    cue.setTempo (std::numeric_limits<float>::infinity());
    cue.setTimeSigLower (0);
    cue.setTimeSigUpper (-3);
    EXPECT_EQ (cue.getTempo(), 120.0f);
    EXPECT_EQ (cue.getTimeSigLower(), 4);
    EXPECT_EQ (cue.getTimeSigUpper(), 4);

    // The lowest tempo tried that is accepted, where 0.5 was refused; being unlike the default, it
    // also shows that the clone copies values.
    cue.setTempo (1.0f);
    cue.setTimeSigUpper (5);
    EXPECT_EQ (cue.getTempo(), 1.0f);

    std::unique_ptr<Cue> holder;
    auto* copy = CueRunning::cloneOf (cue, holder);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getTempo(), 1.0f);
    EXPECT_EQ (copy->getTimeSigUpper(), 5);
    EXPECT_NE (copy->getUid(), cue.getUid());

    // A tree without the values, or with values the setters refuse, keeps 120 and 4/4.
    struct Case { juce::var tempo, upper, lower; };
    for (auto c : { Case { {}, {}, {} }, Case { 0.5, 0, 0 }, Case { -120.0, -4, -1 } })
    {
        SCOPED_TRACE (c.tempo.toString());
        juce::ValueTree tree ("QVCue");

        // A void tempo stands for all three values missing, so the tree stays empty.
        if (! c.tempo.isVoid())
        {
            tree.setProperty (IDs::Tempo, c.tempo, nullptr);
            tree.setProperty (IDs::TimeSigUpper, c.upper, nullptr);
            tree.setProperty (IDs::TimeSigLower, c.lower, nullptr);
        }

        TempoChangeCue loaded;
        loaded.loadFromTree (tree, false);
        EXPECT_EQ (loaded.getTempo(), 120.0f);
        EXPECT_EQ (loaded.getTimeSigUpper(), 4);
        EXPECT_EQ (loaded.getTimeSigLower(), 4);
    }
}
