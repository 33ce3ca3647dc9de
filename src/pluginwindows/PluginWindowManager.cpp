/*
 * Manages the view sets, the plug-in selection and the life of closed plug-in windows, and offers
 * all this as application commands. One view set is current; window requests go to it, and
 * recalling another hides the old set's windows before showing the new one's. Changes to the list
 * of sets pass through runOrQueue, which can put them off until a running operation ends. Closed
 * windows are hidden at once but deleted later by a sweep timer, except when their plug-in is
 * about to be removed, which deletes them immediately. Listeners learn of changes through change
 * messages.
 */
#include "pluginwindows/PluginWindowManager.h"

#include "app/DataModule.h"
#include "app/UiComponent.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"
#include "engine/ProcessorChain.h"
#include "engine/SnapshotUserPrompts.h"
#include "plugins/PluginManager.h"
#include "pluginwindows/PluginWindow.h"

PluginWindowManager::PluginWindowManager (DataModule& dm)
    : dataModule (dm)
{
}

PluginWindowManager::~PluginWindowManager()
{
    // The pending window request and the input block end first. The closed windows come last,
    // after the view sets, because a window handed to retireWindow while the sets are cleared
    // would start the sweep again.
    stopTimer();
    endInputBlock();
    selection.deselectAll();
    currentViewSet = nullptr;
    viewSets.clear();
    closedWindowSweep.stopTimer();
    deleteClosedWindows();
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
    // None means an empty selection; a null entry in the selection would make getNumSelected()
    // report a processor that is not there.
    if (processor != nullptr)
        selection.selectOnly (processor);
    else
        selection.deselectAll();
}

PluginContainer* PluginWindowManager::getSelectedPlugin() const
{
    // Also none when the selected processor is a chain.
    return dynamic_cast<PluginContainer*> (getSelectedProcessor());
}

//==============================================================================
struct PluginWindowManager::BusyScope
{
    explicit BusyScope (PluginWindowManager& m) : manager (m)    { ++manager.busyDepth; }

    ~BusyScope()
    {
        // Scopes may nest; the queue is worked off when the outermost one ends.
        if (--manager.busyDepth > 0)
            return;

        // What timers asked for during the operation, in the order asked.
        while (! manager.queuedEdits.empty() && manager.busyDepth == 0)
        {
            // The edit is taken out of the queue before it runs, because it may itself open a
            // scope whose end works on this same queue.
            auto edit = std::move (manager.queuedEdits.front());
            manager.queuedEdits.erase (manager.queuedEdits.begin());
            edit();
        }
    }

    PluginWindowManager& manager;
};

void PluginWindowManager::runOrQueue (std::function<void()> edit)
{
    // Our own operations call each other freely; only an edit asked for from outside
    // while one runs (a re-entrant call from a listener) waits for it to end.
    if (busyDepth > 0 && ! runningOwnEdit)
    {
        queuedEdits.push_back (std::move (edit));
        return;
    }

    // The old value is put back afterwards rather than false, so that a nested call leaves the
    // flag set for the edit around it.
    const bool wasRunning = std::exchange (runningOwnEdit, true);
    BusyScope busy (*this);
    edit();
    runningOwnEdit = wasRunning;
}

void PluginWindowManager::runClosePause (int milliseconds)
{
    // An invisible modal component keeps clicks and keys from every other component
    // while the messages of the closed window are handled. No nested message loop: a
    // plug-in editor deleted inside one can leave the framework calling into it, and
    // timers could recall or remove view sets in the middle of this operation.
    if (inputBlocker == nullptr)
    {
        inputBlocker = std::make_unique<juce::Component>();
        inputBlocker->enterModalState (false);
    }

    // Each pause takes a new token, so a later pause prolongs the block. With pauses of 100 ms
    // started at 0 and at 50, the first timer fires at 100 with an outdated token and does
    // nothing; the second ends the block at 150.
    const auto token = ++blockerToken;
    juce::Component::SafePointer<juce::Component> blocker (inputBlocker.get());

    juce::Timer::callAfterDelay (milliseconds, [this, blocker, token]
    {
        // The blocker is tested first for a reason: the manager's destructor deletes it, so a
        // blocker that still exists proves that the manager does too and that its token may be
        // read.
        if (blocker != nullptr && token == blockerToken)
            endInputBlock();
    });
}

void PluginWindowManager::retireWindow (std::unique_ptr<PluginWindow> window)
{
    if (window == nullptr)
        return;

    // The window disappears now and is deleted later, since the request to close it may come from
    // inside one of its own event handlers. From here on this list owns it.
    window->retire();
    closedWindows.push_back (std::move (window));

    // A running sweep is not restarted, as closing windows in quick succession would otherwise
    // keep pushing the deletion back.
    if (! closedWindowSweep.isTimerRunning())
        closedWindowSweep.startTimer (closedWindowSweepMs);
}

// With a plug-in, deletes just the closed windows that show it; with none, deletes them all. The
// first form serves the removal of a plug-in, whose editor cannot wait for the sweep.
void PluginWindowManager::deleteClosedWindows (const PluginContainer* plugin)
{
    // Taken out of the list first: a deleted editor may call back into this manager.
    std::vector<std::unique_ptr<PluginWindow>> doomed;

    for (auto it = closedWindows.begin(); it != closedWindows.end();)
    {
        if (plugin == nullptr || (*it)->getPlugin() == plugin)
        {
            doomed.push_back (std::move (*it));
            it = closedWindows.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // The deletion happens here. The list is looked at again afterwards, because a call back
    // during it may have added another closed window, for which the sweep must go on.
    doomed.clear();

    if (closedWindows.empty())
        closedWindowSweep.stopTimer();
}

void PluginWindowManager::ClosedWindowSweep::timerCallback()
{
    // A modal component may be running a nested message loop; the close pause's input
    // block counts too, so windows go once it has ended.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    manager.deleteClosedWindows();
}

void PluginWindowManager::endInputBlock()
{
    if (inputBlocker != nullptr)
    {
        // The modal state is left before the component is deleted. Calling this without a block in
        // place does nothing.
        inputBlocker->exitModalState (0);
        inputBlocker.reset();
    }
}

//==============================================================================
int PluginWindowManager::getCurrentViewSetId() const noexcept
{
    // -1 stands for no current view set.
    return currentViewSet != nullptr ? currentViewSet->getId() : -1;
}

ViewSet* PluginWindowManager::createViewSet()
{
    // The array owns the set; the pointer returned is good until the set is removed or the list is
    // cleared.
    return viewSets.add (new ViewSet (this));
}

ViewSet* PluginWindowManager::addViewSet (bool recall)
{
    auto* set = createViewSet();

    if (recall)
        recallViewSetById (set->getId());

    // The new set is already in the list and so counts itself: the first one is called "View Set
    // 1".
    set->setName ("View Set " + juce::String (viewSets.size()));
    sendChangeMessage();
    return set;
}

void PluginWindowManager::copyViewSet (ViewSet* source)
{
    runOrQueue ([this, source]
    {
        // Checked inside the edit because the edit may run later than the call, when the source
        // could already have been deleted. The check compares pointers and does not touch the set.
        if (! viewSets.contains (source))
            return;

        auto* clone = addViewSet (false);
        // The copy is made by storing the source to a tree and loading that into the new set. It
        // is recalled last, when it has its contents and its name.
        juce::ValueTree stored (IDs::storedViewSet);
        source->saveToTree (stored);
        clone->loadFromTree (stored, false, false);
        clone->setName (source->getName() + " " + "Copy");
        sendChangeMessage();
        recallViewSetById (clone->getId());
    });
}

void PluginWindowManager::removeViewSet (ViewSet* set)
{
    runOrQueue ([this, set]
    {
        if (set != nullptr && set == currentViewSet)
        {
            // The current set hands over to a neighbour before it is deleted: the one before it,
            // or for the first set the one after. Of three sets, removing index 1 recalls 0, and
            // removing index 0 recalls 1.
            const int index = viewSets.indexOf (set);
            recallViewSet (index > 0 ? index - 1 : index + 1);
        }

        // The last set stays. With a single set the recall above asks for index 1, which is
        // brought back to 0, the set already current, so nothing changes there and the size test
        // refuses the removal.
        if (viewSets.size() > 1 && viewSets.contains (set))
        {
            // Clears the pointer in case no neighbour took over, so that it cannot be left
            // pointing at a deleted set.
            if (currentViewSet == set)
                currentViewSet = nullptr;

            viewSets.removeObject (set);
        }

        sendChangeMessage();
    });
}

void PluginWindowManager::moveViewSet (ViewSet* set, int newIndex)
{
    runOrQueue ([this, set, newIndex]
    {
        const int index = viewSets.indexOf (set);

        // A set not in the list has index -1 and is left alone. A new index beyond the end moves
        // the set to the last place, as OwnedArray::move does.
        if (index >= 0 && index != newIndex)
            viewSets.move (index, newIndex);

        sendChangeMessage();
    });
}

void PluginWindowManager::copyWindowPositions (ViewSet* to, ViewSet* from)
{
    if (to != nullptr && from != nullptr)
        to->copyWindowsFrom (*from);
}

void PluginWindowManager::recallViewSet (int index)
{
    runOrQueue ([this, index]() mutable
    {
        const int numSets = viewSets.size();

        // One step past either end is brought back to the nearest set, so callers can add or
        // subtract one without checking. With three sets, -1 becomes 0 and 3 becomes 2, while 4 or
        // -2 is ignored below.
        if (index == -1)
            index = 0;
        else if (index == numSets)
            index = numSets - 1;

        if (numSets == 0 || ! juce::isPositiveAndBelow (index, numSets))
            return;

        auto* set = viewSets.getUnchecked (index);

        if (set == currentViewSet)
            return;

        if (auto* previous = currentViewSet)
        {
            // The old set remembers its selected plug-in before the selection is cleared;
            // recalling that set later selects it again. A selected chain is remembered as none.
            previous->setSelectedPlugin (isAnyProcessorSelected() ? getSelectedPlugin() : nullptr);
            selection.deselectAll();

            // Done while the old set's windows are still up, so the new set copies from them as
            // they are before they are hidden.
            set->copyWindowsFrom (*previous);
            previous->hideAllWindows();
        }

        // Switched before the selection and the windows change, because code reacting to those
        // asks the manager for the current set's windows.
        currentViewSet = set;

        if (auto* plugin = set->getSelectedPlugin())
            selection.selectOnly (plugin);

        set->showAllWindows();

        sendChangeMessage();
        windowsHidden = false;
    });
}

void PluginWindowManager::recallViewSetById (int id)
{
    runOrQueue ([this, id]
    {
        // Ids belong to the sets and stay with them when the order changes, so the id is turned
        // into the present index here. An unknown id recalls nothing.
        for (int i = 0; i < viewSets.size(); ++i)
            if (viewSets.getUnchecked (i)->getId() == id)
                recallViewSet (i);
    });
}

void PluginWindowManager::reset()
{
    runOrQueue ([this]
    {
        // The pointer is dropped before the sets are deleted, so nothing called meanwhile finds a
        // dying set through it. It also makes the recall below start without a previous set to
        // save or hide.
        currentViewSet = nullptr;
        viewSets.clear();
        addViewSet (false);
        recallViewSet (0);
        sendChangeMessage();
    });
}

//==============================================================================
void PluginWindowManager::togglePluginWindow (PluginContainer* plugin)
{
    // Without a current view set there is nothing to open the window in; listeners are still told.
    if (currentViewSet != nullptr && plugin != nullptr)
        currentViewSet->setPluginWindowVisible (plugin, ! plugin->isWindowOpen());

    sendChangeMessage();
}

void PluginWindowManager::showPluginWindow (PluginContainer* plugin)
{
    // A window is shown again, so the next toggleAllPluginWindows() hides rather than shows.
    windowsHidden = false;

    if (plugin != nullptr && currentViewSet != nullptr)
        currentViewSet->showPluginWindow (plugin);

    sendChangeMessage();
}

void PluginWindowManager::hidePluginWindow (PluginContainer* plugin)
{
    if (currentViewSet != nullptr)
    {
        if (auto* item = currentViewSet->findItem (plugin))
        {
            // The item's hidden mark is kept apart from its window, so both are set: closing the
            // window alone would not record that it was hidden on request.
            item->setHidden (true);
            item->hideWindow();
        }
    }

    sendChangeMessage();
}

bool PluginWindowManager::isPluginWindowOpen (const PluginContainer* plugin) const
{
    return getPluginWindow (plugin) != nullptr;
}

PluginWindow* PluginWindowManager::getPluginWindow (const PluginContainer* plugin) const
{
    // Looks in the current set alone; a plug-in placed in another set counts as having no open
    // window.
    return currentViewSet != nullptr ? currentViewSet->getWindowFor (plugin) : nullptr;
}

void PluginWindowManager::replacePluginInViewSets (PluginContainer* oldPlugin, PluginContainer* replacement)
{
    // All sets are gone through, not just the current one, since any of them may still refer to
    // the old plug-in.
    for (int i = 0; i < viewSets.size(); ++i)
        viewSets.getUnchecked (i)->replacePlugin (oldPlugin, replacement);
}

void PluginWindowManager::hideAllPluginWindows()
{
    // This flag decides what the next toggle does. It follows the show and hide calls for all
    // windows, the showing of a single one and a recall; hiding a single window leaves it as it
    // is.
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

void PluginWindowManager::toggleAllPluginWindows()
{
    if (windowsHidden)
        showAllPluginWindows();
    else
        hideAllPluginWindows();
}

void PluginWindowManager::sendAllToBack()
{
    if (currentViewSet != nullptr)
        currentViewSet->allWindowsToBack();

    if (auto* ui = dataModule.getUiComponent())
    {
        if (auto* top = ui->getTopLevelComponent())
        {
            // Raising the main window completes the move to the back, and it takes the keyboard
            // focus so that keys no longer go to a plug-in window.
            top->toFront (true);
            top->grabKeyboardFocus();
        }
    }
}

void PluginWindowManager::bringAllToFront()
{
    if (currentViewSet != nullptr)
        currentViewSet->allWindowsToFront();
}

void PluginWindowManager::toggleSelectedPluginWindow()
{
    // With nothing or a chain selected, nothing happens and no change message is sent.
    if (auto* plugin = getSelectedPlugin())
    {
        if (currentViewSet != nullptr)
            currentViewSet->setPluginWindowVisible (plugin, ! plugin->isWindowOpen());

        sendChangeMessage();
    }
}

//==============================================================================
void PluginWindowManager::selectNextPlugin()        { stepPlugin (true); }
void PluginWindowManager::selectPreviousPlugin()    { stepPlugin (false); }
void PluginWindowManager::selectNextChain()         { stepChain (true); }
void PluginWindowManager::selectPreviousChain()     { stepChain (false); }

void PluginWindowManager::stepPlugin (bool forward)
{
    auto* plugins = dataModule.getPluginManager();
    auto* selected = getSelectedProcessor();

    // With nothing selected, both directions begin at the first plug-in.
    if (selected == nullptr)
    {
        if (plugins != nullptr && plugins->getNumPlugins() > 0)
            selection.selectOnly (plugins->getPlugin (0));

        return;
    }

    // From a chain, a step forward enters it at its first processor, and a step back goes to the
    // chain before it. An empty chain keeps the selection on a step forward.
    if (auto* chain = dynamic_cast<ProcessorChain*> (selected))
    {
        if (! forward)
            stepChain (false);
        else if (chain->getNumProcessors() > 0)
            selection.selectOnly (chain->getProcessor (0));

        return;
    }

    auto* plugin = dynamic_cast<PluginContainer*> (selected);

    if (plugin == nullptr)
        return;

    if (auto* chain = dynamic_cast<ProcessorChain*> (plugin->getParentChain()); chain != nullptr && plugin->isInChain())
    {
        const int index = chain->indexOfProcessor (plugin);
        const int count = chain->getNumProcessors();

        // Forward from the last processor returns to the chain itself; back from the first goes
        // round to the last. In a chain of three, index 2 steps forward to the chain, and index 0
        // steps back to index 2.
        if (forward)
            selection.selectOnly (index + 1 < count ? chain->getProcessor (index + 1) : chain);
        else if (count > 0)
            selection.selectOnly (chain->getProcessor (index > 0 ? index - 1 : count - 1));

        return;
    }

    if (plugins == nullptr)
        return;

    // A plug-in outside any chain steps through the plug-in manager's list. This one does not go
    // round: at either end, or when the plug-in is not in the list, the selection stays.
    int index = -1;

    for (int i = 0; i < plugins->getNumPlugins(); ++i)
        if (plugins->getPlugin (i) == plugin)
            index = i;

    const int next = forward ? index + 1 : index - 1;

    if (index >= 0 && juce::isPositiveAndBelow (next, plugins->getNumPlugins()))
        selection.selectOnly (plugins->getPlugin (next));
}

void PluginWindowManager::stepChain (bool forward)
{
    auto* selected = getSelectedProcessor();

    if (selected == nullptr)
        return;

    if (auto* plugin = dynamic_cast<PluginContainer*> (selected))
    {
        // From a plug-in both directions lead to its own chain first; the next step then leaves
        // from there. A plug-in outside any chain has nowhere to go.
        if (auto* own = dynamic_cast<ProcessorChain*> (plugin->getParentChain()); own != nullptr && plugin->isInChain())
            selection.selectOnly (own);

        return;
    }

    auto* chain = dynamic_cast<ProcessorChain*> (selected);
    auto* core = dataModule.getAudioCore();

    if (chain == nullptr || core == nullptr)
        return;

    auto& chains = core->getChainManager();
    // Neighbours are found by view order, which need not match the index in the chain manager.
    const int wanted = chain->getViewOrder() + (forward ? 1 : -1);

    for (int i = 0; i < chains.getNumChains(); ++i)
    {
        if (auto* other = chains.getChain (i); other != nullptr && other->getViewOrder() == wanted)
        {
            selection.selectOnly (other);
            return;
        }
    }

    // No chain has the wanted order, so the step goes round. With orders 0, 1 and 2, forward from
    // 2 looks for 3, finds none and takes the first chain in the list; back from 0 looks for -1
    // and takes the last.
    if (chains.getNumChains() > 0)
        selection.selectOnly (chains.getChain (forward ? 0 : chains.getNumChains() - 1));
}

//==============================================================================
void PluginWindowManager::saveToTree (juce::ValueTree& tree) const
{
    // The order of the children matters: loadFromTree matches them to the sets by position.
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

    // The i-th child counts every child, so sets match stored ones by position.
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);

        if (! child.hasType (IDs::ViewSet))
            continue;

        // Sets that exist are filled again rather than replaced, so the pointer to the current one
        // stays good. Sets beyond the stored children are left as they are.
        auto* set = i < viewSets.size() ? viewSets.getUnchecked (i) : createViewSet();
        set->loadFromTree (child, false, true);
    }

    sendChangeMessage();
}

PluginContainer* PluginWindowManager::findLoadedPlugin (juce::uint32 id) const
{
    // An id of 0 means no plug-in and is not looked up.
    if (id == 0)
        return nullptr;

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

    // A plug-in removed before its window opened never gets one.
    if (pendingPlugin == plugin)
    {
        pendingPlugin = nullptr;
        stopTimer();
    }

    // The plug-in is let go in a fixed order: the selection, the items in all view sets, then the
    // closed windows that still hold its editor. removePlugin may hand over windows to be closed,
    // so the deletion has to come after it.
    selection.deselectAll();

    for (int i = 0; i < viewSets.size(); ++i)
        viewSets.getUnchecked (i)->removePlugin (plugin);

    // Its editor must go before the plug-in does.
    deleteClosedWindows (plugin);

    // Every follower lets go of the plug-in before it disappears.
    selection.deselectAll();
    // Sent at once because an ordinary change message arrives later, when the plug-in may already
    // be deleted. The selection is cleared a second time since closing windows can move the focus
    // to another plug-in window, which selects its plug-in.
    selection.sendSynchronousChangeMessage();
}

void PluginWindowManager::processorAboutToBeRemoved (QvProcessorBase*)
{
    // Collected first and deselected afterwards, because deselecting changes the very list being
    // gone through.
    juce::Array<QvProcessorBase*> gone;

    for (auto* item : selection)
        if (! isLiveProcessor (item))
            gone.add (item);

    for (auto* item : gone)
    {
        // Set just for the duration of the deselect call; it marks the item as one that is no
        // longer among the live processors.
        selection.forgetting = item;
        selection.deselect (item);
        selection.forgetting = nullptr;
    }
}

bool PluginWindowManager::isLiveProcessor (const QvProcessorBase* processor) const
{
    // The pointer is compared with the known chains and plug-ins and not followed, so a processor
    // that has already been deleted can be asked about.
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
        // One plug-in can wait at a time, and startTimer begins the delay anew. If a second one is
        // added during the delay, it takes the place of the first.
        pendingPlugin = plugin;
        startTimer (openNewWindowDelayMs);
    }
}

void PluginWindowManager::timerCallback()
{
    stopTimer();
    // Emptied before the window is opened, so a plug-in added while that happens can be noted
    // afresh.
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

    // Ten commands with consecutive ids, one for each of the first ten view sets; the offset from
    // the first id is the index of the set.
    for (int k = 0; k < 10; ++k)
        commands.add (firstRecallViewSetCommand + k);
}

void PluginWindowManager::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    // The Ctrl key, or the Command key on macOS.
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
        // The digit keys follow the set numbers, and the tenth uses 0: number 3 gives '3', and 10
        // % 10 gives '0'.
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

        // Needed because recallViewSet accepts an index one past the end and turns it into the
        // last set. With three sets, the command for the fourth has index 3 and would recall the
        // third. The command counts as handled either way.
        if (index < viewSets.size())
            recallViewSet (index);

        return true;
    }

    // Two views of the selection: the state switches work on whatever processor is selected, a
    // chain included, while the snapshot commands need a plug-in.
    auto* processor = getSelectedProcessor();

    auto* plugin = getSelectedPlugin();
    auto* activeSnapshot = plugin != nullptr ? plugin->getSnapshotList().getActiveSnapshot() : nullptr;

    switch (id)
    {
        case toggleSelectedPluginWindowCommand:     toggleSelectedPluginWindow(); return true;
        case toggleAllPluginWindowsCommand:         toggleAllPluginWindows(); return true;
        case sendAllToBackCommand:                  sendAllToBack(); return true;
        case bringAllToFrontCommand:                bringAllToFront(); return true;
        case selectNextChainCommand:                selectNextChain(); return true;
        case selectPreviousChainCommand:            selectPreviousChain(); return true;
        case selectNextPluginCommand:               selectNextPlugin(); return true;
        case selectPreviousPluginCommand:           selectPreviousPlugin(); return true;
        case addViewSetCommand:                     addViewSet (true); return true;

        case updateActiveSnapshotCommand:
            // An active snapshot exists just when a plug-in is selected, so the plug-in needs no
            // test of its own in this case and the next.
            if (activeSnapshot != nullptr)
            {
                // The questions go through the program's dialogs, as in the snapshot panel.
                SnapshotUserPrompts prompts (dataModule.getUserPrompts());
                SnapshotUserPrompts::ScopedLoan loan (plugin->getSnapshotList(), prompts);
                plugin->getSnapshotList().updateSnapshotObject (activeSnapshot);
            }
            return true;

        case renameActiveSnapshotCommand:
            if (activeSnapshot != nullptr)
            {
                SnapshotUserPrompts prompts (dataModule.getUserPrompts());
                SnapshotUserPrompts::ScopedLoan loan (plugin->getSnapshotList(), prompts);
                plugin->getSnapshotList().renameSnapshot (plugin->getSnapshotList().getActiveIndex());
            }
            return true;

        case createPluginSnapshotCommand:
            if (plugin != nullptr)
            {
                SnapshotUserPrompts prompts (dataModule.getUserPrompts());
                SnapshotUserPrompts::ScopedLoan loan (plugin->getSnapshotList(), prompts);
                juce::String name;
                plugin->getSnapshotList().createSnapshot (name);
            }
            return true;

        case toggleProcessingCommand:
            // Inverts the processor's present state; with nothing selected the command does
            // nothing but still counts as handled. The four below work alike.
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
            // Tells the command manager that this target did not handle the command.
            return false;
    }
}
