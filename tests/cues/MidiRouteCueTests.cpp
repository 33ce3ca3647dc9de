// The MIDI route cue on chains of a real data module: each recall flag puts back its
// own part of the stored MIDI settings, and nothing else.

#include "app/DataModuleTestRig.h"
#include "common/ChangeCounter.h"
#include "cues/CueKindIdentifiers.h"
#include "cues/CueRunning.h"
#include "cues/MidiRouteCue.h"

using namespace DataModuleTestRig;

namespace
{
    // Both ends of each MIDI connection in these tests use this one pin.
    constexpr int midiPin = Router::midiChannel;

    /** The parts the flags recall, as seen on the live processor. */
    struct Parts
    {
        // The field order matters: the rows of the flag test and the return value of recalledParts
        // fill this struct by position.
        bool channelsAndPatch, mute, modifiers, filters, zones;
    };

    // Gives each part a value that new settings don't have, so a recalled part can be told from an
    // untouched one. The patch runs source to target to dest, which gives the target one incoming
    // and one outgoing connection.
    void fillStored (MidiRouteCue& cue, juce::uint32 source, juce::uint32 target, juce::uint32 dest)
    {
        auto& p = cue.getMidiProperties();
        p.setChannels ({ 3 });
        p.setMute (true);
        p.setMidiThru (true);
        p.getModifiers().setEnabled (true, false, false);
        p.getModifiers().setTranspose (5, false, false);
        p.getModifiers().setChannelChange (2, false, false);
        p.getFilterList().setEnabled (true, false);
        p.getFilterList().addEntry (MidiFilterEntry (MidiFilterEntry::controller, MidiFilterEntry::singleNumber, 0, 0, 7));
        p.getKeyZone().setEnabled (true, false);
        p.getKeyZone().setUpperNote (20, false);
        p.getKeyZone().setLowerNote (10, false);

        cue.getMidiPatch().addConnection (source, midiPin, target, midiPin);
        cue.getMidiPatch().addConnection (target, midiPin, dest, midiPin);
    }

    // Turns the live state into one flag per part. A part counts as recalled only when each value
    // checked for it matches what fillStored wrote, so a half-recalled key zone with only its
    // lower note at 10 reads as false.
    Parts recalledParts (const MidiProperties& live, const Router& router, juce::uint32 source, juce::uint32 target)
    {
        // Channels, MIDI thru and the incoming connection are joined here because one flag, the
        // patch flag, recalls them together.
        const auto patched = live.getChannels() == juce::Array<int> { 3 } && live.isMidiThru()
                              && router.isConnected (source, midiPin, target, midiPin);
        return { patched,
                 live.isMute(),
                 live.getModifiers().isEnabled() && live.getModifiers().getTranspose() == 5 && live.getModifiers().getChannelChange() == 2,
                 live.getFilterList().isEnabled() && live.getFilterList().getNumEntries() == 1,
                 live.getKeyZone().isEnabled() && live.getKeyZone().getLowerNote() == 10 && live.getKeyZone().getUpperNote() == 20 };
    }

    using MidiRouteCueTest = SettingsFolderTest;
}

TEST_F (MidiRouteCueTest, EachFlagRecallsItsOwnPartAndTheSettingsAlwaysAnnounceOnce)
{
    Rig rig;
    auto* source = rig.chains().createChain ("Source");
    auto* target = rig.chains().createChain ("Target");
    auto* dest = rig.chains().createChain ("Dest");
    auto* stray = rig.chains().createChain ("Stray");
    ASSERT_TRUE (source != nullptr && target != nullptr && dest != nullptr && stray != nullptr);

    const Parts none { false, false, false, false, false };
    // Five rows switch on a single flag each, one switches on all five, and the last none. A flag
    // that also recalled a neighbour's part would fail in its own row.
    const Parts rows[] = { { true, false, false, false, false }, { false, true, false, false, false },
                           { false, false, true, false, false }, { false, false, false, true, false },
                           { false, false, false, false, true }, { true, true, true, true, true }, none };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.channelsAndPatch) + std::to_string (row.mute) + std::to_string (row.modifiers)
                        + std::to_string (row.filters) + std::to_string (row.zones));

        // The live processor starts from new settings and one stray connection.
        MidiProperties fresh;
        // The rows share one target, so it has to be reset each time. Without this the mute
        // recalled in the second row would still be on in the third, which expects it off.
        target->getMidiProperties().copyFrom (fresh, false);
        rig.router().disconnectNode (target->getId());
        // This connection is not in the stored patch, so it shows whether recalling the patch
        // replaces the target's connections or merely adds to them.
        ASSERT_TRUE (rig.router().connectMidi (stray->getId(), target->getId(), false, false));

        MidiRouteCue cue;
        EXPECT_EQ (cue.getDefaultName(), "Change Midi Routing");
        cue.setProcessor (target);
        fillStored (cue, source->getId(), target->getId(), dest->getId());
        cue.setRecallPatch (row.channelsAndPatch);
        cue.setRecallMute (row.mute);
        cue.setRecallModifiers (row.modifiers);
        cue.setRecallFilters (row.filters);
        cue.setRecallZones (row.zones);

        ChangeCounter counter;
        // The listener is added just before the firing, so the setup above is not counted. It has
        // to be removed again before the counter goes out of scope, as the target outlives this
        // pass of the loop.
        target->getMidiProperties().addChangeListener (&counter);
        EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
        // Change messages may arrive through the message loop, so they are delivered before the
        // count is read.
        deliverMessages();
        target->getMidiProperties().removeChangeListener (&counter);
        // One announcement is expected whichever flags are set: not five for the row with all
        // flags, and not zero for the row with none.
        EXPECT_EQ (counter.count, 1);

        const auto parts = recalledParts (target->getMidiProperties(), rig.router(), source->getId(), target->getId());
        EXPECT_EQ (parts.channelsAndPatch, row.channelsAndPatch);
        EXPECT_EQ (parts.mute, row.mute);
        EXPECT_EQ (parts.modifiers, row.modifiers);
        EXPECT_EQ (parts.filters, row.filters);
        EXPECT_EQ (parts.zones, row.zones);

        // Both directions come back, and the stray connection goes, with the patch only.
        EXPECT_EQ (rig.router().isConnected (target->getId(), midiPin, dest->getId(), midiPin), row.channelsAndPatch);
        EXPECT_EQ (rig.router().isConnected (stray->getId(), midiPin, target->getId(), midiPin), ! row.channelsAndPatch);
    }
}

TEST_F (MidiRouteCueTest, AnIsolatedTargetIsUntouchedAndAnEmptyChannelListMeansAll)
{
    Rig rig;
    auto* target = rig.chains().createChain ("Target");
    auto* source = rig.chains().createChain ("Source");
    ASSERT_TRUE (target != nullptr && source != nullptr);

    MidiRouteCue cue;
    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);     // no target: nothing

    cue.setProcessor (target);
    // The source is also passed as dest here, so the stored patch leads from it to the target and
    // back.
    fillStored (cue, source->getId(), target->getId(), source->getId());
    target->setIsolated (true, false);
    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
    // Had the cue acted, the channels would be { 3 }, the chain muted and the source connected.
    // None of the three may happen while the target is isolated.
    EXPECT_TRUE (target->getMidiProperties().getChannels().isEmpty());
    EXPECT_FALSE (target->isMidiMuted());
    EXPECT_FALSE (rig.router().isConnected (source->getId(), midiPin, target->getId(), midiPin));

    target->setIsolated (false, false);
    // Gives the target a channel list that the next recall has to clear.
    target->setMidiChannels ({ 5 });
    // This cue keeps the settings it was created with, whose channel list is empty. Recalling it
    // replaces { 5 } with the empty list, which the processor then treats as all channels enabled.
    MidiRouteCue allChannels;
    allChannels.setProcessor (target);
    EXPECT_EQ (CueRunning::fireAndRun (allChannels, rig.dm.get()), 1);
    EXPECT_TRUE (target->getMidiProperties().getChannels().isEmpty());
    EXPECT_TRUE (target->isMidiChannelEnabled (MidiProperties::allChannels));
}

TEST (MidiRouteCue, StoredFormAndCopiesKeepSettingsPatchAndFlags)
{
    MidiRouteCue cue;
    // The ids 11, 12 and 13 name no processors. The cue stores its patch as plain ids, so saving
    // and copying need no data module.
    fillStored (cue, 11, 12, 13);
    cue.setRecallZones (false);
    cue.setRecallMute (false);
    EXPECT_TRUE (cue.isMidiConnected (11, 12));
    // Connections have a direction: 11 to 12 is stored, 12 to 11 is not.
    EXPECT_FALSE (cue.isMidiConnected (12, 11));

    juce::ValueTree tree ("QVCue");
    cue.saveToTree (tree);
    EXPECT_TRUE (tree.getChildWithName (IDs::MidiProps).isValid());
    EXPECT_TRUE (tree.getChildWithName (IDs::MidiPatch).isValid());

    std::unique_ptr<Cue> holder;
    auto* copy = CueRunning::cloneOf (cue, holder);
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy->getUid(), cue.getUid());
    EXPECT_TRUE (copy->isMidiConnected (12, 13));
    EXPECT_EQ (copy->getMidiProperties().getChannels(), juce::Array<int> { 3 });
    EXPECT_EQ (copy->getMidiProperties().getKeyZone().getUpperNote(), 20);
    EXPECT_FALSE (copy->getRecallZones());
    EXPECT_FALSE (copy->getRecallMute());
    // The three flags that were not switched off must still be on, so the flags are kept one by
    // one.
    EXPECT_TRUE (copy->getRecallPatch() && copy->getRecallModifiers() && copy->getRecallFilters());

    // The copy has settings of its own, and changing them must leave the original at channel 3.
    copy->getMidiProperties().setChannels ({ 9 });
    EXPECT_EQ (cue.getMidiProperties().getChannels(), juce::Array<int> { 3 });

    MidiRouteCue bare;
    // Switched off first so that the load has something to restore: a flag missing from the tree
    // loads as on, whatever it was before.
    bare.setRecallFilters (false);
    bare.loadFromTree (juce::ValueTree ("QVCue"), false);
    EXPECT_TRUE (bare.getRecallPatch() && bare.getRecallMute() && bare.getRecallModifiers()
                  && bare.getRecallFilters() && bare.getRecallZones());
}
