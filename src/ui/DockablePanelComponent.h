#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DockAreaComponent;

/** One panel of the docking frame: a titled frame around a content component that
    sits in a dock column or floats. Its visibility is the component's own visible
    flag. Message thread.
*/
class DockablePanelComponent : public juce::Component
{
public:
    static constexpr int titleBarHeight = 22;

    /** Takes ownership of the content (which may be none). */
    DockablePanelComponent (const juce::String& name, int panelId, std::unique_ptr<juce::Component> content);
    ~DockablePanelComponent() override;

    int getPanelId() const noexcept                 { return panelId; }
    juce::Component* getContent() const noexcept    { return content.get(); }

    bool isDocked() const noexcept                  { return dockArea != nullptr; }
    DockAreaComponent* getDockArea() const noexcept { return dockArea; }
    void setDockArea (DockAreaComponent* area) noexcept { dockArea = area; }

    bool isRolledUp() const noexcept                { return rolledUp; }
    void setRolledUp (bool shouldBeRolledUp);
    bool isIconView() const noexcept                { return iconView; }
    void setIconView (bool shouldShowIcon) noexcept { iconView = shouldShowIcon; }

    /** The bounds it takes when floating. */
    juce::Rectangle<int> getFloatingBounds() const noexcept        { return floatingBounds; }
    void setFloatingBounds (juce::Rectangle<int> bounds) noexcept  { floatingBounds = bounds; }

    /** Leaves its column and floats on the desktop at its floating bounds. */
    void makeFloating();

    /** Fills a "dockablePanel" element. */
    void saveState (juce::ValueTree& element) const;
    /** Reads a "dockablePanel" element; a docked panel joins the column it names. */
    void restoreState (const juce::ValueTree& element, DockAreaComponent& left, DockAreaComponent& right);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    const int panelId;
    std::unique_ptr<juce::Component> content;
    DockAreaComponent* dockArea = nullptr;
    bool rolledUp = false;
    bool iconView = false;
    juce::Rectangle<int> floatingBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockablePanelComponent)
};
