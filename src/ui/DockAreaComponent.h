#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DockablePanelComponent;
class DockManager;

/** One of the two dock columns of the main window (side 0 left, 1 right). It stacks
    its visible panels from the top in a scrolling list, full width when expanded or
    as 55 × 55 icons when collapsed, and takes dropped panels. Hidden panels keep their
    place in the order. An empty column is a 5-pixel strip that opens while a drag
    passes over it.

    The panels belong to the dock manager; the column only lists them. Message thread.
*/
class DockAreaComponent : public juce::Component,
                          public juce::DragAndDropTarget,
                          public juce::DragAndDropContainer,
                          public juce::Button::Listener,
                          public juce::ComponentListener
{
public:
    static constexpr int headerHeight = 20;
    static constexpr int emptyWidth = 5;
    static constexpr int panelGap = 2;
    static constexpr int scrollBarThickness = 15;

    explicit DockAreaComponent (int side);
    ~DockAreaComponent() override;

    int getSide() const noexcept                    { return side; }

    //==============================================================================
    /** Docks the panel here (out of its previous column or off the desktop) and
        appends it to the order unless it is there already. */
    void addPanel (DockablePanelComponent* panel);
    /** Moves the panel in the order towards a point in the column's coordinates. */
    void movePanel (DockablePanelComponent* panel, juce::Point<int> position);
    /** Docks the panel at the mouse position. */
    void dropPanelAtMouse (DockablePanelComponent* panel);
    /** Docks the panel at a point on the screen (where a mouse button was released). */
    void dropPanelAt (DockablePanelComponent* panel, juce::Point<int> screenPosition);
    /** Takes every entry of the panel out of the order. */
    void removePanel (DockablePanelComponent* panel);

    int getNumPanels() const noexcept               { return panels.size(); }
    DockablePanelComponent* getPanel (int index) const noexcept { return panels[index]; }
    int indexOf (const DockablePanelComponent* panel) const { return panels.indexOf (const_cast<DockablePanelComponent*> (panel)); }
    DockablePanelComponent* findPanel (int panelId) const;

    //==============================================================================
    /** Restacks the visible panels in the list. */
    void updateLayout();
    bool isExpanded() const noexcept                { return expanded; }
    void setExpanded (bool shouldBeExpanded);
    /** 5 while empty and nothing is dragged over it; else 224 expanded or 55 collapsed. */
    int getRequiredWidth() const;
    /** Closes the pop-out of every panel but this one. */
    void hideFloatersExcept (DockablePanelComponent* panel);

    bool isDragOver() const noexcept                { return dragOver; }
    void setDragOver (bool isOver);

    juce::Component& getListContent() noexcept      { return listContent; }
    juce::Viewport& getViewport() noexcept          { return viewport; }
    juce::Button& getExpandButton() noexcept        { return expandButton; }

    /** Appends a "PanelOrder" child and sets "DockAreaExpanded". */
    void saveState (juce::ValueTree& areaElement) const;
    /** A missing element or order keeps the order; a missing flag expands the column. */
    void restoreState (const juce::ValueTree& areaElement);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    int expandedWidth = 224;
    int iconSize = 55;

private:
    void layOutManager();
    /** A point of the column in the list's coordinates, where the panels' positions are. */
    juce::Point<int> toListPosition (juce::Point<int> columnPosition) const;

    const int side;
    juce::Array<DockablePanelComponent*> panels;
    juce::Component listContent;
    juce::Viewport viewport { "ViewPort" };
    juce::ImageButton expandButton { "expandButton" };
    bool dragOver = false;
    bool expanded = true;
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockAreaComponent)
};
