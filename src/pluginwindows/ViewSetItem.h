#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginContainer;
class PluginWindow;
class PluginWindowManager;

/** One plug-in in a view set: the plug-in it stands for, its window while open (the
    item owns it and watches it to record where it stands), the window's last place
    and size, and whether the window is closed in this set. The plug-in must outlive
    the item or be taken out first (the window manager does that before a plug-in is
    removed). Message thread.
*/
class ViewSetItem  : public juce::ComponentListener
{
public:
    ViewSetItem (PluginContainer* plugin, PluginWindowManager* windowManager);
    /** Closes an open window without recording its position on the plug-in. */
    ~ViewSetItem() override;

    PluginContainer* getPlugin() const noexcept     { return plugin; }
    /** Closes an open window, then stands for the given plug-in. */
    void setPlugin (PluginContainer* newPlugin);

    /** Opens the window unless the item is hidden (then an open one closes), at the
        stored place, else the plug-in's last one, else centred. */
    void showWindow();
    /** Records the window's position on the plug-in, closes the window (the manager
        deletes it a moment later) and blocks user input while pending messages run
        for a moment. Nothing when no window is open. */
    void hideWindow();
    /** hidden := ! visible, then shows or hides the window. */
    void setWindowVisible (bool visible);
    /** Creates the window without showing it when there is none, and watches it. */
    void createWindow();
    /** Hands over the other item's open window (the hand-over between view sets). */
    void takeWindowFrom (ViewSetItem& other);

    void toBack();
    void toFront();

    bool isWindowOpen() const noexcept              { return window != nullptr; }
    PluginWindow* getWindow() const noexcept        { return window.get(); }

    bool isHidden() const noexcept                  { return hidden; }
    void setHidden (bool shouldBeHidden) noexcept   { hidden = shouldBeHidden; }

    /** The stored place and size; x is -1 while there is none. */
    juce::Rectangle<int> getStoredBounds() const noexcept  { return { x, y, width, height }; }

    /** Fills a "storedViewSetItem" element (nothing for an item without plug-in). */
    void saveToTree (juce::ValueTree& child) const;
    /** Takes the stored plug-in (re-pointing the item when it names another one) and
        the stored place, size and hidden flag; absent properties leave them as they are. */
    void loadFromTree (const juce::ValueTree& child);

    /** How long closing a window lets pending messages run with input blocked. */
    static constexpr int closePauseMs = 50;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

private:
    void deleteWindow();

    int x = -1, y = -1, width = 0, height = 0;
    bool hidden = false;
    std::unique_ptr<PluginWindow> window;
    PluginContainer* plugin = nullptr;
    PluginWindowManager* windowManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSetItem)
};
