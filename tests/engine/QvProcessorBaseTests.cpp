/*
 * Tests the state a processor keeps and everyone who hears of a change to it: listeners,
 * controller assignments, the learning manager, cues and the stored show. Most tests build a
 * TestProcessor, attach recording fakes, call a setter or a control entry point and compare the
 * logs with the exact calls expected. Others run audio or MIDI buffers through it to check gain
 * ramps and note release. Locals attached to a processor are mostly declared after it and so die
 * first, which is why tests detach them before the scope ends.
 */
#include <gtest/gtest.h>

#include "ProcessorTestDoubles.h"
#include "common/AllocationCounter.h"
#include "controllers/ControlTransform.h"
#include "cues/Cue.h"
#include "engine/Identifiers.h"
#include "engine/PluginSnapshot.h"
#include "engine/ShowRun.h"
#include "engine/processorSettingsContainer.h"

#include <optional>

using namespace ProcessorTestDoubles;

TEST (QvProcessorBase, StartsEnabledUnmutedAtUnityWithIdProcessor0)
{
    TestProcessor p (nullptr);

    EXPECT_TRUE (p.isProcessingEnabled());
    EXPECT_FALSE (p.isBypassed());
    EXPECT_FALSE (p.isAudioMuted());
    EXPECT_FALSE (p.isMidiMuted());
    EXPECT_FALSE (p.isIsolated());
    EXPECT_EQ (p.getInputGain(), 1.0f);
    EXPECT_EQ (p.getOutputGain(), 1.0f);
    // The gain the ramp has reached so far, as opposed to the target from getInputGain. Starting
    // it at unity means the first block does not fade in.
    EXPECT_EQ (p.getProcessingState().currentInputGain.load(), 1.0f);
    EXPECT_EQ (p.getColour().getARGB(), 0u);
    EXPECT_FALSE (p.isSelected());
    EXPECT_EQ (p.getActiveCue(), nullptr);
    EXPECT_FALSE (p.isFadePending());
    EXPECT_EQ (p.getControllableId(), "Processor0");
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
}

TEST (QvProcessorBase, ControllableIdIsTheUnsignedId)
{
    TestProcessor p (nullptr);
    // Read as a signed int this id would be -2, so the expected text proves that it is formatted
    // as unsigned.
    p.setId (0xfffffffeu);
    EXPECT_EQ (p.getControllableId(), "Processor4294967294");
    EXPECT_EQ (p.findControllable ("Processor4294967294"), &p);
    // The lookup is case sensitive: a lower-case first letter finds nothing.
    EXPECT_EQ (p.findControllable ("processor4294967294"), nullptr);
}

// Every setter, its listener calls, the fade request and what reaches the controls
// with notify on and off.
TEST (QvProcessorBase, StateSettersNotifyListenersAndReportOnlyWhenAsked)
{
    // One setter with what it must cause. Listeners are called whether or not notify is set;
    // notify only decides whether the assignments get the reported value. The arms flag says
    // whether the setter leaves a fade pending, which here holds for enabling and audio mute
    // alone.
    struct Case
    {
        const char* name;
        std::function<void (QvProcessorBase&, bool notify)> set;
        std::function<bool (QvProcessorBase&)> changed;
        juce::StringArray listenerCalls;
        int parameterId;
        float reported;
        bool arms;
    };

    // Switches send two calls, in this order; gains send only the first one.
    const juce::StringArray stateCalls { "processorChanged", "stateChanged" };
    const juce::StringArray gainCalls { "processorChanged" };

    // Each row moves away from the default, so the changed check cannot pass by accident. Gains
    // are reported as a quarter of their value: 2.0 goes out as 0.5 and 3.0 as 0.75.
    const Case cases[] = {
        { "enable",   [] (QvProcessorBase& p, bool n) { p.setProcessingEnabled (false, n); }, [] (QvProcessorBase& p) { return ! p.isProcessingEnabled(); }, stateCalls, 0x3000, 0.0f, true },
        { "bypass",   [] (QvProcessorBase& p, bool n) { p.setBypassed (true, n); },           [] (QvProcessorBase& p) { return p.isBypassed(); },             stateCalls, 0x3001, 1.0f, false },
        { "mute",     [] (QvProcessorBase& p, bool n) { p.setAudioMuted (true, n); },         [] (QvProcessorBase& p) { return p.isAudioMuted(); },           stateCalls, 0x3002, 1.0f, true },
        { "midiMute", [] (QvProcessorBase& p, bool n) { p.setMidiMuted (true, n); },          [] (QvProcessorBase& p) { return p.isMidiMuted() && p.getMidiProperties().isMute(); }, stateCalls, 0x3003, 1.0f, false },
        { "isolate",  [] (QvProcessorBase& p, bool n) { p.setIsolated (true, n); },           [] (QvProcessorBase& p) { return p.isIsolated(); },             stateCalls, 0x3006, 1.0f, false },
        { "inGain",   [] (QvProcessorBase& p, bool n) { p.setInputGain (2.0f, n); },          [] (QvProcessorBase& p) { return p.getInputGain() == 2.0f; },  gainCalls, 0x3004, 0.5f, false },
        { "outGain",  [] (QvProcessorBase& p, bool n) { p.setOutputGain (3.0f, n); },         [] (QvProcessorBase& p) { return p.getOutputGain() == 3.0f; }, gainCalls, 0x3005, 0.75f, false },
    };

    for (const auto& c : cases)
    {
        for (bool notify : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (notify ? " notify" : " silent"));
            // Fresh objects for every pass, so the fade request and the logs of one case cannot
            // leak into the next.
            FakeEnvironment env;
            TestProcessor p (&env);
            FakeAssignment assignment;
            p.addAssignment (&assignment);
            juce::StringArray calls;
            RecordingListener listener (calls);
            p.addProcessorListener (&listener);

            c.set (p, notify);

            EXPECT_TRUE (c.changed (p));
            EXPECT_EQ (calls, c.listenerCalls);
            EXPECT_EQ (p.isFadePending(), c.arms);

            if (notify)
            {
                ASSERT_EQ (assignment.sent.size(), 1u);
                EXPECT_EQ (assignment.sent[0].first, c.parameterId);
                EXPECT_FLOAT_EQ (assignment.sent[0].second, c.reported);
            }
            else
            {
                EXPECT_TRUE (assignment.sent.empty());
            }

            // The same value again still notifies and reports.
            c.set (p, notify);
            // No setter may return early on an equal value: the second identical call doubles the
            // listener log and, with notify, adds a second report.
            EXPECT_EQ (calls.size(), 2 * c.listenerCalls.size());
            EXPECT_EQ (assignment.sent.size(), notify ? 2u : 0u);
            p.removeProcessorListener (&listener);
            p.removeAssignment (&assignment);
        }
    }
}

TEST (QvProcessorBase, GainReportOffersTheTargetToLearnButSwitchesDoNot)
{
    FakeEnvironment env;
    TestProcessor p (&env);
    env.manager.learning = true;

    // The switch does report to assignments, but by a path that does not offer the parameter to
    // the learning manager. Only the gain call below leaves an entry.
    p.setBypassed (true, true);
    EXPECT_TRUE (env.manager.learned.empty());

    p.setInputGain (2.0f, true);
    ASSERT_EQ (env.manager.learned.size(), 1u);
    EXPECT_EQ (env.manager.learned[0].first, static_cast<QvControllable*> (&p));
    EXPECT_EQ (env.manager.learned[0].second, 0x3004);
    EXPECT_FLOAT_EQ (p.getParameterValue (0x3004), 0.5f);
}

TEST (QvProcessorBase, ParameterValuesFollowTheState)
{
    TestProcessor p (nullptr);
    p.setProcessingEnabled (false, false);
    p.setAudioMuted (true, false);
    p.setOutputGain (4.0f, false);

    // The output gain of 4.0 gives 1.0, the top of the control range, and the untouched input gain
    // of 1.0 gives 0.25. Select reads as 0 on an unselected processor, and ids that are not known
    // give -1, which no real parameter here returns.
    struct Case { int id; float value; };
    for (auto c : { Case { 0x3000, 0.0f }, Case { 0x3001, 0.0f }, Case { 0x3002, 1.0f }, Case { 0x3003, 0.0f },
                    Case { 0x3004, 0.25f }, Case { 0x3005, 1.0f }, Case { 0x3006, 0.0f }, Case { 0x3007, 0.0f },
                    Case { 0x3008, -1.0f }, Case { -1, -1.0f }, Case { 0, -1.0f } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_FLOAT_EQ (p.getParameterValue (c.id), c.value);
    }
}

TEST (QvProcessorBase, ControlsSetTheStateWithoutEchoingBack)
{
    struct Case { int id; float value; std::function<bool (QvProcessorBase&)> check; };

    // Controls work on a 0 to 1 scale, so gains are multiplied by four on the way in: 0.5 sets 2.0
    // and 0.25 sets 1.0. The 0.7 for audio mute shows that a switch turns on without needing a
    // full 1.0.
    const Case cases[] = {
        { 0x3000, 0.0f, [] (QvProcessorBase& p) { return ! p.isProcessingEnabled(); } },
        { 0x3001, 1.0f, [] (QvProcessorBase& p) { return p.isBypassed(); } },
        { 0x3002, 0.7f, [] (QvProcessorBase& p) { return p.isAudioMuted(); } },
        { 0x3003, 1.0f, [] (QvProcessorBase& p) { return p.isMidiMuted(); } },
        { 0x3006, 1.0f, [] (QvProcessorBase& p) { return p.isIsolated(); } },
        { 0x3004, 0.5f, [] (QvProcessorBase& p) { return p.getInputGain() == 2.0f; } },
        { 0x3005, 0.25f, [] (QvProcessorBase& p) { return p.getOutputGain() == 1.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        FakeEnvironment env;
        TestProcessor p (&env);
        FakeAssignment assignment;
        p.addAssignment (&assignment);
        // The output gain case expects 1.0, which is also the default, so the gain is moved away
        // first. This happens before the listener is added, leaving the first logged call to the
        // control itself.
        p.setOutputGain (2.0f, false);
        juce::StringArray calls;
        RecordingListener listener (calls);
        p.addProcessorListener (&listener);
        ControlTransform plain;

        EXPECT_TRUE (p.setParameterFromControl (c.id, c.value, plain));
        EXPECT_TRUE (c.check (p));
        // A value that came from a control is not sent back to the assignments, as with notify
        // off, while the listeners still hear of it.
        EXPECT_TRUE (assignment.sent.empty());
        EXPECT_EQ (calls[0], "processorChanged");
        p.removeProcessorListener (&listener);
        p.removeAssignment (&assignment);
    }
}

TEST (QvProcessorBase, ToggleControlsFlipTheCurrentState)
{
    TestProcessor p (nullptr);
    // One transform serves all three calls: a press flips whatever the state is now, and a release
    // leaves it alone. The sequence is off, on, still on, off.
    ControlTransform toggle;
    toggle.setToggle (true);

    p.setParameterFromControl (0x3001, 1.0f, toggle);
    EXPECT_TRUE (p.isBypassed());
    p.setParameterFromControl (0x3001, 0.0f, toggle);   // release
    EXPECT_TRUE (p.isBypassed());
    p.setParameterFromControl (0x3001, 1.0f, toggle);
    EXPECT_FALSE (p.isBypassed());
}

TEST (QvProcessorBase, SelectModeIgnoresControlsOnAnUnselectedProcessorExceptSelect)
{
    FakeEnvironment env;
    TestProcessor p (&env);
    ControlTransform selectMode;
    selectMode.setSelectMode (true);

    for (int id : { 0x3000, 0x3001, 0x3002, 0x3003, 0x3004, 0x3005, 0x3006 })
    {
        SCOPED_TRACE (id);
        // The values would change the state if they got through: enabling starts on, so it is sent
        // 0, and a gain sent 1.0 would become 4.0. True is returned all the same, since an ignored
        // control still counts as handled.
        EXPECT_TRUE (p.setParameterFromControl (id, id == 0x3000 ? 0.0f : 1.0f, selectMode));
    }

    EXPECT_TRUE (p.isProcessingEnabled());
    EXPECT_FALSE (p.isBypassed());
    EXPECT_EQ (p.getInputGain(), 1.0f);
    EXPECT_TRUE (env.selection.selected.empty());

    // Select is the one control let through while unselected; otherwise a processor could not be
    // selected from a controller in this mode.
    EXPECT_TRUE (p.setParameterFromControl (0x3007, 0.0f, selectMode));   // the value is not looked at
    ASSERT_EQ (env.selection.selected.size(), 1u);
    EXPECT_EQ (env.selection.selected[0], &p);

    // Once the processor is selected, the same transform that was ignored above takes effect.
    p.setSelected (true);
    EXPECT_TRUE (p.setParameterFromControl (0x3001, 1.0f, selectMode));
    EXPECT_TRUE (p.isBypassed());
}

TEST (QvProcessorBase, UnknownParametersAreNotHandled)
{
    TestProcessor p (nullptr);
    ControlTransform plain;
    EXPECT_FALSE (p.setParameterFromControl (0x3008, 1.0f, plain));
    EXPECT_FALSE (p.setParameterFromControl (5, 1.0f, plain));
    EXPECT_TRUE (p.setParameterFromControl (0x3007, 1.0f, plain));   // no selection: nothing, but handled
}

TEST (QvProcessorBase, ParameterTreeHasTheProcessingStateGroupLast)
{
    TestProcessor p (nullptr);
    p.setId (17);
    juce::ValueTree parent ("Root");
    // A child that is already there must stay first, which shows that the group is appended and
    // not put in place of the others.
    parent.appendChild (juce::ValueTree ("Existing"), nullptr);

    p.fillParameterTree (parent);

    ASSERT_EQ (parent.getNumChildren(), 2);
    auto group = parent.getChild (1);
    EXPECT_EQ (group.getType().toString(), "ControllerMapNode");
    EXPECT_EQ (group["ctrl_ParameterName"].toString(), "Processing State");
    // The group is only a heading: its id of -1 matches no parameter, and getParameterValue
    // answers -1 for it too.
    EXPECT_EQ ((int) group["ctrl_ParameterId"], -1);
    EXPECT_EQ (group["ctrl_ControllableId"].toString(), "Processor17");

    struct Node { int id; const char* name; };
    // The order is part of the expectation and does not follow the ids: Select comes first, and
    // Isolate stands before the two gains.
    const Node expected[] = { { 0x3007, "Select" }, { 0x3000, "Enable Processing" }, { 0x3001, "Bypass Processing" },
                              { 0x3002, "Audio Mute" }, { 0x3003, "Midi Mute" }, { 0x3006, "Isolate" },
                              { 0x3004, "Input Gain" }, { 0x3005, "Output Gain" } };
    ASSERT_EQ (group.getNumChildren(), 8);

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        auto node = group.getChild (i);
        EXPECT_EQ ((int) node[IDs::ctrl_ParameterId], expected[i].id);
        EXPECT_EQ (node[IDs::ctrl_ParameterName].toString(), expected[i].name);
        EXPECT_EQ (node[IDs::ctrl_ControllableId].toString(), "Processor17");
        // The position of each property is checked as well, because a lookup by name would not
        // notice two of them swapped.
        EXPECT_EQ (node.getPropertyName (0), IDs::ctrl_ControllableId);
        EXPECT_EQ (node.getPropertyName (1), IDs::ctrl_ParameterId);
        EXPECT_EQ (node.getPropertyName (2), IDs::ctrl_ParameterName);
    }
}

TEST (QvProcessorBase, ListenersAreCalledLastToFirstAndMayRemoveThemselves)
{
    TestProcessor p (nullptr);
    juce::StringArray calls;
    RecordingListener a (calls, "a "), b (calls, "b "), c (calls, "c ");
    p.addProcessorListener (&a);
    p.addProcessorListener (&b);
    p.addProcessorListener (&c);
    // Adding b again is ignored and does not move it: the calls below still run c, b, a.
    p.addProcessorListener (&b);        // already there
    p.addProcessorListener (nullptr);
    EXPECT_EQ (p.getNumProcessorListeners(), 3);

    // Removes the middle listener during its own call; a, which comes after it in the walk, must
    // still be reached.
    b.onChange = [&] { p.removeProcessorListener (&b); };
    p.sendProcessorChanged();
    EXPECT_EQ (calls, juce::StringArray ({ "c processorChanged", "b processorChanged", "a processorChanged" }));

    calls.clear();
    // Now the listener called first, which is the last in the list, removes itself. The entry for
    // b is missing because it left in the round before.
    c.onChange = [&] { p.removeProcessorListener (&c); };
    p.sendProcessorChanged();
    EXPECT_EQ (calls, juce::StringArray ({ "c processorChanged", "a processorChanged" }));

    calls.clear();
    p.sendStructureChanged (2);
    p.sendChannelsChanged();
    EXPECT_EQ (calls, juce::StringArray ({ "a structureChanged 2", "a channelsChanged" }));
}

TEST (QvProcessorBase, RenameWithNotifyTellsListenersThenItself)
{
    TestProcessor p (nullptr);
    juce::StringArray calls;
    RecordingListener a (calls, "a "), b (calls, "b ");
    p.addProcessorListener (&a);
    p.addProcessorListener (&b);

    // Without notify the name is stored, but neither the listeners nor the processor's own hook
    // hear of it.
    p.setName ("Lead", false);
    EXPECT_EQ (p.getName(), "Lead");
    EXPECT_TRUE (calls.isEmpty());
    EXPECT_EQ (p.ownNameChanges, 0);

    // The name is the same as before and the calls are still made. All listeners get
    // processorChanged before the first one gets nameChanged, and the processor's own hook runs
    // once.
    p.setName ("Lead", true);
    EXPECT_EQ (calls, juce::StringArray ({ "b processorChanged", "a processorChanged", "b nameChanged", "a nameChanged" }));
    EXPECT_EQ (p.ownNameChanges, 1);
}

TEST (QvProcessorBase, MidiChannelEditsRequestNotesOffAndTellListenersOnce)
{
    struct Case { std::vector<std::pair<int, bool>> calls; juce::Array<int> expected; };

    // Channel 99 stands for all channels and empties the list. An exclusive edit replaces the
    // list, so 3 then 5 leaves only 5. A plain edit adds to it, so 2 then 7 gives both, and
    // repeating 5 neither doubles nor removes it.
    const Case cases[] = {
        { { { 3, false }, { 99, false } }, {} },
        { { { 3, false }, { 5, true } }, { 5 } },
        { { { 5, false }, { 5, false } }, { 5 } },
        { { { 2, false }, { 7, false } }, { 2, 7 } },
    };

    for (const auto& c : cases)
    {
        TestProcessor p (nullptr);
        juce::StringArray calls;
        RecordingListener listener (calls);
        p.addProcessorListener (&listener);

        for (auto [channel, exclusive] : c.calls)
        {
            SCOPED_TRACE (channel);
            // Takes any earlier request away, so the check below sees only the one made by this
            // edit. Without it the second edit would pass on the request left by the first.
            p.getMidiProperties().takeAllNotesOffRequest();
            const int before = calls.size();
            p.setMidiChannel (channel, exclusive);
            EXPECT_TRUE (p.getMidiProperties().isAllNotesOffRequested());
            EXPECT_EQ (calls.size(), before + 1);
        }

        EXPECT_EQ (p.getMidiProperties().getChannels(), c.expected);
        p.removeProcessorListener (&listener);
    }
}

TEST (QvProcessorBase, MidiChannelQueriesAndWholeListReplacement)
{
    TestProcessor p (nullptr);
    // An empty list means all channels: asking for 99 gives true, while asking for a single
    // channel gives false because it is not listed.
    EXPECT_TRUE (p.isMidiChannelEnabled (99));
    EXPECT_FALSE (p.isMidiChannelEnabled (1));
    EXPECT_EQ (p.getMidiChannelText(), "All");

    juce::StringArray calls;
    RecordingListener listener (calls);
    p.addProcessorListener (&listener);
    // Replacing the whole list asks for notes off as a single edit does, but calls no listener; a
    // caller that needs them told has to see to it.
    p.setMidiChannels ({ 3, 1 });
    EXPECT_TRUE (calls.isEmpty());
    EXPECT_TRUE (p.getMidiProperties().isAllNotesOffRequested());
    EXPECT_TRUE (p.isMidiChannelEnabled (3));
    EXPECT_FALSE (p.isMidiChannelEnabled (99));
    // The text keeps the order in which the channels were given and ends each with a space, the
    // last one too.
    EXPECT_EQ (p.getMidiChannelText(), "3 1 ");
    p.removeProcessorListener (&listener);
}

TEST (QvProcessorBase, GainRampsReachTheTargetInOneBlockWithoutAStep)
{
    TestProcessor p (nullptr);
    constexpr int n = 64;
    juce::AudioBuffer<float> buffer (2, n);

    struct Stage { std::function<void()> set; std::function<void (juce::AudioBuffer<float>&)> apply; float start, end; };

    // The stages share one processor, so their order matters: each ramp starts where the previous
    // one of the same kind ended. The second stage sets nothing and must hold 2.0 flat, and the
    // first output stage starts at 1.0, untouched by the input gains before it.
    const Stage stages[] = {
        { [&] { p.setInputGain (2.0f, false); },  [&] (auto& b) { p.applyInputGainRamp (b); },  1.0f, 2.0f },
        { [] {},                                  [&] (auto& b) { p.applyInputGainRamp (b); },  2.0f, 2.0f },
        { [&] { p.setInputGain (0.0f, false); },  [&] (auto& b) { p.applyInputGainRamp (b); },  2.0f, 0.0f },
        { [&] { p.setOutputGain (0.5f, false); }, [&] (auto& b) { p.applyOutputGainRamp (b); }, 1.0f, 0.5f },
        { [&] { p.setOutputGain (3.0f, false); }, [&] (auto& b) { p.applyOutputGainRamp (b); }, 0.5f, 3.0f },
    };

    int stageIndex = 0;

    for (const auto& s : stages)
    {
        SCOPED_TRACE (stageIndex++);
        // Refilled with ones for each stage, so that every sample read back is the gain applied to
        // it.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 1.0f);

        s.set();
        s.apply (buffer);

        // The ramp is divided by n and not n - 1, so its last sample stops one step short of the
        // target. From 1.0 to 2.0 over 64 samples, sample 63 is 1.984375 and the next block begins
        // at 2.0, which avoids repeating a value at the seam.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), s.start + (float) i * (s.end - s.start) / (float) n, 1.0e-5f) << "sample " << i;
    }

    // After its block the reached gain equals the target exactly, so that the next ramp has no
    // rest to make up.
    EXPECT_EQ (p.getProcessingState().currentInputGain.load(), 0.0f);
    EXPECT_EQ (p.getProcessingState().currentOutputGain.load(), 3.0f);
}

TEST (QvProcessorBase, GainRampsAllocateNothing)
{
    TestProcessor p (nullptr);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // JUCE marks a cleared buffer as silent and skips gain work on it. Writing one sample lifts
    // that mark, so the ramps below really process the data.
    buffer.setSample (0, 0, 1.0f);

    AllocationCounter::reset();
    {
        // The buffer is built before counting begins, and the scope closes before the expectation,
        // so neither adds to the count.
        AllocationCounter::ScopedCounting counting;
        for (int i = 0; i < 100; ++i)
        {
            p.applyInputGainRamp (buffer);
            p.applyOutputGainRamp (buffer);
        }
    }
    EXPECT_EQ (AllocationCounter::getCount(), 0);
}

TEST (QvProcessorBase, SelectingAsksTheActiveMapForThisProcessorsFeedback)
{
    FakeEnvironment env;
    TestProcessor p (&env);
    p.setId (4);

    p.setSelected (true);
    EXPECT_TRUE (p.isSelected());
    p.setSelected (false);
    EXPECT_FALSE (p.isSelected());
    // Deselecting asks for feedback just as selecting does, hence two equal entries.
    EXPECT_EQ (env.manager.feedbackRequests, juce::StringArray ({ "Processor4", "Processor4" }));

    TestProcessor alone (nullptr);
    alone.setSelected (true);   // no manager: only the flag
    EXPECT_TRUE (alone.isSelected());
}

TEST (QvProcessorBase, ANewCueStopsTheOneThatHadControl)
{
    TestProcessor p (nullptr);
    Cue first, second;

    p.setActiveCue (&first);
    // Giving control to the cue that already has it must not stop that cue.
    p.setActiveCue (&first);
    EXPECT_FALSE (first.isStopRequested());

    p.setActiveCue (&second);
    EXPECT_TRUE (first.isStopRequested());
    EXPECT_TRUE (first.isActionDone());
    EXPECT_EQ (p.getActiveCue(), &second);

    p.setActiveCue (nullptr);   // clearing stops nobody
    EXPECT_FALSE (second.isStopRequested());
    EXPECT_EQ (p.getActiveCue(), nullptr);

    {
        // The cue is destroyed while the processor still refers to it; afterwards getActiveCue has
        // to give null and not a dangling pointer.
        Cue gone;
        p.setActiveSnapshot (&gone);
    }
    EXPECT_EQ (p.getActiveCue(), nullptr);
    p.setActiveCue (&second);
    // With no cue in control there is nobody to stop, and the cue taking over is not marked
    // either.
    EXPECT_FALSE (second.isStopRequested());
}

TEST (QvProcessorBase, DeletingAProcessorRemovesItsAssignmentsAndWeakLinks)
{
    FakeEnvironment env;
    juce::WeakReference<QvProcessorBase> weak;
    {
        // The environment is declared outside this scope, so the manager is still alive to be told
        // when the processor is destroyed.
        TestProcessor p (&env);
        p.setId (9);             // never asked for its id
        weak = &p;
        EXPECT_EQ (weak.get(), &p);
    }
    EXPECT_EQ (weak.get(), nullptr);
    // The id text must be right even though nobody asked for it earlier, and the removal is
    // requested exactly once.
    EXPECT_EQ (env.manager.removedIds, juce::StringArray ({ "Processor9" }));
}

TEST (QvProcessorBase, ChannelLayoutChangesReachListeners)
{
    TestProcessor p (nullptr);
    juce::StringArray calls;
    RecordingListener listener (calls);
    p.addProcessorListener (&listener);

    // The bus starts with two channels, so mono is a real change. The check uses contains because
    // other listener calls may come along with it.
    EXPECT_TRUE (p.setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono()));
    EXPECT_TRUE (calls.contains ("channelsChanged"));
    p.removeProcessorListener (&listener);
}

TEST (QvProcessorBase, FlushReleasesHeldNotesAndClearsTheRequest)
{
    TestProcessor p (nullptr);
    auto& midi = p.getMidiProperties();
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Puts a held note into the keyboard state, so that the flush has something to release.
    midi.processMidi (block);

    // Only raises the flag; the flush below releases the note and clears the flag without another
    // block being processed.
    p.requestAllNotesOff();
    EXPECT_TRUE (midi.isAllNotesOffRequested());
    p.flushAllNotesOff();
    EXPECT_FALSE (midi.isAllNotesOffRequested());
    EXPECT_FALSE (midi.getKeyboardState().isNoteOn (1, 60));
}

TEST (QvProcessorBase, TheStoredStateShowsWhatTheUserSetFieldByFieldWhateverTheShowsRunSet)
{
    TestProcessor p (nullptr);
    p.setOutputGain (0.8f, false);
    p.setMidiMuted (true, false);
    // Nothing is kept aside while only the user has made changes.
    EXPECT_EQ (p.getUserStateBeforeShow(), nullptr);

    // What a stored tree's pass captures, and what a snapshot's update captures.
    const auto captured = [&p] (bool inStoredTree)
    {
        // Declared before the use that refers to it, so it is destroyed after it. The use has to
        // stay alive during captureFrom; when it is left empty, the same capture gives the live
        // values.
        PluginSnapshot::StatePass pass;
        std::optional<PluginSnapshot::StatePass::Use> use;

        if (inStoredTree)
            use.emplace (pass);

        processorSettingsContainer settings;
        settings.captureFrom (p);
        juce::ValueTree parent ("Parent");
        settings.saveToTree (parent);
        return parent.getChild (0);
    };

    {
        // While this object lives, setter calls count as the show's and not the user's. The scope
        // ends before either capture, so what the user had set must survive the run itself.
        const ShowRun::Acting run;
        p.setOutputGain (0.5f, true);
        p.setAudioMuted (true, false);
        p.setMidiMuted (false, false);
        // A second step by the run must not take the first step's 0.5 for the user's value: the
        // stored tree still has to show 0.8.
        p.setOutputGain (0.25f, true);   // a fade's next step
    }

    ASSERT_NE (p.getUserStateBeforeShow(), nullptr);
    EXPECT_EQ (p.getOutputGain(), 0.25f);

    const auto stored = captured (true), live = captured (false);
    EXPECT_FLOAT_EQ ((float) stored.getChildWithName (IDs::processorState)[IDs::outputGain], 0.8f);
    EXPECT_FALSE ((bool) stored.getChildWithName (IDs::processorState)[IDs::audioMute]);
    EXPECT_FLOAT_EQ ((float) live.getChildWithName (IDs::processorState)[IDs::outputGain], 0.25f);
    EXPECT_TRUE ((bool) live.getChildWithName (IDs::processorState)[IDs::audioMute]);
    // The user left MIDI mute on and the run turned it off, so the two MIDI nodes have to differ.
    EXPECT_NE (stored.getChildWithName (IDs::midi).toXmlString(), live.getChildWithName (IDs::midi).toXmlString())
        << "the MIDI mute as the user left it";

    // The user's own move, through a control too, is the user's for that field alone:
    // what the run set of the others stays out of the stored tree.
    struct Pass : QvControllable::Mapping
    {
        // Passes values straight through with a threshold of 0.5, so only the processor's own
        // handling is tested.
        bool mapToggle (float value, bool) override          { return value > 0.5f; }
        float mapContinuous (float value, float) override    { return value; }
        bool isSelectMode() const override                   { return false; }
    } mapping;

    p.setParameterFromControl (QvProcessorBase::inputGainId, 0.4f, mapping);
    const auto afterControl = captured (true).getChildWithName (IDs::processorState);
    EXPECT_FLOAT_EQ ((float) afterControl[IDs::inputGain], p.getInputGain());
    EXPECT_FLOAT_EQ ((float) afterControl[IDs::outputGain], 0.8f);
    EXPECT_FALSE ((bool) afterControl[IDs::audioMute]);

    // The run had already muted the audio, so the value does not change, only whose it is: from
    // here on the stored tree shows the mute.
    p.setAudioMuted (true, false);
    p.setBypassed (true, false);
    const auto afterSwitches = captured (true).getChildWithName (IDs::processorState);
    EXPECT_TRUE ((bool) afterSwitches[IDs::audioMute]);
    EXPECT_TRUE ((bool) afterSwitches[IDs::bypassed]);
    EXPECT_FLOAT_EQ ((float) afterSwitches[IDs::outputGain], 0.8f) << "the cue's gain, not the user's switch";

    // The user now sets the gain that the run had changed, so 0.6 replaces the 0.8 kept until now.
    p.setOutputGain (0.6f, false);
    EXPECT_FLOAT_EQ ((float) captured (true).getChildWithName (IDs::processorState)[IDs::outputGain], 0.6f);
}
