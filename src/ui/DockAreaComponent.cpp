/*
 * Stacks dockable panels from top to bottom in a scrolling column at one side of the window,
 * either at full width or collapsed to icons. The order of the panel array is the order on screen:
 * adding, dropping and restoring change the array, and updateLayout() then turns it into
 * positions. Where the column's width may change as well, the parent DockManager is asked to lay
 * out first, so that the panels are fitted to the final width. The column listens to its panels
 * and lays them out again when one moves or changes size.
 */
#include "ui/DockAreaComponent.h"

#include "engine/Identifiers.h"
#include "ui/DockManager.h"
#include "ui/DockablePanelComponent.h"

namespace
{
    const juce::Colour columnColour (0xff1e1e1e), headerColour (0xff323232);

    // The expand button's 14 × 10 double arrow.
    juce::Image makeDoubleArrow (bool pointingLeft)
    {
        juce::Image image (juce::Image::ARGB, 14, 10, true);
        juce::Graphics g (image);
        juce::Path arrows;

        // Each triangle is 5.5 wide, so the second starts at 7.0 where the first ends, and the
        // pair spans 1.5 to 12.5 of the 14 pixels.
        for (float x : { 1.5f, 7.0f })
        {
            if (pointingLeft)
                arrows.addTriangle (x, 5.0f, x + 5.5f, 0.5f, x + 5.5f, 9.5f);
            else
                arrows.addTriangle (x + 5.5f, 5.0f, x, 0.5f, x, 9.5f);
        }

        g.setColour (juce::Colour (178, 178, 178));
        g.fillPath (arrows);
        g.setColour (juce::Colours::black);
        g.strokePath (arrows, juce::PathStrokeType (1.0f));
        return image;
    }

    juce::String indexName (int i)     { return "Index" + juce::String (i); }
}

DockAreaComponent::DockAreaComponent (int s)
    : side (s)
{
    const auto right = makeDoubleArrow (false), left = makeDoubleArrow (true);
    // The third image is shown while the toggle state is on, so on means arrows to the left. For
    // side 0 that is the expanded state, for the other side the collapsed one, as setExpanded()
    // keeps it.
    expandButton.setImages (false, true, true,
                            right, 1.0f, juce::Colours::transparentBlack,
                            right, 1.0f, juce::Colours::transparentBlack,
                            left, 1.0f, juce::Colours::transparentBlack);
    expandButton.addListener (this);
    expandButton.setToggleState (side == 0, juce::dontSendNotification);
    addAndMakeVisible (expandButton);

    viewport.setViewedComponent (&listContent, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);

    setSize (emptyWidth, emptyWidth);
    setOpaque (true);
}

DockAreaComponent::~DockAreaComponent()
{
    // Panels are not deleted here and may live on, so they must not keep a pointer to this
    // listener.
    for (auto* panel : panels)
        panel->removeComponentListener (this);

    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
DockablePanelComponent* DockAreaComponent::findPanel (int panelId) const
{
    for (auto* panel : panels)
        if (panel->getPanelId() == panelId)
            return panel;

    return nullptr;
}

void DockAreaComponent::addPanel (DockablePanelComponent* panel)
{
    if (panel == nullptr)
        return;

    if (getWidth() == emptyWidth)
        setSize (expandedWidth, getHeight());

    panel->dockInto (*this);
    panels.addIfNotAlreadyThere (panel);

    panel->setVisible (true);
    listContent.addAndMakeVisible (panel);

    layOutManager();
    panel->addComponentListener (this);
    updateLayout();
}

void DockAreaComponent::removePanel (DockablePanelComponent* panel)
{
    panels.removeAllInstancesOf (panel);

    // Moved to the other column or floating: its moves no longer concern this one.
    if (panel != nullptr)
        panel->removeComponentListener (this);

    updateLayout();
}

// Changes only the order; the caller lays out afterwards. Going up, the panel passes a neighbour
// while the target is above that neighbour's middle; going down, as soon as the target is below
// its top. With panels 100 high at 0, 110 and 220, the third dropped at 120 passes the second
// (middle 160) but not the first (middle 50) and ends up between them.
void DockAreaComponent::movePanel (DockablePanelComponent* panel, juce::Point<int> position)
{
    int n = panels.indexOf (panel);

    if (n < 0)
        return;

    const int a = panel->getY();
    const int b = toListPosition (position).y;

    // The positions are those of the last layout, not updated while walking.
    if (b < a)
    {
        for (int i = n - 1; i >= 0; --i)
        {
            auto* other = panels.getUnchecked (i);

            if (b >= other->getY() + other->getHeight() / 2)
                break;

            panels.move (n, i);
            n = i;
        }
    }
    else if (b > a)
    {
        for (int i = n + 1; i < panels.size(); ++i)
        {
            if (panels.getUnchecked (i)->getY() >= b)
                break;

            panels.move (n, i);
            n = i;
        }
    }
}

void DockAreaComponent::dropPanelAtMouse (DockablePanelComponent* panel)
{
    dropPanelAt (panel, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt());
}

void DockAreaComponent::dropPanelAt (DockablePanelComponent* panel, juce::Point<int> screenPosition)
{
    if (panel == nullptr)
        return;

    // Converted before addPanel(), which can resize the column and so change what a local position
    // means.
    const auto mouse = getLocalPoint (nullptr, screenPosition);

    // A new panel is first appended and laid out, which gives it the position at the bottom that
    // movePanel() compares the drop point with.
    if (! panels.contains (panel))
        addPanel (panel);

    movePanel (panel, mouse);
    layOutManager();
    updateLayout();
}

juce::Point<int> DockAreaComponent::toListPosition (juce::Point<int> columnPosition) const
{
    return listContent.getLocalPoint (this, columnPosition);
}

//==============================================================================
void DockAreaComponent::updateLayout()
{
    // The setBounds() calls below come back through componentMovedOrResized(); without this guard
    // each would start another layout in the middle of this one.
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);

    int total = 0;

    for (auto* panel : panels)
        if (panel->isVisible())
            total += (expanded ? panel->getHeight() : iconSize) + panelGap;

    // Panels stand at the top even while the list is shorter than the column: the
    // rest of the column is its own surface, where floating panels can be dropped.
    const int columnWidth = getWidth();
    listContent.setSize (columnWidth, total);

    // Setting the list's height can make the scroll bar appear, which covers part of the width, so
    // the list is narrowed to make room. If the bar is gone after that, the full width is
    // restored.
    if (viewport.getVerticalScrollBar().isVisible())
    {
        listContent.setSize (columnWidth - scrollBarThickness, total);

        if (! viewport.getVerticalScrollBar().isVisible())
            listContent.setSize (columnWidth, total);
    }

    int y = 0;

    for (auto* panel : panels)
    {
        if (! panel->isVisible())
            continue;

        if (expanded)
        {
            panel->setBounds (0, y, listContent.getWidth(), panel->getHeight());
            y += panel->getHeight() + panelGap;
        }
        else
        {
            panel->setBounds (0, y, iconSize, iconSize);
            y += iconSize + panelGap;
        }
    }

    repaint();
}

void DockAreaComponent::setExpanded (bool e)
{
    if (e != expanded)
    {
        expanded = e;

        for (auto* panel : panels)
            panel->setIconView (! expanded);

        // An empty column at its minimum width keeps that width when toggled; the new state shows
        // once it has panels.
        if (getWidth() != emptyWidth || ! panels.isEmpty())
            setSize (expanded ? expandedWidth : iconSize, getHeight());

        layOutManager();
        updateLayout();
    }

    // The arrows point towards the window's edge while open, away from it while collapsed.
    expandButton.setToggleState (side == 0 ? expanded : ! expanded, juce::dontSendNotification);
}

int DockAreaComponent::getRequiredWidth() const
{
    // While something is dragged over it, an empty column asks for its normal width to offer a
    // place to drop.
    if (panels.isEmpty() && ! dragOver)
        return emptyWidth;

    return expanded ? expandedWidth : iconSize;
}

void DockAreaComponent::hideFloatersExcept (DockablePanelComponent* keep)
{
    for (auto* panel : panels)
        if (panel != keep)
            panel->showIconFloater (false);
}

void DockAreaComponent::setDragOver (bool isOver)
{
    dragOver = isOver;
}

void DockAreaComponent::layOutManager()
{
    // Called directly because setting an unchanged size would not trigger resized(). Without a
    // manager above it, the column does nothing here.
    if (auto* manager = findParentComponentOfClass<DockManager>())
        manager->resized();
}

//==============================================================================
void DockAreaComponent::saveState (juce::ValueTree& areaElement) const
{
    // The order is stored as Index0, Index1 and so on, each holding a panel id. The child is
    // appended, not replaced, so the element should not hold an order already: restoring reads the
    // first one.
    juce::ValueTree order (IDs::PanelOrder);

    for (int i = 0; i < panels.size(); ++i)
        order.setProperty (indexName (i), panels.getUnchecked (i)->getPanelId(), nullptr);

    areaElement.appendChild (order, nullptr);
    areaElement.setProperty (IDs::DockAreaExpanded, expanded, nullptr);
}

// Reorders only panels already docked here; ids not found are skipped. With panels 1, 2, 3 and a
// saved order 3, 1, 2, the first step moves 3 to the front and the others are then in place. The
// target index is capped, so a saved list longer than the column cannot point past its end.
void DockAreaComponent::restoreState (const juce::ValueTree& areaElement)
{
    const auto order = areaElement.getChildWithName (IDs::PanelOrder);

    if (order.isValid())
    {
        for (int i = 0; i < order.getNumProperties(); ++i)
        {
            const int id = order.getProperty (indexName (i), 0);

            if (auto* panel = findPanel (id))
            {
                const int n = panels.indexOf (panel);

                if (n != i)
                    panels.move (n, juce::jmin (i, panels.size() - 1));
            }
        }
    }

    // Without saved state the column opens expanded. setExpanded() lays out only on a change,
    // hence the separate layout after it.
    setExpanded (! areaElement.isValid() || (bool) areaElement.getProperty (IDs::DockAreaExpanded, true));
    updateLayout();
}

//==============================================================================
void DockAreaComponent::paint (juce::Graphics& g)
{
    // The component is declared opaque, so its whole area has to be painted here.
    g.fillAll (columnColour);
    g.setColour (headerColour);
    g.fillRect (0, 0, getWidth(), headerHeight);
}

void DockAreaComponent::resized()
{
    expandButton.setBounds (side == 0 ? getWidth() - 18 : 5, 4, 14, 10);
    viewport.setBounds (0, headerHeight, getWidth(), getHeight() - headerHeight);
    updateLayout();
}

void DockAreaComponent::buttonClicked (juce::Button* button)
{
    if (button == &expandButton)
        setExpanded (! expanded);
}

void DockAreaComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    updateLayout();
}

//==============================================================================
bool DockAreaComponent::isInterestedInDragSource (const SourceDetails&)
{
    // Any drag is accepted; itemDropped() sorts out sources that are not panels.
    return true;
}

void DockAreaComponent::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void DockAreaComponent::itemDragMove (const SourceDetails&)
{
    layOutManager();
    repaint();
}

void DockAreaComponent::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    layOutManager();
    repaint();
}

void DockAreaComponent::itemDropped (const SourceDetails& details)
{
    dragOver = false;

    if (auto* panel = dynamic_cast<DockablePanelComponent*> (details.sourceComponent.get()))
    {
        // A panel from elsewhere goes to the end of the list; only one already in this column is
        // placed by the drop position.
        if (! panels.contains (panel))
            addPanel (panel);
        else
            movePanel (panel, details.localPosition);
    }

    layOutManager();
    updateLayout();
}
