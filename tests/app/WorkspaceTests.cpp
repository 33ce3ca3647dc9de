// Workspaces on the main content component of a real data module and project:
// storing, recalling, renaming and deleting, the commands and their keys, the project
// element, and the emptying of the list when the project closes. Needs a display
// (run under Xvfb).

#include "app/QvProjectTestRig.h"

#include "app/ProjectFile.h"
#include "app/UiComponent.h"
#include "app/WorkspaceManager.h"
#include "engine/Identifiers.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "ui/QVPanelManager.h"

#include <limits>
#include "common/ProjectWaits.h"

using namespace QvProjectTestRig;

namespace
{
    using WorkspaceManagerTest = ProjectTest;

    constexpr int alt = juce::ModifierKeys::altModifier;

    // Registered with the broadcaster for its whole life. The destructor unregisters through the
    // stored reference, so the broadcaster has to outlive the counter.
    struct ChangeCounter : juce::ChangeListener
    {
        explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)   { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override                                               { broadcaster.removeChangeListener (this); }

        void changeListenerCallback (juce::ChangeBroadcaster*) override         { ++count; }

        /** Delivers a pending change message now; the number heard so far. */
        int heard()
        {
            // Change messages are normally delivered later by the message loop, and several sent
            // before a delivery arrive as one. Dispatching here makes the count current without
            // running the loop, but a test that wants to count steps one by one has to call
            // heard() after each of them.
            broadcaster.dispatchPendingMessages();
            return count;
        }

        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };

    // Joins a main content component to the rig's project and to a command manager of its own, so
    // that tests can go through direct calls, commands or key presses and reach the same
    // WorkspaceManager.
    struct WorkspaceRig : Rig
    {
        WorkspaceRig()
        {
            // The members are complete before this body runs, so the project and the command
            // manager receive a finished ui.
            project().setUiComponent (&ui);
            commands.setFirstCommandTarget (&ui);
        }

        ~WorkspaceRig()
        {
            // Both raw pointers are taken back here because the destructor body runs before the
            // members go; afterwards neither the command manager nor the project points at a
            // destroyed ui.
            commands.setFirstCommandTarget (nullptr);
            project().setUiComponent (nullptr);
        }

        // Writes the workspace into a fresh tree, so a result kept by a test can be compared with
        // a later one. The index must be in the list, as the pointer is used unchecked.
        juce::ValueTree element (int index) const
        {
            juce::ValueTree tree (IDs::Workspace);
            workspaces.getWorkspace (index)->saveToValueTree (tree);
            return tree;
        }

        juce::StringArray names() const
        {
            juce::StringArray result;

            for (int i = 0; i < workspaces.getNumWorkspaces(); ++i)
                result.add (workspaces.getWorkspace (i)->getName());

            return result;
        }

        // Sends the key through the key mappings, as a real key press would go, and tells whether
        // a command took it. That is a different question from whether anything changed: a recall
        // key without a workspace is taken too.
        bool press (juce::KeyPress key)
        {
            return commands.getKeyMappings()->keyPressed (key, &ui);
        }

        PluginWindowManager& windows() const    { return *ui.getPluginWindowManager(); }
        QVPanelManager& panels() const          { return *ui.getPanelManager(); }

        // The order of these four members matters. ui is given the address of commands, workspaces
        // refers into ui, and changes listens to workspaces. Destruction runs the other way, so
        // the counter unregisters while its broadcaster still exists.
        juce::ApplicationCommandManager commands;
        UiComponent ui { dm, &commands };
        WorkspaceManager& workspaces = *ui.getWorkspaceManager();
        ChangeCounter changes { workspaces };
    };
}

//==============================================================================
TEST_F (WorkspaceManagerTest, NewWorkspacesAreNamedByTheCountBecomeActiveAndAreAnnounced)
{
    WorkspaceRig rig;
    // Deleting asks first, so the deletion further down needs a confirming answer.
    rig.prompts.okAnswer = true;

    for (int i = 1; i <= 3; ++i)
    {
        rig.workspaces.addWorkspace();
        // Heard inside the loop because messages still waiting would merge: three additions heard
        // once at the end could count as one.
        EXPECT_EQ (rig.changes.heard(), i);
        EXPECT_EQ (rig.workspaces.getActiveWorkspace(), rig.workspaces.getWorkspace (i - 1));
    }

    // Leaves "Workspace 2" and "Workspace 3". The next one is named by the new count, 2 + 1 = 3,
    // which gives the second "Workspace 3".
    rig.workspaces.deleteWorkspace (0);
    rig.workspaces.addWorkspace();

    // The count, not a free number: two may share a name.
    EXPECT_EQ (rig.names(), juce::StringArray ({ "Workspace 2", "Workspace 3", "Workspace 3" }));
    EXPECT_EQ (rig.workspaces.getActiveWorkspace(), rig.workspaces.getWorkspace (2));
    // Names may repeat but ids may not, since recallWorkspaceById has only the id to go by.
    EXPECT_NE (rig.workspaces.getWorkspace (1)->getId(), rig.workspaces.getWorkspace (2)->getId());
}

// Takes two captures of one workspace with different view modes and dock sides, moves everything a
// third time and recalls. The third arrangement differs from the second in each value checked, so
// a recall that does nothing cannot pass.
TEST_F (WorkspaceManagerTest, UpdatingTwiceThenRecallingRestoresTheSecondCaptureWithBothDockSides)
{
    WorkspaceRig rig;
    auto& panels = rig.panels();
    auto* navigator = panels.findPanel (QVPanelManager::navigatorPanelId);
    auto* transport = panels.findPanel (QVPanelManager::transportPanelId);
    ASSERT_NE (navigator, nullptr);
    ASSERT_NE (transport, nullptr);

    rig.ui.setViewMode (UiComponent::liveCueListViewMode);
    rig.workspaces.addWorkspace();
    // Taken as the base for the later counts; the call also delivers the message of the addition,
    // so it cannot be mistaken for one from the updates.
    const auto heardAfterAdd = rig.changes.heard();

    // Second capture: navigator right, transport left, patch view.
    rig.ui.setViewMode (UiComponent::patchViewMode);
    panels.dockPanel (navigator, 1);
    panels.dockPanel (transport, 0);
    // Both calls reach the same workspace, which is active since it was added. Capturing twice in
    // a row shows that a capture replaces the stored layout and does not pile up on the earlier
    // one.
    rig.workspaces.updateActiveWorkspace();
    rig.workspaces.updateWorkspace (0);
    EXPECT_EQ (rig.changes.heard(), heardAfterAdd);   // a capture is not announced

    // Then everything moved elsewhere.
    rig.ui.setViewMode (UiComponent::wireViewMode);
    panels.dockPanel (navigator, 0);
    panels.dockPanel (transport, 1);

    rig.workspaces.recallWorkspace (0);
    EXPECT_EQ (rig.ui.getViewMode(), UiComponent::patchViewMode);
    // The view mode number alone is not enough: the component shown in the middle of the dock has
    // to be the one belonging to that mode.
    EXPECT_EQ (panels.getMainComponent(), rig.ui.getViewForMode (UiComponent::patchViewMode));
    // Asserted, not expected, because the sides are read through these pointers next.
    ASSERT_NE (navigator->getDockArea(), nullptr);
    ASSERT_NE (transport->getDockArea(), nullptr);
    EXPECT_EQ (navigator->getDockArea()->getSide(), 1);
    EXPECT_EQ (transport->getDockArea()->getSide(), 0);
    EXPECT_EQ (rig.changes.heard(), heardAfterAdd + 1);

    // Out of the list: nothing at all.
    rig.workspaces.recallWorkspace (1);
    rig.workspaces.recallWorkspace (-1);
    rig.workspaces.updateWorkspace (7);
    EXPECT_EQ (rig.changes.heard(), heardAfterAdd + 1);
}

// A given name is applied without a question. An empty one opens the prompt, and then the answer
// decides. The table also covers an index outside the list, where neither a question nor a change
// may follow.
TEST_F (WorkspaceManagerTest, RenamingAsksOnlyWithoutANameAndCancelKeepsTheName)
{
    struct Case
    {
        int index;
        juce::String given;
        bool confirmed;
        juce::String typed;
        juce::String expected;
        bool asks;
        bool announces;
    };

    WorkspaceRig rig;
    rig.workspaces.addWorkspace();

    // In the first case the prompt would be cancelled, yet "Show" is applied, as a given name does
    // not depend on the answer. In the fourth an empty text is confirmed, and the workspace does
    // end up with an empty name: only cancelling keeps the old one.
    for (auto c : { Case { 0, "Show", false, "", "Show", false, true },
                    Case { 0, "", false, "Typed", "Workspace 1", true, true },
                    Case { 0, "", true, "Live", "Live", true, true },
                    Case { 0, "", true, "", "", true, true },
                    Case { 1, "Elsewhere", true, "", "Workspace 1", false, false },
                    Case { 1, "", true, "Typed", "Workspace 1", false, false } })
    {
        SCOPED_TRACE (c.given + "/" + c.typed + "/" + juce::String (c.index));
        // Each case starts from the same name, because the one before may have changed it. The
        // count is taken after this reset, so a message caused by the reset is not charged to the
        // rename.
        rig.workspaces.getWorkspace (0)->setName ("Workspace 1");
        rig.prompts.questions.clear();
        rig.prompts.textConfirmed = c.confirmed;
        rig.prompts.typedText = c.typed;
        const auto before = rig.changes.heard();

        rig.workspaces.renameWorkspace (c.index, c.given);

        EXPECT_EQ (rig.workspaces.getWorkspace (0)->getName(), c.expected);
        // The last part of the recorded question is the current name, offered as the text to edit.
        EXPECT_EQ (rig.prompts.questions,
                   c.asks ? juce::StringArray ("Rename Workspace|Workspace Name:|Workspace 1") : juce::StringArray());
        EXPECT_EQ (rig.changes.heard(), before + (c.announces ? 1 : 0));
    }
}

// Deletes the same workspace twice, first refused and then confirmed. The refusal keeps the
// workspace in the list but still leaves none active, and it sends no change message.
TEST_F (WorkspaceManagerTest, DeletingAsksFirstAndTheAskedOneIsNoLongerActiveWhateverTheAnswer)
{
    WorkspaceRig rig;
    rig.ui.setViewMode (UiComponent::liveCueListViewMode);
    rig.workspaces.addWorkspace();
    const auto heard = rig.changes.heard();

    rig.prompts.okAnswer = false;
    rig.workspaces.deleteWorkspace (0);

    EXPECT_EQ (rig.prompts.questions,
               juce::StringArray ("Delete Workspace|Do you want to delete the workspace Workspace 1?||"));
    ASSERT_EQ (rig.workspaces.getNumWorkspaces(), 1);
    // A caller that goes on after a refused deletion has to be ready for a null active workspace
    // even though the list is not empty.
    EXPECT_EQ (rig.workspaces.getActiveWorkspace(), nullptr);
    EXPECT_EQ (rig.changes.heard(), heard);

    // With none active, "Update Active Workspace" captures nothing but is handled.
    rig.ui.setViewMode (UiComponent::wireViewMode);
    EXPECT_TRUE (rig.ui.perform (juce::ApplicationCommandTarget::InvocationInfo (WorkspaceManager::updateActiveWorkspaceCommand)));
    // The ui is in wire view by now, so the live cue list mode still being stored shows that the
    // command overwrote nothing.
    EXPECT_EQ ((int) rig.element (0)[IDs::ViewMode], UiComponent::liveCueListViewMode);

    rig.prompts.okAnswer = true;
    rig.workspaces.deleteWorkspace (0);
    EXPECT_EQ (rig.workspaces.getNumWorkspaces(), 0);
    EXPECT_EQ (rig.changes.heard(), heard + 1);

    // Nothing to ask about outside the list.
    rig.prompts.questions.clear();
    rig.workspaces.deleteWorkspace (0);
    EXPECT_TRUE (rig.prompts.questions.isEmpty());
}

//==============================================================================
TEST_F (WorkspaceManagerTest, CommandsCarryTheirTableEntriesAndAltDigitKeys)
{
    WorkspaceRig rig;

    juce::Array<juce::CommandID> ids;
    rig.workspaces.getAllCommands (ids);
    // The ids are written out as numbers, not taken from the WorkspaceManager constants, so a
    // constant that shifts is noticed here. Ten recall commands follow the first two, from
    // 0x100572 to 0x10057B.
    juce::Array<juce::CommandID> expectedIds { 0x100570, 0x100571 };
    for (int k = 0; k < 10; ++k)
        expectedIds.add (0x100572 + k);
    EXPECT_EQ (ids, expectedIds);

    // A key of 0 means that the command has no default key. It is not the same as the character
    // '0', which belongs to the tenth recall command.
    struct Case { juce::CommandID id; const char* name; const char* description; int key; };

    const Case cases[] = {
        { 0x100570, "Add New Workspace", "Create a new workspace to save the current window layout", 0 },
        { 0x100571, "Update Active Workspace", "Update the active workspace with the current window layout", 0 },
        { 0x100572, "Recall Workspace 1", "Recall the layout of workspace number 1", '1' },
        { 0x100576, "Recall Workspace 5", "Recall the layout of workspace number 5", '5' },
        { 0x10057A, "Recall Workspace 9", "Recall the layout of workspace number 9", '9' },
        { 0x10057B, "Recall Workspace 10", "Recall the layout of workspace number 10", '0' }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* info = rig.commands.getCommandForID (c.id);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->shortName, c.name);
        EXPECT_EQ (info->description, c.description);
        EXPECT_EQ (info->categoryName, "Workspaces");
        // No flag set means the command is enabled, not ticked and not hidden from the key editor,
        // whether or not its workspace exists.
        EXPECT_EQ (info->flags, 0);

        if (c.key == 0)
        {
            EXPECT_TRUE (info->defaultKeypresses.isEmpty());
            continue;
        }

        ASSERT_EQ (info->defaultKeypresses.size(), 1);
        EXPECT_EQ (info->defaultKeypresses[0], juce::KeyPress (c.key, alt, 0));
    }

    // No other command of the program claims Alt with a digit.
    for (int k = 0; k < 10; ++k)
    {
        SCOPED_TRACE (k + 1);
        // The digit is (k + 1) % 10: k = 0 gives '1' and command 0x100572, k = 8 gives '9', and k
        // = 9 wraps to '0' and command 0x10057B. Were another command mapped to one of these keys
        // earlier, its id would be found instead.
        EXPECT_EQ (rig.commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress ('0' + (k + 1) % 10, alt, 0)),
                   0x100572 + k);
    }

    // One past the last recall command, 0x10057B. False says the command was not handled, unlike a
    // recall command without a workspace, which returns true.
    EXPECT_FALSE (rig.workspaces.perform (juce::ApplicationCommandTarget::InvocationInfo (0x10057C)));
}

// Fills all ten recall slots and goes through real key presses. It then shortens the list and
// checks that a key whose workspace is gone is still taken but has no effect.
TEST_F (WorkspaceManagerTest, AltZeroRecallsWorkspaceTenAndKeysForMissingWorkspacesAreConsumed)
{
    WorkspaceRig rig;

    // Workspace n is captured in view mode 1 + n % 4.
    for (int n = 1; n <= 10; ++n)
    {
        // The modes run 2, 3, 4, 1 and repeat, so neighbours differ and an index off by one shows
        // in the view mode.
        rig.ui.setViewMode (1 + n % 4);
        // False asks for a call that finishes before returning. A posted one would run later and
        // capture whatever view mode the loop had reached by then.
        EXPECT_TRUE (rig.commands.invokeDirectly (WorkspaceManager::addWorkspaceCommand, false));
    }

    ASSERT_EQ (rig.workspaces.getNumWorkspaces(), 10);
    rig.ui.setViewMode (UiComponent::chainsViewMode);

    EXPECT_TRUE (rig.press (juce::KeyPress ('0', alt, 0)));
    // Workspaces 10 and 2 both hold mode 3, since 10 % 4 and 2 % 4 are both 2. The view mode
    // cannot tell these two recalls apart, so the active workspace is checked as well.
    EXPECT_EQ (rig.workspaces.getActiveWorkspace(), rig.workspaces.getWorkspace (9));
    EXPECT_EQ (rig.ui.getViewMode(), 1 + 10 % 4);

    EXPECT_TRUE (rig.press (juce::KeyPress ('2', alt, 0)));
    EXPECT_EQ (rig.workspaces.getActiveWorkspace(), rig.workspaces.getWorkspace (1));
    EXPECT_EQ (rig.ui.getViewMode(), 1 + 2 % 4);

    // Three workspaces: Alt+7 changes nothing but is still taken.
    rig.prompts.okAnswer = true;
    // Index 3 is deleted each time because the later workspaces move down into its place. The
    // confirming answer set above is what lets the loop end: a refused deletion would leave the
    // count as it is.
    while (rig.workspaces.getNumWorkspaces() > 3)
        rig.workspaces.deleteWorkspace (3);

    // Gives the list a known active workspace, so that the key press below has something it could
    // wrongly change.
    rig.workspaces.recallWorkspace (0);
    const auto heard = rig.changes.heard();
    EXPECT_TRUE (rig.press (juce::KeyPress ('7', alt, 0)));
    EXPECT_EQ (rig.workspaces.getActiveWorkspace(), rig.workspaces.getWorkspace (0));
    EXPECT_EQ (rig.ui.getViewMode(), 1 + 1 % 4);
    EXPECT_EQ (rig.changes.heard(), heard);
}

//==============================================================================
TEST_F (WorkspaceManagerTest, AProjectFileCarriesTheWorkspacesAndReadsThemBackUnchanged)
{
    // Saves two workspaces with different view sets and view modes, closes the project and opens
    // the file again. Ids, names and complete elements have to match those taken before saving.
    WorkspaceRig rig;
    auto& windows = rig.windows();
    windows.addViewSet (true)->setId (5);
    rig.ui.setViewMode (UiComponent::wireViewMode);
    rig.workspaces.addWorkspace();
    rig.workspaces.renameWorkspace (0, "Stage");

    // Back to the first view set, so the second workspace does not store the same set as the
    // first.
    windows.recallViewSet (0);
    rig.ui.setViewMode (UiComponent::patchViewMode);
    rig.workspaces.addWorkspace();

    const auto firstId = rig.workspaces.getWorkspace (0)->getId();
    const auto secondId = rig.workspaces.getWorkspace (1)->getId();
    // Taken before the save and kept as the reference, both for the element in the file and for
    // the workspaces after loading.
    const auto first = rig.element (0), second = rig.element (1);

    auto file = folder.getChildFile ("Layouts.rack2");
    ASSERT_TRUE (rig.saveAs (file));

    // The element as written: properties in order, ids as unsigned 64-bit numbers.
    auto element = ProjectFile::read (file).tree.getChildWithName (IDs::Workspaces);
    ASSERT_EQ (element.getNumChildren(), 2);
    auto stored = element.getChild (0);
    EXPECT_TRUE (stored.hasType (IDs::Workspace));
    // These four belong to the workspace itself; the dock, the cue windows and the view set are
    // children and are covered by the comparison below.
    ASSERT_EQ (stored.getNumProperties(), 4);
    EXPECT_EQ (stored.getPropertyName (0), IDs::WorkspaceId);
    EXPECT_EQ (stored.getPropertyName (1), IDs::WorkspaceName);
    EXPECT_EQ (stored.getPropertyName (2), IDs::storedViewSetId);
    EXPECT_EQ (stored.getPropertyName (3), IDs::ViewMode);
    EXPECT_TRUE (stored[IDs::WorkspaceId].isInt64());
    // The id goes through uint32 first, so a negative one becomes its unsigned value: -1 turns
    // into 4294967295. Widening the int directly would keep the sign and give -1.
    EXPECT_EQ ((juce::int64) stored[IDs::WorkspaceId], (juce::int64) (juce::uint32) firstId);
    EXPECT_TRUE (stored[IDs::storedViewSetId].isInt64());
    EXPECT_TRUE (stored[IDs::ViewMode].isInt());
    EXPECT_TRUE (stored.isEquivalentTo (first));

    // The project is closed before it is opened again, so the workspaces found afterwards come
    // from the file and are not left over in memory.
    ProjectWaits::closeCommandNow (rig.project());
    ProjectWaits::openNow (rig.project(), file);

    ASSERT_EQ (rig.workspaces.getNumWorkspaces(), 2);
    // Which workspace was active is not restored: after loading none is, until one is recalled,
    // added or the like.
    EXPECT_EQ (rig.workspaces.getActiveWorkspace(), nullptr);
    EXPECT_EQ (rig.workspaces.getWorkspace (0)->getId(), firstId);
    EXPECT_EQ (rig.workspaces.getWorkspace (1)->getId(), secondId);
    EXPECT_EQ (rig.names(), juce::StringArray ({ "Stage", "Workspace 2" }));
    EXPECT_TRUE (rig.element (0).isEquivalentTo (first));
    EXPECT_TRUE (rig.element (1).isEquivalentTo (second));

    rig.workspaces.recallWorkspaceById (firstId);
    EXPECT_EQ (rig.windows().getCurrentViewSetId(), 5);
    EXPECT_EQ (rig.ui.getViewMode(), UiComponent::wireViewMode);
}

TEST_F (WorkspaceManagerTest, ClosingTheProjectLeavesTheNextProjectWithoutTheOldWorkspaces)
{
    WorkspaceRig rig;

    // A saved project of its own, with one workspace, and one saved without the element.
    rig.ui.setViewMode (UiComponent::patchViewMode);
    rig.workspaces.addWorkspace();
    rig.workspaces.renameWorkspace (0, "From the file");
    auto withWorkspaces = folder.getChildFile ("With.rack2");
    ASSERT_TRUE (rig.saveAs (withWorkspaces));

    auto withoutWorkspaces = folder.getChildFile ("Without.rack2");
    {
        // Made from the first file by taking out one element, so the two differ in nothing but the
        // stored workspaces.
        auto root = ProjectFile::read (withWorkspaces).tree;
        root.removeChild (root.getChildWithName (IDs::Workspaces), nullptr);
        ASSERT_TRUE (ProjectFile::write (root, withoutWorkspaces).wasOk());
    }

    // One way of leaving a project: the action, the number of workspaces expected afterwards and
    // the name of the first, which is looked at only when there is one.
    struct Route { const char* name; std::function<void (WorkspaceRig&)> close; int left; const char* firstName; };

    // The last route is the counterpart to the others: its file brings one workspace, so the old
    // two have to be replaced, neither kept nor added to.
    const Route routes[] = {
        { "Close Project", [] (WorkspaceRig& r) { ProjectWaits::closeCommandNow (r.project()); }, 0, "" },
        { "New Project", [] (WorkspaceRig& r) { r.project().newProject(); ProjectWaits::settle (r.project()); }, 0, "" },
        { "opening a file without workspaces", [&] (WorkspaceRig& r) { ProjectWaits::openNow (r.project(), withoutWorkspaces); }, 0, "" },
        { "opening a file with workspaces", [&] (WorkspaceRig& r) { ProjectWaits::openNow (r.project(), withWorkspaces); }, 1, "From the file" }
    };

    for (const auto& route : routes)
    {
        SCOPED_TRACE (route.name);

        // Loading an empty list makes each round independent of the route before. Two workspaces
        // are then added so that Alt+2 would find one if the old list survived.
        rig.workspaces.loadFromProject (juce::ValueTree (IDs::Workspaces));
        rig.ui.setViewMode (UiComponent::liveCueListViewMode);
        rig.workspaces.addWorkspace();
        rig.workspaces.addWorkspace();
        // Clears the changed flag, so each route starts from a project without unsaved changes.
        rig.project().setChanged (false);
        const auto heard = rig.changes.heard();

        route.close (rig);

        ASSERT_EQ (rig.workspaces.getNumWorkspaces(), route.left);
        EXPECT_EQ (rig.workspaces.getActiveWorkspace(), nullptr);
        // Greater, not exactly one more: a route may both empty the old list and load a new one,
        // and the number of messages is not what is tested.
        EXPECT_GT (rig.changes.heard(), heard);

        if (route.left > 0)
        {
            EXPECT_EQ (rig.workspaces.getWorkspace (0)->getName(), route.firstName);
        }

        // Alt+2 finds no workspace of the old project.
        rig.ui.setViewMode (UiComponent::wireViewMode);
        // True because the key is taken even without a second workspace. The unchanged wire view
        // shows that nothing was recalled; the old workspaces were captured in live cue list mode.
        EXPECT_TRUE (rig.press (juce::KeyPress ('2', alt, 0)));
        EXPECT_EQ (rig.ui.getViewMode(), UiComponent::wireViewMode);
    }
}

TEST_F (WorkspaceManagerTest, DamagedStoredWorkspacesLoadAndRecallWithoutHarm)
{
    WorkspaceRig rig;

    // Three children go in and two workspaces come out: the junk child is skipped, while a child
    // of the right type is kept however poor its contents are.
    juce::ValueTree element (IDs::Workspaces);
    element.appendChild (juce::ValueTree ("Junk"), nullptr);

    // Wrong types everywhere and no children at all.
    juce::ValueTree bare (IDs::Workspace);
    bare.setProperty (IDs::WorkspaceId, "not a number", nullptr);
    bare.setProperty (IDs::WorkspaceName, 42, nullptr);
    bare.setProperty (IDs::storedViewSetId, "x", nullptr);
    bare.setProperty (IDs::ViewMode, 99, nullptr);
    element.appendChild (bare, nullptr);

    // Children with nonsense inside: unknown panels and plug-ins, a bad view mode.
    juce::ValueTree odd (IDs::Workspace);
    // Nothing but a view mode is set on this workspace itself, and -3 is as far out of range as
    // the 99 above. Its view set id is given inside the stored set below.
    odd.setProperty (IDs::ViewMode, -3, nullptr);
    juce::ValueTree dock (IDs::DockablePanelLayout);
    dock.appendChild (juce::ValueTree (IDs::dockablePanel).setProperty ("ID", "abc", nullptr), nullptr);
    juce::ValueTree left (IDs::LeftArea);
    left.appendChild (juce::ValueTree (IDs::PanelOrder).setProperty ("Index0", 9999, nullptr)
                                                       .setProperty ("Index1", "zz", nullptr), nullptr);
    dock.appendChild (left, nullptr);
    odd.appendChild (dock, nullptr);
    odd.appendChild (juce::ValueTree ("CueListWindows").setProperty ("SelectedLiveListId", "zz", nullptr), nullptr);
    juce::ValueTree set (IDs::storedViewSet);
    set.setProperty (IDs::storedViewSetName, "Stored", nullptr);
    set.setProperty (IDs::storedViewSetId, 7, nullptr);
    juce::ValueTree items (IDs::storedViewSetItems);
    items.appendChild (juce::ValueTree (IDs::storedViewSetItem).setProperty (IDs::storedViewSetItemPluginId, 123456, nullptr), nullptr);
    items.appendChild (juce::ValueTree ("NotAnItem"), nullptr);
    set.appendChild (items, nullptr);
    odd.appendChild (set, nullptr);
    element.appendChild (odd, nullptr);

    rig.workspaces.loadFromProject (element);
    ASSERT_EQ (rig.workspaces.getNumWorkspaces(), 2);
    // The number 42 is taken as text. Reading the other wrong types does not stop the load either.
    EXPECT_EQ (rig.workspaces.getWorkspace (0)->getName(), "42");

    // Held by reference so the checks below can tell whether a recall fills the current view set
    // in place or swaps it for another object.
    auto& current = *rig.windows().getCurrentViewSet();
    current.setName ("Mine");
    rig.ui.setViewMode (UiComponent::patchViewMode);

    // Nothing stored for the view set: the current one keeps its name, id and windows.
    rig.workspaces.recallWorkspace (0);
    EXPECT_EQ (rig.windows().getCurrentViewSet(), &current);
    EXPECT_EQ (current.getName(), "Mine");
    EXPECT_EQ (current.getId(), 1);
    // The stored mode 99 belongs to no view, so the recall leaves the patch view as it was.
    EXPECT_EQ (rig.ui.getViewMode(), UiComponent::patchViewMode);
    EXPECT_EQ (rig.ui.getPanelManager()->getMainComponent(), rig.ui.getViewForMode (UiComponent::patchViewMode));

    // A stored set is taken as stored; what names no loaded plug-in is left out.
    rig.workspaces.recallWorkspace (1);
    EXPECT_EQ (current.getName(), "Stored");
    EXPECT_EQ (current.getId(), 7);
    EXPECT_EQ (rig.ui.getViewMode(), UiComponent::patchViewMode);
    // The stored panel "abc" and the order entries 9999 and "zz" match no panel; they neither add
    // one nor remove one.
    EXPECT_EQ (rig.ui.getPanelManager()->getNumPanels(), 9);

    // And the damaged ones go back into a project and come out again.
    juce::ValueTree again (IDs::Workspaces);
    rig.workspaces.saveToProject (again);
    rig.workspaces.loadFromProject (again);
    ASSERT_EQ (rig.workspaces.getNumWorkspaces(), 2);
    // The text "not a number" was read as id 0, and 0 is what comes back after saving and loading
    // once more.
    EXPECT_EQ (rig.workspaces.getWorkspace (0)->getId(), 0);
}

TEST_F (WorkspaceManagerTest, AWorkspaceGoneWhileItsQuestionIsOpenIsLeftAlone)
{
    // The boxes run a modal loop, in which the project may close.
    struct ClosingPrompts : ScriptedPrompts
    {
        bool askOkCancel (const juce::String&, const juce::String&, const juce::String&, const juce::String&) override
        {
            // Runs the test's hook before answering, at the point where a real box would be
            // running its modal loop. The caller then gets a confirmation for a workspace that may
            // no longer exist.
            duringQuestion();
            return true;
        }

        bool askForText (const juce::String&, const juce::String&, juce::String& text) override
        {
            duringQuestion();
            text = "Late";
            return true;
        }

        // Has to be set before a question is asked, since calling an empty std::function throws.
        std::function<void()> duringQuestion;
    };

    WorkspaceRig rig;
    ClosingPrompts prompts;
    // The data module keeps a plain pointer to the prompts, which is why the rig's own are put
    // back at the end of the test.
    rig.dm->setUserPrompts (&prompts);

    for (int i = 0; i < 3; ++i)
        rig.workspaces.addWorkspace();

    // The list is replaced while the question is open: the new one loses nothing.
    prompts.duringQuestion = [&]
    {
        rig.workspaces.loadFromProject (juce::ValueTree (IDs::Workspaces));
        rig.workspaces.addWorkspace();
    };
    // Three workspaces exist when the question opens and one, from the new list, when it is
    // answered. The confirmation was meant for an old workspace and must not shorten the new list.
    rig.workspaces.deleteWorkspace (1);
    ASSERT_EQ (rig.workspaces.getNumWorkspaces(), 1);
    EXPECT_EQ (rig.workspaces.getWorkspace (0)->getName(), "Workspace 1");

    // Renamed after it was gone: the new list keeps its names.
    prompts.duringQuestion = [&]
    {
        rig.project().setChanged (false);
        ProjectWaits::closeCommandNow (rig.project());
        // The new workspace takes index 0, the same place as the one being renamed. A rename that
        // looked its target up by index after the answer would call it "Late".
        rig.workspaces.addWorkspace();
    };
    // The empty name is what makes the rename ask, and so run the hook.
    rig.workspaces.renameWorkspace (0, {});
    ASSERT_EQ (rig.workspaces.getNumWorkspaces(), 1);
    EXPECT_EQ (rig.workspaces.getWorkspace (0)->getName(), "Workspace 1");

    // Done before the local prompts go out of scope; they are destroyed before the rig, which
    // would otherwise be left with a dangling pointer.
    rig.dm->setUserPrompts (&rig.prompts);
}

// Covers the lowest int as an id. A stored 2147483648 is 0x80000000, which reads as -2147483648,
// and a recall by that int has to find the workspace.
TEST_F (WorkspaceManagerTest, ANegativeStoredIdIsFoundByAWorkspaceCue)
{
    WorkspaceRig rig;
    rig.ui.setViewMode (UiComponent::wireViewMode);
    rig.workspaces.addWorkspace();

    auto element = rig.element (0);
    // Everything but the id stays as captured, so the recall below can be recognised by the wire
    // view stored with it.
    element.setProperty (IDs::WorkspaceId, (juce::int64) 2147483648LL, nullptr);
    juce::ValueTree project (IDs::Workspaces);
    project.appendChild (element, nullptr);
    rig.workspaces.loadFromProject (project);
    ASSERT_EQ (rig.workspaces.getWorkspace (0)->getId(), std::numeric_limits<int>::min());

    // Leaves the captured view mode; otherwise a recall that found nothing would look like a
    // successful one.
    rig.ui.setViewMode (UiComponent::chainsViewMode);
    rig.workspaces.recallWorkspaceById (std::numeric_limits<int>::min());
    EXPECT_EQ (rig.workspaces.getActiveWorkspace(), rig.workspaces.getWorkspace (0));
    EXPECT_EQ (rig.ui.getViewMode(), UiComponent::wireViewMode);

    // An id no workspace has changes nothing.
    rig.ui.setViewMode (UiComponent::chainsViewMode);
    rig.workspaces.recallWorkspaceById (12345);
    EXPECT_EQ (rig.ui.getViewMode(), UiComponent::chainsViewMode);
}
