#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/iconViewFloater.h"

class DockAreaComponent;
class DockManager;

/** One side panel of the main window: a 22-pixel title bar (roll-up button, name,
    close button) above a content component. It sits in one of the two dock columns,
    full width or, in a collapsed column, as a 55 × 55 icon whose content opens in a
    pop-out beside it; or it floats as a small top-level window over the main window.
    Its state goes into one "dockablePanel" element of the saved dock layout.

    The dock manager owns the panel; the panel owns its content. Message thread only.
*/
class DockablePanelComponent : public juce::Component,
                               public juce::Button::Listener,
                               public juce::DragAndDropContainer
{
public:
    static constexpr int titleBarHeight = 22;

    /** Without a content, a plain component named after the panel stands in. The
        panel takes the content's size plus the title bar. */
    DockablePanelComponent (std::unique_ptr<juce::Component> content, const juce::Drawable* icon,
                            int panelId, const juce::String& panelName, DockManager& manager);
    ~DockablePanelComponent() override;

    //==============================================================================
    int getPanelId() const noexcept                     { return panelId; }
    const juce::String& getPanelName() const noexcept   { return panelName; }
    juce::Component* getContent() const noexcept        { return content.get(); }
    const juce::Drawable* getIcon() const noexcept      { return icon.get(); }
    DockManager& getManager() const noexcept            { return manager; }

    bool isDocked() const noexcept                      { return docked; }
    bool isRolledUp() const noexcept                    { return rolledUp; }
    bool isIconView() const noexcept                    { return iconView; }
    /** The column it is docked in, none when floating. */
    DockAreaComponent* getDockArea() const noexcept     { return docked ? dockArea : nullptr; }

    /** Where it goes when it floats (also the pop-out's size). */
    juce::Rectangle<int> getFloatingBounds() const noexcept
    {
        return { floatingX, floatingY, floatingWidth, floatingHeight };
    }
    int getDockHeight() const noexcept                  { return dockHeight; }

    //==============================================================================
    void setRolledUp (bool shouldBeRolledUp);
    void setIconView (bool shouldShowIcon);
    /** Opens or closes the pop-out; only for a docked panel in icon view. */
    void showIconFloater (bool shouldShow);
    bool isIconFloaterShowing() const noexcept          { return iconFloater.isVisible(); }
    iconViewFloater& getIconFloater() noexcept          { return iconFloater; }

    /** The panel's half of docking; DockAreaComponent::addPanel does the column's. */
    void dockInto (DockAreaComponent& area);
    /** Leaves its column and floats with its top-left corner at the mouse. */
    void undock();
    /** Leaves its column and floats with its top-left corner at the screen point. */
    void undockAt (juce::Point<int> screenPosition);
    /** Floats at its floating bounds. */
    void becomeFloating();

    void showPanel();
    void hidePanel();

    /** Fills a "dockablePanel" element. */
    void saveState (juce::ValueTree& element) const;
    /** Reads a "dockablePanel" element carrying this panel's id; any other is ignored. */
    void restoreState (const juce::ValueTree& element);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;

    /** The drag description a docked panel carries. */
    static juce::String dragDescriptionFor (const juce::String& panelName)  { return "DOCKPANEL:" + panelName; }

private:
    /** Drops this panel into the column whose own surface (not a child) lies under the
        screen point; false when there is none. */
    bool dockIntoAreaAt (juce::Point<int> screenPosition);
    bool isOverADockArea (juce::Point<int> screenPosition) const;
    /** Floats at its floating size with its top-left corner at the screen point. */
    void becomeFloating (juce::Point<int> topLeft);
    void updateDockArea();

    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::Drawable> icon;
    const int panelId;
    const juce::String panelName;
    int floatingX = 0, floatingY = 0, floatingWidth = 0, floatingHeight = 0;
    int dockHeight = 0;
    bool docked = false, rolledUp = false, iconView = false, dragging = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    iconViewFloater iconFloater;
    juce::ImageButton rollUpButton { "rollUpButton" };
    juce::DrawableButton closeButton { "CloseButton", juce::DrawableButton::ImageOnButtonBackground };
    DockAreaComponent* dockArea = nullptr;
    DockManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockablePanelComponent)
};
