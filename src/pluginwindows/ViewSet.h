#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "pluginwindows/ViewSetItem.h"

#include <functional>

class PluginContainer;

/** A named arrangement of plug-in windows: one item per plug-in that has a window in
    this set. Only the current set of the window manager has open windows.
    Message thread.
*/
class ViewSet
{
public:
    /** Finds a loaded plug-in by its id when a stored set is read back. */
    using PluginResolver = std::function<PluginContainer* (juce::uint32 pluginId)>;

    ViewSet (const juce::String& name, PluginResolver resolver);
    ~ViewSet();

    const juce::String& getName() const noexcept    { return name; }
    void setName (const juce::String& newName)      { name = newName; }

    int getId() const noexcept                      { return id; }
    void setId (int newId) noexcept                 { id = newId; }

    int getNumItems() const noexcept                { return items.size(); }
    ViewSetItem* getItem (int index) const noexcept { return items[index]; }

    /** The first item that shows the plug-in, or none. */
    ViewSetItem* findItemFor (const PluginContainer* plugin) const;
    /** The last item that shows the plug-in, or none. */
    ViewSetItem* findLastItemFor (const PluginContainer* plugin) const;
    /** The plug-in's item, created when there is none yet. */
    ViewSetItem& getOrCreateItemFor (PluginContainer* plugin);
    /** Closes the windows of the plug-in's items and deletes them. */
    void removeItemsFor (const PluginContainer* plugin);

    /** Shows the window of every item not marked hidden; the set is shown. */
    void showAllWindows();
    /** Hides the window of every item and marks the set hidden. */
    void hideAllWindows();
    bool isHidden() const noexcept                  { return hidden; }

    /** Sets "storedViewSetName" and "storedViewSetId", removes the tree's children
        and appends "storedViewSetItems" with one "storedViewSetItem" per item. */
    void saveToTree (juce::ValueTree& tree) const;
    /** Name (and with withId the id) from the tree, the items rebuilt from
        "storedViewSetItems"; items whose plug-in is not loaded are dropped. With
        showNow the windows of the items not marked hidden open. */
    void loadFromTree (const juce::ValueTree& tree, bool showNow, bool withId);

private:
    juce::String name;
    int id = 0;
    bool hidden = true;
    PluginResolver resolvePlugin;
    juce::OwnedArray<ViewSetItem> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSet)
};
