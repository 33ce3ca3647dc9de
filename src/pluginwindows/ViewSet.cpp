/*
 * Turns requests about a plug-in's window into calls on the matching item of one owned list, and
 * stores or restores that list as a tree. Requests for one plug-in go through findItem, while the
 * bulk operations walk the list in order. Closing through hideWindow lets messages run that may
 * change the list, so item pointers may not hold afterwards. The set's own hidden flag is separate
 * from the flag in each item.
 */
#include "pluginwindows/ViewSet.h"

#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "pluginwindows/PluginWindowManager.h"

ViewSet::ViewSet (PluginWindowManager* manager)
    : windowManager (manager),
      id ((int) juce::Time::getApproximateMillisecondCounter())
{
}

ViewSet::~ViewSet()
{
    // Destroying the items retires open windows through deleteWindow, so the plug-ins are not told
    // and no close pause runs.
    items.clear();
}

ViewSetItem* ViewSet::findItem (const PluginContainer* plugin) const
{
    for (int i = items.size(); --i >= 0;)
        if (items.getUnchecked (i)->getPlugin() == plugin)
            return items.getUnchecked (i);

    return nullptr;
}

ViewSetItem* ViewSet::addItem (PluginContainer* plugin)
{
    return items.add (new ViewSetItem (plugin, windowManager));
}

void ViewSet::setPluginWindowVisible (PluginContainer* plugin, bool visible)
{
    // An existing item records the choice in its hidden flag; without an item, a request to hide
    // leaves no trace.
    if (auto* item = findItem (plugin))
    {
        item->setWindowVisible (visible);
        return;
    }

    if (visible && plugin != nullptr)
        addItem (plugin)->showWindow();
}

void ViewSet::showPluginWindow (PluginContainer* plugin)
{
    if (plugin == nullptr)
        return;

    auto* item = findItem (plugin);

    if (item == nullptr)
        item = addItem (plugin);

    // Must come before showWindow, which closes the window of an item still marked hidden.
    item->setHidden (false);
    item->showWindow();
}

PluginWindow* ViewSet::getWindowFor (const PluginContainer* plugin) const
{
    auto* item = findItem (plugin);
    return item != nullptr ? item->getWindow() : nullptr;
}

void ViewSet::replacePlugin (PluginContainer* oldPlugin, PluginContainer* replacement)
{
    if (auto* item = findItem (oldPlugin))
        item->setPlugin (replacement);
}

void ViewSet::removePlugin (PluginContainer* plugin)
{
    // Cleared before the window closes, so messages running in the pause no longer find the
    // plug-in selected.
    if (selectedPlugin == plugin)
        selectedPlugin = nullptr;

    if (auto* item = findItem (plugin))
    {
        item->hideWindow();

        // The pause in hideWindow may have changed the items.
        items.removeObject (item);
    }
}

// Closing a window lets messages run, which may add or remove items: walk by index.
void ViewSet::showAllWindows()
{
    for (int i = 0; i < items.size(); ++i)
        items.getUnchecked (i)->showWindow();

    hidden = false;
}

void ViewSet::hideAllWindows()
{
    for (int i = 0; i < items.size(); ++i)
        items.getUnchecked (i)->hideWindow();

    hidden = true;
}

void ViewSet::allWindowsToBack()
{
    for (auto* item : items)
        item->toBack();
}

void ViewSet::allWindowsToFront()
{
    for (auto* item : items)
        item->toFront();
}

void ViewSet::copyWindowsFrom (ViewSet& other)
{
    if (&other == this)
        return;

    for (auto* item : items)
        if (auto* theirs = other.findItem (item->getPlugin()); theirs != nullptr && theirs->isWindowOpen())
            item->takeWindowFrom (*theirs);
}

void ViewSet::saveToTree (juce::ValueTree& tree) const
{
    tree.setProperty (IDs::storedViewSetName, name, nullptr);
    // Going through uint32 stores a negative id as a positive number: -1 becomes 4294967295 and is
    // cast back to -1 on loading.
    tree.setProperty (IDs::storedViewSetId, (juce::int64) (juce::uint32) id, nullptr);
    tree.removeAllChildren (nullptr);

    juce::ValueTree itemsTree (IDs::storedViewSetItems);

    for (auto* item : items)
    {
        juce::ValueTree child (IDs::storedViewSetItem);
        item->saveToTree (child);
        itemsTree.appendChild (child, nullptr);
    }

    tree.appendChild (itemsTree, nullptr);
}

void ViewSet::loadFromTree (const juce::ValueTree& tree, bool showWindows, bool readId)
{
    name = tree.getProperty (IDs::storedViewSetName).toString();

    if (readId)
        id = (int) (juce::uint32) InputChecks::readInt64 (tree.getProperty (IDs::storedViewSetId), 0);

    const auto stored = tree.getChildWithName (IDs::storedViewSetItems);

    for (int i = 0; i < stored.getNumChildren(); ++i)
    {
        const auto child = stored.getChild (i);

        // With one item and three stored children, child 0 refills item 0 and the others add
        // items; if the plug-in of child 1 is not loaded, child 2 becomes item 1.
        if (i < items.size())
        {
            items.getUnchecked (i)->loadFromTree (child);
            continue;
        }

        const auto pluginId = (juce::uint32) InputChecks::readInt64 (child.getProperty (IDs::storedViewSetItemPluginId), 0);

        if (auto* plugin = windowManager != nullptr ? windowManager->findLoadedPlugin (pluginId) : nullptr)
            addItem (plugin)->loadFromTree (child);
    }

    if (showWindows)
        showAllWindows();
}
