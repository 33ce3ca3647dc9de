/*
 * Draws the crosspoints between two label areas and turns clicks and diagonal drags into
 * connection toggles. The label areas own the mapping between cells and pins: painting asks them
 * for the cell of a node and channel, toggling asks for the node and channel of a cell. Mouse
 * handling does not alter the local patch. A toggle goes to the router, whose change message leads
 * to refreshPatch(), which copies the patch again and repaints. Hover travels the other way, out
 * to listeners as this component's own change messages.
 */
#include "views/PatchGridXpointArea.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "engine/Router.h"
#include "ui/ThemeColours.h"
#include "views/PatchGridLabelArea.h"

#include <cmath>

namespace
{
    constexpr int cellSize = PatchGridNode::cellSize;

    // An alpha of 0x3f is 63 of 255, about a quarter, so the panel background stays visible under
    // the tinted row and column.
    const juce::Colour hoverTint = ThemeColours::highlight.withAlpha ((juce::uint8) 0x3f);
    // Each component of the lit colour moved halfway to white.
    const juce::Colour preview = ThemeColours::active.brighter (1.0f);
}

PatchGridXpointArea::PatchGridXpointArea (DataModule& dm, PatchGridLabelArea& sources, PatchGridLabelArea& destinations)
    : router (dm.getAudioCore()->getRouter()), sourceLabels (sources), destinationLabels (destinations)
{
    // A starting size. It holds until one of the label areas reports a resize and
    // componentMovedOrResized() takes over their sizes.
    setSize (300, 800);
    router.addChangeListener (this);
    sourceLabels.addComponentListener (this);
    destinationLabels.addComponentListener (this);

    // Connections made before the grid existed show at once.
    refreshPatch();
}

PatchGridXpointArea::~PatchGridXpointArea()
{
    // The router and both label areas are held by reference and used here, so they must outlive
    // the grid.
    router.removeChangeListener (this);
    sourceLabels.removeComponentListener (this);
    destinationLabels.removeComponentListener (this);
}

//==============================================================================
PatchGridXpointArea::Cell PatchGridXpointArea::cellAt (juce::Point<float> position)
{
    // Floor, so that a drag past the top or left edge names cells before the first.
    return { (int) std::floor (position.x / (float) cellSize), (int) std::floor (position.y / (float) cellSize) };
}

// The shorter of the two distances sets the length, so the run stays on the diagonal. Pressed at
// column 2, row 5 with the pointer at column 6, row 3, the differences are 4 and -2, which gives 2
// steps and the cells (2, 5), (3, 4), (4, 3). A purely horizontal or vertical drag has 0 steps and
// yields the pressed cell alone.
juce::Array<PatchGridXpointArea::Cell> PatchGridXpointArea::getDragRun (Cell pressed, Cell current)
{
    const auto columns = current.column - pressed.column;
    const auto rows = current.row - pressed.row;
    const auto steps = juce::jmin (std::abs (columns), std::abs (rows));
    const auto columnStep = columns < 0 ? -1 : 1;
    const auto rowStep = rows < 0 ? -1 : 1;

    juce::Array<Cell> run;

    // The bound is inclusive, so the run holds at least the pressed cell. mouseDrag() relies on
    // that when it takes the last element.
    for (int i = 0; i <= steps; ++i)
        run.add ({ pressed.column + i * columnStep, pressed.row + i * rowStep });

    return run;
}

juce::Array<PatchGridXpointArea::Cell> PatchGridXpointArea::getPreviewCells() const
{
    if (! dragging)
        return {};

    // dragEnd already lies on the diagonal, so this rebuilds the same run that mouseDrag() found.
    auto run = getDragRun (down, dragEnd);
    return run.size() > 1 ? run : juce::Array<Cell>();   // a click shows no preview
}

// Searches from the pins towards the cells, because the patch knows nodes and channels and the
// label areas alone know where those stand at present.
bool PatchGridXpointArea::isCellConnected (int column, int row) const
{
    for (int p = 0; p < patch.getNumOutputPins(); ++p)
    {
        auto* pin = patch.getOutputPin (p);

        if (sourceLabels.getCellIndex (pin->nodeId, pin->channel) != row)
            continue;

        for (auto& c : pin->connections)
            if (destinationLabels.getCellIndex (c.destNodeId, c.destChannel) == column)
                return true;
    }

    return false;
}

//==============================================================================
void PatchGridXpointArea::setHover (Cell cell)
{
    hoverColumn = cell.column;
    hoverRow = cell.row;
    repaint();
    // Change messages are delivered later and several may merge into one, so a listener has to
    // read the hover getters for the current cell and cannot count moves.
    sendChangeMessage();
}

void PatchGridXpointArea::mouseMove (const juce::MouseEvent& e)
{
    setHover (cellAt (e.position));
}

void PatchGridXpointArea::mouseExit (const juce::MouseEvent&)
{
    // Negative values make paint() leave out the tint.
    setHover ({ -1, -1 });
}

void PatchGridXpointArea::mouseDown (const juce::MouseEvent& e)
{
    // The dragging flag stays false until the first mouseDrag(), so a press by itself gives no
    // preview.
    down = cellAt (e.position);
    dragEnd = down;
}

void PatchGridXpointArea::mouseDrag (const juce::MouseEvent& e)
{
    dragging = true;
    const auto run = getDragRun (down, cellAt (e.position));
    // Keeps the end of the run, not the cell under the pointer. From (2, 2) with the pointer at
    // (9, 3) the run is one step long and both dragEnd and the tint sit at (3, 3).
    dragEnd = run.getLast();
    setHover (dragEnd);
}

void PatchGridXpointArea::mouseUp (const juce::MouseEvent&)
{
    // The cells the preview showed, or the pressed one after a click.
    const auto run = getDragRun (down, dragging ? dragEnd : down);
    // Cleared after the run has been taken, since the run above depends on it.
    dragging = false;

    for (auto cell : run)
        toggleCell (cell);

    dragEnd = { -1, -1 };
    repaint();
}

void PatchGridXpointArea::toggleCell (Cell cell)
{
    // Rows belong to sources and columns to destinations, here and in paint().
    auto* source = sourceLabels.getNodeAtCell (cell.row);
    auto* destination = destinationLabels.getNodeAtCell (cell.column);

    if (source == nullptr || destination == nullptr)
        return;   // past the last row or column

    // The present state is asked of the router itself and not of the local patch, which lags
    // behind until the router's change message arrives. Mind the argument order below:
    // setConnection() takes both node ids and then both channels, while the other two calls pair
    // each node with its channel.
    const auto sourceId = source->getNodeId();
    const auto sourceChannel = sourceLabels.getChannelAtCell (cell.row);
    const auto destId = destination->getNodeId();
    const auto destChannel = destinationLabels.getChannelAtCell (cell.column);

    // The router refuses loops, missing nodes and channels that do not exist; the
    // cell then stays as it is after the refresh.
    if (router.getConnectionBetween (sourceId, sourceChannel, destId, destChannel) != nullptr)
        router.removeConnectionAndNotify (sourceId, sourceChannel, destId, destChannel);
    else
        router.setConnection (sourceId, destId, sourceChannel, destChannel, true);
}

//==============================================================================
void PatchGridXpointArea::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The order of drawing sets the layers: background, hover tint, grid lines, connected cells,
    // then the preview on top, so cells that are already connected also show that the drag covers
    // them.
    g.fillAll (ThemeColours::panelBackground);

    if (hoverColumn >= 0 && hoverRow >= 0)
    {
        g.setColour (hoverTint);
        g.fillRect (0, hoverRow * cellSize, width, cellSize);
        g.fillRect (hoverColumn * cellSize, 0, cellSize, height);
    }

    g.setColour (ThemeColours::outline);

    for (int x = 0; x <= width; x += cellSize)
        g.drawVerticalLine (x, 0.0f, (float) height);

    for (int y = 0; y <= height; y += cellSize)
        g.drawHorizontalLine (y, 0.0f, (float) width);

    for (int p = 0; p < patch.getNumOutputPins(); ++p)
    {
        auto* pin = patch.getOutputPin (p);
        const auto row = sourceLabels.getCellIndex (pin->nodeId, pin->channel);

        if (row < 0)
            continue;   // its source is hidden

        for (auto& c : pin->connections)
        {
            const auto column = destinationLabels.getCellIndex (c.destNodeId, c.destChannel);

            if (column < 0)
                continue;

            g.setColour (ThemeColours::active);
            g.fillRect (column * cellSize, row * cellSize, cellSize, cellSize);
            g.setColour (ThemeColours::outline);
            // The fill above covers the grid lines on the cell's left and top edges, so the
            // outline is drawn again. The extra pixel puts its right and bottom edges on the
            // neighbouring lines: with 25-pixel cells, column 2 is filled from 50 to 74 and
            // outlined from 50 to 75.
            g.drawRect (column * cellSize, row * cellSize, cellSize + 1, cellSize + 1, 1);
        }
    }

    g.setColour (preview);

    for (auto cell : getPreviewCells())
        g.fillRect (cell.column * cellSize, cell.row * cellSize, cellSize, cellSize);
}

//==============================================================================
void PatchGridXpointArea::refreshPatch()
{
    // Emptied first so that no pin or connection of the previous copy can linger.
    patch.clear();
    router.storeAudioPatch (patch);
    repaint();
}

void PatchGridXpointArea::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &router)
        refreshPatch();
}

void PatchGridXpointArea::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // A label area that merely moves does not alter the number of cells, so just size changes go
    // on.
    if (! wasResized || (&component != &sourceLabels && &component != &destinationLabels))
        return;

    // The position is kept. Columns need the width of the destination labels and rows the height
    // of the source labels.
    setBounds (getX(), getY(), destinationLabels.getWidth(), sourceLabels.getHeight());
    repaint();   // shown or hidden nodes move the cells even when the size stays
}
