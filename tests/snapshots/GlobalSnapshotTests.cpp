// Global snapshots of a real rig: what a store captures and in which order, what a
// recall brings back through each filter flag, the order of the recall, Isolate, and
// the stored element. Needs a display (run under Xvfb).

#include "snapshots/GlobalSnapshotTestRig.h"

#include "app/Workspace.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace GlobalSnapshotTestRig;

namespace
{
    using GlobalSnapshotTest = ProjectTest;

    /** Sets every aspect to its stored value, stores a snapshot through the list and
        moves every aspect off again. */
    GlobalSnapshot* storeAndMoveOff (Rig& rig, std::vector<Rig::Aspect>& aspects)
    {
        // Needs a built rig, since several aspects rely on what build() left behind instead of
        // setting a value here.
        for (auto& aspect : aspects)
            aspect.setStored();

        // The new snapshot is fetched from the last slot, so this relies on createSnapshot adding
        // at the end.
        rig.list().createSnapshot ("Stored");
        auto* snapshot = rig.list().getSnapshot (rig.list().getNumSnapshots() - 1);

        for (auto& aspect : aspects)
            aspect.moveOff();

        // Without this check a moveOff that did nothing would let a recall test pass although
        // nothing was brought back. It runs after the whole loop above, so it also catches a later
        // moveOff that undoes an earlier one.
        for (auto& aspect : aspects)
            EXPECT_FALSE (aspect.isStored()) << aspect.flag.toString() << " did not move off";

        return snapshot;
    }
}

// Follows one snapshot through a store, a second store over a changed rig, and a save and load of
// its element. The later steps build on the earlier ones, so their order matters.
TEST_F (GlobalSnapshotTest, AStoreCapturesEveryPluginChainPatchTheMapTempoAndLayoutInListOrder)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE (rig.build());

    juce::ChangeBroadcaster* stored = nullptr;
    struct Flash : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster* b) override  { *heard = b; }
        juce::ChangeBroadcaster** heard;
    } flash;
    // The callback writes through this pointer, so it has to be set before the listener is
    // registered.
    flash.heard = &stored;

    const auto before = juce::Time::currentTimeMillis();
    rig.list().createSnapshot ("Show");
    auto* snapshot = rig.list().getSnapshot (0);
    ASSERT_NE (snapshot, nullptr);
    snapshot->addChangeListener (&flash);
    snapshot->dispatchPendingMessages();   // the store's change message was sent before we listened
    rig.list().updateSnapshot (snapshot);
    EXPECT_TRUE (pumpUntil ([&] { return stored == snapshot; }));
    snapshot->removeChangeListener (&flash);

    // Both bounds are inclusive because a store can finish within the millisecond in which the
    // clock was read.
    EXPECT_GE (snapshot->getUpdateTime(), before);
    EXPECT_LE (snapshot->getUpdateTime(), juce::Time::currentTimeMillis());

    // Plug-ins in the registry's order, chains in the chain list's.
    auto& plugins = rig.plugins();
    // Fatal, because the loop below indexes the entries by the registry's count.
    ASSERT_EQ (snapshot->getNumPluginEntries(), plugins.getNumPlugins());

    for (int i = 0; i < plugins.getNumPlugins(); ++i)
        EXPECT_EQ (snapshot->getPluginEntry (i)->pluginId, plugins.getPlugin (i)->getId());

    ASSERT_EQ (snapshot->getNumChainEntries(), 2);
    EXPECT_EQ (snapshot->getChainEntry (0)->chainId, rig.keys->getId());
    EXPECT_EQ (snapshot->getChainEntry (1)->chainId, rig.pads->getId());
    EXPECT_TRUE (snapshot->includesProcessor (rig.a->getId()));
    EXPECT_TRUE (snapshot->includesProcessor (rig.standAlone->getId()));

    EXPECT_EQ (snapshot->getAudioPatch().countTargets (1, 0), 1);
    EXPECT_EQ (snapshot->getMidiPatch().countTargets (rig.keys->getId(), Router::midiChannel), 1);
    // The snapshot keeps the map's id, not its index: build() activated index 1, whose id is 2. An
    // id of 0 stands for no map stored.
    EXPECT_EQ (snapshot->getControllerMapId(), 2);     // the second map
    EXPECT_EQ (snapshot->getTempo(), 133.0);
    EXPECT_EQ (snapshot->getTimeSigNumerator(), 7);
    EXPECT_EQ (snapshot->getTimeSigDenominator(), 8);
    ASSERT_NE (snapshot->getWorkspace(), nullptr);
    EXPECT_EQ (snapshot->getWorkspace()->getStoredViewSetId(), 5);

    // A store after a plug-in has gone keeps its entry, and a new one comes last; a
    // second store captures the patch afresh instead of adding to it.
    const auto goneId = rig.c->getId();
    // The id was read before the removal, and rig.c is not used after it.
    rig.dm->removePlugin (rig.c, false);
    auto* late = rig.member (*rig.pads, "E");
    ASSERT_NE (late, nullptr);
    rig.list().updateSnapshot (snapshot);

    // The registry lost C and gained E, so its count is what it was at the first store. The
    // snapshot still holds C's entry and adds E's, which makes one more.
    ASSERT_EQ (snapshot->getNumPluginEntries(), plugins.getNumPlugins() + 1);
    EXPECT_EQ (snapshot->getPluginEntry (snapshot->getNumPluginEntries() - 1)->pluginId, late->getId());
    EXPECT_TRUE (snapshot->includesProcessor (goneId));
    EXPECT_EQ (snapshot->getAudioPatch().countTargets (1, 0), 1);

    // The stored element: properties, then the children in their fixed order.
    juce::ValueTree element (IDs::GlobalSnapshot);
    snapshot->saveToTree (element);
    // Ids are unsigned 32-bit numbers and can exceed the range of int, so they are compared as
    // 64-bit values.
    EXPECT_EQ ((juce::int64) element[IDs::GSid], (juce::int64) snapshot->getId());
    EXPECT_EQ (element[IDs::GSname].toString(), "Show");
    EXPECT_EQ ((juce::int64) element[IDs::GSupdateTime], snapshot->getUpdateTime());
    EXPECT_EQ ((int) element[IDs::GSControllerMapId], 2);

    const char* children[] = { "Workspace", "MidiPatch", "AudioPatch", "TempoAndSync", "Chains", "Plugins", "GlobalSnapshotFilter" };
    // The checks below pick children by position, so the count has to hold first: 3 is
    // TempoAndSync, 4 Chains and 5 Plugins.
    ASSERT_EQ (element.getNumChildren(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (element.getChild (i).getType().toString(), children[i]);

    EXPECT_EQ ((int) element.getChild (3)[IDs::TimeSigNum], 7);
    // The second child of Chains is Pads, following the chain list's order.
    EXPECT_EQ ((juce::int64) element.getChild (4).getChild (1)[IDs::ChainId], (juce::int64) rig.pads->getId());
    EXPECT_EQ ((juce::int64) element.getChild (5).getChild (0)[IDs::PluginId], (juce::int64) plugins.getPlugin (0)->getId());

    // Read into another snapshot it writes the same element again.
    GlobalSnapshot read (*rig.dm, &rig.ui, nullptr);
    read.loadFromTree (element);
    juce::ValueTree again (IDs::GlobalSnapshot);
    read.saveToTree (again);
    // The comparison covers type, properties and children in order all the way down, so a field
    // that is saved but not read back shows up here, the id and the update time included.
    EXPECT_TRUE (again.isEquivalentTo (element)) << again.toXmlString() << element.toXmlString();
}

// Recalls the same snapshot once per flag with only that flag excluded, and expects exactly one
// setting to stay off. A flag that also held back a neighbour, or failed to hold back its own
// setting, fails in its own row.
TEST_F (GlobalSnapshotTest, EachFilterFlagLeavesOnlyItsOwnSettingAlone)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE (rig.build());
    auto aspects = rig.aspects();
    auto* snapshot = storeAndMoveOff (rig, aspects);
    ASSERT_NE (snapshot, nullptr);

    // Row 0 excludes nothing; row i excludes the flag of aspect i - 1.
    for (size_t row = 0; row <= aspects.size(); ++row)
    {
        // Sixteen aspects make seventeen rows. Row 3, for example, excludes aspects[2], the chain
        // order, so after that recall Keys must still read "BA" while everything else is stored
        // again.
        const auto* excluded = row > 0 ? &aspects[row - 1] : nullptr;
        SCOPED_TRACE (excluded != nullptr ? excluded->flag.toString() : juce::String ("nothing excluded"));

        auto& filter = snapshot->getFilter();
        // Clears the exclusion of the row before; otherwise exclusions would pile up from row to
        // row.
        filter.recallEverything ({});

        if (excluded != nullptr)
            filter.setExcluded (excluded->flag, true);

        rig.list().recallSnapshot (snapshot);

        // Aspects are told apart by address, so the loop has to go by reference and the vector
        // must not change in between. In row 0 excluded is null, so each aspect is expected back.
        for (auto& aspect : aspects)
            EXPECT_EQ (aspect.isStored(), &aspect != excluded) << aspect.flag.toString();

        // The next row has to start with everything off, or a setting left over from this recall
        // would count as recalled.
        for (auto& aspect : aspects)
            aspect.moveOff();
    }

    EXPECT_EQ (rig.list().getActiveSnapshot(), snapshot);
}

// Covers how the two layout flags combine, which excluding one flag at a time cannot show.
TEST_F (GlobalSnapshotTest, WithTheWorkspaceLeftOutTheViewSetAloneIsRecalledAndWithBothNothingOfTheLayout)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE (rig.build());
    auto aspects = rig.aspects();
    auto* snapshot = storeAndMoveOff (rig, aspects);
    auto& filter = snapshot->getFilter();
    filter.recallEverything ({});
    filter.setExcluded (IDs::workspace, true);
    filter.setExcluded (IDs::viewSet, true);

    rig.list().recallSnapshot (snapshot);
    EXPECT_EQ (rig.ui.getViewMode(), (int) UiComponent::chainsViewMode);
    // Id 1 is the first view set, which moveOff made current by its index 0.
    EXPECT_EQ (rig.windows().getCurrentViewSetId(), 1);

    // The workspace stays excluded for this second recall: the view mode must not move, while the
    // view set goes from 1 to 5.
    filter.setExcluded (IDs::viewSet, false);
    rig.list().recallSnapshot (snapshot);
    EXPECT_EQ (rig.ui.getViewMode(), (int) UiComponent::chainsViewMode);
    EXPECT_EQ (rig.windows().getCurrentViewSetId(), 5);
}

// Shows the order by looking at the rig from inside the recall: listeners fire at two points and
// write down which parts are already back. A part missing from a line had not been recalled by
// then.
TEST_F (GlobalSnapshotTest, RecallRunsChainsThenPluginsThenRoutingAndTempoThenLayoutThenTheMap)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE (rig.build());
    auto aspects = rig.aspects();
    auto* snapshot = storeAndMoveOff (rig, aspects);
    snapshot->getFilter().recallEverything ({});

    // Points into the aspects vector, which must not grow while the map is in use.
    std::map<juce::Identifier, Rig::Aspect*> byFlag;

    for (auto& aspect : aspects)
        byFlag[aspect.flag] = &aspect;

    // Each probe notes, at one step of the recall, which other parts are back already.
    juce::StringArray seen;
    // Lists the flags in the fixed order of the loop, not in the order of recall, so the expected
    // strings depend only on which parts are back.
    auto note = [&] (const juce::String& step)
    {
        juce::String parts;

        for (auto flag : { IDs::chainOrder, IDs::pluginGain, IDs::bypassProcessing, IDs::audioPatch,
                           IDs::tempoSync, IDs::workspace, IDs::controllerMap })
            if (byFlag[flag]->isStored())
                parts << flag.toString() << " ";

        seen.add (step + ": " + parts.trim());
    };

    struct StateProbe : qvProcessorListener
    {
        void processorChanged (QvProcessorBase*) override {}
        // Notes only the first change, since later ones would add lines. The mark is set before
        // the call, so a change raised from within onFirst is not noted either.
        void stateChanged (QvProcessorBase*) override   { if (! done) { done = true; onFirst(); } }
        std::function<void()> onFirst;
        bool done = false;
    } pluginProbe;
    pluginProbe.onFirst = [&] { note ("plug-in P"); };

    struct ViewProbe : juce::ComponentListener
    {
        // The callback comes both when the view gains a parent and when it loses one; only gaining
        // one means that it is shown.
        void componentParentHierarchyChanged (juce::Component& c) override  { if (c.getParentComponent() != nullptr) onShown(); }
        std::function<void()> onShown;
    } viewProbe;
    viewProbe.onShown = [&] { note ("layout"); };

    // Both probes are attached after the settings were moved off, so they hear the recall alone.
    rig.standAlone->addProcessorListener (&pluginProbe);
    auto* patchView = rig.ui.getViewForMode (UiComponent::patchViewMode);
    ASSERT_NE (patchView, nullptr);
    patchView->addComponentListener (&viewProbe);

    rig.list().recallSnapshot (snapshot);
    // The probes are locals of this test, so they are taken off before they go out of scope.
    patchView->removeComponentListener (&viewProbe);
    rig.standAlone->removeProcessorListener (&pluginProbe);

    // Pads' gain comes with the chains; P notes its first change once its bypass is set,
    // and the view is shown once the view mode is.
    EXPECT_EQ (seen, juce::StringArray ({ "plug-in P: chainOrder pluginGain bypassProcessing",
                                          "layout: chainOrder pluginGain bypassProcessing audioPatch tempoSync workspace" }));
    // The map is missing from the layout line above but is back now, so it came after the layout.
    EXPECT_TRUE (byFlag[IDs::controllerMap]->isStored());
}

// Isolate is a mark on the processor itself, unlike the filter, which belongs to the snapshot:
// here the filter excludes nothing, and what stays put does so because of the mark.
TEST_F (GlobalSnapshotTest, IsolatedChainsAndPluginsKeepEverythingWhileTheRestIsRecalled)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE (rig.build());
    Rig::setParameter (*rig.a, 6, 0.9f);
    Rig::setParameter (*rig.standAlone, 6, 0.9f);
    rig.keys->setOutputGain (0.5f, false);
    rig.keys->setManualDelayMs (12.0f);
    rig.list().createSnapshot ("Stored");
    auto* snapshot = rig.list().getSnapshot (0);
    snapshot->getFilter().recallEverything ({});

    // Everything moves off; the chain Keys, P and a new member of Pads go into Isolate.
    Rig::setParameter (*rig.a, 6, 0.1f);
    Rig::setParameter (*rig.standAlone, 6, 0.1f);
    rig.standAlone->setOutputGain (0.25f, false);
    rig.keys->setOutputGain (1.0f, false);
    rig.keys->setManualDelayMs (2.0f);
    rig.keys->moveProcessor (0, rig.b);
    // N and M join after the store, so the snapshot has no entry for either. They differ only in
    // that N is isolated.
    auto* isolatedNew = rig.member (*rig.pads, "N");
    auto* plainNew = rig.member (*rig.pads, "M");
    ASSERT_NE (isolatedNew, nullptr);
    ASSERT_NE (plainNew, nullptr);
    rig.keys->setIsolated (true, false);
    rig.standAlone->setIsolated (true, false);
    isolatedNew->setIsolated (true, false);

    rig.list().recallSnapshot (snapshot);

    // The chain keeps its own settings and order, but its members are recalled by their own entries.
    EXPECT_EQ (rig.keys->getOutputGain(), 1.0f);
    // 2.0 is the value set after the store; the snapshot holds 12.0.
    EXPECT_EQ (rig.keys->getManualDelayMs(), 2.0f);
    EXPECT_EQ (rig.orderOf (*rig.keys), "BA");
    // A comes back from 0.1 to 0.9 although its chain is isolated, so members do not inherit the
    // mark.
    EXPECT_NEAR (Rig::parameter (*rig.a, 6), 0.9f, 0.01f);

    EXPECT_NEAR (Rig::parameter (*rig.standAlone, 6), 0.1f, 0.01f);
    EXPECT_EQ (rig.standAlone->getOutputGain(), 0.25f);

    // A recall bypasses a plug-in that the snapshot does not know and switches its processing off,
    // as M shows below. Isolate spares N from both.
    EXPECT_FALSE (isolatedNew->isBypassed());
    EXPECT_TRUE (isolatedNew->isProcessingEnabled());
    EXPECT_TRUE (plainNew->isBypassed());
    EXPECT_FALSE (plainNew->isProcessingEnabled());
}

// Leaves out a single plug-in by its id, where the flags leave out one kind of setting for the
// whole rig.
TEST_F (GlobalSnapshotTest, APluginLeftOutByTheFilterKeepsItsSettingsAndItsOutputsConnections)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE (rig.build());
    // P's output channel 0 goes to device channel 1 in the store; the lines below replace that
    // with channel 1 to device channel 0.
    ASSERT_TRUE (rig.router().setConnection (rig.standAlone->getId(), 2, 0, 1, false));
    rig.standAlone->setOutputGain (0.5f, false);
    rig.list().createSnapshot ("Stored");
    auto* snapshot = rig.list().getSnapshot (0);
    snapshot->getFilter().recallEverything ({});
    snapshot->getFilter().setPluginExcluded (rig.standAlone->getId(), true);

    rig.standAlone->setOutputGain (1.0f, false);
    rig.router().removeConnection (rig.standAlone->getId(), 0, 2, 1);
    ASSERT_TRUE (rig.router().setConnection (rig.standAlone->getId(), 2, 1, 0, false));
    // This connection does not come from P, so the recall has to restore it. That shows the audio
    // patch was recalled and not skipped as a whole.
    rig.router().removeConnection (1, 0, rig.keys->getId(), 0);

    rig.list().recallSnapshot (snapshot);
    EXPECT_EQ (rig.standAlone->getOutputGain(), 1.0f);
    EXPECT_TRUE (rig.connected (rig.standAlone->getId(), 1, 2, 0));
    // The stored connection of P stays away, just as its present one stays: its outputs are left
    // as they were found.
    EXPECT_FALSE (rig.connected (rig.standAlone->getId(), 0, 2, 1));
    EXPECT_TRUE (rig.connected (1, 0, rig.keys->getId(), 0));
}

TEST_F (GlobalSnapshotTest, AStoredTimeSignatureOfNothingAndATempoOfZeroLeaveTheTransportsOwn)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE (rig.build());
    rig.list().createSnapshot ("Stored");
    auto* snapshot = rig.list().getSnapshot (0);

    juce::ValueTree element (IDs::GlobalSnapshot);
    snapshot->saveToTree (element);
    // A ValueTree is a handle to shared data, so changing this child changes the element that is
    // loaded below.
    auto tempo = element.getChildWithName (IDs::TempoAndSync);
    tempo.setProperty (IDs::Tempo, 0.0, nullptr);
    tempo.setProperty (IDs::TimeSigNum, 0, nullptr);
    tempo.setProperty (IDs::TimeSigDenum, 0, nullptr);
    // Stays a real value among the zeros, to show that the rest of the transport element still
    // takes effect.
    tempo.setProperty (IDs::Playing, true, nullptr);
    snapshot->loadFromTree (element);
    snapshot->getFilter().recallEverything ({});

    // These differ from the 133 BPM in 7/8 of the first store, so neither old values nor zeros can
    // pass for the transport's own.
    rig.graph().setTempoAndTimeSignature (100.0, 3, 4);
    rig.list().recallSnapshot (snapshot);
    EXPECT_EQ (rig.graph().getTempo(), 100.0);
    EXPECT_EQ (rig.graph().getTimeSigNumerator(), 3);
    EXPECT_EQ (rig.graph().getTimeSigDenominator(), 4);
    EXPECT_TRUE (rig.graph().isPlaying());
    // Ends the playback that the recall started before the rig is torn down.
    rig.graph().stop();
}

TEST_F (GlobalSnapshotTest, AStoredElementOfAnOlderFormReadsWithDefaultsAndChildrenOfAnyType)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE (rig.build());

    juce::ValueTree element (IDs::GlobalSnapshot);
    // The largest unsigned 32-bit value, which a read through a signed int would not bring back.
    element.setProperty (IDs::GSid, (juce::int64) 4294967295LL, nullptr);
    element.setProperty (IDs::GSname, "Old", nullptr);
    juce::ValueTree chains (IDs::Chains);
    // The entry is recognised by its place under Chains and its ChainId property, whatever its
    // type is called.
    juce::ValueTree odd ("SomethingElse");
    odd.setProperty (IDs::ChainId, (juce::int64) rig.pads->getId(), nullptr);
    chains.appendChild (odd, nullptr);
    element.appendChild (chains, nullptr);

    GlobalSnapshot snapshot (*rig.dm, &rig.ui, nullptr);
    // A deep copy, because a plain assignment would share the filter's own data and the later
    // comparison would compare it with itself.
    const auto filterBefore = snapshot.getFilter().getTree().createCopy();
    snapshot.loadFromTree (element);

    EXPECT_EQ (snapshot.getId(), 4294967295u);
    EXPECT_EQ (snapshot.getName(), "Old");
    EXPECT_EQ (snapshot.getControllerMapId(), 0);   // no map stored: the recall switches none
    EXPECT_EQ (snapshot.getTempo(), 0.0);
    ASSERT_EQ (snapshot.getNumChainEntries(), 1);
    EXPECT_EQ (snapshot.getChainEntry (0)->chainId, rig.pads->getId());
    // The element has no filter child, so loading leaves the filter as it was.
    EXPECT_TRUE (snapshot.getFilter().getTree().isEquivalentTo (filterBefore));

    snapshot.recall();
    // Index 1 is what build() activated, so the stored map id of 0 switched nothing.
    EXPECT_EQ (rig.maps().getActiveMapIndex(), 1);

    // An invalid element changes nothing.
    snapshot.loadFromTree ({});
    EXPECT_EQ (snapshot.getName(), "Old");
}

#endif
