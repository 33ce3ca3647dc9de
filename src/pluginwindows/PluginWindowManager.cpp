#include "pluginwindows/PluginWindowManager.h"

#include "app/DataModule.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "engine/AudioCore.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "plugins/PluginManager.h"

PluginWindowManager::PluginWindowManager (DataModule& dm)
    : dataModule (dm)
{
}

PluginWindowManager::~PluginWindowManager()
{
    stopTimer();
    selection.deselectAll();
    currentViewSet = nullptr;
    viewSets.clear();
}

//==============================================================================
void PluginWindowManager::selectOnly (QvProcessorBase* processor)
{
    selection.selectOnly (processor);
}

QvProcessorBase* PluginWindowManager::getSelectedProcessor() const
{
    return selection.getNumSelected() > 0 ? selection.getSelectedItem (0) : nullptr;
}

void PluginWindowManager::setSelectedProcessor (QvProcessorBase* processor)
{
    if (processor != nullptr)
        selection.selectOnly (processor);
    else
        selection.deselectAll();
}

PluginContainer* PluginWindowManager::getSelectedPlugin() const
{
    return dynamic_cast<PluginContainer*> (getSelectedProcessor());
}

//==============================================================================
int PluginWindowManager::getCurrentViewSetId() const noexcept
{
    return currentViewSet != nullptr ? currentViewSet->getId() : -1;
}

ViewSet* PluginWindowManager::createViewSet()
{
    return viewSets.add (new ViewSet ({}, [this] (juce::uint32 id) { return findLoadedPlugin (id); }));
}

ViewSet* PluginWindowManager::addViewSet (bool recall)
{
    auto* set = createViewSet();

    if (recall)
        for (int i = 0; i < viewSets.size(); ++i)
            if (viewSets.getUnchecked (i)->getId() == set->getId())
                recallViewSet (i);

    set->setName ("View Set " + juce::String (viewSets.size()));
    sendChangeMessage();
    return set;
}

void PluginWindowManager::recallViewSet (int index)
{
    const int numSets = viewSets.size();

    if (index == -1)
        index = 0;
    else if (index == numSets)
        index = numSets - 1;

    if (numSets == 0 || ! juce::isPositiveAndBelow (index, numSets))
        return;

    auto* set = viewSets.getUnchecked (index);

    if (set == currentViewSet)
        return;

    if (currentViewSet != nullptr)
        currentViewSet->hideAllWindows();

    currentViewSet = set;
    currentViewSet->showAllWindows();

    sendChangeMessage();
    windowsHidden = false;
}

void PluginWindowManager::recallViewSetById (int id)
{
    for (int i = 0; i < viewSets.size(); ++i)
        if (viewSets.getUnchecked (i)->getId() == id)
            recallViewSet (i);
}

void PluginWindowManager::reset()
{
    currentViewSet = nullptr;
    viewSets.clear();
    addViewSet (false);
    recallViewSet (0);
    sendChangeMessage();
}

//==============================================================================
void PluginWindowManager::showPluginWindow (PluginContainer* plugin)
{
    windowsHidden = false;

    if (plugin != nullptr && currentViewSet != nullptr)
    {
        auto& item = currentViewSet->getOrCreateItemFor (plugin);
        item.setHidden (false);
        item.showWindow();
    }

    sendChangeMessage();
}

void PluginWindowManager::hidePluginWindow (PluginContainer* plugin)
{
    if (currentViewSet != nullptr)
    {
        if (auto* item = currentViewSet->findItemFor (plugin))
        {
            item->setHidden (true);
            item->hideWindow();
        }
    }

    sendChangeMessage();
}

bool PluginWindowManager::isPluginWindowOpen (const PluginContainer* plugin) const
{
    if (currentViewSet != nullptr)
        if (auto* item = currentViewSet->findItemFor (plugin))
            return item->isWindowOpen();

    return false;
}

void PluginWindowManager::replacePluginInViewSets (PluginContainer* oldPlugin, PluginContainer* replacement)
{
    for (auto* set : viewSets)
        if (auto* item = set->findLastItemFor (oldPlugin))
            item->setPlugin (replacement);
}

void PluginWindowManager::hideAllPluginWindows()
{
    windowsHidden = true;

    if (currentViewSet != nullptr)
        currentViewSet->hideAllWindows();

    sendChangeMessage();
}

void PluginWindowManager::showAllPluginWindows()
{
    windowsHidden = false;

    if (currentViewSet != nullptr)
        currentViewSet->showAllWindows();

    sendChangeMessage();
}

//==============================================================================
void PluginWindowManager::saveToTree (juce::ValueTree& tree) const
{
    for (auto* set : viewSets)
    {
        juce::ValueTree child (IDs::ViewSet);
        set->saveToTree (child);
        tree.appendChild (child, nullptr);
    }
}

void PluginWindowManager::loadFromTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (IDs::WindowManager))
        return;

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);

        if (! child.hasType (IDs::ViewSet))
            continue;

        auto* set = i < viewSets.size() ? viewSets.getUnchecked (i) : createViewSet();
        set->loadFromTree (child, false, true);
    }

    sendChangeMessage();
}

PluginContainer* PluginWindowManager::findLoadedPlugin (juce::uint32 id) const
{
    if (auto* manager = dataModule.getPluginManager())
        return manager->getPluginById ((int) id);

    return nullptr;
}

//==============================================================================
void PluginWindowManager::processorAdded (PluginContainer*)
{
}

void PluginWindowManager::processorAboutToBeRemoved (PluginContainer* plugin)
{
    if (plugin == nullptr)
        return;

    if (pendingPlugin == plugin)
    {
        pendingPlugin = nullptr;
        stopTimer();
    }

    selection.deselectAll();

    for (auto* set : viewSets)
        set->removeItemsFor (plugin);

    // Every follower lets go of the plug-in before it disappears.
    selection.deselectAll();
    selection.sendSynchronousChangeMessage();
}

void PluginWindowManager::processorAboutToBeRemoved (QvProcessorBase*)
{
    juce::Array<QvProcessorBase*> gone;

    for (auto* item : selection)
        if (! isLiveProcessor (item))
            gone.add (item);

    for (auto* item : gone)
    {
        selection.forgetting = item;
        selection.deselect (item);
        selection.forgetting = nullptr;
    }
}

bool PluginWindowManager::isLiveProcessor (const QvProcessorBase* processor) const
{
    if (auto* core = dataModule.getAudioCore())
    {
        auto& chains = core->getChainManager();

        for (int i = 0; i < chains.getNumChains(); ++i)
            if (chains.getChain (i) == processor)
                return true;
    }

    if (auto* plugins = dataModule.getPluginManager())
        for (int i = 0; i < plugins->getNumPlugins(); ++i)
            if (plugins->getPlugin (i) == processor)
                return true;

    return false;
}

void PluginWindowManager::processorAddedByUser (PluginContainer* plugin)
{
    if (AppSettings::get().getBoolValue (IDs::OpenPluginWindowWhenAddingPlugin, true))
    {
        pendingPlugin = plugin;
        startTimer (openNewWindowDelayMs);
    }
}

void PluginWindowManager::timerCallback()
{
    stopTimer();
    auto* plugin = std::exchange (pendingPlugin, nullptr);

    if (plugin != nullptr)
        showPluginWindow (plugin);
}

//==============================================================================
void PluginWindowManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ toggleSelectedPluginWindowCommand, toggleProcessingCommand, toggleBypassCommand,
                         toggleAudioMuteCommand, toggleMidiMuteCommand, toggleIsolateCommand,
                         updateActiveSnapshotCommand, createPluginSnapshotCommand, renameActiveSnapshotCommand,
                         addViewSetCommand, toggleAllPluginWindowsCommand, sendAllToBackCommand,
                         bringAllToFrontCommand, selectNextChainCommand, selectPreviousChainCommand,
                         selectNextPluginCommand, selectPreviousPluginCommand });

    for (int k = 0; k < 10; ++k)
        commands.add (firstRecallViewSetCommand + k);
}

void PluginWindowManager::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const juce::String windows ("Plugin Windows"), selected ("Selected Plugin");

    auto set = [&result] (const juce::String& name, const juce::String& description, const juce::String& category)
    {
        result.setInfo (name, description, category, 0);
    };

    if (id >= firstRecallViewSetCommand && id < firstRecallViewSetCommand + 10)
    {
        const int number = id - firstRecallViewSetCommand + 1;
        set ("Recall View Set " + juce::String (number), "Recall The Settings Of View Set #" + juce::String (number), "View Sets");
        result.addDefaultKeypress ('0' + number % 10, ctrl);
        return;
    }

    switch (id)
    {
        case toggleSelectedPluginWindowCommand:
            set ("Show/Hide selected plugin", "Show/Hide selected plugin's editor", windows);
            result.addDefaultKeypress ('e', ctrl);
            break;
        case toggleAllPluginWindowsCommand:
            set ("Toggle Plugin Windows", "Show or hide all the plugin windows in the current View Set", windows);
            result.addDefaultKeypress ('t', ctrl);
            break;
        case sendAllToBackCommand:
            set ("Send all to back", "Make all the plugin windows go behind other windows", windows);
            break;
        case bringAllToFrontCommand:
            set ("Send all to front", "Bring all the plugin windows to the foreground", windows);
            break;
        case updateActiveSnapshotCommand:
            set ("Update Active Snapshot", "Update the active snapshot of the selected plugin", selected);
            result.addDefaultKeypress ('u', ctrl);
            break;
        case renameActiveSnapshotCommand:
            set ("Rename Active Snapshot", "Rename the active snapshot of the selected plugin", selected);
            break;
        case createPluginSnapshotCommand:
            set ("Create New Plugin Snapshot", "Create a new plugin snapshot with the current settings of the selected plugin", selected);
            result.addDefaultKeypress ('m', ctrl | juce::ModifierKeys::shiftModifier);
            break;
        case selectNextChainCommand:
            set ("Select Next Chain", "Select the next chain", windows);
            result.addDefaultKeypress (juce::KeyPress::downKey, ctrl);
            break;
        case selectPreviousChainCommand:
            set ("Select Previous Chain", "Select the chain above", windows);
            result.addDefaultKeypress (juce::KeyPress::upKey, ctrl);
            break;
        case selectNextPluginCommand:
            set ("Select Next Plugin", "Select Next Plugin", windows);
            result.addDefaultKeypress (juce::KeyPress::rightKey, ctrl);
            break;
        case selectPreviousPluginCommand:
            set ("Select Previous Plugin", "Select Previous Plugin", windows);
            result.addDefaultKeypress (juce::KeyPress::leftKey, ctrl);
            break;
        case toggleProcessingCommand:
            set ("Enable Processing on selected plugin", "Enable/Disable processing on selected plugin", selected);
            break;
        case toggleBypassCommand:
            set ("Enable Bypass on selected plugin", "Enable/Disable bypass on selected plugin", selected);
            break;
        case toggleAudioMuteCommand:
            set ("Enable Audio Mute on selected plugin", "Enable/Disable Audio Mute on selected plugin", selected);
            break;
        case toggleMidiMuteCommand:
            set ("Enable MIDI Mute on selected plugin", "Enable/Disable MIDI Mute on selected plugin", selected);
            break;
        case toggleIsolateCommand:
            set ("Enable ISO-Mode on selected plugin", "Enable/Disable ISO-Mode on selected plugin", selected);
            break;
        case addViewSetCommand:
            set ("Add a new ViewSet", "Create a new ViewSet. A ViewSet can save and recall the position and visibility of plugin windows", selected);
            result.addDefaultKeypress ('m', ctrl | juce::ModifierKeys::shiftModifier);
            break;
        default:
            break;
    }
}

bool PluginWindowManager::perform (const InvocationInfo& info)
{
    const auto id = info.commandID;

    if (id >= firstRecallViewSetCommand && id < firstRecallViewSetCommand + 10)
    {
        const int index = id - firstRecallViewSetCommand;

        if (index < viewSets.size())
            recallViewSet (index);

        return true;
    }

    auto* processor = getSelectedProcessor();

    switch (id)
    {
        case toggleSelectedPluginWindowCommand:
            if (auto* plugin = getSelectedPlugin())
            {
                if (isPluginWindowOpen (plugin))
                    hidePluginWindow (plugin);
                else
                    showPluginWindow (plugin);
            }
            return true;

        case toggleAllPluginWindowsCommand:
            if (windowsHidden)
                showAllPluginWindows();
            else
                hideAllPluginWindows();
            return true;

        case addViewSetCommand:
            addViewSet (true);
            return true;

        case toggleProcessingCommand:
            if (processor != nullptr) processor->setProcessingEnabled (! processor->isProcessingEnabled(), true);
            return true;
        case toggleBypassCommand:
            if (processor != nullptr) processor->setBypassed (! processor->isBypassed(), true);
            return true;
        case toggleAudioMuteCommand:
            if (processor != nullptr) processor->setAudioMuted (! processor->isAudioMuted(), true);
            return true;
        case toggleMidiMuteCommand:
            if (processor != nullptr) processor->setMidiMuted (! processor->isMidiMuted(), true);
            return true;
        case toggleIsolateCommand:
            if (processor != nullptr) processor->setIsolated (! processor->isIsolated(), true);
            return true;

        default:
            // Window stacking, snapshot and selection-stepping commands come with the
            // full window manager.
            return false;
    }
}
