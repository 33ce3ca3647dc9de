// Settings containers of plain processors: capture, the stored element with its old
// spelling, full restore and the recall that a snapshot filter narrows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Identifiers.h"
#include "engine/ProcessorTestDoubles.h"
#include "engine/processorSettingsContainer.h"

namespace
{
    using namespace ProcessorTestDoubles;

    // The element type is written out as a literal, with a capital P unlike the class name. The
    // tests both expect it in saved trees and build elements with it by hand, so a change to the
    // stored name shows up here.
    const juce::Identifier containerType { "ProcessorSettingsContainer" };

    // Everything away from its default, as a user might have set it.
    void setUpSource (QvProcessorBase& p)
    {
        // Each value differs from what setUpTarget leaves, so a setting that was not carried over
        // can be told from one that was. The two gains also differ from each other, which would
        // expose a swap of input and output, and 0.5 and 0.25 are exact in binary, so the checks
        // can use == on floats.
        p.setId (4321);
        p.setName ("Lead Synth", false);
        p.setInputGain (0.5f, false);
        p.setOutputGain (0.25f, false);
        p.setBypassed (true, false);
        p.setProcessingEnabled (false, false);
        p.setAudioMuted (true, false);
        p.setMidiMuted (true, false);
        p.setIsolated (true, false);

        auto& midi = p.getMidiProperties();
        midi.setMidiThru (false);
        midi.setChannels ({ 2, 3 });
        midi.getModifiers().setEnabled (true, false, false);
        midi.getModifiers().setTranspose (5, false, false);
        midi.getModifiers().setChannelChange (3, false, false);
        midi.getFilterList().addEntry (MidiFilterEntry (1, 0, 0, 127, 0));
        midi.getFilterList().setEnabled (true, false);
        midi.getKeyZone().setEnabled (true, false);
        midi.getKeyZone().setLowerNote (10, false);
        midi.getKeyZone().setUpperNote (20, false);
    }

    // Defaults, except MIDI thru on, so that the stored thru-off is a change.
    void setUpTarget (QvProcessorBase& p)
    {
        // The id and name must differ from the source's 4321 and "Lead Synth", otherwise a restore
        // that wrongly took over the identity would go unnoticed.
        p.setId (99);
        p.setName ("Other", false);
        p.getMidiProperties().setMidiThru (true);
    }

    // One group of settings that a single filter flag covers. The two predicates are not
    // opposites: a half-applied group, such as input gain 0.5 with output gain still 1.0,
    // satisfies neither, so both checks catch it.
    struct Aspect
    {
        // Must match, letter for letter, the identifier that applyFiltered hands to its filter.
        // With any other spelling the filter never matches, the setting is restored after all and
        // the isOriginal check fails.
        const char* flag;
        std::function<bool (QvProcessorBase&)> isStored;     // holds what setUpSource set
        std::function<bool (QvProcessorBase&)> isOriginal;   // holds what setUpTarget left
    };

    // The table behind both the full restore checks and the one-flag-at-a-time test. A new filter
    // flag needs a row here, and its values must be set in setUpSource and differ from those of
    // setUpTarget.
    std::vector<Aspect> aspects()
    {
        // The explicit return type keeps this a reference; plain auto deduction would drop it and
        // return by value. The lambdas below capture this helper by copy, so they stay valid after
        // the function returns.
        const auto midi = [] (QvProcessorBase& p) -> MidiProperties& { return p.getMidiProperties(); };

        return {
            { "pluginGain",
              [] (QvProcessorBase& p) { return p.getInputGain() == 0.5f && p.getOutputGain() == 0.25f; },
              [] (QvProcessorBase& p) { return p.getInputGain() == 1.0f && p.getOutputGain() == 1.0f; } },
            { "bypassProcessing",
              [] (QvProcessorBase& p) { return p.isBypassed() && ! p.isProcessingEnabled(); },
              [] (QvProcessorBase& p) { return ! p.isBypassed() && p.isProcessingEnabled(); } },
            { "audioMute",
              [] (QvProcessorBase& p) { return p.isAudioMuted(); },
              [] (QvProcessorBase& p) { return ! p.isAudioMuted(); } },
            { "midiMute",
              [] (QvProcessorBase& p) { return p.isMidiMuted(); },
              [] (QvProcessorBase& p) { return ! p.isMidiMuted(); } },
            { "midiModifers",
              [midi] (QvProcessorBase& p) { auto& m = midi (p).getModifiers(); return m.isEnabled() && m.getTranspose() == 5 && m.getChannelChange() == 3; },
              [midi] (QvProcessorBase& p) { auto& m = midi (p).getModifiers(); return ! m.isEnabled() && m.getTranspose() == 0 && m.getChannelChange() == 0; } },
            { "midiFilter",
              [midi] (QvProcessorBase& p) { auto& f = midi (p).getFilterList(); return f.isEnabled() && f.getNumEntries() == 1; },
              [midi] (QvProcessorBase& p) { auto& f = midi (p).getFilterList(); return ! f.isEnabled() && f.getNumEntries() == 0; } },
            { "midiKeyZone",
              [midi] (QvProcessorBase& p) { auto& z = midi (p).getKeyZone(); return z.isEnabled() && z.getLowerNote() == 10 && z.getUpperNote() == 20; },
              [midi] (QvProcessorBase& p) { auto& z = midi (p).getKeyZone(); return ! z.isEnabled() && z.getLowerNote() == 0 && z.getUpperNote() == 127; } },
            { "midiPatch",
              [midi] (QvProcessorBase& p) { return ! midi (p).isMidiThru() && midi (p).getChannels() == juce::Array<int> { 2, 3 }; },
              [midi] (QvProcessorBase& p) { return midi (p).isMidiThru() && midi (p).getChannels().isEmpty(); } },
        };
    }

    // Covers only what the filter flags cover. Id, name and isolate have no row in the table, so
    // tests that care about them check them separately.
    void expectEveryAspectStored (QvProcessorBase& p)
    {
        for (auto& aspect : aspects())
        {
            SCOPED_TRACE (aspect.flag);
            EXPECT_TRUE (aspect.isStored (p));
        }
    }

    /** A set-up source, captured, and a set-up target to restore it to. */
    struct CapturedSource
    {
        // The capture comes last because the container holds what the source had at that moment;
        // settings made afterwards would not be in it.
        CapturedSource()
        {
            setUpSource (source);
            setUpTarget (target);
            captured.captureFrom (source);
        }

        // Declared before the processors because they are given its address while being
        // constructed. Members are destroyed in reverse order, so it also outlives them.
        FakeEnvironment environment;
        TestProcessor source { &environment }, target { &environment };
        processorSettingsContainer captured;
    };

    // Builds a parent holding one container element with a state child, and returns the parent,
    // since loadFromTree searches below the tree it is given. The element has no name, id or MIDI
    // child, and the state holds only what fillState puts there.
    juce::ValueTree elementWithState (std::function<void (juce::ValueTree&)> fillState)
    {
        juce::ValueTree parent ("Parent");
        juce::ValueTree element (containerType);
        juce::ValueTree state (IDs::processorState);
        fillState (state);
        element.appendChild (state, nullptr);
        parent.appendChild (element, nullptr);
        return parent;
    }
}

TEST (processorSettingsContainer, StartsEmptyWithEnabledUnityState)
{
    processorSettingsContainer c;
    EXPECT_EQ (c.getId(), 0u);
    EXPECT_TRUE (c.getName().isEmpty());
    EXPECT_TRUE (c.getState().enabled.load());
    EXPECT_FALSE (c.getState().bypassed.load() || c.getState().audioMute.load() || c.getState().isolate.load());
    EXPECT_EQ (c.getState().targetInputGain.load(), 1.0f);
    EXPECT_EQ (c.getState().targetOutputGain.load(), 1.0f);
}

TEST (processorSettingsContainer, SavesTheStoredElementWithTypedPropertiesInOrder)
{
    CapturedSource rig;
    auto& c = rig.captured;

    juce::ValueTree parent ("Plugin");
    c.saveToTree (parent);

    // An assertion rather than an expectation, since everything below reads this one child.
    ASSERT_EQ (parent.getNumChildren(), 1);
    const auto element = parent.getChild (0);
    EXPECT_EQ (element.getType(), containerType);
    EXPECT_EQ (element[IDs::name].toString(), "Lead Synth");
    // The type is checked apart from the value, because the cast on the next line would also
    // accept an id stored as a plain int or as text.
    EXPECT_TRUE (element[IDs::id].isInt64());
    EXPECT_EQ ((juce::int64) element[IDs::id], 4321);

    ASSERT_EQ (element.getNumChildren(), 2);
    EXPECT_EQ (element.getChild (0).getType(), IDs::processorState);
    EXPECT_EQ (element.getChild (1).getType(), IDs::midi);

    const auto state = element.getChild (0);
    // A ValueTree keeps its properties in the order they were first set, so this pins the order in
    // which saveToTree writes them.
    const juce::Identifier order[] { IDs::enabled, IDs::bypassed, IDs::isolate, IDs::audioMute, IDs::inputGain, IDs::outputGain };
    ASSERT_EQ (state.getNumProperties(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (state.getPropertyName (i), order[i]) << i;

    EXPECT_FALSE (state.hasProperty (IDs::isloate));   // the old spelling is only read
    EXPECT_TRUE (state[IDs::isolate].isBool());
    EXPECT_TRUE (state[IDs::inputGain].isDouble());
    EXPECT_EQ ((double) state[IDs::inputGain], 0.5);
    EXPECT_EQ ((double) state[IDs::outputGain], 0.25);
    EXPECT_EQ ((bool) state[IDs::enabled], false);
}

TEST (processorSettingsContainer, ReadBackAndRestoredWithIdentityGivesTheSameProcessor)
{
    CapturedSource rig;
    auto& target = rig.target;
    juce::ValueTree parent ("Plugin");
    rig.captured.saveToTree (parent);

    processorSettingsContainer loaded;
    // The tree passed in is the parent, the same one given to saveToTree, and not the element
    // itself.
    loaded.loadFromTree (parent);
    EXPECT_EQ (loaded.getId(), 4321u);
    EXPECT_EQ (loaded.getName(), "Lead Synth");

    loaded.restoreTo (target, true);

    EXPECT_EQ (target.getId(), 4321u);
    EXPECT_EQ (target.getName(), "Lead Synth");
    // setUpTarget also renames with false, so a count of zero here speaks for the restore and not
    // for a reset in between.
    EXPECT_EQ (target.ownNameChanges, 0);   // renamed without notification
    EXPECT_TRUE (target.isIsolated());
    expectEveryAspectStored (target);
}

TEST (processorSettingsContainer, RestoreWithoutIdentityLeavesIdNameAndIsolateAlone)
{
    CapturedSource rig;
    auto& target = rig.target;
    rig.captured.restoreTo (target, false);

    EXPECT_EQ (target.getId(), 99u);
    EXPECT_EQ (target.getName(), "Other");
    // The captured source is isolated, so a false here means the value was held back and not
    // merely equal on both sides.
    EXPECT_FALSE (target.isIsolated());
    expectEveryAspectStored (target);
}

TEST (processorSettingsContainer, ReadsIsolateUnderBothSpellingsPreferringTheNewOne)
{
    // A void var stands for a property that is absent, which is different from one stored as
    // false.
    struct Case { const char* name; juce::var isolate; juce::var isloate; bool expected; };

    // The third case decides the precedence. Simply combining both properties with "or" would pass
    // the other three, but give true for isolate false with isloate true.
    for (auto c : { Case { "isolate true", true, {}, true },
                    Case { "only the old isloate true", {}, true, true },
                    Case { "isolate false beats isloate true", false, true, false },
                    Case { "neither", {}, {}, false } })
    {
        SCOPED_TRACE (c.name);
        // Capturing the case by reference is fine here because elementWithState runs the lambda
        // before it returns.
        auto parent = elementWithState ([&c] (juce::ValueTree& s)
        {
            if (! c.isolate.isVoid())  s.setProperty (IDs::isolate, c.isolate, nullptr);
            if (! c.isloate.isVoid())  s.setProperty (IDs::isloate, c.isloate, nullptr);
        });

        processorSettingsContainer loaded;
        loaded.loadFromTree (parent);
        EXPECT_EQ (loaded.getState().isolate.load(), c.expected);

        // Written back, only the new spelling appears.
        juce::ValueTree again ("Parent");
        loaded.saveToTree (again);
        const auto state = again.getChild (0).getChildWithName (IDs::processorState);
        EXPECT_EQ ((bool) state[IDs::isolate], c.expected);
        EXPECT_FALSE (state.hasProperty (IDs::isloate));
    }
}

TEST (processorSettingsContainer, MissingPartsLeaveFieldsAsDescribed)
{
    // One container goes through all three loads, so each step starts from what the previous one
    // left. The set-up source supplies non-default values, which makes "unchanged" and "reset"
    // distinguishable.
    CapturedSource rig;
    auto& c = rig.captured;

    // No element at all: nothing changes.
    c.loadFromTree (juce::ValueTree ("Parent"));
    EXPECT_EQ (c.getId(), 4321u);
    EXPECT_EQ (c.getState().targetInputGain.load(), 0.5f);

    // An element without a state child: name and id go to their defaults, state stays.
    juce::ValueTree bare ("Parent");
    bare.appendChild (juce::ValueTree (containerType), nullptr);
    c.loadFromTree (bare);
    EXPECT_EQ (c.getId(), 0u);
    EXPECT_TRUE (c.getName().isEmpty());
    EXPECT_TRUE (c.getState().bypassed.load());
    EXPECT_EQ (c.getState().targetOutputGain.load(), 0.25f);

    // A hand-made state without gains gives silence.
    c.loadFromTree (elementWithState ([] (juce::ValueTree& s) { s.setProperty (IDs::enabled, true, nullptr); }));
    // The captured source had this off and bypass on, so both flags flip: enabled is read from the
    // tree, while the missing bypassed property reads as false instead of keeping its old value.
    EXPECT_TRUE (c.getState().enabled.load());
    EXPECT_FALSE (c.getState().bypassed.load());
    // A missing gain becomes 0, not the 1.0 that a fresh container starts with.
    EXPECT_EQ (c.getState().targetInputGain.load(), 0.0f);
    EXPECT_EQ (c.getState().targetOutputGain.load(), 0.0f);
}

TEST (processorSettingsContainer, StoredGainsAreFiniteAndWithinTheGainRange)
{
    CapturedSource rig;
    auto& c = rig.captured;

    struct Case { const char* what; juce::var stored; float expected; };
    // Values that are not finite become 0, finite ones are limited to 0 to 4. Infinity therefore
    // gives 0 and not 4, while 1e300 gives 4: it is finite as a double but would overflow a float,
    // so the test for finiteness has to come before narrowing. Text is converted to a number
    // first, so "0.5" gives 0.5.
    const Case cases[] = {
        { "unity",            1.0,                                         1.0f },
        { "the top",          4.0,                                         4.0f },
        { "not a number",     std::numeric_limits<double>::quiet_NaN(),    0.0f },
        { "infinite",         std::numeric_limits<double>::infinity(),     0.0f },
        { "1e300",            1.0e300,                                     4.0f },
        { "below zero",       -3.0,                                        0.0f },
        { "text",             "0.5",                                       0.5f },
        { "damaged text",     "nan",                                       0.0f },
    };

    for (auto& g : cases)
    {
        SCOPED_TRACE (g.what);
        c.loadFromTree (elementWithState ([&g] (juce::ValueTree& s)
        {
            // Both gains are set in every case, so no result can be left over from the case
            // before.
            s.setProperty (IDs::inputGain, g.stored, nullptr);
            s.setProperty (IDs::outputGain, g.stored, nullptr);
        }));

        EXPECT_EQ (c.getState().targetInputGain.load(), g.expected);
        EXPECT_EQ (c.getState().targetOutputGain.load(), g.expected);

        // what reaches the processor is what was read
        c.applyFiltered (rig.target, processorSettingsContainer::excludeNothing(), false);
        // NaN compares unequal even to itself, so one that slipped through to the processor would
        // fail this check as well.
        EXPECT_EQ (rig.target.getInputGain(), g.expected);
        EXPECT_EQ (rig.target.getOutputGain(), g.expected);
    }
}

TEST (processorSettingsContainer, EachFilterFlagLeavesItsOwnSettingAlone)
{
    // Kept in one vector for the whole test because the inner loop recognises the excluded row by
    // its address. A second call to aspects() would yield other addresses.
    const auto all = aspects();

    for (auto& excluded : all)
    {
        SCOPED_TRACE (excluded.flag);
        // A new rig for each flag, since the previous pass has already changed its target and the
        // excluded setting would no longer hold its original value.
        CapturedSource rig;
        auto& target = rig.target;
        const juce::Identifier flag (excluded.flag);
        // The filter returns true for what is to be left out, so this excludes exactly one flag
        // and lets the others through.
        rig.captured.applyFiltered (target, [&flag] (const juce::Identifier& f) { return f == flag; }, false);

        for (auto& aspect : all)
        {
            SCOPED_TRACE (juce::String ("checking ") + aspect.flag);

            if (&aspect == &excluded)
                EXPECT_TRUE (aspect.isOriginal (target));
            else
                EXPECT_TRUE (aspect.isStored (target));
        }

        EXPECT_FALSE (target.isIsolated());   // only asked-for isolate is applied
        EXPECT_EQ (target.getId(), 99u);
    }
}

TEST (processorSettingsContainer, FilteredRecallAppliesIsolateOnlyWhenAsked)
{
    // The source is isolated and the target is not, so the first pass shows that isolate is left
    // alone and the second that it is applied.
    for (bool restoreIsolate : { false, true })
    {
        SCOPED_TRACE (restoreIsolate);
        FakeEnvironment environment;
        TestProcessor source (&environment), target (&environment);
        setUpSource (source);

        processorSettingsContainer c;
        c.captureFrom (source);
        c.applyFiltered (target, processorSettingsContainer::excludeNothing(), restoreIsolate);
        EXPECT_EQ (target.isIsolated(), restoreIsolate);
    }
}

TEST (processorSettingsContainer, ThruSwitchedOffOwesTheHeldNotesOnlyWhenItWasOn)
{
    for (bool targetThru : { true, false })
    {
        SCOPED_TRACE (targetThru);
        FakeEnvironment environment;
        TestProcessor source (&environment), target (&environment);
        source.getMidiProperties().setMidiThru (false);
        target.getMidiProperties().setMidiThru (targetThru);
        // Clears whatever the set-up calls may have left pending, so that the check after the
        // restore reflects the restore alone.
        target.getMidiProperties().takeThruOffPending();

        processorSettingsContainer c;
        c.captureFrom (source);
        c.restoreTo (target, false);

        EXPECT_FALSE (target.getMidiProperties().isMidiThru());
        // Going from on to off leaves a thru-off pending; going from off to off leaves none. All
        // notes off, checked next, is requested in both cases.
        EXPECT_EQ (target.getMidiProperties().isThruOffPending(), targetThru);
        EXPECT_TRUE (target.getMidiProperties().isAllNotesOffRequested());
    }
}

TEST (processorSettingsContainer, ChannelListIsCapturedAfreshAndTheSameContainerAppliesToMany)
{
    FakeEnvironment environment;
    TestProcessor first (&environment), second (&environment), a (&environment), b (&environment);
    first.getMidiProperties().setChannels ({ 1, 5 });
    second.getMidiProperties().setChannels ({ 7 });

    processorSettingsContainer c;
    c.captureFrom (first);
    c.captureFrom (second);   // replaces, never adds to, the stored list
    // Had the second capture been appended, the list would read 1, 5, 7.
    EXPECT_EQ (c.getMidiProperties().getChannels(), juce::Array<int> { 7 });

    // Two restores from the same container, to show that the first does not use up or move away
    // the stored channel list.
    c.restoreTo (a, false);
    c.restoreTo (b, false);
    EXPECT_EQ (a.getMidiProperties().getChannels(), juce::Array<int> { 7 });
    EXPECT_EQ (b.getMidiProperties().getChannels(), juce::Array<int> { 7 });
}
