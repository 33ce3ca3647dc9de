#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Lays its children out in equal cells, rows first (or columns first), and lets the
    user reorder them by dragging one cell onto another (drags described "GridDrag",
    started by the cells with the grid as container). The derived grid owns the cells
    and mirrors moves in its model through itemMoved. Message thread.
*/
class GridLayout  : public juce::Component,
                    public juce::DragAndDropContainer,
                    public juce::DragAndDropTarget
{
public:
    GridLayout();
    ~GridLayout() override;

    static constexpr const char* dragDescription = "GridDrag";

    void setCellWidth (int width);
    /** Values of 0 or less keep that side as it is. */
    void setCellSize (int width, int height);
    void setColumnsFirst();

    int getCellWidth() const noexcept       { return cellWidth; }
    int getCellHeight() const noexcept      { return cellHeight; }
    bool isColumnsFirst() const noexcept    { return columnsFirst; }

    int getHeightNeeded() const;
    int getWidthNeeded() const;

    /** Told after a drag moved the cell at fromIndex; it now stands at toIndex. */
    virtual void itemMoved (int fromIndex, int toIndex);

    void resized() override;
    void paint (juce::Graphics&) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    int cellWidth = 100, cellHeight = 100;
    bool columnsFirst = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridLayout)
};
