/*
 * Places the children in equal cells by child index and turns a drop into a change of that index.
 * The setters store their value and call resized(), which derives the bounds of every cell from
 * the child order. itemDropped() reorders the children, reports the move through itemMoved() and
 * then lays them out again.
 */
#include "ui/GridLayout.h"

using namespace juce;

GridLayout::GridLayout() = default;
GridLayout::~GridLayout() = default;

void GridLayout::setCellWidth (int width)
{
    cellWidth = width;
    resized();
}

void GridLayout::setCellSize (int width, int height)
{
    if (height > 0)
        cellHeight = height;

    if (width > 0)
        cellWidth = width;

    resized();
}

void GridLayout::setColumnsFirst()
{
    columnsFirst = true;
    resized();
}

// a cell side of 0 or less (setCellWidth takes any value) counts as 1 in divisions
int GridLayout::getHeightNeeded() const
{
    const int columns = getWidth() / jmax (1, cellWidth);
    const int cells = getNumChildComponents();
    // Rounds up, so that a part-filled row counts: 7 cells in 3 columns need (7 + 2) / 3 = 3 rows.
    const int rows = (cells + jmax (1, columns) - 1) / jmax (1, columns);
    return jmax (1, rows) * cellHeight;
}

int GridLayout::getWidthNeeded() const
{
    const int rows = getHeight() / jmax (1, cellHeight);
    const int cells = getNumChildComponents();
    const int columns = (cells + jmax (1, rows) - 1) / jmax (1, rows);
    return jmax (1, columns) * cellWidth;
}

void GridLayout::itemMoved (int, int)
{
}

void GridLayout::resized()
{
    const int perLine = columnsFirst ? jmax (1, getHeight() / jmax (1, cellHeight))
                                     : jmax (1, getWidth() / jmax (1, cellWidth));
    // d runs along the filling direction and a counts the finished lines: with 3 cells per line,
    // the child at index 4 gets a = 1, d = 1.
    int a = 0, d = 0;

    for (auto* cell : getChildren())
    {
        // one pixel along the filling direction, as the cells' frames expect
        if (columnsFirst)
            cell->setBounds (cellWidth * a, cellHeight * d + 1, cellWidth, cellHeight);
        else
            cell->setBounds (cellWidth * d + 1, cellHeight * a, cellWidth, cellHeight);

        if (++d >= perLine)
        {
            d = 0;
            ++a;
        }
    }
}

void GridLayout::paint (Graphics&)
{
}

bool GridLayout::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == dragDescription;
}

void GridLayout::itemDropped (const SourceDetails& details)
{
    auto* source = details.sourceComponent.get();
    const int from = source != nullptr ? getIndexOfChildComponent (source) : -1;

    if (from < 0)
        return;

    // a drop on a cell's own child counts for the cell
    auto* target = getComponentAt (details.localPosition);

    if (target == this)
        return;

    while (target != nullptr && target->getParentComponent() != this)
        target = target->getParentComponent();

    if (target == nullptr)
        return;

    // Both indices are taken before the reordering below changes them.
    const int to = getIndexOfChildComponent (target);
    const int numCells = getNumChildComponents();

    // Moving forward, the cell goes behind the child after the target, so that it ends at index
    // to: A dropped on C in A B C D gives B C A D.
    if (from < to && to + 1 < numCells)
        source->toBehind (getChildComponent (to + 1));
    else if (from < to)
        source->toFront (false);   // onto the last cell: it becomes the last, as itemMoved says
    else if (from > to)
        source->toBehind (target);

    itemMoved (from, to);
    resized();
}
