/*
 * Paints one list row and passes its presses, releases and double clicks to the owning list box
 * and its model. A drag goes to JUCE's drag and drop with this component as the source.
 */
#include "ui/DraggableListBoxItem.h"
#include "ui/ThemeColours.h"
#include "ui/paintListBoxRow.h"

using namespace juce;

DraggableListBoxItem::DraggableListBoxItem (ListBox& ownerList)
    : owner (ownerList)
{
}

DraggableListBoxItem::~DraggableListBoxItem() = default;

Colour DraggableListBoxItem::getBackgroundFor (bool isMarked, bool isCurrent)
{
    if (isMarked)
        return ThemeColours::alert;

    if (isCurrent)
        return ThemeColours::highlight;

    return Colours::transparentBlack;
}

void DraggableListBoxItem::paint (Graphics& g)
{
    // Selection travels as its own flag, apart from the background that the other two flags
    // choose.
    paintListBoxRow (getText(), row, g, getWidth(), getHeight(), selected,
                     getBackgroundFor (marked, current), Colours::transparentBlack, 3);
}

void DraggableListBoxItem::mouseDown (const MouseEvent& e)
{
    owner.selectRowsBasedOnModifierKeys (row, e.mods, false);

    if (auto* model = owner.getModel())
        model->listBoxItemClicked (row, e);
}

void DraggableListBoxItem::mouseUp (const MouseEvent& e)
{
    owner.selectRowsBasedOnModifierKeys (row, e.mods, true);
}

void DraggableListBoxItem::mouseDoubleClick (const MouseEvent& e)
{
    if (auto* model = owner.getModel())
        model->listBoxItemDoubleClicked (row, e);
}

void DraggableListBoxItem::mouseDrag (const MouseEvent& e)
{
    // Drag events keep coming while the mouse moves; JUCE ignores the call once this row is being
    // dragged. The empty image makes it use a snapshot of the row.
    startDragging (var (getDragDescription()), this, ScaledImage(), true, nullptr, &e.source);
}
