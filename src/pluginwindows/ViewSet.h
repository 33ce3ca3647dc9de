#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "pluginwindows/ViewSetItem.h"

class PluginContainer;
class PluginWindow;
class PluginWindowManager;

/** A named arrangement of plug-in windows: for each plug-in where its window stands
    and whether it is open here. Only the window manager's current set has open
    windows; switching sets hands shared windows over. Lookups take the last item of a
    plug-in. Message thread.
*/
class ViewSet
{
public:
    using ViewSetItem = ::ViewSetItem;

    explicit ViewSet (PluginWindowManager* windowManager);
    ~ViewSet();

    const juce::String& getName() const noexcept    { return name; }
    void setName (const juce::String& newName)      { name = newName; }

    int getId() const noexcept                      { return id; }
    void setId (int newId) noexcept                 { id = newId; }

    PluginContainer* getSelectedPlugin() const noexcept     { return selectedPlugin; }
    void setSelectedPlugin (PluginContainer* plugin) noexcept { selectedPlugin = plugin; }

    int getNumItems() const noexcept                { return items.size(); }
    ViewSetItem* getItem (int index) const noexcept { return items[index]; }

    /** The last item of the plug-in, or none. */
    ViewSetItem* findItem (const PluginContainer* plugin) const;
    ViewSetItem* findItemFor (const PluginContainer* plugin) const  { return findItem (plugin); }
    /** A new item: no position, not hidden, no window. */
    ViewSetItem* addItem (PluginContainer* plugin);

    void setPluginWindowVisible (PluginContainer* plugin, bool visible);
    /** Finds or adds the item, clears its hidden flag and shows its window. */
    void showPluginWindow (PluginContainer* plugin);
    PluginWindow* getWindowFor (const PluginContainer* plugin) const;

    /** The old plug-in's item closes its window and stands for the replacement. */
    void replacePlugin (PluginContainer* oldPlugin, PluginContainer* replacement);
    /** Forgets the plug-in: its item's window closes and the item goes. */
    void removePlugin (PluginContainer* plugin);

    void showAllWindows();
    /** Closes every window; the items keep their hidden flags. */
    void hideAllWindows();
    bool isHidden() const noexcept                  { return hidden; }

    void allWindowsToBack();
    void allWindowsToFront();

    /** Takes over the other set's open windows of the plug-ins this set has items for. */
    void copyWindowsFrom (ViewSet& other);

    /** Sets "storedViewSetName" and "storedViewSetId", removes the tree's children
        and appends "storedViewSetItems" with one "storedViewSetItem" per item. */
    void saveToTree (juce::ValueTree& tree) const;
    /** Reads by position: the i-th stored item into the i-th item, new items only for
        plug-ins still loaded; surplus items stay. */
    void loadFromTree (const juce::ValueTree& tree, bool showWindows, bool readId);

private:
    PluginContainer* selectedPlugin = nullptr;
    juce::String name;
    bool hidden = false;
    juce::OwnedArray<ViewSetItem> items;
    PluginWindowManager* windowManager = nullptr;
    int id = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ViewSet)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSet)
};
