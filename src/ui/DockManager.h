#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/DockAreaComponent.h"
#include "ui/DockablePanelComponent.h"

/** The docking frame of the main window: a left and a right dock column with the
    current main view between them, and the owner of every dock panel. It saves the
    whole arrangement into a layout element and restores it from one; the program
    keeps such elements in its workspaces and around the full-screen switch, never in
    the settings file. Message thread only.
*/
class DockManager : public juce::Component
{
public:
    DockManager();
    /** Deletes the panels (last first), then the columns; never the main view. */
    ~DockManager() override;

    /** Shows the view between the columns (not owned); none shows nothing. */
    void setMainComponent (juce::Component* component);
    juce::Component* getMainComponent() const noexcept  { return mainComponent; }

    /** The component whose window owns the floating panels and pop-outs. */
    void setTopLevelComponent (juce::Component* component) noexcept { topLevelComponent = component; }
    /** The top-level parent of the component set, or none. */
    juce::Component* getTopLevelComponent() const;

    /** Puts a floating panel or pop-out on the desktop as a borderless tool window of
        the main window: its own top-level window (never embedded in the main window's
        native one), kept above the main window, without a taskbar entry. */
    void addToDesktopAsToolWindow (juce::Component& window);

    /** Shows a hidden panel or hides a visible one; nothing for none. */
    void togglePanel (DockablePanelComponent* panel);

    int getNumPanels() const noexcept                   { return panels.size(); }
    DockablePanelComponent* getPanel (int index) const noexcept { return panels[index]; }
    DockablePanelComponent* findPanel (int panelId) const;
    DockablePanelComponent* findPanel (const juce::String& panelName) const;

    DockAreaComponent& getLeftArea() noexcept           { return leftArea; }
    DockAreaComponent& getRightArea() noexcept          { return rightArea; }

    /** Replaces the element's "dockablePanel", "LeftArea" and "RightArea" children
        with the current arrangement; other children stay. */
    void saveLayout (juce::ValueTree& element) const;
    /** Applies a saved arrangement as far as it goes; nothing for a missing element. */
    void restoreLayout (const juce::ValueTree& element);

    /** Hides icon-view panels and docks floating ones into the left column. */
    void dockAllPanels();
    /** Docks the panel on side 0 (left) or 1 (right); other sides do nothing. */
    void dockPanel (DockablePanelComponent* panel, int side);

    void resized() override;

protected:
    /** Creates a panel with this manager and appends it; it is not docked yet. */
    DockablePanelComponent* addPanel (std::unique_ptr<juce::Component> content, const juce::Drawable* icon,
                                      int panelId, const juce::String& panelName);

private:
    DockAreaComponent leftArea { 0 };
    DockAreaComponent rightArea { 1 };
    juce::Component* mainComponent = nullptr;
    juce::Component* topLevelComponent = nullptr;
    juce::OwnedArray<DockablePanelComponent> panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockManager)
};
