// The main content component on a real data module: what its construction builds and
// hands to the data module, the view modes, its command table and the workspaces it
// routes to. Needs a display (run under Xvfb).

#include "app/DataModuleTestRig.h"

#include "app/CommandIDs.h"
#include "app/KeyMappings.h"
#include "app/UiComponent.h"
#include "app/WorkspaceManager.h"
#include "common/ScopedSetting.h"
#include "controllers/ControllerManager.h"
#include "cueui/CueListWindowManager.h"
#include "engine/GraphProcessor.h"
#include "engine/Identifiers.h"
#include "pluginwindows/PluginWindowManager.h"
#include "snapshots/GlobalSnapshotList.h"
#include "ui/QVPanelManager.h"
#include "views/ChainViewComp.h"
#include "views/GraphView.h"
#include "views/ViewBar.h"
#include "views/WireView.h"

using namespace DataModuleTestRig;

namespace
{
    using UiComponentTest = SettingsFolderTest;

    // Calls the component as a command target directly, so these tests need no command manager.
    // The result tells whether the command was handled, not whether it changed anything.
    bool perform (UiComponent& ui, juce::CommandID id)
    {
        return ui.perform (juce::ApplicationCommandTarget::InvocationInfo (id));
    }

    // The component is held by pointer so that a test can destroy it early while the data module
    // in the base lives on. Otherwise it goes first, as a derived member does.
    struct UiRig : Rig
    {
        std::unique_ptr<UiComponent> ui { std::make_unique<UiComponent> (dm) };
    };
}

TEST_F (UiComponentTest, ConstructionHandsTheDataModuleItsGlobalSnapshotListAndItself)
{
    UiRig rig;
    auto& ui = *rig.ui;

    EXPECT_EQ (rig.dm->getUiComponent(), &ui);
    auto* list = rig.dm->getGlobalSnapshotList();
    ASSERT_NE (list, nullptr);

    // New snapshots leave the layout and the patches alone, and nothing else.
    auto& filter = list->getDefaultFilter();
    // The filter is asked by flag name. The second loop matters as much as the first: a filter
    // that excluded everything would pass this one.
    for (auto* flag : { "workspace", "audioPatch", "midiPatch", "chainOrder" })
    {
        SCOPED_TRACE (flag);
        EXPECT_TRUE (filter.isExcluded (flag));
    }
    for (auto* flag : { "pluginGain", "bypassProcessing", "pluginSettings", "viewSet" })
    {
        SCOPED_TRACE (flag);
        EXPECT_FALSE (filter.isExcluded (flag));
    }

    // The first view set is current and has id 1.
    auto* windows = ui.getPluginWindowManager();
    ASSERT_NE (windows, nullptr);
    ASSERT_EQ (windows->getNumViewSets(), 1);
    EXPECT_EQ (windows->getCurrentViewSetId(), 1);

    ASSERT_NE (ui.getPanelManager(), nullptr);
    EXPECT_EQ (ui.getPanelManager()->getNumPanels(), 9);
    EXPECT_EQ (ui.getPanelManager()->getParentComponent(), &ui);
    EXPECT_NE (ui.getWorkspaceManager(), nullptr);
    EXPECT_NE (ui.getCueListWindowManager(), nullptr);

    // Mode 1 is the chain view, and it is in place as the dock's main component without any
    // command being performed.
    EXPECT_EQ (ui.getViewMode(), 1);
    EXPECT_EQ (ui.getPanelManager()->getMainComponent(), ui.getChainView());

    // 80 % of the main display's user area.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        // Rounded to the nearest pixel: a user area 1920 wide gives 1536. Checked before the
        // explicit resize below replaces the size.
        EXPECT_EQ (ui.getWidth(), juce::roundToInt (display->userArea.getWidth() * 0.8));
        EXPECT_EQ (ui.getHeight(), juce::roundToInt (display->userArea.getHeight() * 0.8));
    }

    // The bar above, the dock manager below it.
    ui.setSize (1000, 700);
    EXPECT_EQ (ui.getViewBar()->getBounds(), juce::Rectangle<int> (0, 0, 1000, 30));
    EXPECT_EQ (ui.getPanelManager()->getBounds(), juce::Rectangle<int> (0, 30, 1000, 670));
}

// The view commands have consecutive ids in the order of the modes, so mode 4 is the first id plus
// 3.
TEST_F (UiComponentTest, EachViewModeShowsItsViewAndOtherValuesOnlyStoreTheMode)
{
    UiRig rig;
    auto& ui = *rig.ui;
    auto& dock = *ui.getPanelManager();

    // Starts at 4 because the component opens in mode 1, so each pass really changes the view.
    // Ending at 1 leaves the chain view in place for the next check.
    for (int mode : { 4, 2, 3, 1 })
    {
        SCOPED_TRACE (mode);
        ASSERT_TRUE (perform (ui, CommandIDs::viewChains + mode - 1));
        EXPECT_EQ (ui.getViewMode(), mode);
        EXPECT_EQ (dock.getMainComponent(), ui.getViewForMode (mode));
        EXPECT_NE (dock.getMainComponent(), nullptr);
    }

    // No view belongs to 9: the number is stored, and the chain view from the last pass stays
    // where it is.
    ui.setViewMode (9);
    EXPECT_EQ (ui.getViewMode(), 9);
    EXPECT_EQ (dock.getMainComponent(), ui.getChainView());

    juce::ApplicationCommandInfo info (CommandIDs::viewPatchGrid);
    ui.setViewMode (3);
    ui.getCommandInfo (CommandIDs::viewPatchGrid, info);
    EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0);
    // The same info object goes in again with its tick still set from the call above, so the
    // component has to clear the flag and not merely leave it unset.
    ui.getCommandInfo (CommandIDs::viewChains, info);
    EXPECT_FALSE ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0);
}

// The tick is read from the panel's visibility at the time of asking, so each command is performed
// twice: once to hide the panel and lose the tick, once to bring both back.
TEST_F (UiComponentTest, PanelCommandsToggleTheirPanelAndTickWhenItIsVisible)
{
    UiRig rig;
    auto& ui = *rig.ui;

    // The ids are written out as numbers, which pins the values themselves. The first four belong
    // to the left column and the other five to the right one; 0x100563 is left out on purpose here
    // and checked as unhandled further down.
    struct Case { juce::CommandID id; int panelId; };
    for (auto c : { Case { 0x100550, 100 }, Case { 0x100551, 110 }, Case { 0x100552, 120 }, Case { 0x100553, 140 },
                    Case { 0x100560, 600 }, Case { 0x100561, 610 }, Case { 0x100562, 620 }, Case { 0x100564, 640 },
                    Case { 0x100565, 650 } })
    {
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        auto* panel = ui.getPanelManager()->findPanel (c.panelId);
        ASSERT_NE (panel, nullptr);
        // The commands toggle, so the expectations below hold only for a panel that starts out
        // visible.
        ASSERT_TRUE (panel->isVisible());

        EXPECT_TRUE (perform (ui, c.id));
        EXPECT_FALSE (panel->isVisible());

        juce::ApplicationCommandInfo info (c.id);
        ui.getCommandInfo (c.id, info);
        EXPECT_FALSE ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0);

        EXPECT_TRUE (perform (ui, c.id));
        ui.getCommandInfo (c.id, info);
        EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0);
    }
}

// Zooming in multiplies the scale by 1.1 and zooming out by 0.9. Two steps in give 1.1 x 1.1 =
// 1.21; one in and one out give 1.1 x 0.9 = 0.99, so the pair does not return to 1.
TEST_F (UiComponentTest, WireViewZoomScalesAboutTheOriginAndCompounds)
{
    UiRig rig;
    auto& ui = *rig.ui;
    auto& graph = ui.getWireView()->getGraphView();

    perform (ui, CommandIDs::zoomInWireView);
    perform (ui, CommandIDs::zoomInWireView);
    EXPECT_NEAR (graph.getTransform().mat00, 1.21f, 1.0e-5f);
    EXPECT_NEAR (graph.getTransform().mat11, 1.21f, 1.0e-5f);
    // No horizontal translation has crept in, which is what scaling about the origin means.
    EXPECT_FLOAT_EQ (graph.getTransform().mat02, 0.0f);

    // Back to the identity, so the second pair of steps starts from 1 and not from 1.21.
    graph.setTransform ({});
    perform (ui, CommandIDs::zoomInWireView);
    perform (ui, CommandIDs::zoomOutWireView);
    EXPECT_NEAR (graph.getTransform().mat00, 0.99f, 1.0e-5f);

    // The zoomed container takes the bounding box of the scaled canvas.
    EXPECT_EQ (graph.getParentComponent()->getWidth(), graph.getBoundsInParent().getWidth());
    // Rounded up so that the scaled canvas fits: at 0.99 a width of 1001 becomes 990.99 and the
    // container takes 991.
    EXPECT_EQ (graph.getParentComponent()->getWidth(), (int) std::ceil (graph.getWidth() * 0.99f));
}

TEST_F (UiComponentTest, TransportAndQuickAssignCommandsFlipTheirStateAndTick)
{
    UiRig rig;
    auto& ui = *rig.ui;
    auto& player = rig.dm->getAudioCore()->getGraphProcessor();
    auto& controllers = *rig.dm->getControllerManagerObject();

    // The state is a function and not a value, so each check asks the player or the controller
    // manager afresh.
    struct Case { juce::CommandID id; std::function<bool()> state; };
    for (const auto& c : { Case { CommandIDs::startStopTransport, [&] { return player.isPlaying(); } },
                           Case { CommandIDs::midiClockSync, [&] { return player.isMidiClockSync(); } },
                           Case { CommandIDs::quickAssign, [&] { return controllers.isInLearnMode(); } } })
    {
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        // The starting state is read and not assumed: the first command must change it and the
        // second must bring it back.
        const bool before = c.state();

        EXPECT_TRUE (perform (ui, c.id));
        EXPECT_NE (c.state(), before);

        juce::ApplicationCommandInfo info (c.id);
        ui.getCommandInfo (c.id, info);
        // The tick is compared with the live state, so this holds whichever way the command has
        // just flipped it.
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0, c.state());

        EXPECT_TRUE (perform (ui, c.id));
        EXPECT_EQ (c.state(), before);
    }
}

TEST_F (UiComponentTest, CommandsWithoutASelectionCountAsHandledAndUnknownIdsDoNot)
{
    UiRig rig;
    auto& ui = *rig.ui;

    EXPECT_TRUE (perform (ui, CommandIDs::duplicateSelectedPlugin));
    EXPECT_TRUE (perform (ui, CommandIDs::removeSelectedPlugin));
    // With nothing selected the removal ends before it asks the user to confirm.
    EXPECT_TRUE (rig.prompts.questions.isEmpty());
    EXPECT_TRUE (perform (ui, CommandIDs::midiPanic));

    // Forwarded: a view-set command and a workspace recall beyond the list.
    EXPECT_TRUE (perform (ui, PluginWindowManager::addViewSetCommand));
    EXPECT_EQ (ui.getPluginWindowManager()->getNumViewSets(), 2);
    // The seventh recall command, with no workspace added: it counts as handled though there is
    // nothing to recall.
    EXPECT_TRUE (perform (ui, WorkspaceManager::firstRecallWorkspaceCommand + 6));

    // This id lies in the gap between two panel commands, 0x100562 and 0x100564, so a handler that
    // accepted the whole range would fail here.
    EXPECT_FALSE (perform (ui, 0x100563));

    juce::Array<juce::CommandID> ids;
    ui.getAllCommands (ids);
    // Three groups in a fixed order, 79 in all. They start at index 0, at 40 and at 40 + 27 = 67,
    // and the checks below read the first id of each group and the last of the first.
    ASSERT_EQ (ids.size(), 40 + 27 + 12);
    EXPECT_EQ (ids[0], 0x100500);
    EXPECT_EQ (ids[39], 0x101305);
    EXPECT_EQ (ids[40], 0x100600);
    EXPECT_EQ (ids[67], 0x100570);
}

#if CORVANE_HAVE_TEST_PLUGINS
TEST_F (UiComponentTest, TheSelectedPluginCommandsGoThroughTheDataModule)
{
    UiRig rig;
    auto& ui = *rig.ui;
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    // Counted after loading, so the checks below depend only on the change and not on what else
    // the data module holds.
    const auto loaded = rig.plugins().getNumPlugins();

    ui.getPluginWindowManager()->setSelectedProcessor (p);
    EXPECT_TRUE (perform (ui, CommandIDs::duplicateSelectedPlugin));
    EXPECT_EQ (rig.plugins().getNumPlugins(), loaded + 1);

    // Removing asks first; "No" keeps it.
    rig.prompts.answerYes = false;
    EXPECT_TRUE (perform (ui, CommandIDs::removeSelectedPlugin));
    EXPECT_EQ (rig.prompts.questions.size(), 1);
    EXPECT_EQ (rig.plugins().getNumPlugins(), loaded + 1);

    rig.prompts.answerYes = true;
    // Selected again so that the command has a known target, whatever the declined removal left
    // selected.
    ui.getPluginWindowManager()->setSelectedProcessor (p);
    EXPECT_TRUE (perform (ui, CommandIDs::removeSelectedPlugin));
    EXPECT_EQ (rig.plugins().getNumPlugins(), loaded);
    // The selection must not keep pointing at the processor that was just removed.
    EXPECT_EQ (ui.getPluginWindowManager()->getSelectedProcessor(), nullptr);
}

// Loading and removing a plug-in are the moments when the data module would notify the component's
// managers. There is no check on a notification: the test passes by running through without
// touching a destroyed object.
TEST_F (UiComponentTest, TheDataModuleOutlivingTheComponentNoLongerReachesItsManagers)
{
    UiRig rig;
    rig.ui.reset();

    // The window manager was told of plug-ins; once it is gone nothing calls it.
    auto* p = rig.dm->loadPluginByUser (rig.gain(), true, nullptr);
    ASSERT_NE (p, nullptr);
    rig.dm->removePlugin (p, false);
}
#endif

TEST_F (UiComponentTest, TooltipsFollowTheSetting)
{
    {
        // Set before the component is built, because its constructor decides on the tooltip
        // window. The block ends the override, so the second rig below sees the setting as it was.
        ScopedSetting off (IDs::EnableToolTips, false);
        UiRig rig;
        EXPECT_EQ (rig.ui->getTooltipWindow(), nullptr);

        rig.ui->setTooltipsEnabled (true);
        ASSERT_NE (rig.ui->getTooltipWindow(), nullptr);
        EXPECT_EQ (rig.ui->getTooltipWindow()->getName(), "tooltip");
        // It has no parent component, so it is not laid out or clipped inside the main component.
        EXPECT_EQ (rig.ui->getTooltipWindow()->getParentComponent(), nullptr);
    }

    UiRig rig;
    EXPECT_NE (rig.ui->getTooltipWindow(), nullptr);
    rig.ui->setTooltipsEnabled (false);
    EXPECT_EQ (rig.ui->getTooltipWindow(), nullptr);
}

// The workspace is stored in mode 3 with the navigator shown. Mode and panel are then both
// changed, so neither can be right after the recall by chance.
TEST_F (UiComponentTest, AWorkspaceBringsBackTheViewModeAndTheDockLayout)
{
    UiRig rig;
    auto& ui = *rig.ui;
    auto& workspaces = *ui.getWorkspaceManager();
    auto* navigator = ui.getPanelManager()->findPanel (QVPanelManager::navigatorPanelId);

    ui.setViewMode (3);
    EXPECT_TRUE (perform (ui, WorkspaceManager::addWorkspaceCommand));
    ASSERT_EQ (workspaces.getNumWorkspaces(), 1);
    EXPECT_EQ (workspaces.getWorkspace (0)->getName(), "Workspace 1");

    ui.setViewMode (4);
    ui.getPanelManager()->togglePanel (navigator);
    ASSERT_FALSE (navigator->isVisible());

    EXPECT_TRUE (perform (ui, WorkspaceManager::firstRecallWorkspaceCommand));
    EXPECT_EQ (ui.getViewMode(), 3);
    EXPECT_EQ (ui.getPanelManager()->getMainComponent(), ui.getViewForMode (3));
    EXPECT_TRUE (navigator->isVisible());
    EXPECT_EQ (ui.getPluginWindowManager()->getCurrentViewSetId(), 1);

    // The project element reads back as the same workspace.
    juce::ValueTree element (IDs::Workspaces);
    workspaces.saveToProject (element);
    // Taken before loading, which may replace the workspace objects. The same id afterwards shows
    // that it was read from the element and not newly given.
    const auto id = workspaces.getWorkspace (0)->getId();
    workspaces.loadFromProject (element);
    ASSERT_EQ (workspaces.getNumWorkspaces(), 1);
    EXPECT_EQ (workspaces.getWorkspace (0)->getId(), id);
    // Loading makes no workspace active, although this one was recalled a moment ago.
    EXPECT_EQ (workspaces.getActiveWorkspace(), nullptr);
}

// Here the component gets a command manager, so commands arrive through the manager's table, key
// mappings and first target instead of by a direct call. The manager is declared first and
// therefore outlives the component.
TEST_F (UiComponentTest, WithACommandManagerEveryCommandIsRegisteredWithItsTableEntryAndKeys)
{
    juce::ApplicationCommandManager commands;
    Rig rig;
    UiComponent ui (rig.dm, &commands);
    commands.setFirstCommandTarget (&ui);

    // The same total as the component's own list of commands, so none is left unregistered.
    EXPECT_EQ (commands.getNumCommands(), 40 + 27 + 12);
    ASSERT_NE (ui.getMenuBarModel(), nullptr);
    EXPECT_EQ (ui.getMenuBarModel()->getMenuBarNames(),
               juce::StringArray ({ "Project", "Plugins", "Controllers", "View", "Options", "Help" }));

    auto* info = commands.getCommandForID (CommandIDs::viewWire);
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->shortName, "Wire View");
    EXPECT_EQ (commands.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F8Key)),
               CommandIDs::viewWire);

    EXPECT_TRUE (commands.invokeDirectly (CommandIDs::viewWire, false));
    EXPECT_EQ (ui.getViewMode(), 4);

    // The shortcut editor saves the mappings once its dialog is closed.
    const auto keyFile = KeyMappings::getFile();
    // Deleted first, so that finding the file afterwards proves this command wrote it. The command
    // is invoked synchronously, so the dialog has come and gone when the call returns.
    keyFile.deleteFile();
    EXPECT_TRUE (commands.invokeDirectly (CommandIDs::keyboardShortcuts, false));
    EXPECT_TRUE (keyFile.existsAsFile());

    // Cleared while the component still exists; it is destroyed before the manager, which holds
    // only a plain pointer to it.
    commands.setFirstCommandTarget (nullptr);
}

// The component sits in an ordinary document window. The command must still count as handled, but
// nothing may go to kiosk mode, be docked or be hidden.
TEST_F (UiComponentTest, FullScreenDoesNothingOutsideTheMainWindow)
{
    UiRig rig;
    auto& ui = *rig.ui;
    juce::DocumentWindow window ("not the main window", juce::Colours::black, 0);
    // Non-owned, because the rig's pointer owns the component. The second argument fits the window
    // to the component's size.
    window.setContentNonOwned (&ui, true);
    window.setVisible (true);

    auto* panel = ui.getPanelManager()->findPanel (QVPanelManager::navigatorPanelId);
    // A floating panel makes the difference visible: had the full-screen switch gone ahead and
    // docked the panels, this one would no longer float.
    panel->undock();

    EXPECT_TRUE (perform (ui, CommandIDs::fullScreen));
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    EXPECT_FALSE (panel->isDocked());
    EXPECT_FALSE (ui.getPluginWindowManager()->areWindowsHidden());

    // Takes the component out of the window before the window is destroyed, since the rig still
    // owns it.
    window.clearContentComponent();
}

#if CORVANE_HAVE_TEST_PLUGINS
// The rig only supplies the plug-in here. The model under test is a second data module that
// nothing but the component holds on to.
TEST_F (UiComponentTest, ASelectedPluginIsLetGoBeforeTheLastReferenceDeletesTheModel)
{
    Rig rig;
    auto plugin = rig.gain();
    auto ui = std::make_unique<UiComponent> (DataModule::Ptr (new DataModule()));
    // A plain pointer, so it adds no reference and is valid only until the component is destroyed.
    auto* dm = ui->getDataModule();
    auto* p = dm->loadPlugin (plugin, 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    ui->getPluginWindowManager()->setSelectedProcessor (p);
    // Selected and shown in a window, so the window manager refers to the processor in two ways
    // when the model goes.
    ui->getPluginWindowManager()->showPluginWindow (p);

    ui.reset();   // deletes the data module with the plug-in, then the window manager
}
#endif
