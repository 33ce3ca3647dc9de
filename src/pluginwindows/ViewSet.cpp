#include "pluginwindows/ViewSet.h"

#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"

ViewSet::ViewSet (const juce::String& setName, PluginResolver resolver)
    : name (setName),
      resolvePlugin (std::move (resolver))
{
}

ViewSet::~ViewSet()
{
    items.clear();
}

ViewSetItem* ViewSet::findItemFor (const PluginContainer* plugin) const
{
    for (auto* item : items)
        if (item->getPlugin() == plugin)
            return item;

    return nullptr;
}

ViewSetItem* ViewSet::findLastItemFor (const PluginContainer* plugin) const
{
    for (int i = items.size(); --i >= 0;)
        if (items.getUnchecked (i)->getPlugin() == plugin)
            return items.getUnchecked (i);

    return nullptr;
}

ViewSetItem& ViewSet::getOrCreateItemFor (PluginContainer* plugin)
{
    if (auto* item = findItemFor (plugin))
        return *item;

    return *items.add (new ViewSetItem (plugin));
}

void ViewSet::removeItemsFor (const PluginContainer* plugin)
{
    for (int i = items.size(); --i >= 0;)
        if (items.getUnchecked (i)->getPlugin() == plugin)
            items.remove (i);
}

void ViewSet::showAllWindows()
{
    hidden = false;

    for (auto* item : items)
        if (! item->isHidden())
            item->showWindow();
}

void ViewSet::hideAllWindows()
{
    for (auto* item : items)
    {
        const bool wasHidden = item->isHidden();
        item->hideWindow();
        item->setHidden (wasHidden);
    }

    hidden = true;
}

void ViewSet::saveToTree (juce::ValueTree& tree) const
{
    tree.setProperty (IDs::storedViewSetName, name, nullptr);
    tree.setProperty (IDs::storedViewSetId, (juce::int64) id, nullptr);
    tree.removeAllChildren (nullptr);

    juce::ValueTree itemsTree (IDs::storedViewSetItems);

    for (auto* item : items)
        itemsTree.appendChild (item->saveToTree(), nullptr);

    tree.appendChild (itemsTree, nullptr);
}

void ViewSet::loadFromTree (const juce::ValueTree& tree, bool showNow, bool withId)
{
    name = tree.getProperty (IDs::storedViewSetName).toString();

    if (withId)
        id = (int) (juce::int64) tree.getProperty (IDs::storedViewSetId, 0);

    items.clear();

    for (const auto& child : tree.getChildWithName (IDs::storedViewSetItems))
    {
        if (! child.hasType (IDs::storedViewSetItem))
            continue;

        const auto pluginId = (juce::uint32) (juce::int64) child.getProperty (IDs::storedViewSetItemPluginId, 0);
        auto* plugin = resolvePlugin != nullptr ? resolvePlugin (pluginId) : nullptr;

        if (plugin == nullptr)
            continue;

        auto* item = items.add (new ViewSetItem (plugin));
        item->loadFromTree (child);
    }

    if (showNow)
        showAllWindows();
}
