// The workspaces the main content component routes its workspace commands to: what a
// capture holds, the project element, and recalling through the view set.

#include "app/DataModuleTestRig.h"

#include "app/UiComponent.h"
#include "app/WorkspaceManager.h"
#include "engine/Identifiers.h"
#include "pluginwindows/PluginWindowManager.h"

using namespace DataModuleTestRig;

namespace
{
    using UiComponentWorkspaceTest = SettingsFolderTest;

    // Construction follows the order here: dm comes from the base Rig, ui is built on it, and
    // workspaces is a reference into ui, so it has to stay declared after ui.
    struct WorkspaceRig : Rig
    {
        UiComponent ui { dm };
        WorkspaceManager& workspaces = *ui.getWorkspaceManager();
    };
}

// Captures one workspace and reads it back through saveToValueTree. The children are checked by
// position, so the order dock layout, cue list windows, view set is part of what is tested.
TEST_F (UiComponentWorkspaceTest, ACaptureHoldsTheViewSetTheViewModeTheDockAndTheCueWindows)
{
    WorkspaceRig rig;
    rig.ui.setViewMode (2);
    rig.workspaces.addWorkspace();

    juce::ValueTree element (IDs::Workspace);
    rig.workspaces.getWorkspace (0)->saveToValueTree (element);

    EXPECT_EQ ((juce::int64) element[IDs::storedViewSetId], 1);
    EXPECT_EQ ((int) element[IDs::ViewMode], 2);
    ASSERT_EQ (element.getNumChildren(), 3);
    EXPECT_TRUE (element.getChild (0).hasType (IDs::DockablePanelLayout));
    // The sum keeps the nine dock panels apart from the two other children of the layout; a new
    // panel changes the 9.
    EXPECT_EQ (element.getChild (0).getNumChildren(), 9 + 2);
    EXPECT_EQ (element.getChild (1).getType().toString(), "CueListWindows");
    EXPECT_TRUE (element.getChild (1).hasProperty ("SelectedLiveListId"));
    EXPECT_TRUE (element.getChild (2).hasType (IDs::storedViewSet));
    EXPECT_EQ (element.getChild (2)[IDs::storedViewSetName].toString(), "View Set 1");
}

// Ids are ints in memory but unsigned 32-bit values in the tree. 4294967295 is 0xFFFFFFFF, which
// reads as -1 in an int and has to be written back as 4294967295, not as -1.
TEST_F (UiComponentWorkspaceTest, ANegativeIdIsStoredUnsignedAndReadsBackTheSame)
{
    WorkspaceRig rig;
    juce::ValueTree stored (IDs::Workspace);
    stored.setProperty (IDs::WorkspaceId, (juce::int64) 4294967295LL, nullptr);
    stored.setProperty (IDs::WorkspaceName, "Show", nullptr);
    stored.setProperty (IDs::storedViewSetId, (juce::int64) 4294967295LL, nullptr);
    stored.setProperty (IDs::ViewMode, 3, nullptr);

    juce::ValueTree project (IDs::Workspaces);
    project.appendChild (stored, nullptr);
    project.appendChild (juce::ValueTree ("NotAWorkspace"), nullptr);
    rig.workspaces.loadFromProject (project);

    // The project element has two children; the one of a foreign type is skipped, not turned into
    // an empty workspace.
    ASSERT_EQ (rig.workspaces.getNumWorkspaces(), 1);
    auto* workspace = rig.workspaces.getWorkspace (0);
    EXPECT_EQ (workspace->getId(), -1);
    EXPECT_EQ (workspace->getStoredViewSetId(), -1);
    EXPECT_EQ (workspace->getName(), "Show");

    juce::ValueTree again (IDs::Workspaces);
    rig.workspaces.saveToProject (again);
    EXPECT_EQ ((juce::int64) again.getChild (0)[IDs::WorkspaceId], 4294967295LL);

    // A tree of another type keeps the list.
    rig.workspaces.loadFromProject (juce::ValueTree ("Other"));
    EXPECT_EQ (rig.workspaces.getNumWorkspaces(), 1);
    // The right type without children is a valid empty list, so unlike the foreign tree above it
    // clears what was there.
    rig.workspaces.loadFromProject (juce::ValueTree (IDs::Workspaces));
    EXPECT_EQ (rig.workspaces.getNumWorkspaces(), 0);
}

// The first workspace is captured with view set 5 at index 1 and view mode 4. Set 0 and mode 1 are
// then made current, so each value checked after the recall must have come from the workspace.
TEST_F (UiComponentWorkspaceTest, RecallingMakesTheStoredViewSetCurrentAndRecallsById)
{
    WorkspaceRig rig;
    auto& windows = *rig.ui.getPluginWindowManager();
    windows.addViewSet (true)->setId (5);
    rig.ui.setViewMode (4);
    rig.workspaces.addWorkspace();
    const auto id = rig.workspaces.getWorkspace (0)->getId();

    windows.recallViewSet (0);
    rig.ui.setViewMode (1);
    rig.workspaces.addWorkspace();
    EXPECT_EQ (rig.workspaces.getWorkspace (1)->getName(), "Workspace 2");

    rig.workspaces.recallWorkspaceById (id);
    EXPECT_EQ (windows.getCurrentViewSetId(), 5);
    EXPECT_EQ (windows.getCurrentViewSetIndex(), 1);
    EXPECT_EQ (rig.ui.getViewMode(), 4);
    EXPECT_EQ (rig.workspaces.getActiveWorkspace(), rig.workspaces.getWorkspace (0));

    // Beyond the list nothing changes, and the command still counts as handled.
    EXPECT_TRUE (rig.ui.perform (juce::ApplicationCommandTarget::InvocationInfo (WorkspaceManager::firstRecallWorkspaceCommand + 6)));
    EXPECT_EQ (rig.ui.getViewMode(), 4);

    // Offset 9 is the tenth workspace: its name counts from one, and its key is 0 because the
    // digits 1 to 9 are taken by the nine before it.
    juce::ApplicationCommandInfo info (WorkspaceManager::firstRecallWorkspaceCommand + 9);
    rig.workspaces.getCommandInfo (info.commandID, info);
    EXPECT_EQ (info.shortName, "Recall Workspace 10");
    ASSERT_EQ (info.defaultKeypresses.size(), 1);
    EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress ('0', juce::ModifierKeys::altModifier, 0));
}
