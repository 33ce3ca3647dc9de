/*
 * Builds the content of the main window, a view bar above a panel area that shows one of four
 * views, and carries out the application's commands. The constructor makes the window, workspace
 * and panel managers before the views and the command registration that use them; the destructor
 * takes them down in a careful order, because they refer to one another and to the shared data
 * module. For a command, perform first asks whether the project refuses it, then tries the panel
 * table, its own switch, the plugin window manager and the workspace manager. Dialogs open without
 * waiting, and their callbacks check that this component still exists.
 */
#include "app/UiComponent.h"

#include "app/AboutBox.h"
#include "app/ApplicationCommands.h"
#include "app/ApplicationWindow.h"
#include "app/CommandIDs.h"
#include "app/Corvane2Application.h"
#include "app/KeyMappings.h"
#include "app/MainMenuModel.h"
#include "app/ProcessPriority.h"
#include "app/QvProject.h"
#include "engine/DebugLog.h"
#include "app/WorkspaceManager.h"
#include "controllers/ControllerManager.h"
#include "controllers/ControllersWindow.h"
#include "controllers/ProgramActionControl.h"
#include "cues/CueListManager.h"
#include "cueui/CueListPanel.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/LiveCueList.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/GraphProcessor.h"
#include "engine/Identifiers.h"
#include "engine/MidiHandler.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "plugins/PluginListTableListBox.h"
#include "plugins/PluginManager.h"
#include "pluginwindows/edPluginAudioRouting.h"
#include "pluginwindows/edPluginMidiRouting.h"
#include "pluginwindows/PluginNavigator.h"
#include "pluginwindows/PluginWindowManager.h"
#include "snapshots/GlobalSnapshotList.h"
#include "snapshots/GlobalSnapshotsPanel.h"
#include "snapshots/PluginPresetComponent.h"
#include "snapshots/PluginSnapshotComp.h"
#include "ui/AudioMidiOptionsWindow.h"
#include "ui/ProgramOptionsWindow.h"
#include "ui/ProjectOptionsWindow.h"
#include "ui/QVPanelManager.h"
#include "ui/ShortcutEditor.h"
#include "views/ChainViewComp.h"
#include "views/PatchGridView.h"
#include "views/ViewBar.h"
#include "views/WireView.h"

namespace
{
    // The panel each panel command shows or hides.
    struct PanelCommand
    {
        juce::CommandID command;
        int panelId;
    };

    // Read by togglePanelForCommand, so a panel command needs a row here and no case in perform.
    // What the panel shows comes from makePanelContent; the transport and workspace panels have no
    // case there and get null from it.
    const PanelCommand panelCommands[] = {
        { CommandIDs::pluginAudioRoutingPanel, QVPanelManager::audioPanelId },
        { CommandIDs::pluginMidiPanel,         QVPanelManager::midiPanelId },
        { CommandIDs::pluginSnapshotPanel,     QVPanelManager::pluginSnapshotsPanelId },
        { CommandIDs::pluginPresetListPanel,   QVPanelManager::pluginPresetsPanelId },
        { CommandIDs::navigatorPanel,          QVPanelManager::navigatorPanelId },
        { CommandIDs::cueListPanel,            QVPanelManager::cueListsPanelId },
        { CommandIDs::globalSnapshotsPanel,    QVPanelManager::globalSnapshotsPanelId },
        { CommandIDs::transportPanel,          QVPanelManager::transportPanelId },
        { CommandIDs::workspacePanel,          QVPanelManager::workspacesPanelId }
    };

    // Null while the component is not inside the main window, as during construction, so callers
    // have to test for it.
    ApplicationWindow* findApplicationWindow (juce::Component& c)
    {
        return dynamic_cast<ApplicationWindow*> (c.getTopLevelComponent());
    }
}

// Called back by the panel manager, which receives ownership of the content. It dereferences both
// window managers, so these must exist before the panel manager is made. Null means that this
// component supplies no content for the panel.
std::unique_ptr<juce::Component> UiComponent::makePanelContent (int panelId)
{
    auto& windows = *pluginWindowManager;
    auto& dm = *dataModule;

    switch (panelId)
    {
        case QVPanelManager::audioPanelId:            return std::make_unique<edPluginAudioRouting> (windows, dm);
        case QVPanelManager::midiPanelId:             return std::make_unique<edPluginMidiRouting> (windows, dm, dm.getAudioCore()->getRouter());
        case QVPanelManager::pluginSnapshotsPanelId:  return std::make_unique<PluginSnapshotComp> (windows, dm);
        case QVPanelManager::pluginPresetsPanelId:    return std::make_unique<PluginPresetComponent> (windows, dm);
        case QVPanelManager::navigatorPanelId:        return std::make_unique<PluginNavigator> (&dm, windows);
        case QVPanelManager::cueListsPanelId:         return std::make_unique<CueListPanel> (dm, *dm.getCueListManager(), *cueListWindowManager);

        // The snapshot panel follows the project's snapshot list, made before the panels.
        case QVPanelManager::globalSnapshotsPanelId:
            if (dm.getGlobalSnapshotList() == nullptr)
                return nullptr;

            return std::make_unique<GlobalSnapshotsPanel> (dm, commandManager);

        default:                                      return nullptr;
    }
}

// Each part is handed references to ones made before it, so the order matters. A null manager
// falls back to the application's own; if that is null too, there is no menu and no command
// registration. A listener added here to the data module or its chain manager needs its
// counterpart in the destructor, as the module may live longer.
UiComponent::UiComponent (DataModule::Ptr dm, juce::ApplicationCommandManager* manager)
    : dataModule (std::move (dm)),
      commandManager (manager != nullptr ? manager : Corvane2Application::getCommandManager())
{
    jassert (dataModule != nullptr);
    setName ("UiComponent");

    // Audio and the graph's workers run above the user interface.
    ProcessPriority::lowerCurrentThreadBelowNormal();
    createMenuBarModel();

    dataModule->createGlobalSnapshotList (this);

    auto* cueListManager = dataModule->getCueListManager();
    cueListWindowManager = std::make_unique<CueListWindowManager> (*dataModule, cueListManager);

    pluginWindowManager = std::make_unique<PluginWindowManager> (*dataModule);
    // One view set is there from the start, recalled by index 0 and given the id 1, so index and
    // id differ by one here.
    pluginWindowManager->addViewSet (false);
    pluginWindowManager->recallViewSet (0);

    if (auto* firstSet = pluginWindowManager->getViewSet (0))
        firstSet->setId (1);

    auto* project = dataModule->getProject();

    if (project != nullptr)
        pluginWindowManager->addChangeListener (project);

    dataModule->addProcessorAddRemoveListener (pluginWindowManager.get());
    dataModule->getAudioCore()->getChainManager().addListener (pluginWindowManager.get());

    workspaceManager = std::make_unique<WorkspaceManager> (*dataModule, *this);

    panelManager = std::make_unique<QVPanelManager> (*dataModule, *workspaceManager,
                                                     [this] (int panelId) { return makePanelContent (panelId); },
                                                     commandManager);
    panelManager->setOwner (this);
    panelManager->setTopLevelComponent (this);
    addAndMakeVisible (*panelManager);

    // Shortcuts work while a panel has the keyboard focus.
    if (commandManager != nullptr)
        for (int i = 0; i < panelManager->getNumPanels(); ++i)
            panelManager->getPanel (i)->addKeyListener (commandManager->getKeyMappings());

    viewBar = std::make_unique<ViewBar> (*pluginWindowManager, *dataModule, commandManager);
    addAndMakeVisible (*viewBar);

    auto& selection = pluginWindowManager->getPluginSelection();
    selection.addChangeListener (viewBar.get());

    if (project != nullptr)
        selection.addChangeListener (project);

    // Registration calls getAllCommands and getCommandInfo straight away, and these use the plugin
    // window, workspace and panel managers: it cannot move above them.
    if (commandManager != nullptr)
        commandManager->registerAllCommandsForTarget (this);

    auto& audioCore = *dataModule->getAudioCore();
    chainView = std::make_unique<ChainViewComp> (*dataModule, audioCore.getChainManager(), *pluginWindowManager, commandManager);
    liveCueList = std::make_unique<LiveCueList> (*cueListWindowManager, cueListManager, *dataModule);
    patchGridView = std::make_unique<PatchGridView> (*dataModule);
    wireView = std::make_unique<WireView> (*dataModule, pluginWindowManager.get(), commandManager);

    juce::Rectangle<int> initialSize (800, 600);

    // Four fifths of the display's usable area: 1920 by 1040 gives 1536 by 832. Without a primary
    // display 800 by 600 stays.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        initialSize = { juce::roundToInt (display->userArea.getWidth() * 0.8),
                        juce::roundToInt (display->userArea.getHeight() * 0.8) };

    auto& desktop = juce::Desktop::getInstance();
    // Without a stored factor the present one comes back and nothing changes; zero or a negative
    // value is ignored.
    const auto scale = (float) AppSettings::get().getDoubleValue (IDs::UiScaleFactor, desktop.getGlobalScaleFactor());

    if (scale > 0.0f && scale != desktop.getGlobalScaleFactor())
        desktop.setGlobalScaleFactor (scale);

    setTooltipsEnabled (AppSettings::get().getBoolValue (IDs::EnableToolTips, true));
    // Triggers resized, which lays out the view bar and the panel manager made above.
    setSize (initialSize.getWidth(), initialSize.getHeight());

    setViewMode (chainsViewMode);

    // The commands and view sets as one target of the hardware controllers.
    programActions = std::make_unique<ProgramActionControl> (*this, [this] (int index)
    {
        // The view sets above those the commands recall, refused as those are.
        if (! refusedWhileTheProjectAsks ("Recall View Set " + juce::String (index + 1)))
            pluginWindowManager->recallViewSet (index);
    }, dataModule->getControllerManagerObject());
}

UiComponent::~UiComponent()
{
    // A controllers dialog still open (a quit from outside) refers to the controller
    // manager, which goes with the data module: it closes first.
    delete controllersDialog.getComponent();

    // Its assignments leave the maps while the controller manager is still there.
    programActions.reset();

    // The menu's handlers capture this component and use the managers deleted below, so the model
    // goes before them.
    menuBarModel.reset();

    if (auto* currentSet = pluginWindowManager->getCurrentViewSet())
        currentSet->hideAllWindows();

    // The editors of closed windows go now, before the plug-ins can.
    pluginWindowManager->deleteClosedWindows();

    cueListWindowManager->closeAllWindows();

    // The panel manager lets go of the shown view before the views are deleted.
    panelManager->setMainComponent (nullptr);
    wireView.reset();
    patchGridView.reset();
    liveCueList.reset();
    chainView.reset();

    // The workspaces panel listens to the workspace manager: the panels go first.
    panelManager.reset();
    workspaceManager.reset();
    tooltipWindow.reset();

    auto& selection = pluginWindowManager->getPluginSelection();
    // The selection is still in use after the view bar is deleted, so the bar has to leave its
    // listeners first.
    selection.removeChangeListener (viewBar.get());
    viewBar.reset();

    // The data module may outlive this component (it is shared), so nothing it keeps
    // may point at what is deleted below.
    auto* project = dataModule->getProject();
    selection.removeChangeListener (project);
    pluginWindowManager->removeChangeListener (project);
    dataModule->removeProcessorAddRemoveListener (pluginWindowManager.get());
    dataModule->getAudioCore()->getChainManager().removeListener (pluginWindowManager.get());

    // The processors go with the data module; none may stay selected.
    selection.deselectAll();

    // It stops listening to the cue-list manager, which goes with the data module.
    cueListWindowManager.reset();
    dataModule = nullptr;

    pluginWindowManager.reset();
}

//==============================================================================
void UiComponent::setViewMode (int mode)
{
    // An unknown mode is stored too, but the view on screen stays, as getViewForMode returns null
    // for it. The four views live as long as this component; switching only changes which one the
    // panel manager shows.
    viewMode = mode;

    if (auto* view = getViewForMode (mode))
        panelManager->setMainComponent (view);

    // The view-mode buttons light up from the commands' ticks.
    if (commandManager != nullptr)
        commandManager->commandStatusChanged();
}

// The pointer is borrowed: the views stay owned by this component.
juce::Component* UiComponent::getViewForMode (int mode) const
{
    switch (mode)
    {
        case chainsViewMode:        return chainView.get();
        case liveCueListViewMode:   return liveCueList.get();
        case patchViewMode:         return patchGridView.get();
        case wireViewMode:      return wireView.get();
        default:                return nullptr;
    }
}

// Takes the main window into or out of full screen. Plug-in windows are hidden and cue-list
// windows closed for the switch; afterwards the first are shown again and the second restored from
// the tree saved here. Outside an ApplicationWindow it returns before anything is touched.
void UiComponent::toggleFullScreen()
{
    auto* window = findApplicationWindow (*this);

    if (window == nullptr)
        return;

    pluginWindowManager->hideAllPluginWindows();

    juce::ValueTree cueLists ("clists");
    cueListWindowManager->saveToWorkspace (cueLists);
    cueListWindowManager->closeAllWindows();

    juce::ValueTree panels ("panels");
    // Read before the switch, which changes it: the value decides the direction and also,
    // afterwards, whether the panel layout is restored. On the way into full screen the panels are
    // neither saved nor docked.
    const bool leaving = window->isKioskMode();

    // Floating and icon-view panels would be lost behind or over the switched window.
    if (leaving)
    {
        panelManager->saveLayout (panels);
        panelManager->dockAllPanels();
    }

    setFullScreenMode (*window, ! leaving);

    if (leaving)
        panelManager->restoreLayout (panels);

    pluginWindowManager->showAllPluginWindows();
    cueListWindowManager->restoreFromWorkspace (cueLists);
}

// Used at start and again after the program options close. The old tooltip window goes first, so
// there is at most one. Having no parent component, the new one serves the whole application from
// the desktop; tips appear after 700 ms.
void UiComponent::setTooltipsEnabled (bool shouldBeEnabled)
{
    if (! shouldBeEnabled)
    {
        tooltipWindow.reset();
        return;
    }

    tooltipWindow.reset();
    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);
    tooltipWindow->setName ("tooltip");
    tooltipWindow->setAlwaysOnTop (true);
}

//==============================================================================
juce::ApplicationCommandTarget* UiComponent::getNextCommandTarget()
{
    // Returning null ends the search for a target, so an unhandled command stops here.
    if (commandManager == nullptr)
        return nullptr;

    // The focused component's target is often this one or the main window before it:
    // ending there keeps the chain from going round.
    auto* target = commandManager->findDefaultComponentTarget();
    auto* window = dynamic_cast<juce::ApplicationCommandTarget*> (getTopLevelComponent());
    return target != this && target != window ? target : nullptr;
}

// Puts the commands of three owners under this one target, so getCommandInfo and perform have to
// serve the same three. A command missing from the list is not registered for this component.
void UiComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    ApplicationCommands::addUiComponentCommands (commands);
    pluginWindowManager->getAllCommands (commands);
    workspaceManager->getAllCommands (commands);
}

// Gathers the state afresh on each call, so a tick changes only when the manager asks again, which
// setViewMode brings about with commandStatusChanged. The three fillers all see the id, and each
// must leave the ids of the others alone, or a later one would overwrite an earlier one.
void UiComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    auto& player = dataModule->getAudioCore()->getGraphProcessor();
    auto* window = findApplicationWindow (*this);
    auto* controllers = dataModule->getControllerManagerObject();

    ApplicationCommands::CommandStates states;
    states.isKioskMode = window != nullptr && window->isKioskMode();
    states.isTransportPlaying = player.isPlaying();
    states.isMidiClockSyncOn = player.isMidiClockSync();
    states.viewMode = viewMode;
    states.isLearnModeOn = controllers != nullptr && controllers->isInLearnMode();
    states.isPanelVisible = [this] (const juce::String& name)
    {
        // A panel that is not found counts as hidden.
        auto* panel = panelManager->findPanel (name);
        return panel != nullptr && panel->isVisible();
    };

    ApplicationCommands::fillUiComponentCommandInfo (id, result, states);
    pluginWindowManager->getCommandInfo (id, result);
    workspaceManager->getCommandInfo (id, result);
}

// Null when nothing is selected, and also when the selected processor is a chain or anything else
// that is not a PluginContainer.
PluginContainer* UiComponent::getSelectedPlugin() const
{
    return dynamic_cast<PluginContainer*> (pluginWindowManager->getSelectedProcessor());
}

// False tells perform that the id is no panel command and that it has to go on looking.
bool UiComponent::togglePanelForCommand (juce::CommandID id)
{
    for (const auto& row : panelCommands)
    {
        if (row.command == id)
        {
            panelManager->togglePanel (panelManager->findPanel (row.panelId));
            return true;
        }
    }

    return false;
}

// Tells perform whether to drop the command. refusesCommands is asked first, so an exempt command
// never reaches refuseCommand in the overload below. That overload gets a readable text such as
// Command "Full Screen", or the number when the command has no name. A command added to the exempt
// cases must be able to run while a project is half loaded or its close is pending.
bool UiComponent::refusedWhileTheProjectAsks (const InvocationInfo& info)
{
    auto* project = dataModule->getProject();

    if (project == nullptr || ! project->refusesCommands())
        return false;

    // The show's own commands act as ever: the panic and the stop touch nothing a load
    // builds or a close asks about; GO and the cue steps act on the running show while
    // its close asks, and find no list while the old show is gone and the new one not
    // yet read (the lists are read in one step), and do nothing then.
    switch (info.commandID)
    {
        case CommandIDs::midiPanic:
        case CommandIDs::stopAllAudioCues:
        case CommandIDs::fireNextCue:
        case CommandIDs::firePreviousCue:
        case CommandIDs::stepUp:
        case CommandIDs::stepDown:
        case CommandIDs::goToTop:
            return false;
        default:
            break;
    }

    // Anything else would open its box over the question, change the window under it, or
    // act on a model that is about to go or half built; held back, it would act on a
    // show it was not meant for.
    const auto name = commandManager != nullptr ? commandManager->getNameOfCommand (info.commandID) : juce::String();
    return refusedWhileTheProjectAsks ("Command " + (name.isNotEmpty() ? name.quoted() : juce::String (info.commandID)));
}

// For actions that are not commands, such as menu items and view sets recalled by a controller.
// True means that the project refused and the caller must return at once; without a project
// nothing is refused.
bool UiComponent::refusedWhileTheProjectAsks (const juce::String& what)
{
    auto* project = dataModule->getProject();
    return project != nullptr && project->refuseCommand (what);
}

// True means handled, not done: it is also the answer for a refused command and for one that finds
// no selected plug-in. The command manager then does not offer the command to the next target.
bool UiComponent::perform (const InvocationInfo& info)
{
    const auto id = info.commandID;

    // Comes before everything else, so that the panel toggles and the managers' commands further
    // down are covered as well.
    if (refusedWhileTheProjectAsks (info))
        return true;

    if (togglePanelForCommand (id))
        return true;

    auto& audioCore = *dataModule->getAudioCore();
    auto& graph = audioCore.getGraphProcessor();

    switch (id)
    {
        case CommandIDs::midiPanic:
            dataModule->midiPanic();
            return true;

        case CommandIDs::fullScreen:
            toggleFullScreen();
            return true;

        case CommandIDs::duplicateSelectedPlugin:
            // With a chain or nothing selected there is no plug-in to act on, and the command ends
            // without effect.
            if (auto* plugin = getSelectedPlugin())
                dataModule->duplicateProcessor (plugin);
            return true;

        case CommandIDs::removeSelectedPlugin:
            if (auto* plugin = getSelectedPlugin())
                dataModule->removePlugin (plugin, true);
            return true;

        case CommandIDs::startStopTransport:
            if (graph.isPlaying())
                graph.stop();
            else
                graph.play();
            return true;

        case CommandIDs::returnToZero:
            graph.rewind();
            return true;

        case CommandIDs::tempoTap:
            graph.tapTempo();
            return true;

        case CommandIDs::midiClockSync:
            graph.setMidiClockSync (! graph.isMidiClockSync());
            return true;

        case CommandIDs::viewChains:
        case CommandIDs::viewLiveCueList:
        case CommandIDs::viewPatchGrid:
        case CommandIDs::viewWire:
            // Turns the command into a mode counted from 1, so the four view ids must be
            // consecutive and in the order of the modes: the id two above viewChains gives 2 + 1 =
            // 3.
            setViewMode (id - CommandIDs::viewChains + 1);
            return true;

        case CommandIDs::addNewChain:
            audioCore.getChainManager().addNewChainFromUser();
            return true;

        case CommandIDs::editControllers:
            // This command and mapControllers open the same dialog and differ only in the mode
            // passed.
            showControllersWindow (false);
            return true;

        case CommandIDs::mapControllers:
            showControllersWindow (true);
            return true;

        case CommandIDs::quickAssign:
            if (auto* controllers = dataModule->getControllerManagerObject())
                controllers->setLearnMode (! controllers->isInLearnMode());
            return true;

        case CommandIDs::zoomInWireView:
            // Acts on the wire view even while another view is shown, as all views exist from
            // construction on.
            wireView->zoomIn();
            return true;

        case CommandIDs::zoomOutWireView:
            wireView->zoomOut();
            return true;

        case CommandIDs::keyboardShortcuts:
            showShortcutEditor();
            return true;

        case CommandIDs::programOptions:
            showProgramOptions();
            return true;

        case CommandIDs::projectOptions:
            showProjectOptions();
            return true;

        case CommandIDs::audioMidiOptions:
            showAudioMidiOptions();
            return true;

        case CommandIDs::pluginManager:
            showPluginManager();
            return true;

        case CommandIDs::addNewGlobalSnapshot:
            // Without a snapshot list this and the update below do nothing, yet count as handled.
            if (auto* snapshots = dataModule->getGlobalSnapshotList())
                snapshots->createSnapshot ({});
            return true;

        case CommandIDs::updateActiveGlobalSnapshot:
            if (auto* snapshots = dataModule->getGlobalSnapshotList())
                snapshots->updateActiveSnapshot();
            return true;

        // The cue commands act on the armed list; without one they do nothing.
        case CommandIDs::fireNextCue:
            if (auto* cues = dataModule->getCueListManager())
                cues->fireNextOnArmedList();
            return true;

        case CommandIDs::stopAllAudioCues:
            if (auto* cues = dataModule->getCueListManager())
                cues->stopAllAudioCues();
            return true;

        case CommandIDs::stepUp:
            if (auto* cues = dataModule->getCueListManager())
                cues->stepUpOnArmedList();
            return true;

        case CommandIDs::stepDown:
            if (auto* cues = dataModule->getCueListManager())
                cues->stepDownOnArmedList();
            return true;

        case CommandIDs::firePreviousCue:
            if (auto* cues = dataModule->getCueListManager())
                cues->firePreviousOnArmedList();
            return true;

        case CommandIDs::goToTop:
            if (auto* cues = dataModule->getCueListManager())
                cues->goToTopOnArmedList();
            return true;

        default:
            break;
    }

    // Ids not handled above go to the two managers whose commands getAllCommands listed. False
    // from the last one lets the search continue with getNextCommandTarget.
    if (pluginWindowManager->perform (info))
        return true;

    return workspaceManager->perform (info);
}

//==============================================================================
juce::MenuBarModel* UiComponent::getMenuBarModel() const noexcept
{
    // Null when there is no command manager. The model stays owned here, so whoever shows it must
    // let go of it before this component is deleted.
    return menuBarModel.get();
}

// Gives a fixed spot of the window in screen coordinates, as the place for the plug-in choosers.
// With the window at 100, 50 and no scaling the area starts at 219, 61. The numbers depend on the
// menu bar's layout and have to follow a change in the names before "Plugins".
juce::Rectangle<int> UiComponent::getPluginsMenuArea() const
{
    // Under the menu name "Plugins" of the main window.
    if (auto* top = getTopLevelComponent())
        return top->localAreaToGlobal (juce::Rectangle<int> (119, 11, 13, 20));

    return {};
}

// Collects the menu's actions as lambdas over this component and hands them to the model. They
// look up the project and the selection when called, so a change of either needs no new model.
void UiComponent::createMenuBarModel()
{
    if (commandManager == nullptr)
        return;

    MainMenuModel::Handlers handlers;

    handlers.getRecentProjectNames = [this]
    {
        auto* project = dataModule->getProject();
        return project != nullptr ? project->getRecentProjectNames() : juce::StringArray();
    };

    // The null test is needed because the constructor makes the menu model before the plugin
    // window manager.
    handlers.canInsertBesideSelectedPlugin = [this]
    {
        return MainMenuModel::isStandalonePlugin (pluginWindowManager != nullptr ? pluginWindowManager->getSelectedProcessor()
                                                                                  : nullptr);
    };

    handlers.openRecentProject = [this] (int index)
    {
        if (auto* project = dataModule->getProject())
            project->openRecentProject (index);
    };

    // The menu's own items are refused as the commands are while the project asks.
    auto refused = [this] (const char* item) { return refusedWhileTheProjectAsks (item); };

    // The choosers show without waiting: what was picked is loaded when the answer comes.
    handlers.addPlugin = [this, refused]
    {
        if (refused ("Add Plugin"))
            return;

        // The answer holds the data module weakly and leaves this component out, since either may
        // be gone by the time the user picks. A null description means that there is nothing to
        // load.
        dataModule->choosePluginFromMenuAsync (getPluginsMenuArea(),
                                               [dm = juce::WeakReference<DataModule> (dataModule.get())] (std::unique_ptr<juce::PluginDescription> description)
                                               {
                                                   if (description != nullptr && dm != nullptr)
                                                       dm->loadPluginByUser (*description, true, nullptr);
                                               });
    };

    // Shared by the two items that differ only in the side of the insertion. The selection is read
    // at the click, and with no plug-in selected no chooser opens.
    auto insertBeside = [this, refused] (bool before)
    {
        if (refused (before ? "Add Plugin Before Selected" : "Add Plugin After Selected"))
            return;

        auto* selected = getSelectedPlugin();

        if (selected == nullptr)
            return;

        // Null when the plug-in's parent is not a ProcessorChain; it is passed on as it is.
        auto* chain = dynamic_cast<ProcessorChain*> (selected->getParentChain());

        dataModule->chooseAndInsertPluginAsync (getPluginsMenuArea(), selected, chain, before);
    };

    handlers.addPluginBeforeSelected = [insertBeside] { insertBeside (true); };
    handlers.addPluginAfterSelected = [insertBeside] { insertBeside (false); };

    handlers.showAboutBox = [this]
    {
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "About";
        options.dialogBackgroundColour = juce::Colour (0xffd3d3d3);
        // The dialog takes ownership of the box and, launched this way, deletes itself on closing,
        // so no pointer is kept here.
        options.content.setOwned (new AboutBox (dataModule->getUserPrompts()));
        options.componentToCentreAround = this;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = true;
        options.launchAsync();
    };

    menuBarModel = std::make_unique<MainMenuModel> (*commandManager, std::move (handlers));
}

void UiComponent::showShortcutEditor()
{
    if (commandManager == nullptr)
        return;

    // The editor is given the manager's own key mappings, not a copy, which is why the answer
    // below can save them straight from the manager.
    auto& mappings = *commandManager->getKeyMappings();

    // The dialogs of the main menus show without waiting (a show may be running): what
    // follows their closing happens in the answer, if this component is still there.
    dataModule->getUserPrompts().runDialogAsync (std::make_unique<ShortcutEditor> (mappings), "Edit Keyboard Shortcuts",
                                                 [safeThis = juce::Component::SafePointer<UiComponent> (this)] (int, juce::Component&)
    {
        if (safeThis == nullptr || safeThis->commandManager == nullptr)
            return;

        // The result code of the dialog is ignored: the mappings are saved however it was closed,
        // and a failed write is shown as a warning.
        const auto saved = KeyMappings::saveToFile (*safeThis->commandManager->getKeyMappings());

        if (saved.failed())
            safeThis->dataModule->getUserPrompts().showWarning ("Keyboard Shortcuts", saved.getErrorMessage());
    });
}

void UiComponent::showProgramOptions()
{
    // The page's switch takes effect only once closed, so tips stay while the dialog is open.
    dataModule->getUserPrompts().runDialogAsync (std::make_unique<ProgramOptionsWindow> (*dataModule), "Program Options",
                                                 [safeThis = juce::Component::SafePointer<UiComponent> (this)] (int, juce::Component&)
    {
        // Reads the setting back with the same default as the constructor, so a missing entry
        // means tips on.
        if (safeThis != nullptr)
            safeThis->setTooltipsEnabled (AppSettings::get().getBoolValue (IDs::EnableToolTips, true));
    });
}

void UiComponent::showProjectOptions()
{
    // Nothing in this component is refreshed afterwards, hence the empty callback.
    dataModule->getUserPrompts().runDialogAsync (std::make_unique<ProjectOptionsWindow> (dataModule->getProject(), *dataModule),
                                                 "Project Options", {});
}

void UiComponent::showAudioMidiOptions()
{
    // Channels may have been switched or relabelled on the pages.
    auto& core = *dataModule->getAudioCore();
    dataModule->getUserPrompts().runDialogAsync (std::make_unique<AudioMidiOptionsWindow> (core, core.getMidiHandler(), *dataModule),
                                                 "Audio & Midi Options",
                                                 [safeThis = juce::Component::SafePointer<UiComponent> (this)] (int, juce::Component&)
    {
        // The view is tested as well as the component, because the destructor deletes the view
        // while the component itself still exists.
        if (safeThis != nullptr && safeThis->patchGridView != nullptr)
            safeThis->patchGridView->refreshHardwareChannels();
    });
}

void UiComponent::showControllersWindow (bool inMapMode)
{
    // The dialog is remembered so that the destructor can delete it while the controller manager
    // is still there. Without that manager no dialog opens.
    if (auto* controllers = dataModule->getControllerManagerObject())
        controllersDialog = ControllersWindow::launch (*controllers, dataModule.get(), inMapMode, this);
}

void UiComponent::showPluginManager()
{
    if (auto* plugins = dataModule->getPluginManager())
        dataModule->getUserPrompts().runDialogAsync (std::make_unique<PluginListTableListBox> (*plugins, dataModule->getUserPrompts()),
                                                     "Plugin Manager", {});
}

//==============================================================================
void UiComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff151515));
}

void UiComponent::resized()
{
    // Both tests matter: a resize can come before these parts are made or after the destructor has
    // deleted them. The view bar keeps its fixed height at the top, and the panel area takes what
    // is left below it.
    if (panelManager != nullptr)
        panelManager->setBounds (0, viewBarHeight, getWidth(), getHeight() - viewBarHeight);

    if (viewBar != nullptr)
        viewBar->setBounds (0, 0, getWidth(), viewBarHeight);
}
