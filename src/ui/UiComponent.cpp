/*
 * Builds the main view of the program and is the target for its commands. The constructor makes
 * the window managers first, then the panel manager and view bar, registers the commands, and last
 * creates the four views, of which the panel manager is given one at a time. A command goes from
 * perform to the panel table, then the switch, then the plugin window manager and the workspace
 * manager, until one of them handles it. Command ticks come from getCommandInfo, which reads the
 * live state. The destructor removes change listeners before it deletes them.
 */
#include "ui/UiComponent.h"

#include "app/QvProject.h"
#include "app/WorkspaceManager.h"
#include "controllers/ControllerManager.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/LiveCueList.h"
#include "cues/CueListManager.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/GraphProcessor.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/QVPanelManager.h"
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

    // getCommandInfo takes the tick from this table and togglePanelForCommand the panel, so a new
    // panel needs one row here, and its id in ownCommands so that it is announced.
    const PanelCommand panelCommands[] = {
        { UiComponent::audioPanelCommand,           QVPanelManager::audioPanelId },
        { UiComponent::midiPanelCommand,            QVPanelManager::midiPanelId },
        { UiComponent::pluginSnapshotsPanelCommand, QVPanelManager::pluginSnapshotsPanelId },
        { UiComponent::pluginPresetsPanelCommand,   QVPanelManager::pluginPresetsPanelId },
        { UiComponent::navigatorPanelCommand,       QVPanelManager::navigatorPanelId },
        { UiComponent::cueListsPanelCommand,        QVPanelManager::cueListsPanelId },
        { UiComponent::globalSnapshotsPanelCommand, QVPanelManager::globalSnapshotsPanelId },
        { UiComponent::transportPanelCommand,       QVPanelManager::transportPanelId },
        { UiComponent::workspacesPanelCommand,      QVPanelManager::workspacesPanelId }
    };

    // The ids announced to the command manager. Those without a case in perform, such as
    // pluginManagerCommand, go on to the two managers asked at its end.
    const juce::CommandID ownCommands[] = {
        UiComponent::pluginManagerCommand, UiComponent::audioMidiOptionsCommand, UiComponent::programOptionsCommand,
        UiComponent::projectOptionsCommand, UiComponent::keyboardShortcutsCommand, UiComponent::audioPanelCommand,
        UiComponent::midiPanelCommand, UiComponent::pluginSnapshotsPanelCommand, UiComponent::pluginPresetsPanelCommand,
        UiComponent::navigatorPanelCommand, UiComponent::cueListsPanelCommand, UiComponent::globalSnapshotsPanelCommand,
        UiComponent::transportPanelCommand, UiComponent::workspacesPanelCommand,
        UiComponent::duplicateSelectedPluginCommand, UiComponent::removeSelectedPluginCommand,
        UiComponent::tempoTapCommand, UiComponent::midiClockSyncCommand, UiComponent::returnToZeroCommand,
        UiComponent::startStopTransportCommand, UiComponent::chainsViewCommand, UiComponent::liveCueListViewCommand,
        UiComponent::patchViewCommand, UiComponent::wireViewCommand, UiComponent::zoomInWireViewCommand,
        UiComponent::zoomOutWireViewCommand, UiComponent::addNewChainCommand, UiComponent::addGlobalSnapshotCommand,
        UiComponent::updateGlobalSnapshotCommand, UiComponent::fullScreenCommand, UiComponent::midiPanicCommand,
        UiComponent::editControllersCommand, UiComponent::mapControllersCommand, UiComponent::quickAssignCommand,
        UiComponent::stopAllAudioCuesCommand, UiComponent::fireNextCueCommand, UiComponent::firePreviousCueCommand,
        UiComponent::stepUpCommand, UiComponent::stepDownCommand, UiComponent::goToTopCommand
    };
}

UiComponent::UiComponent (DataModule::Ptr dm, juce::ApplicationCommandManager* manager)
    : dataModule (std::move (dm)),
      commandManager (manager)
{
    // The module is required: the assertion reports a null one in debug builds, and the lines
    // below use it without a check.
    jassert (dataModule != nullptr);
    setName ("UiComponent");

    dataModule->createGlobalSnapshotList (this);

    auto* cueListManager = dataModule->getCueListManager();
    cueListWindowManager = std::make_unique<CueListWindowManager> (*dataModule, cueListManager);

    if (cueListManager != nullptr)
        cueListManager->addChangeListener (cueListWindowManager.get());

    pluginWindowManager = std::make_unique<PluginWindowManager> (*dataModule);
    pluginWindowManager->addViewSet (false);
    pluginWindowManager->recallViewSet (0);

    if (auto* firstSet = pluginWindowManager->getViewSet (0))
        firstSet->setId (1);

    auto* project = dataModule->getProject();

    if (project != nullptr)
        pluginWindowManager->addChangeListener (project);

    dataModule->addProcessorAddRemoveListener (pluginWindowManager.get());

    workspaceManager = std::make_unique<WorkspaceManager> (*dataModule, *this);

    // Comes after the two window managers and the workspace manager because it is handed
    // references to them.
    panelManager = std::make_unique<QVPanelManager> (*pluginWindowManager, *dataModule, *workspaceManager,
                                                     *cueListWindowManager);
    panelManager->setOwner (this);
    panelManager->setTopLevelComponent (this);
    addAndMakeVisible (*panelManager);

    viewBar = std::make_unique<ViewBar> (*pluginWindowManager, *dataModule);
    addAndMakeVisible (*viewBar);

    auto& selection = pluginWindowManager->getPluginSelection();
    selection.addChangeListener (viewBar.get());

    if (project != nullptr)
        selection.addChangeListener (project);

    // Registering calls getAllCommands and getCommandInfo at once. Both use the plugin window and
    // workspace managers, and the latter also the panel manager, so those must exist by now; the
    // views need not.
    if (commandManager != nullptr)
        commandManager->registerAllCommandsForTarget (this);

    auto& audioCore = *dataModule->getAudioCore();
    // The views are owned here and not added as children; setViewMode hands the chosen one to the
    // panel manager.
    chainView = std::make_unique<ChainViewComp> (*dataModule, audioCore.getChainManager(), *pluginWindowManager);
    liveCueList = std::make_unique<LiveCueList> (*cueListWindowManager, cueListManager, *dataModule);
    patchGridView = std::make_unique<PatchGridView> (*dataModule);
    wireView = std::make_unique<WireView> (*dataModule);

    juce::Rectangle<int> initialSize (800, 600);

    // Takes 80 percent of the usable screen: an area of 1920 by 1040 gives 1536 by 832. Without a
    // display it stays 800 by 600.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        initialSize = { juce::roundToInt (display->userArea.getWidth() * 0.8),
                        juce::roundToInt (display->userArea.getHeight() * 0.8) };

    auto& desktop = juce::Desktop::getInstance();
    // The present factor is the default, so without a stored setting nothing changes. A stored
    // zero or negative factor is ignored.
    const auto scale = (float) AppSettings::get().getDoubleValue (IDs::UiScaleFactor, desktop.getGlobalScaleFactor());

    if (scale > 0.0f && scale != desktop.getGlobalScaleFactor())
        desktop.setGlobalScaleFactor (scale);

    setTooltipsEnabled (AppSettings::get().getBoolValue (IDs::EnableToolTips, true));
    setSize (initialSize.getWidth(), initialSize.getHeight());

    setViewMode (chainsViewMode);
}

UiComponent::~UiComponent()
{
    if (auto* currentSet = pluginWindowManager->getCurrentViewSet())
        currentSet->hideAllWindows();

    cueListWindowManager->closeAllWindows();

    // The panel manager was given a pointer to one of the views, so it has to let go before they
    // are deleted.
    panelManager->setMainComponent (nullptr);
    wireView.reset();
    patchGridView.reset();
    liveCueList.reset();
    chainView.reset();
    workspaceManager.reset();
    tooltipWindow.reset();

    auto& selection = pluginWindowManager->getPluginSelection();
    // The selection belongs to the plugin window manager, which is deleted last, so it must forget
    // the view bar before that goes.
    selection.removeChangeListener (viewBar.get());
    viewBar.reset();
    panelManager.reset();

    // The data module may outlive this component (it is shared), so nothing it keeps
    // may point at what is deleted below.
    auto* project = dataModule->getProject();
    selection.removeChangeListener (project);
    pluginWindowManager->removeChangeListener (project);
    dataModule->removeProcessorAddRemoveListener (pluginWindowManager.get());

    if (auto* cueListManager = dataModule->getCueListManager())
        cueListManager->removeChangeListener (cueListWindowManager.get());

    dataModule = nullptr;

    cueListWindowManager.reset();
    pluginWindowManager.reset();
}

//==============================================================================
void UiComponent::setViewMode (int mode)
{
    viewMode = mode;

    if (auto* view = getViewForMode (mode))
        panelManager->setMainComponent (view);
}

// The pointer is borrowed. It is null for an unknown mode and while the views do not exist.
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

void UiComponent::toggleFullScreen()
{
    // The main window's full-screen switch comes with the application window.
}

void UiComponent::setTooltipsEnabled (bool shouldBeEnabled)
{
    if (! shouldBeEnabled)
    {
        tooltipWindow.reset();
        return;
    }

    // The old window goes before the new one is made, so two never exist together. With no parent
    // the tooltip gets a desktop window of its own, and it appears after 700 ms.
    tooltipWindow.reset();
    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);
    tooltipWindow->setName ("tooltip");
    tooltipWindow->setAlwaysOnTop (true);
}

//==============================================================================
juce::ApplicationCommandTarget* UiComponent::getNextCommandTarget()
{
    // When this component does not take a command, JUCE goes on to the target found from the
    // focused component; without a command manager the chain ends here.
    return commandManager != nullptr ? commandManager->findDefaultComponentTarget() : nullptr;
}

// The managers' ids join the same list, so this component is the target for them too and has to
// forward getCommandInfo and perform.
void UiComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (auto id : ownCommands)
        commands.add (id);

    pluginWindowManager->getAllCommands (commands);
    workspaceManager->getAllCommands (commands);
}

void UiComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    auto& graph = dataModule->getAudioCore()->getGraphProcessor();

    auto tick = [&result] (bool ticked) { result.setTicked (ticked); };

    for (const auto& row : panelCommands)
        if (row.command == id)
            if (auto* panel = panelManager->findPanel (row.panelId))
                tick (panel->isVisible());

    switch (id)
    {
        case startStopTransportCommand: tick (graph.isPlaying()); break;
        case midiClockSyncCommand:      tick (graph.isMidiClockSync()); break;
        case chainsViewCommand:         tick (viewMode == chainsViewMode); break;
        case liveCueListViewCommand:    tick (viewMode == liveCueListViewMode); break;
        case patchViewCommand:          tick (viewMode == patchViewMode); break;
        case wireViewCommand:           tick (viewMode == wireViewMode); break;
        case quickAssignCommand:
            if (auto* controllers = dataModule->getControllerManagerObject())
                tick (controllers->isInLearnMode());
            break;
        default: break;
    }

    // Both managers get the same result for every id, after the ticks, so what they write wins.
    pluginWindowManager->getCommandInfo (id, result);
    workspaceManager->getCommandInfo (id, result);
}

// Null both when nothing is selected and when the selected processor is not a PluginContainer. The
// duplicate and remove commands then do nothing but still count as handled.
PluginContainer* UiComponent::getSelectedPlugin() const
{
    return dynamic_cast<PluginContainer*> (pluginWindowManager->getSelectedProcessor());
}

// The result says whether the id is in the panel table; true ends the search in perform.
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

bool UiComponent::perform (const InvocationInfo& info)
{
    const auto id = info.commandID;

    if (togglePanelForCommand (id))
        return true;

    auto& audioCore = *dataModule->getAudioCore();
    auto& graph = audioCore.getGraphProcessor();

    switch (id)
    {
        case midiPanicCommand:
            dataModule->midiPanic();
            return true;

        case fullScreenCommand:
            toggleFullScreen();
            return true;

        case duplicateSelectedPluginCommand:
            if (auto* plugin = getSelectedPlugin())
                dataModule->duplicateProcessor (plugin);
            return true;

        case removeSelectedPluginCommand:
            if (auto* plugin = getSelectedPlugin())
                dataModule->removePlugin (plugin, true);
            return true;

        case startStopTransportCommand:
            if (graph.isPlaying())
                graph.stop();
            else
                graph.play();
            return true;

        case returnToZeroCommand:
            graph.rewind();
            return true;

        case tempoTapCommand:
            graph.tapTempo();
            return true;

        case midiClockSyncCommand:
            graph.setMidiClockSync (! graph.isMidiClockSync());
            return true;

        case chainsViewCommand:
        case liveCueListViewCommand:
        case patchViewCommand:
        case wireViewCommand:
            // This needs the four view commands to have consecutive ids in the order of the view
            // modes, which count from 1: chainsViewCommand gives 1, the id two above it gives 3.
            setViewMode (id - chainsViewCommand + 1);
            return true;

        case addNewChainCommand:
            audioCore.getChainManager().addNewChainFromUser();
            return true;

        case quickAssignCommand:
            if (auto* controllers = dataModule->getControllerManagerObject())
                controllers->setLearnMode (! controllers->isInLearnMode());
            return true;

        case zoomInWireViewCommand:
            // The wire view exists even while another view is shown, so zooming needs no check of
            // the mode.
            wireView->zoom (1.1f);
            return true;

        case zoomOutWireViewCommand:
            wireView->zoom (0.9f);
            return true;

        default:
            break;
    }

    // The order matters when both managers know an id: the plugin window manager takes it and the
    // workspace manager is not asked. False at the end lets JUCE try the next target.
    if (pluginWindowManager->perform (info))
        return true;

    return workspaceManager->perform (info);
}

//==============================================================================
void UiComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff151515));
}

void UiComponent::resized()
{
    // The view bar takes a strip of viewBarHeight at the top and the panels the rest. The null
    // checks allow a size change while either does not exist.
    if (panelManager != nullptr)
        panelManager->setBounds (0, viewBarHeight, getWidth(), getHeight() - viewBarHeight);

    if (viewBar != nullptr)
        viewBar->setBounds (0, 0, getWidth(), viewBarHeight);
}
