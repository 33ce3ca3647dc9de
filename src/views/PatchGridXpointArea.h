#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/PatchContainer.h"

class DataModule;
class PatchGridLabelArea;
class Router;

/** The crosspoints of the patch grid: one 25 x 25 cell for every source row and
    destination column. Connected cells show green; the row and column under the pointer
    are tinted (the two label areas follow its change messages). A click toggles the
    pressed cell and a diagonal drag toggles the run of cells it covers, each cell on its
    own; the router decides, and the cells follow its change messages.

    It paints from its own copy of the router's audio patch, rebuilt on every router
    change message, so painting never touches the graph. Message thread only.
*/
class PatchGridXpointArea  : public juce::Component,
                             public juce::ChangeBroadcaster,
                             private juce::ChangeListener,
                             private juce::ComponentListener
{
public:
    PatchGridXpointArea (DataModule& dataModule, PatchGridLabelArea& sourceLabels,
                         PatchGridLabelArea& destinationLabels);
    ~PatchGridXpointArea() override;

    int getHoverColumn() const noexcept     { return hoverColumn; }
    int getHoverRow() const noexcept        { return hoverRow; }

    /** Whether the copy of the patch shows a connection in the cell. */
    bool isCellConnected (int column, int row) const;

    /** The cells a drag from the pressed cell to the current one toggles, in order: the
        diagonal from the pressed cell towards the pointer, as far as the drag reaches in
        both directions (only the pressed cell for a click). */
    struct Cell { int column, row; };
    static juce::Array<Cell> getDragRun (Cell pressed, Cell current);
    /** The run of the drag under way; empty when the pointer is not dragging. */
    juce::Array<Cell> getPreviewCells() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void paint (juce::Graphics& g) override;
    void resized() override                 {}

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    static Cell cellAt (juce::Point<float> position);
    void setHover (Cell cell);
    void toggleCell (Cell cell);
    void refreshPatch();

    Router& router;
    PatchGridLabelArea& sourceLabels;
    PatchGridLabelArea& destinationLabels;
    PatchContainer patch;

    int hoverColumn = 0, hoverRow = 0;
    Cell down { 0, 0 };
    Cell dragEnd { -1, -1 };
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGridXpointArea)
};
