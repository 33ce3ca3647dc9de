// The plug-in state and gain change cues on a chain of a real data module: the order
// of the state calls and what the controllers are told, the gain fade tick by tick,
// and the stored forms.

#include "app/DataModuleTestRig.h"
#include "cues/CueKindIdentifiers.h"
#include "cues/CueRunning.h"
#include "cues/GainChangeCue.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cues/PluginStateCue.h"
#include "engine/ProcessorTestDoubles.h"

using namespace DataModuleTestRig;

namespace
{
    using Report = std::pair<int, float>;
    using Reports = std::vector<Report>;

    // The data module's rig with one chain, "Keys", and a fake controller assignment attached to
    // it. Whatever the chain reports lands in the assignment's list of parameter id and value
    // pairs, in the order sent.
    struct StateRig : Rig
    {
        // The assignment is a member, so it exists before this body attaches it to the chain.
        StateRig()
        {
            chain = chains().createChain ("Keys");
            chain->addAssignment (&assignment);
        }

        // Detaches before the members go. The chain belongs to the base rig and outlives this
        // struct's members, so without this it would still hold the address of a destroyed
        // assignment.
        ~StateRig()     { if (chain != nullptr) chain->removeAssignment (&assignment); }

        // Hands over the reports so far and empties the list, so that the next call returns only
        // what was sent in between. Calling it and ignoring the result discards earlier reports.
        Reports takeReports()           { auto r = assignment.sent; assignment.sent.clear(); return r; }

        ProcessorChain* chain = nullptr;
        ProcessorTestDoubles::FakeAssignment assignment;
    };

    using ProcessorStateCueTest = SettingsFolderTest;
}

// Each case sets the four flags on one cue, fires it and compares both the chain's state and the
// exact list of reports, order included.
TEST_F (ProcessorStateCueTest, TheStateCueSetsTheFourStatesInOrderAndReportsEach)
{
    StateRig rig;
    ASSERT_NE (rig.chain, nullptr);

    PluginStateCue cue;
    EXPECT_EQ (cue.getDefaultName(), "Change Bypass & On/Off state of plugin");
    EXPECT_TRUE (cue.getEnableProcessing());
    EXPECT_FALSE (cue.getBypass() || cue.getAudioMute() || cue.getMidiMute());
    cue.setProcessor (rig.chain);

    struct Case { bool enable, bypass, audioMute, midiMute; };
    // From the first case to the second all four flags flip. From the second to the third bypass
    // stays true and audio mute stays false, yet four reports are still expected: a state is
    // reported even when it does not change.
    for (auto c : { Case { false, false, true, true }, Case { true, true, false, false }, Case { false, true, false, true } })
    {
        SCOPED_TRACE (std::to_string (c.enable) + std::to_string (c.bypass) + std::to_string (c.audioMute) + std::to_string (c.midiMute));
        cue.setEnableProcessing (c.enable);
        cue.setBypass (c.bypass);
        cue.setAudioMute (c.audioMute);
        cue.setMidiMute (c.midiMute);
        // Drops everything reported up to here, so the comparison below sees only what firing the
        // cue sends.
        rig.takeReports();

        EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
        EXPECT_EQ (rig.chain->isProcessingEnabled(), c.enable);
        EXPECT_EQ (rig.chain->isBypassed(), c.bypass);     // set after processing: the cue's bypass stays
        EXPECT_EQ (rig.chain->isAudioMuted(), c.audioMute);
        EXPECT_EQ (rig.chain->isMidiMuted(), c.midiMute);
        // Comparing whole vectors fixes the number and the order of the reports as well as their
        // values; a flag is told as 1.0 or 0.0.
        EXPECT_EQ (rig.takeReports(), (Reports { { QvProcessorBase::enableProcessingId, c.enable ? 1.0f : 0.0f },
                                                  { QvProcessorBase::bypassProcessingId, c.bypass ? 1.0f : 0.0f },
                                                  { QvProcessorBase::audioMuteId, c.audioMute ? 1.0f : 0.0f },
                                                  { QvProcessorBase::midiMuteId, c.midiMute ? 1.0f : 0.0f } }));
    }

    // Isolated: nothing changes, nothing is reported, the cue completes.
    rig.chain->setIsolated (true, false);
    // The last case left the chain bypassed. Asking for the opposite makes the check below
    // meaningful, as a cue that got through the isolation would clear the bypass.
    cue.setBypass (false);
    rig.takeReports();
    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
    EXPECT_TRUE (rig.chain->isBypassed());
    EXPECT_TRUE (rig.takeReports().empty());
}

// Runs fades of different lengths by hand, one advance a tick, and checks gains, mute and reports
// after each. The gains move in steps first; a separate last tick then sets the exact targets and
// the mute.
TEST_F (ProcessorStateCueTest, GainFadesStepOnEveryTickAndSetTheExactGainsAndTheMuteAtTheEnd)
{
    StateRig rig;
    ASSERT_NE (rig.chain, nullptr);

    struct Case { juce::int64 fadeTime; int stepTicks; int finalTick; };
    // A tick counts as 50 ms. 1000 ms gives 20 steps and ends on tick 21; 1020 ms needs a 21st
    // step for the remaining 20 ms and ends on tick 22; 30 ms is one step and a final tick; 0 has
    // no steps and ends on the first tick.
    for (auto c : { Case { 1000, 20, 21 }, Case { 1020, 21, 22 }, Case { 30, 1, 2 }, Case { 0, 0, 1 } })
    {
        SCOPED_TRACE (c.fadeTime);
        // The input rises from 0 to 1 while the output falls from 2 to 1. Both differ from their
        // target by 1, so one expected value serves both directions below.
        rig.chain->setInputGain (0.0f, false);
        rig.chain->setOutputGain (2.0f, false);
        // Starts muted, so the tick on which the cue lifts the mute can be seen.
        rig.chain->setAudioMuted (true, false);

        GainChangeCue cue;
        EXPECT_EQ (cue.getDefaultName(), "Change Plugin Gain");
        cue.setProcessor (rig.chain);
        cue.setInputGain (1.0f);
        cue.setOutputGain (1.0f);
        cue.setAudioMute (false);
        cue.setFadeTime (c.fadeTime);
        EXPECT_TRUE (cue.usesFadeTime());

        // Must come after the start gains are set, because the size of the step is worked out here
        // from the gains of the moment.
        cue.prepareToFire (rig.dm.get());
        rig.takeReports();

        for (int tick = 1; tick <= c.finalTick; ++tick)
        {
            SCOPED_TRACE (tick);
            cue.advance (nullptr, rig.dm.get());
            const auto reports = rig.takeReports();

            if (tick < c.finalTick)
            {
                // One twentieth of the difference a tick, never past the target.
                const auto expectedIn = juce::jmin (1.0f, 0.05f * (float) tick * (c.fadeTime == 30 ? 20.0f : 1.0f));
                // For 1020 ms the step is still 0.05, so tick 20 reaches 1.0 and tick 21 would
                // give 1.05; the limit holds it at 1.0. For 30 ms the first tick covers the whole
                // difference.
                EXPECT_NEAR (rig.chain->getInputGain(), expectedIn, 1.0e-5f);
                EXPECT_NEAR (rig.chain->getOutputGain(), 2.0f - expectedIn, 1.0e-5f);
                EXPECT_TRUE (rig.chain->isAudioMuted());
                EXPECT_FALSE (cue.isActionDone());
                // Only the two gains are reported during the fade, input first; the mute is left
                // out until the final tick.
                ASSERT_EQ (reports.size(), 2u);
                EXPECT_EQ (reports[0].first, QvProcessorBase::inputGainId);
                // Gains are reported scaled to 0 to 1 over a range of 0 to 4, so an output gain of
                // 1.95 after the first 0.05 step is told as 0.4875.
                EXPECT_FLOAT_EQ (reports[1].second, rig.chain->getOutputGain() * 0.25f);
            }
            else
            {
                // Compared exactly, unlike the ticks before: the last tick sets the target itself,
                // so rounding errors from adding up steps do not remain.
                EXPECT_EQ (rig.chain->getInputGain(), 1.0f);
                EXPECT_EQ (rig.chain->getOutputGain(), 1.0f);
                EXPECT_FALSE (rig.chain->isAudioMuted());
                EXPECT_TRUE (cue.isActionDone());
                EXPECT_EQ (reports, (Reports { { QvProcessorBase::inputGainId, 0.25f },
                                               { QvProcessorBase::outputGainId, 0.25f },
                                               { QvProcessorBase::audioMuteId, 0.0f } }));
            }
        }

        // The final tick adds no time: the 1000 ms fade shows 20 * 50 = 1000, the 1020 ms fade 21
        // * 50 = 1050 and the immediate change 0.
        EXPECT_EQ (cue.getRunElapsed(), (juce::int64) c.stepTicks * 50);
    }
}

// Uses a second chain, which can be removed while the cue is still fading it.
TEST_F (ProcessorStateCueTest, AGainFadeEndsWhenItsProcessorGoesAndTheStepIsTakenAtGo)
{
    StateRig rig;
    auto* other = rig.chains().createChain ("Pads");
    ASSERT_NE (other, nullptr);
    other->setInputGain (0.0f, false);
    other->setOutputGain (0.0f, false);

    GainChangeCue cue;
    cue.setProcessor (other);
    cue.setInputGain (1.0f);
    cue.setOutputGain (1.0f);
    cue.setFadeTime (1000);
    cue.setPreWait (100);
    cue.prepareToFire (rig.dm.get());
    // From 0 to 1 in 1000 ms is 20 ticks of 1/20 each. The step is known before the pre-wait has
    // begun to run.
    EXPECT_FLOAT_EQ (cue.getInputStep(), 0.05f);

    // Moved during the pre-wait: the step fixed at GO goes on from the new value.
    cue.advance (nullptr, rig.dm.get());
    other->setInputGain (0.5f, false);
    cue.advance (nullptr, rig.dm.get());
    cue.advance (nullptr, rig.dm.get());
    // Two ticks used up the 100 ms pre-wait, and the third took one step: 0.5 + 0.05 = 0.55. A
    // step worked out anew from 0.5 would have been 0.025 and given 0.525. The output, not moved
    // by hand, shows that exactly one step was taken.
    EXPECT_NEAR (other->getInputGain(), 0.55f, 1.0e-6f);
    EXPECT_NEAR (other->getOutputGain(), 0.05f, 1.0e-6f);

    // Gone during the fade, the processor ends the cue at the next tick.
    rig.chains().removeChain (other, false);
    // The message loop has to run before the cue's processor reads as null, hence the pumping
    // instead of a direct check.
    ASSERT_TRUE (pumpUntil ([&cue] { return cue.getProcessor() == nullptr; }));
    // Losing the processor does not complete the action by itself; the cue notices on its next
    // advance.
    EXPECT_FALSE (cue.isActionDone());
    cue.advance (nullptr, rig.dm.get());
    EXPECT_TRUE (cue.isActionDone());
}

#if CORVANE_HAVE_TEST_PLUGINS
// A state cue fired from a list mutes a mono-output plug-in in a stereo chain: one block
// fading both channels, then silence on both, and a second cue fades both back in.
TEST_F (ProcessorStateCueTest, AStateCueFromAListMutesAMonoOutputPluginOnEveryChannelOfItsChain)
{
    StateRig rig;
    ASSERT_NE (rig.chain, nullptr);
    rig.core().closeAudioDevice();   // the test plays the chain itself
    auto* mono = rig.loadIntoChain (rig.describe ("VST", TestPluginPaths::monoVst), *rig.chain);
    ASSERT_NE (mono, nullptr);
    // One output in a chain of two channels is the point of the test: the plug-in writes only the
    // left one, and the mute must also silence the right one, which merely passes it.
    ASSERT_EQ (mono->getTotalNumOutputChannels(), 1);
    ASSERT_EQ (rig.chain->getTotalNumOutputChannels(), 2);

    auto& manager = *rig.dm->getCueListManager();
    auto* list = manager.addNewCueList();
    ASSERT_NE (list, nullptr);

    // Adds a cue that differs from a fresh one only in its processor and mute flag, so firing it
    // leaves processing on and bypass off. The list takes ownership, and the returned pointer is
    // for use in the test only.
    auto addStateCue = [&] (bool mute)
    {
        auto cue = std::make_unique<PluginStateCue>();
        cue->setProcessor (mono);
        cue->setAudioMute (mute);
        return static_cast<PluginStateCue*> (list->addSubCue (std::move (cue), -1, false));
    };

    auto* muteCue = addStateCue (true);
    auto* unmuteCue = addStateCue (false);

    // Fires through the list as in a show: the cue is first made the next one, then GO starts it
    // and the manager's ticks advance it. Ten ticks are the limit, so a cue that never completes
    // fails here instead of looping for ever.
    auto fire = [&] (Cue* cue)
    {
        list->setNextCue (cue);
        list->goNext();

        for (int tick = 0; tick < 10 && ! cue->isActionDone(); ++tick)
            manager.tickAllLists();

        ASSERT_TRUE (cue->isActionDone());
    };

    const auto numSamples = rig.chain->getBlockSize();
    ASSERT_GT (numSamples, 0);

    // Plays one block of constant level, 0.5 left and 0.25 right, through the chain and returns
    // what came out. Different levels tell the channels apart, and a constant input makes any
    // change over the block the work of the fade.
    auto block = [&]
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, numSamples);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, numSamples);
        juce::MidiBuffer midi;
        rig.chain->processBlock (buffer, midi);
        return buffer;
    };

    // Compares each sample of both channels with its unfaded level times the ramp at that
    // position. It stops at the first mismatch, as a failed ASSERT returns from the lambda.
    auto expectRamp = [&] (const juce::AudioBuffer<float>& heard, std::function<float (int)> ramp, const char* what)
    {
        SCOPED_TRACE (what);
        // The left level is (0.5 + 0.25) / 2 = 0.375.
        const float playing[] { 0.375f, 0.25f };   // the mean on the left; the right passes the plug-in

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (heard.getSample (ch, i), playing[ch] * ramp (i), 1.0e-6f) << "channel " << ch << " sample " << i;
    };

    // Kept as a float so that i / n in the ramps is not an integer division, which would give 0
    // for every sample.
    const auto n = (float) numSamples;
    // The output of the first block is not checked; comparing starts with the second.
    block();
    expectRamp (block(), [] (int) { return 1.0f; }, "playing");

    fire (muteCue);
    EXPECT_TRUE (mono->isAudioMuted());
    // The ramp begins at full level on sample 0 and ends one step above silence, at 1 / n, so
    // exact zero is first expected in the following block.
    expectRamp (block(), [n] (int i) { return 1.0f - (float) i / n; }, "the fade block");
    expectRamp (block(), [] (int) { return 0.0f; }, "the block after it");
    expectRamp (block(), [] (int) { return 0.0f; }, "the next one");

    fire (unmuteCue);
    EXPECT_FALSE (mono->isAudioMuted());
    // The mirror image: sample 0 is silent, the last one is at (n - 1) / n, and full level is
    // reached with the next block.
    expectRamp (block(), [n] (int i) { return (float) i / n; }, "the fade-in");
    expectRamp (block(), [] (int) { return 1.0f; }, "playing again");
}
#endif

TEST (ProcessorStateCue, StoredFormsAndTheirDefaults)
{
    PluginStateCue state;
    state.setEnableProcessing (false);
    state.setMidiMute (true);
    // Two flags were changed from their defaults and two left at false. As a missing flag reads as
    // true, the two that come back false also show that false values are written out.
    auto loadedState = CueRunning::roundTrip (state);
    EXPECT_FALSE (loadedState->getEnableProcessing());
    EXPECT_FALSE (loadedState->getBypass());
    EXPECT_FALSE (loadedState->getAudioMute());
    EXPECT_TRUE (loadedState->getMidiMute());

    // A stored state cue without its flags reads all four as true.
    PluginStateCue bareState;
    bareState.loadFromTree (juce::ValueTree ("QVCue"), false);
    // A fresh cue has bypass and both mutes off, so here loading replaced them and did not just
    // keep what was there.
    EXPECT_TRUE (bareState.getEnableProcessing() && bareState.getBypass() && bareState.getAudioMute() && bareState.getMidiMute());

    // A new gain cue starts with both gains at 0, whereas a stored one without gains loads as 1,
    // checked at the end of this test.
    GainChangeCue gain;
    EXPECT_EQ (gain.getInputGain(), 0.0f);
    EXPECT_EQ (gain.getOutputGain(), 0.0f);
    gain.setInputGain (0.5f);
    gain.setOutputGain (3.0f);
    gain.setAudioMute (true);
    juce::ValueTree tree ("QVCue");
    gain.saveToTree (tree);
    EXPECT_TRUE (tree[IDs::inputGain].isDouble());

    std::unique_ptr<Cue> holder;
    auto* copy = CueRunning::cloneOf (gain, holder);
    ASSERT_NE (copy, nullptr);
    // The copy takes over the settings but not the identity: it gets a uid of its own.
    EXPECT_NE (copy->getUid(), gain.getUid());
    EXPECT_EQ (copy->getInputGain(), 0.5f);
    EXPECT_EQ (copy->getOutputGain(), 3.0f);
    EXPECT_TRUE (copy->getAudioMute());

    GainChangeCue bareGain;
    bareGain.loadFromTree (juce::ValueTree ("QVCue"), false);
    // Unity and not the 0 of a fresh cue: the missing properties are replaced on loading.
    EXPECT_EQ (bareGain.getInputGain(), 1.0f);
    EXPECT_EQ (bareGain.getOutputGain(), 1.0f);
    EXPECT_FALSE (bareGain.getAudioMute());
}

// Writes each odd value into an otherwise normally stored cue, loads it, and then fires it to see
// the same gain arrive at the chain.
TEST_F (ProcessorStateCueTest, StoredGainsThatAreNoNumberKeepUnityAndTheOthersStayWithinZeroToFour)
{
    StateRig rig;
    ASSERT_NE (rig.chain, nullptr);
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { const char* what; juce::var stored; float gain; };
    // Infinity gives 1 and not 4, so it is treated as no number before the range is applied.
    // Finite values are limited instead: 1e6 becomes 4 and -2 becomes 0.
    const Case cases[] = {
        { "not a number", nan,                                      1.0f },
        { "infinite",     std::numeric_limits<double>::infinity(),  1.0f },
        { "1e6",          1.0e6,                                    4.0f },
        { "negative",     -2.0,                                     0.0f },
        { "text",         "loud",                                   1.0f },
        { "as stored",    0.5,                                      0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GainChangeCue stored;
        stored.setProcessor (rig.chain);
        juce::ValueTree tree ("QVCue");
        // Saving a complete cue first keeps the rest of the tree valid, above all the processor:
        // the loaded cue below is never given one, yet it has to reach the chain when fired.
        stored.saveToTree (tree);
        tree.setProperty ("inputGain", c.stored, nullptr);
        tree.setProperty ("outputGain", c.stored, nullptr);

        GainChangeCue cue;
        cue.loadFromTree (tree, false);
        EXPECT_EQ (cue.getInputGain(), c.gain);
        EXPECT_EQ (cue.getOutputGain(), c.gain);

        // Fired, the processor gets the same: never a NaN behind a fader at full gain.
        EXPECT_GT (CueRunning::fireAndRun (cue, rig.dm.get()), 0);
        EXPECT_EQ (rig.chain->getInputGain(), c.gain);
        EXPECT_EQ (rig.chain->getOutputGain(), c.gain);
    }
}
