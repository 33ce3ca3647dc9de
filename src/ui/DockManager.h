#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/DockAreaComponent.h"
#include "ui/DockablePanelComponent.h"

/** The docking frame of the main window: a left and a right dock column with the
    current main view between them, and the owner of every dock panel. It saves the
    arrangement into a layout element and restores it. Message thread.
*/
class DockManager : public juce::Component
{
public:
    DockManager();
    ~DockManager() override;

    /** Shows the view between the columns (not owned); none shows nothing. */
    void setMainComponent (juce::Component* component);
    juce::Component* getMainComponent() const noexcept  { return mainComponent; }

    void setTopLevelComponent (juce::Component* component) noexcept { topLevelComponent = component; }
    /** The top-level parent of the component set, or none. */
    juce::Component* getTopLevelComponent() const;

    /** Shows a hidden panel or hides a visible one; nothing for none. */
    void togglePanel (DockablePanelComponent* panel);

    int getNumPanels() const noexcept                   { return panels.size(); }
    DockablePanelComponent* getPanel (int index) const noexcept { return panels[index]; }
    DockablePanelComponent* findPanel (int panelId) const;
    DockablePanelComponent* findPanel (const juce::String& name) const;

    DockAreaComponent& getLeftArea() noexcept           { return leftArea; }
    DockAreaComponent& getRightArea() noexcept          { return rightArea; }

    /** Replaces the element's "dockablePanel", "LeftArea" and "RightArea" children
        with the current arrangement. */
    void saveLayout (juce::ValueTree& element) const;
    /** Applies a saved arrangement; nothing for an invalid element. */
    void restoreLayout (const juce::ValueTree& element);

    /** Hides icon-view panels and docks floating ones into the left column. */
    void dockAllPanels();
    /** Docks the panel on side 0 (left) or 1 (right); other sides do nothing. */
    void dockPanel (DockablePanelComponent* panel, int side);

    void resized() override;

protected:
    /** Takes ownership and appends the panel; it is not docked yet. */
    DockablePanelComponent* addPanel (std::unique_ptr<DockablePanelComponent> panel);

private:
    DockAreaComponent leftArea { 0 };
    DockAreaComponent rightArea { 1 };
    juce::Component* mainComponent = nullptr;
    juce::Component* topLevelComponent = nullptr;
    juce::OwnedArray<DockablePanelComponent> panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockManager)
};
