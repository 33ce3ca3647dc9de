// The docking frame on its own: panels of known sizes in a bare dock manager, their
// columns' layout and order, drops, floating and the saved layout.

#include "ui/DockTestRig.h"

using namespace DockTestRig;

// A panel takes its content's width and is 22 higher than the content, the height of the title
// bar: 300 + 22 = 322. Side -1 keeps it out of both columns, so only the panel's own sizing counts
// here.
TEST (DockablePanel, TakesItsContentsSizePlusTheTitleBarAndRollsUpToIt)
{
    TestDock dock;
    auto* panel = dock.add (1, 224, 300, -1);

    EXPECT_EQ (panel->getBounds().getWidth(), 224);
    EXPECT_EQ (panel->getHeight(), 322);

    panel->setRolledUp (true);
    EXPECT_EQ (panel->getHeight(), 22);
    EXPECT_EQ (panel->getWidth(), 224);
    EXPECT_FALSE (panel->getContent()->isVisible());

    panel->setRolledUp (false);
    EXPECT_EQ (panel->getHeight(), 322);
    EXPECT_TRUE (panel->getContent()->isVisible());
}

// Contents of 78, 200 and 278 make panels 100, 222 and 300 high. A gap of 2 follows each panel,
// the last one too, so with b rolled up to 22 the list is 102 + 24 + 302 = 428 high. As icons of
// 55 it is 3 * 57 = 171.
TEST (DockArea, StacksItsPanelsExpandedAndAsIcons)
{
    TestDock dock;
    auto* a = dock.add (1, 224, 78, 0);
    auto* b = dock.add (2, 224, 200, 0);
    auto* c = dock.add (3, 224, 278, 0);
    b->setRolledUp (true);
    auto& column = dock.getLeftArea();

    struct Row { bool expanded; int listHeight; int width; juce::Rectangle<int> a, b, c; };
    // The third row repeats the first, so the column goes from expanded to icons and back. That
    // catches anything icon view leaves behind, such as a 55-pixel size or a lost rolled-up state.
    for (auto row : { Row { true, 428, 224, { 0, 0, 224, 100 }, { 0, 102, 224, 22 }, { 0, 126, 224, 300 } },
                      Row { false, 171, 55, { 0, 0, 55, 55 }, { 0, 57, 55, 55 }, { 0, 114, 55, 55 } },
                      Row { true, 428, 224, { 0, 0, 224, 100 }, { 0, 102, 224, 22 }, { 0, 126, 224, 300 } } })
    {
        SCOPED_TRACE (row.expanded);
        column.setExpanded (row.expanded);

        EXPECT_EQ (column.getListContent().getHeight(), row.listHeight);
        EXPECT_EQ (column.getWidth(), row.width);
        EXPECT_EQ (a->getBounds(), row.a);
        EXPECT_EQ (b->getBounds(), row.b);
        EXPECT_EQ (c->getBounds(), row.c);
        EXPECT_EQ (a->isIconView(), ! row.expanded);
        EXPECT_EQ (dock.getRightArea().getWidth(), 5);
    }

    // Unrolled again after the round trip through icon view: its own height returns.
    b->setRolledUp (false);
    // The content's 200 plus the title bar's 22, not the 22 or 55 the panel had in between.
    EXPECT_EQ (b->getHeight(), 222);
}

TEST (DockArea, AHiddenPanelTakesNoSpaceButKeepsItsPlace)
{
    TestDock dock;
    auto* a = dock.add (1, 224, 78, 1);
    auto* b = dock.add (2, 224, 78, 1);
    auto* c = dock.add (3, 224, 78, 1);

    // Hiding keeps b in the column's list of panels and only the layout skips it: c moves up from
    // 204 to 102, and the list shrinks from 3 * 102 to 2 * 102 = 204.
    b->hidePanel();

    EXPECT_EQ (c->getY(), 102);
    EXPECT_EQ (dock.getRightArea().getListContent().getHeight(), 204);
    EXPECT_EQ (idsOf (dock.getRightArea()), juce::Array<int> ({ 1, 2, 3 }));

    const auto order = layoutOf (dock).getChildWithName (IDs::RightArea).getChildWithName (IDs::PanelOrder);
    // Indices count from 0, so the hidden panel still holds the second place in what is saved.
    EXPECT_EQ ((int) order.getProperty ("Index1"), 2);

    dock.togglePanel (b);
    EXPECT_TRUE (b->isVisible());
    EXPECT_EQ (b->getY(), 102);
    EXPECT_EQ (c->getY(), 204);
    EXPECT_EQ (a->getY(), 0);
}

TEST (DockArea, AnEmptyColumnIsAStripThatOpensWhileADragPasses)
{
    TestDock dock;
    dock.setMainComponent (&dock.main);
    auto* panel = dock.add (1, 224, 78, 0);
    auto& right = dock.getRightArea();

    EXPECT_EQ (right.getWidth(), 5);
    // The main view gets what the columns leave over: it starts at x = 224 and is 771 wide.
    EXPECT_EQ (dock.main.getBounds(), juce::Rectangle<int> (224, 0, 1000 - 224 - 5, 700));

    // x = 2 lies within the 5-pixel strip, so the drag enters over the part of the closed column
    // that can be reached.
    const auto drag = dragOf (panel, { 2, 30 });
    right.itemDragEnter (drag);
    right.itemDragMove (drag);
    EXPECT_EQ (right.getWidth(), 224);

    right.itemDragExit (drag);
    EXPECT_EQ (right.getWidth(), 5);

    // A collapsed column opens for the drag only as wide as a column of icons.
    right.setExpanded (false);
    right.itemDragEnter (drag);
    right.itemDragMove (drag);
    EXPECT_EQ (right.getWidth(), 55);
    right.itemDragExit (drag);
}

TEST (DockArea, WithBothColumnsEmptyTheMainViewSpansAllButTwoStrips)
{
    TestDock dock;
    dock.setMainComponent (&dock.main);
    EXPECT_EQ (dock.main.getBounds(), juce::Rectangle<int> (5, 0, 990, 700));
}

TEST (DockArea, DropsDockOtherPanelsAtTheEndAndMoveOwnPanelsByHalves)
{
    TestDock dock;
    for (int id : { 1, 2, 3, 4 })
        dock.add (id, 224, 78, 0);      // 100 high: y = 0, 102, 204, 306
    auto* stranger = dock.add (9, 224, 78, 1);
    auto& left = dock.getLeftArea();
    // Held by pointer, because the index of panel 4 changes with the first drop.
    auto* fourth = left.getPanel (3);

    // Below the middle of the panel two places up, above the middle of the one just up.
    left.itemDropped (dragOf (fourth, columnPoint (left, 160)));
    // The two middles are at 152 and 254, so a drop at 160 puts panel 4 between panels 2 and 3.
    EXPECT_EQ (idsOf (left), juce::Array<int> ({ 1, 2, 4, 3 }));

    // A panel dragged down passes every panel that starts above the drop point.
    left.itemDropped (dragOf (left.getPanel (0), columnPoint (left, 250)));
    // Panels 2 and 4 now start at 102 and 204 and are passed; panel 3 at 306 is not. The rule of
    // halves does not hold in this direction: 250 is still above the middle of panel 4, at 254.
    EXPECT_EQ (idsOf (left), juce::Array<int> ({ 2, 4, 1, 3 }));

    // A panel from the other column goes to the end even when it is let go near the top, at y = 5.
    // Docking it here also takes it out of the right column, which shrinks to its strip.
    left.itemDropped (dragOf (stranger, columnPoint (left, 5)));
    EXPECT_EQ (idsOf (left), juce::Array<int> ({ 2, 4, 1, 3, 9 }));
    EXPECT_EQ (stranger->getDockArea(), &left);
    EXPECT_EQ (dock.getRightArea().getNumPanels(), 0);
    EXPECT_EQ (dock.getRightArea().getWidth(), 5);

    // A list row or a file is no panel.
    juce::Component row;
    left.itemDropped (dragOf (&row, columnPoint (left, 5), "WorkspaceListItem"));
    left.itemDropped (dragOf (nullptr, columnPoint (left, 5), "file.wav"));
    EXPECT_EQ (idsOf (left), juce::Array<int> ({ 2, 4, 1, 3, 9 }));
    // A refused drop must end the drag state as well, or the column would go on acting as if
    // something hovered over it.
    EXPECT_FALSE (left.isDragOver());
}

TEST (DockArea, RestoringAnOrderMovesTheNamedPanelsFirst)
{
    TestDock dock;
    for (int id : { 600, 610, 650 })
        dock.add (id, 224, 78, 1);

    // The order leaves out 610, which therefore follows the two named panels. A saved order need
    // not know every panel that exists now.
    juce::ValueTree area (IDs::RightArea);
    area.appendChild (juce::ValueTree (IDs::PanelOrder).setProperty ("Index0", 650, nullptr)
                                                       .setProperty ("Index1", 600, nullptr), nullptr);
    dock.getRightArea().restoreState (area);

    EXPECT_EQ (idsOf (dock.getRightArea()), juce::Array<int> ({ 650, 600, 610 }));
    EXPECT_TRUE (dock.getRightArea().isExpanded());
}

TEST (DockManager, SavesEveryPanelAndBothColumnsOnceHoweverOftenItSaves)
{
    TestDock dock;
    dock.add (1, 224, 78, 0);
    auto* floating = dock.add (2, 200, 100, -1);
    dock.add (3, 224, 78, 1);
    floating->setBounds (40, 50, 200, 122);

    // With the save inside layoutOf, the same tree is saved into three times, so each save has to
    // replace the elements of the one before. "Other" is not the dock's own and survives; it ends
    // up first because the fresh elements are appended behind it.
    auto layout = layoutOf (dock);
    dock.saveLayout (layout);
    layout.appendChild (juce::ValueTree ("Other"), nullptr);
    dock.saveLayout (layout);

    // "Other", three panels and two columns.
    ASSERT_EQ (layout.getNumChildren(), 6);
    EXPECT_TRUE (layout.getChild (0).hasType ("Other"));

    const auto first = layout.getChild (1);
    const juce::StringArray expected { "ID", "docked", "rolledUp", "iconView", "Width", "Height", "xPos", "yPos",
                                       "dockHeight", "floatingX", "floatingY", "floatingHeight", "floatingWidth",
                                       "Visible", "dockPos" };
    // Stops on a wrong count, since the loop below reads the names by index.
    ASSERT_EQ (first.getNumProperties(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (first.getPropertyName (i).toString(), expected[i]);

    const auto second = layout.getChild (2);
    EXPECT_EQ ((int) second.getProperty ("ID"), 2);
    EXPECT_FALSE ((bool) second.getProperty ("docked"));
    EXPECT_EQ ((int) second.getProperty ("xPos"), 40);
    // A floating panel is saved with dockPos 0 too, so only "docked" tells it from a panel in the
    // left column.
    EXPECT_EQ ((int) second.getProperty ("dockPos"), 0);
    EXPECT_EQ ((int) layout.getChild (3).getProperty ("dockPos"), 1);
    EXPECT_TRUE (layout.getChild (4).hasType (IDs::LeftArea));
    EXPECT_TRUE (layout.getChild (5).hasType (IDs::RightArea));
    EXPECT_TRUE ((bool) layout.getChild (4).getProperty (IDs::DockAreaExpanded));

    // Saving the same arrangement again gives the same tree.
    auto again = layoutOf (dock);
    // The comparison covers the children as well, so the foreign element has to go first.
    layout.removeChild (0, nullptr);
    EXPECT_TRUE (again.isEquivalentTo (layout));
}

TEST (DockManager, RestoringTakesWhatItCanAndDefaultsTheRest)
{
    TestDock dock;
    auto* a = dock.add (1, 224, 78, 0);
    auto* b = dock.add (2, 224, 78, 1);
    // Taken while the column is expanded. The comparison further down holds because restoring a
    // layout without column elements expands it again.
    const auto before = a->getBounds();
    dock.getLeftArea().setExpanded (false);
    b->hidePanel();

    // An element with nothing in it expands both columns and changes nothing else.
    dock.restoreLayout (juce::ValueTree (IDs::DockablePanelLayout));
    EXPECT_TRUE (dock.getLeftArea().isExpanded());
    EXPECT_FALSE (b->isVisible());
    EXPECT_EQ (b->getDockArea(), &dock.getRightArea());

    // Another id, or none, leaves a panel alone; no element does nothing at all.
    auto layout = juce::ValueTree (IDs::DockablePanelLayout);
    layout.appendChild (panelElement (99, false), nullptr);
    layout.appendChild (juce::ValueTree (IDs::dockablePanel), nullptr);
    dock.getLeftArea().setExpanded (false);
    dock.restoreLayout (juce::ValueTree());
    EXPECT_FALSE (dock.getLeftArea().isExpanded());
    dock.restoreLayout (layout);
    EXPECT_TRUE (a->isDocked());
    EXPECT_EQ (a->getBounds(), before);

    // A docked entry without "Visible" shows the panel; a dockPos of 7 docks nowhere.
    layout = juce::ValueTree (IDs::DockablePanelLayout);
    layout.appendChild (panelElement (2, true, 0), nullptr);
    layout.appendChild (panelElement (1, true, 7), nullptr);
    dock.restoreLayout (layout);
    EXPECT_TRUE (b->isVisible());
    // Panel 2 came over from the right column. Panel 1 is here because it already was: its dockPos
    // of 7 did not move it.
    EXPECT_EQ (idsOf (dock.getLeftArea()), juce::Array<int> ({ 1, 2 }));
}

// This panel has three heights: 200 in full, 22 rolled up and 55 as an icon. It is saved while
// both rolled up and an icon, so the full height must be kept apart from the one on screen.
TEST (DockManager, RestoringARolledUpPanelIntoACollapsedColumnKeepsItsHeightForLater)
{
    TestDock dock;
    auto* panel = dock.add (1, 224, 178, 0);
    panel->setRolledUp (true);
    dock.getLeftArea().setExpanded (false);
    const auto layout = layoutOf (dock);

    // Brings the panel into a different state from the saved one, so that being rolled up
    // afterwards can only come from the layout.
    panel->setRolledUp (false);
    dock.getLeftArea().setExpanded (true);
    dock.getLeftArea().setExpanded (false);
    dock.restoreLayout (layout);
    EXPECT_EQ (panel->getBounds().getHeight(), 55);

    dock.getLeftArea().setExpanded (true);
    EXPECT_EQ (panel->getHeight(), 22);
    panel->setRolledUp (false);
    EXPECT_EQ (panel->getHeight(), 200);
}
