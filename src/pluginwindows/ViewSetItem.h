#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginContainer;
class PluginWindow;

/** One plug-in in a view set: the plug-in it shows, its window while open, the
    window's last bounds and whether it is hidden in this set. The plug-in must
    outlive the item or be taken out first (the window manager does that when a
    plug-in is about to be removed). Message thread.
*/
class ViewSetItem
{
public:
    explicit ViewSetItem (PluginContainer* plugin);
    ~ViewSetItem();

    PluginContainer* getPlugin() const noexcept     { return plugin; }
    /** Points the item at another plug-in; an open window is closed first. */
    void setPlugin (PluginContainer* newPlugin);

    /** Opens the plug-in's window (at the stored bounds, when there are any) and
        marks the plug-in's window open. Clears the hidden flag. */
    void showWindow();
    /** Stores the window's screen position into the plug-in, marks its window
        closed and deletes the window. Nothing when no window is open. */
    void hideWindow();

    bool isWindowOpen() const noexcept              { return window != nullptr; }
    PluginWindow* getWindow() const noexcept        { return window.get(); }

    bool isHidden() const noexcept                  { return hidden; }
    void setHidden (bool shouldBeHidden) noexcept   { hidden = shouldBeHidden; }

    /** Screen bounds of the open window, else those it had when it was last open;
        empty while it never was. */
    juce::Rectangle<int> getWindowBounds() const;
    void setWindowBounds (juce::Rectangle<int> bounds);

    /** A "storedViewSetItem" element. */
    juce::ValueTree saveToTree() const;
    /** Reads bounds and the hidden flag; the plug-in is resolved by the caller. */
    void loadFromTree (const juce::ValueTree& item);

private:
    PluginContainer* plugin = nullptr;
    std::unique_ptr<PluginWindow> window;
    juce::Rectangle<int> storedBounds;
    bool hidden = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSetItem)
};
