// The project's global snapshot list: names, order, the active snapshot, what its
// listeners hear and when, recall by position, id and name, the "GlobalSnapshots"
// element, and the round trip of the list and the current state through a project
// file. Needs a display (run under Xvfb).

#include "snapshots/GlobalSnapshotTestRig.h"

#include "app/ProjectFile.h"
#include "common/ProjectWaits.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace GlobalSnapshotTestRig;

namespace
{
    using GlobalSnapshotListTest = ProjectTest;

    // Listens from construction to destruction. The destructor's body runs before the listener
    // member and the base rig are destroyed, so the list never holds a dead pointer. It doesn't
    // call build(); a test that needs the full rig does so itself.
    struct ListRig : Rig
    {
        ListRig()               { list().addListener (&listener); }
        ~ListRig()              { list().removeListener (&listener); }

        /** Snapshots made without asking. */
        void make (std::initializer_list<const char*> names)
        {
            // A given name skips the question. Each new snapshot becomes the active one, so
            // afterwards the last name in the list is active.
            for (auto* name : names)
                list().createSnapshot (name);
        }

        juce::StringArray names() const
        {
            juce::StringArray result;

            for (int i = 0; i < list().getNumSnapshots(); ++i)
                result.add (list().getSnapshot (i)->getName());

            return result;
        }

        // Returns what was heard since the previous call and empties the log. Tests also call it
        // just to discard the events of their setup.
        juce::StringArray heard()
        {
            auto log = listener.log;
            listener.log.clear();
            return log;
        }

        RecordingListener listener;
    };
}

TEST_F (GlobalSnapshotListTest, CreatingProposesTheCountAsksAnnouncesThenStores)
{
    ListRig rig;
    // Makes the text prompt answer as cancelled. An empty name is what brings the prompt up, and
    // cancelling returns an empty string and adds nothing.
    rig.prompts.textConfirmed = false;
    EXPECT_EQ (rig.list().createSnapshot ({}), juce::String());
    EXPECT_EQ (rig.prompts.questions, juce::StringArray ({ "New Global Snapshot|Snapshot Name:|Snapshot 1" }));
    EXPECT_EQ (rig.list().getNumSnapshots(), 0);
    EXPECT_TRUE (rig.heard().isEmpty());

    // Announced before its state is stored: nothing captured yet when a listener hears it.
    ASSERT_NE (rig.loadIntoChain (rig.gainDescription, *rig.chains().createChain ("Keys")), nullptr);
    // Looks at the snapshot inside the callback, because by the time createSnapshot() returns the
    // state has been stored. The initial -1 tells "not called" from "called with no entries".
    struct Early : GlobalSnapshotListener
    {
        void globalSnapshotAdded (GlobalSnapshot* s) override   { entriesWhenAnnounced = s->getNumPluginEntries(); active = s->isActive(); }
        void globalSnapshotRemoved (GlobalSnapshot*) override   {}
        void globalSnapshotsChanged() override                  {}
        void globalSnapshotsCleared() override                  {}
        int entriesWhenAnnounced = -1;
        bool active = false;
    } early;
    rig.list().addListener (&early);

    rig.prompts.questions.clear();
    rig.prompts.textConfirmed = true;
    rig.prompts.typedText = "Intro";
    EXPECT_EQ (rig.list().createSnapshot ({}), "Intro");
    // The listener is local to this test, so it must leave the list before it goes out of scope.
    rig.list().removeListener (&early);

    auto* intro = rig.list().getSnapshot (0);
    ASSERT_NE (intro, nullptr);
    // No entries when announced, one after the call: the rig holds one plug-in at this point. A
    // listener can rely on the snapshot being active already, but not on its contents.
    EXPECT_EQ (early.entriesWhenAnnounced, 0);
    EXPECT_TRUE (early.active);
    EXPECT_EQ (intro->getNumPluginEntries(), 1);
    EXPECT_EQ (rig.list().getActiveSnapshot(), intro);
    EXPECT_EQ (rig.heard(), juce::StringArray ({ "added:Intro" }));

    // The new snapshot's filter is a copy of the default one.
    EXPECT_TRUE (intro->getFilter().getTree().isEquivalentTo (rig.list().getDefaultFilter().getTree()));
    // Workspaces are excluded by the default filter from the start; nothing in this test sets
    // that.
    EXPECT_TRUE (intro->getFilter().isExcluded (IDs::workspace));
    // Changing the default afterwards leaves existing snapshots alone; the next ones made do pick
    // the change up, as the last check shows.
    rig.list().getDefaultFilter().setExcluded (IDs::tempoSync, true);
    EXPECT_FALSE (intro->getFilter().isExcluded (IDs::tempoSync));

    // With two there, "Snapshot 3"; after deleting one the same proposal again.
    rig.make ({ "Verse" });
    // The proposal is the count plus one: 2 + 1 gives "Snapshot 3". One is then added and one
    // deleted, so the count is 2 again and the same name is proposed although it is in use. Names
    // need not be unique.
    rig.prompts.questions.clear();
    rig.prompts.typedText = "Snapshot 3";
    rig.list().createSnapshot ({});
    rig.list().deleteSnapshot (rig.list().getSnapshot (0));
    rig.list().createSnapshot ({});
    EXPECT_EQ (rig.prompts.questions, juce::StringArray ({ "New Global Snapshot|Snapshot Name:|Snapshot 3",
                                                           "New Global Snapshot|Snapshot Name:|Snapshot 3" }));
    EXPECT_EQ (rig.names(), juce::StringArray ({ "Verse", "Snapshot 3", "Snapshot 3" }));
    EXPECT_TRUE (rig.list().getSnapshot (2)->getFilter().isExcluded (IDs::tempoSync));
}

TEST_F (GlobalSnapshotListTest, RenamingTellsOfTheChangeThenTheNameAtItsPosition)
{
    ListRig rig;
    rig.make ({ "A", "B" });
    rig.heard();

    rig.list().renameSnapshot (rig.list().getSnapshot (1), "Chorus");
    // Two events in this order: the general change first, then the new name with its position,
    // counted from 0.
    EXPECT_EQ (rig.heard(), juce::StringArray ({ "changed", "name:1=Chorus" }));
    EXPECT_TRUE (rig.prompts.questions.isEmpty());

    // With an empty name the prompt appears and proposes the current name. Cancelling it keeps
    // that name and tells the listeners nothing.
    rig.prompts.textConfirmed = false;
    rig.list().renameSnapshot (rig.list().getSnapshot (0), {});
    EXPECT_EQ (rig.prompts.questions, juce::StringArray ({ "Rename Global Snapshot|New Name|A" }));
    EXPECT_TRUE (rig.heard().isEmpty());

    // Null is ignored, with no prompt and no change.
    rig.list().renameSnapshot (nullptr, "X");
    EXPECT_EQ (rig.names(), juce::StringArray ({ "A", "Chorus" }));
}

TEST_F (GlobalSnapshotListTest, DeletingResendsEveryNameFromTheGapOnAndBlanksTheOldLast)
{
    ListRig rig;
    rig.make ({ "A", "B", "C", "D" });
    auto* b = rig.list().getSnapshot (1);
    // Makes B the active one, so that deleting it also tests how the active snapshot is dropped.
    rig.list().recallSnapshot (b);
    rig.heard();

    rig.list().deleteSnapshot (b);
    // B leaves position 1, so C moves from 2 to 1 and D from 3 to 2. Position 3 no longer exists
    // and gets an empty name, so that a listener showing names by position doesn't keep the old
    // "D".
    EXPECT_EQ (rig.heard(), juce::StringArray ({ "removed:B", "name:1=C", "name:2=D", "name:3=" }));
    EXPECT_EQ (rig.names(), juce::StringArray ({ "A", "C", "D" }));

    // The active one went: none is active, and updating the active one does nothing.
    EXPECT_EQ (rig.list().getActiveSnapshot(), nullptr);
    // Must cope with there being no active snapshot.
    rig.list().updateActiveSnapshot();

    // The last: only the blank.
    rig.list().deleteSnapshot (rig.list().getSnapshot (2));
    // D was the last at position 2, so no other name moved and the blank is the one name sent.
    EXPECT_EQ (rig.heard(), juce::StringArray ({ "removed:D", "name:2=" }));

    // Not a member of the list and lives on the stack, so the list must find it missing and leave
    // it alone instead of deleting it. Null is treated the same way.
    GlobalSnapshot stranger (*rig.dm, &rig.ui, nullptr);
    rig.list().deleteSnapshot (&stranger);
    rig.list().deleteSnapshot (nullptr);
    EXPECT_TRUE (rig.heard().isEmpty());
    EXPECT_EQ (rig.list().getNumSnapshots(), 2);
}

TEST_F (GlobalSnapshotListTest, RecallsByPositionIdAndExactNameAndMakesThatOneActive)
{
    ListRig rig;
    // Positions 0 and 2 differ only in case, and 1 and 3 are equal, which the recalls by name
    // below depend on.
    rig.make ({ "Intro", "Verse", "intro", "Verse" });
    auto& list = rig.list();
    rig.heard();

    // The nearest positions outside the valid range of 0 to 3. Both are ignored silently, and the
    // snapshot made last, at 3, stays active.
    for (int outside : { -1, 4 })
    {
        list.recallSnapshotAt (outside);
        EXPECT_EQ (list.getActiveSnapshot(), list.getSnapshot (3)) << outside;
    }

    EXPECT_TRUE (rig.heard().isEmpty());

    list.recallSnapshotAt (1);
    EXPECT_EQ (list.getActiveSnapshot(), list.getSnapshot (1));
    EXPECT_TRUE (list.getSnapshot (1)->isActive());
    EXPECT_FALSE (list.getSnapshot (3)->isActive());
    // A recall is reported as one general change, without a name event, since no name moved.
    EXPECT_EQ (rig.heard(), juce::StringArray ({ "changed" }));

    list.recallSnapshotById (list.getSnapshot (2)->getId());
    EXPECT_EQ (list.getActiveSnapshot(), list.getSnapshot (2));
    EXPECT_EQ (list.indexOfId (list.getSnapshot (2)->getId()), 2);
    // An id that is not in the list gives -1.
    EXPECT_EQ (list.indexOfId (list.getSnapshot (2)->getId() + 1), -1);

    // Exact case, and the first of two alike.
    list.recallSnapshotByName ("intro");
    // Position 2 was active already. A match that ignored case would have found "Intro" first and
    // moved to position 0.
    EXPECT_EQ (list.getActiveSnapshot(), list.getSnapshot (2));
    // Equal names are at 1 and 3, and the search takes the lower position. The unknown "Outro"
    // below leaves that one active.
    list.recallSnapshotByName ("Verse");
    EXPECT_EQ (list.getActiveSnapshot(), list.getSnapshot (1));
    list.recallSnapshotByName ("Outro");
    EXPECT_EQ (list.getActiveSnapshot(), list.getSnapshot (1));

    // Leaves no snapshot active but keeps them all in the list.
    list.clearActiveSnapshot();
    EXPECT_EQ (list.getActiveSnapshot(), nullptr);
    EXPECT_FALSE (list.getSnapshot (1)->isActive());
}

TEST_F (GlobalSnapshotListTest, ListenersHearLastFirstAndMayLeaveDuringACall)
{
    ListRig rig;
    juce::StringArray order;

    // The three write into one shared array, which is what makes the order between listeners
    // visible. onCall runs inside the callback, so a listener can change the registrations while
    // the list is still calling.
    struct Named : GlobalSnapshotListener
    {
        void globalSnapshotAdded (GlobalSnapshot*) override     { calls.add (name); if (onCall) onCall(); }
        void globalSnapshotRemoved (GlobalSnapshot*) override   {}
        void globalSnapshotsChanged() override                  {}
        void globalSnapshotsCleared() override                  {}
        Named (juce::StringArray& c, juce::String n) : calls (c), name (std::move (n)) {}
        juce::StringArray& calls;
        juce::String name;
        std::function<void()> onCall;
    } first (order, "first"), second (order, "second"), third (order, "third");

    // Takes the rig's own listener out so that just the three are called. It is put back at the
    // end, because the rig's destructor removes it.
    rig.list().removeListener (&rig.listener);
    rig.list().addListener (&first);
    rig.list().addListener (&second);
    rig.list().addListener (&third);
    rig.list().addListener (&second);
    rig.list().addListener (nullptr);
    // The third is called first and removes itself and the second. The second was added twice, yet
    // one removal is enough to silence it, so adding it again had no effect.
    third.onCall = [&] { rig.list().removeListener (&third); rig.list().removeListener (&second); };

    rig.make ({ "A" });
    // The calls run from the last added to the first. After the third has left and taken the
    // second with it, the loop must still reach the first.
    EXPECT_EQ (order, juce::StringArray ({ "third", "first" }));

    // The other two have already left; this one has to go before it is destroyed at the end of the
    // test.
    rig.list().removeListener (&first);
    rig.list().addListener (&rig.listener);
}

TEST_F (GlobalSnapshotListTest, TheSectionHoldsTheSnapshotsThenTheDefaultFilterAndReadsBack)
{
    ListRig rig;
    rig.make ({ "A", "B" });
    rig.list().getSnapshot (1)->getFilter().setExcluded (IDs::tempoSync, true);
    rig.list().getDefaultFilter().setExcluded (IDs::controllerMap, true);

    juce::ValueTree section (IDs::GlobalSnapshots);
    rig.list().saveToTree (section);
    // Two snapshots plus the default filter, which comes last.
    ASSERT_EQ (section.getNumChildren(), 3);
    EXPECT_EQ (section.getChild (0).getType(), IDs::GlobalSnapshot);
    EXPECT_EQ (section.getChild (1).getType(), IDs::GlobalSnapshot);
    EXPECT_EQ (section.getChild (2).getType(), IDs::GlobalSnapshotFilter);

    // Taken now because clear() removes the snapshots; reading back must restore the same ids, not
    // assign new ones.
    const auto ids = std::make_pair (rig.list().getSnapshot (0)->getId(), rig.list().getSnapshot (1)->getId());
    // An unknown element between the two snapshots must be skipped without shifting their
    // positions.
    section.addChild (juce::ValueTree ("Foreign"), 1, nullptr);

    rig.heard();
    rig.list().clear();
    // Clearing sends one event for the whole list instead of a removal for each snapshot.
    EXPECT_EQ (rig.heard(), juce::StringArray ({ "cleared" }));
    EXPECT_EQ (rig.list().getNumSnapshots(), 0);
    EXPECT_TRUE (rig.list().getDefaultFilter().isExcluded (IDs::controllerMap));   // the default stays
    // Undone by hand so that the exclusion found after loading can only have come from the
    // section.
    rig.list().getDefaultFilter().setExcluded (IDs::controllerMap, false);

    rig.list().loadFromTree (section);
    // Unlike creating, loading follows each addition with the name at its position.
    EXPECT_EQ (rig.heard(), juce::StringArray ({ "added:A", "name:0=A", "added:B", "name:1=B" }));
    EXPECT_EQ (rig.names(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (rig.list().getSnapshot (0)->getId(), ids.first);
    EXPECT_EQ (rig.list().getSnapshot (1)->getId(), ids.second);
    EXPECT_TRUE (rig.list().getSnapshot (1)->getFilter().isExcluded (IDs::tempoSync));
    EXPECT_FALSE (rig.list().getSnapshot (0)->getFilter().isExcluded (IDs::tempoSync));
    EXPECT_TRUE (rig.list().getDefaultFilter().isExcluded (IDs::controllerMap));
    // Loading doesn't make a snapshot active, unlike creating one.
    EXPECT_EQ (rig.list().getActiveSnapshot(), nullptr);

    // Without a stored filter the default stays; an invalid section does nothing.
    rig.list().loadFromTree (juce::ValueTree (IDs::GlobalSnapshots));
    // Loading doesn't clear the list first: after an empty section and an invalid one the two
    // snapshots are still there.
    rig.list().loadFromTree ({});
    EXPECT_EQ (rig.list().getNumSnapshots(), 2);
    EXPECT_TRUE (rig.list().getDefaultFilter().isExcluded (IDs::controllerMap));
}

TEST_F (GlobalSnapshotListTest, AProjectKeepsItsSnapshotsAndReopensInTheStateItWasSavedIn)
{
    ListRig rig;
    // A fatal assertion inside build() only returns from build(). This wrapper stops the test as
    // well, before it uses a half-built rig.
    ASSERT_NO_FATAL_FAILURE (rig.build());
    rig.make ({ "Intro", "Verse" });
    auto* verse = rig.list().getSnapshot (1);
    verse->getFilter().setExcluded (IDs::tempoSync, true);
    rig.list().getDefaultFilter().setExcluded (IDs::controllerMap, true);
    // Ids are kept by value because reopening the project replaces the objects; pointers such as
    // the stand-alone plug-in's must not be used after that.
    const auto introId = rig.list().getSnapshot (0)->getId();

    // The view mode and Isolate are set after both snapshots were stored, so they reach the file
    // through the current state and not through "Intro" or "Verse".
    rig.ui.setViewMode (UiComponent::patchViewMode);
    rig.standAlone->setIsolated (true, false);
    const auto standAloneId = rig.standAlone->getId();

    auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));

    // The current state in the file says P's gain is 0.3: the reopened project shows it
    // although P is stored in Isolate.
    auto read = ProjectFile::read (file);
    ASSERT_EQ (read.status, ProjectFile::ReadStatus::ok);
    auto current = read.tree.getChildWithName (IDs::GlobalSnapshot);
    ASSERT_TRUE (current.isValid());
    // The current state is a single snapshot element directly after the list's section, not inside
    // it, so it doesn't count as one of the list's snapshots.
    EXPECT_EQ (read.tree.indexOf (current), read.tree.indexOf (read.tree.getChildWithName (IDs::GlobalSnapshots)) + 1);
    EXPECT_EQ (current.getChildWithName (IDs::Plugins).getNumChildren(), 5);

    // The loop variable is a handle to shared data, so setting the property changes read.tree
    // itself. Both ids are cast to whole numbers because a stored property may come back as text.
    for (auto plugin : current.getChildWithName (IDs::Plugins))
        if ((juce::int64) plugin[IDs::PluginId] == (juce::int64) standAloneId)
            plugin.getChildWithName ("ProcessorSettingsContainer").getChildWithName (IDs::processorState)
                  .setProperty (IDs::outputGain, 0.3, nullptr);

    ASSERT_TRUE (ProjectFile::write (read.tree, file).wasOk());

    // Back to another view mode: only the stored current state brings the patch view back.
    rig.ui.setViewMode (UiComponent::chainsViewMode);
    // Saving at this point would write over the edited file and lose the gain of 0.3 that the test
    // looks for.
    rig.prompts.yesNoCancelAnswer = 2;     // don't save what changed since
    ProjectWaits::openNow (rig.project(), file);
    rig.heard();

    ASSERT_EQ (rig.names(), juce::StringArray ({ "Intro", "Verse" }));
    EXPECT_EQ (rig.list().getSnapshot (0)->getId(), introId);
    EXPECT_TRUE (rig.list().getSnapshot (1)->getFilter().isExcluded (IDs::tempoSync));
    EXPECT_TRUE (rig.list().getDefaultFilter().isExcluded (IDs::controllerMap));
    // The project comes back in its saved state, but that state belongs to no snapshot in the
    // list, so none is active.
    EXPECT_EQ (rig.list().getActiveSnapshot(), nullptr);

    // The plug-in is a new object with its old id, so it has to be looked up again.
    auto* reopened = rig.plugins().getPluginById ((int) standAloneId);
    ASSERT_NE (reopened, nullptr);
    EXPECT_FLOAT_EQ (reopened->getOutputGain(), 0.3f);
    EXPECT_TRUE (reopened->isIsolated());
    EXPECT_EQ (rig.ui.getViewMode(), (int) UiComponent::patchViewMode);
    EXPECT_EQ (rig.windows().getCurrentViewSetId(), 5);

    // The map a snapshot was stored with comes back with the project, by its id.
    ASSERT_EQ (rig.maps().getNumMaps(), 2);
    // The snapshot stores the map's id, not its position, so the link holds only if the maps also
    // get their ids back.
    EXPECT_EQ (rig.list().getSnapshot (0)->getControllerMapId(), rig.maps().getMap (1)->getMapId());
    // Moves away from the stored map so that the recall has something to change: index 0 before, 1
    // after.
    rig.maps().setActiveMap (0);
    // Includes the controller map explicitly, because a recall leaves alone what the snapshot's
    // filter excludes.
    rig.list().getSnapshot (0)->getFilter().setExcluded (IDs::controllerMap, false);
    rig.list().recallSnapshotAt (0);
    EXPECT_EQ (rig.maps().getActiveMapIndex(), 1);
}

#endif
