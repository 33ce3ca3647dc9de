/*
 * Drives the shared widgets by calling their mouse, drag and paint handlers directly with made-up
 * events, then checks item order, recorded calls, bounds and pixels. Questions to the user go
 * through WidgetPrompts, so a ScriptedPrompts put in place with ScopedOverride can answer at once
 * and log what was asked. One name dialog test uses the real box instead and has to run the
 * message loop until it closes. The last tool window test puts windows on the desktop and reads
 * their X11 hints, so it needs a display.
 */
#include <gtest/gtest.h>

#include "ui/CorvaneLook.h"
#include "ui/DraggableListBoxItem.h"
#include "ui/FolderTree.h"
#include "ui/GridLayout.h"
#include "ui/PassMouseLabel.h"
#include "ui/ProjectProgressWindow.h"
#include "ui/PropertiesPanelBase.h"
#include "ui/ThemeColours.h"
#include "ui/ToolBoxStyleWindow.h"
#include "ui/WidgetPrompts.h"
#include "ui/X11WindowHints.h"
#include "ui/paintListBoxRow.h"
#include "ui/showNameDialog.h"
#include "ui/tableEditLabel.h"

using namespace juce;

namespace
{
    // The default is reset in the destructor body, while the member look still exists. Components
    // of a test are declared after it, so they are gone before the look is.
    struct ScopedDefaultLook
    {
        ScopedDefaultLook()   { LookAndFeel::setDefaultLookAndFeel (&look); }
        ~ScopedDefaultLook()  { LookAndFeel::setDefaultLookAndFeel (nullptr); }
        CorvaneLook look;
    };

    /** Answers name boxes and menus as a test sets them, and remembers what was asked. */
    struct ScriptedPrompts  : WidgetPrompts
    {
        // Logs the title, the label and the suggested name before it decides, so refused questions
        // are recorded too. A refusal leaves name untouched; acceptance overwrites it even with an
        // empty answer.
        bool askForName (const NameBox& box, String& name) override
        {
            asked.add (box.title + "|" + box.label + "|" + name);

            if (! acceptName)
                return false;

            name = answer;
            return true;
        }

        // Collects the item texts and returns the scripted choice without opening a menu. A choice
        // of 0 is what JUCE reports for a menu that was dismissed.
        int showMenu (const PopupMenu& menu) override
        {
            ++menusShown;

            for (PopupMenu::MenuItemIterator it (menu); it.next();)
                menuTexts.add (it.getItem().text);

            return menuChoice;
        }

        bool acceptName = true;
        String answer;
        int menuChoice = 0;
        int menusShown = 0;
        // Both logs keep growing over the life of the object, so compare a whole list before
        // further prompts are shown, or pick an entry by index.
        StringArray asked, menuTexts;
    };

    /** Blending in the renderer may differ from Colour arithmetic by one step. */
    bool nearColour (uint32 a, uint32 b)
    {
        // Allows a difference of 2 in each of the four channels: 0xff102030 is near 0xff122030 but
        // not 0xff132030. Alpha counts as well, so a transparent pixel does not pass for an opaque
        // one of the same colour.
        const Colour x (a), y (b);
        return std::abs (x.getAlpha() - y.getAlpha()) <= 2 && std::abs (x.getRed() - y.getRed()) <= 2
            && std::abs (x.getGreen() - y.getGreen()) <= 2 && std::abs (x.getBlue() - y.getBlue()) <= 2;
    }

    // The component is both the target and the origin of the event, so the position is in its own
    // coordinates. That lets a test call a handler directly, with no window or real mouse.
    MouseEvent makeMouseEvent (Component& c, Point<float> at, int mods, int clicks = 1)
    {
        return MouseEvent (Desktop::getInstance().getMainMouseSource(), at, ModifierKeys (mods), 1.0f, 0.0f, 0.0f,
                           0.0f, 0.0f, &c, &c, Time::getCurrentTime(), at, Time::getCurrentTime(), clicks, false);
    }

    //==============================================================================
    struct TestRow  : FolderTreeItem
    {
        explicit TestRow (String n) : name (std::move (n)) {}
        String getItemName() const override         { return name; }
        // The prefix gives rows a form of their own, which the lookups by unique name below have
        // to spell out, as in "row:Deep".
        String getUniqueName() const override       { return "row:" + name; }
        bool mightContainSubItems() override        { return false; }
        String name;
    };

    // A tree with a ready root that records requests to remove a folder instead of carrying them
    // out. The folder therefore stays alive, and a test can go on using its pointer after the
    // request.
    struct TestTree  : FolderTree
    {
        TestTree()
        {
            setRootItem (&root);
        }

        // The root is a member and is destroyed before the TreeView base class. Without detaching
        // it here, the base destructor would reach for an item that no longer exists.
        ~TestTree() override
        {
            setRootItem (nullptr);
        }

        // Passes an empty name straight on; createFolder then asks for one.
        void addNewFolder (const String& name) override   { createFolder (&root, name); }

        void removeFolder (TreeViewItem* folder, bool askFirst) override
        {
            removed.add (folder);
            removedAsking.add (askFirst);
        }

        FolderItem root { "root" };
        Array<TreeViewItem*> removed;
        Array<bool> removedAsking;
    };

    // The source component tells a tree whether a drag is its own. The default description has the
    // form that folders produce, "ListFolder" followed by a number.
    DragAndDropTarget::SourceDetails dragFrom (Component* source, const String& description = "ListFolder1")
    {
        return DragAndDropTarget::SourceDetails (var (description), source, {});
    }

    // Lists the direct children in order and does not descend, so a test can tell an item that
    // moved into a folder from one that stayed beside it.
    StringArray namesIn (TreeViewItem& parent)
    {
        StringArray names;

        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* item = parent.getSubItem (i);

            if (auto* folder = dynamic_cast<FolderItem*> (item))
                names.add (folder->folderName);
            else if (auto* row = dynamic_cast<TestRow*> (item))
                names.add (row->name);
        }

        return names;
    }
}

//==============================================================================
TEST (FolderTree, CreatesFoldersByNameOrByAsking)
{
    ScriptedPrompts prompts;
    WidgetPrompts::ScopedOverride scoped (prompts);
    TestTree tree;

    // A name given up front is used without a question, which the empty log confirms.
    FolderTree::createFolder (&tree.root, "Drums");
    EXPECT_TRUE (prompts.asked.isEmpty());

    struct Case { bool accept; String answer; bool adds; };

    // Accepting an empty name adds nothing here, whereas renaming a folder does take an empty
    // name.
    for (const auto& c : { Case { true, "Synths", true }, Case { false, "Ignored", false }, Case { true, "", false } })
    {
        SCOPED_TRACE (c.answer);
        prompts.acceptName = c.accept;
        prompts.answer = c.answer;
        // The tree is shared by the cases and already holds Drums, so the count is compared with
        // the one just before the call.
        const int before = tree.root.getNumSubItems();
        tree.addNewFolder ({});
        EXPECT_EQ (tree.root.getNumSubItems(), before + (c.adds ? 1 : 0));
    }

    EXPECT_EQ (namesIn (tree.root), StringArray ({ "Drums", "Synths" }));
    // The box opens with "New Folder" already filled in as the suggested name.
    EXPECT_EQ (prompts.asked[0], "New Folder|Folder Name:|New Folder");
}

TEST (FolderTree, FoldersOfOneNameHaveDistinctUniqueNames)
{
    FolderItem a ("Songs"), b ("Songs");
    // JUCE tells sibling items apart by unique name when it saves and restores which are open, so
    // two folders both called Songs must differ. The folder id, added after a dash, does that.
    EXPECT_NE (a.getUniqueName(), b.getUniqueName());
    EXPECT_EQ (a.getUniqueName(), "Songs-" + String (a.folderId));
    EXPECT_EQ (a.getDragSourceDescription().toString(), "ListFolder" + String (a.folderId));
    // Holds for a folder with no children too, so an empty one still presents itself as something
    // that can be opened.
    EXPECT_TRUE (a.mightContainSubItems());
}

TEST (FolderTree, RenamesEvenToAnEmptyNameAndKeepsTheNameOnCancel)
{
    ScriptedPrompts prompts;
    WidgetPrompts::ScopedOverride scoped (prompts);
    FolderItem folder ("Old");

    struct Case { bool accept; String answer; String result; };

    // The cases build on each other: the cancelled one expects "New", left by the case before it,
    // and the last one replaces that with an empty name.
    for (const auto& c : { Case { true, "New", "New" }, Case { false, "Other", "New" }, Case { true, "", "" } })
    {
        SCOPED_TRACE (c.answer);
        prompts.acceptName = c.accept;
        prompts.answer = c.answer;
        folder.renameFolder();
        EXPECT_EQ (folder.folderName, c.result);
    }

    EXPECT_EQ (prompts.asked[0], "Rename Folder|New name:|Old");
}

TEST (FolderTree, ClicksOpenByTheTriangleAndTheRightButtonOffersTheMenu)
{
    ScriptedPrompts prompts;
    WidgetPrompts::ScopedOverride scoped (prompts);
    TestTree tree;
    tree.setSize (200, 200);
    // Plain new is right here because addSubItem hands the item over to its parent, which deletes
    // it.
    auto* folder = new FolderItem ("Folder");
    tree.root.addSubItem (folder);

    struct Case { float x; bool open; };

    // The triangle's area ends before x = 20: a click at 19 opens the folder, a click at 20 does
    // not.
    for (auto c : { Case { 19.0f, true }, Case { 20.0f, false }, Case { 5.0f, true } })
    {
        SCOPED_TRACE (c.x);
        // Closes the folder first, so that a case does not inherit the open state of the one
        // before.
        folder->setOpen (false);
        folder->itemClicked (makeMouseEvent (tree, { c.x, 5.0f }, ModifierKeys::leftButtonModifier));
        EXPECT_EQ (folder->isOpen(), c.open);
    }

    // right button: 1 renames, 2 removes through the tree asking first, 0 does nothing
    prompts.answer = "Renamed";
    prompts.menuChoice = 1;
    folder->itemClicked (makeMouseEvent (tree, { 50.0f, 5.0f }, ModifierKeys::rightButtonModifier));
    EXPECT_EQ (folder->folderName, "Renamed");
    EXPECT_EQ (prompts.menuTexts, StringArray ({ "Rename Folder", "Remove Folder And Contents" }));

    prompts.menuChoice = 2;
    folder->itemClicked (makeMouseEvent (tree, { 50.0f, 5.0f }, ModifierKeys::rightButtonModifier));
    // Stops here if no request was recorded, since the next checks read the first entry.
    ASSERT_EQ (tree.removed.size(), 1);
    EXPECT_EQ (tree.removed[0], folder);
    EXPECT_TRUE (tree.removedAsking[0]);

    prompts.menuChoice = 0;
    // A dismissed menu must leave both the removal log and the name from the first choice as they
    // were.
    folder->itemClicked (makeMouseEvent (tree, { 50.0f, 5.0f }, ModifierKeys::rightButtonModifier));
    EXPECT_EQ (tree.removed.size(), 1);
    EXPECT_EQ (folder->folderName, "Renamed");

    folder->locked = true;
    // The scripted choice is still 0 and would change nothing anyway, so the number of menus shown
    // is what proves that a locked folder offers none.
    const int shown = prompts.menusShown;
    folder->itemClicked (makeMouseEvent (tree, { 50.0f, 5.0f }, ModifierKeys::rightButtonModifier));
    EXPECT_EQ (prompts.menusShown, shown);
}

TEST (FolderTree, TakesOnlyDragsFromItsOwnTree)
{
    TestTree tree, otherTree;
    Component somewhereElse;
    auto* folder = new FolderItem ("Target");
    tree.root.addSubItem (folder);
    auto* row = new TestRow ("Piano");
    tree.root.addSubItem (row);
    // A drop moves what is selected in the tree; the drag details name no item. Without this
    // selection the refused drop below would prove nothing.
    row->setSelected (true, true);

    // Interest depends on the source component being this very tree. Another tree is refused
    // although its drag carries the same description.
    EXPECT_TRUE (folder->isInterestedInDragSource (dragFrom (&tree)));
    EXPECT_FALSE (folder->isInterestedInDragSource (dragFrom (&otherTree)));
    EXPECT_FALSE (folder->isInterestedInDragSource (dragFrom (&somewhereElse, "chainPlugin")));
    EXPECT_FALSE (folder->isInterestedInDragSource (dragFrom (nullptr, "file")));

    // a drag from elsewhere moves nothing, even when something is selected here
    folder->itemDropped (dragFrom (&otherTree), 0);
    EXPECT_EQ (namesIn (tree.root), StringArray ({ "Target", "Piano" }));

    // The same drop from the right tree does move the row, which shows that the refusal above came
    // from the source.
    folder->itemDropped (dragFrom (&tree), 0);
    EXPECT_EQ (namesIn (tree.root), StringArray ({ "Target" }));
    EXPECT_EQ (namesIn (*folder), StringArray ({ "Piano" }));
}

TEST (FolderTree, RefusesToDropAFolderIntoItselfOrBelowIt)
{
    TestTree tree;
    auto* outer = new FolderItem ("Outer");
    tree.root.addSubItem (outer);
    auto* inner = new FolderItem ("Inner");
    outer->addSubItem (inner);
    auto* deepest = new FolderItem ("Deepest");
    inner->addSubItem (deepest);
    // Outer is the item being dragged, and the loop drops it on itself, on its child and on its
    // grandchild. Accepting one of these would cut the branch off from the root and make it its
    // own ancestor.
    outer->setSelected (true, true);

    for (auto* target : { outer, inner, deepest })
    {
        SCOPED_TRACE (target->folderName);
        // The same tree serves the three targets, as a refused drop must leave the whole chain
        // unchanged for the next one.
        target->itemDropped (dragFrom (&tree), 0);
        EXPECT_EQ (namesIn (tree.root), StringArray ({ "Outer" }));
        EXPECT_EQ (namesIn (*outer), StringArray ({ "Inner" }));
        EXPECT_EQ (namesIn (*inner), StringArray ({ "Deepest" }));
    }
}

TEST (FolderTree, MovesAFolderWithItsOwnItemAsOne)
{
    TestTree tree;
    auto* target = new FolderItem ("Target");
    tree.root.addSubItem (target);
    auto* moved = new FolderItem ("Moved");
    tree.root.addSubItem (moved);
    auto* inside = new TestRow ("Inside");
    moved->addSubItem (inside);
    auto* loose = new TestRow ("Loose");
    tree.root.addSubItem (loose);

    // The first call clears the previous selection and the next two add to it. Both the folder and
    // the row inside it end up selected, the case in which the row could be moved twice.
    moved->setSelected (true, true);
    inside->setSelected (true, false);
    loose->setSelected (true, false);

    target->itemDropped (dragFrom (&tree), 0);

    EXPECT_EQ (namesIn (tree.root), StringArray ({ "Target" }));
    // Checks size and membership separately, which leaves the order of the two moved items open.
    EXPECT_EQ (namesIn (*target).size(), 2);
    EXPECT_TRUE (namesIn (*target).contains ("Moved"));
    EXPECT_TRUE (namesIn (*target).contains ("Loose"));
    // The row travelled inside its folder and was not pulled out beside it.
    EXPECT_EQ (namesIn (*moved), StringArray ({ "Inside" }));
}

TEST (FolderTree, FindsAndRemovesRowsByUniqueNameThroughSubFolders)
{
    TestTree tree;
    auto* folder = new FolderItem ("A");
    tree.root.addSubItem (folder);
    auto* sub = new FolderItem ("B");
    folder->addSubItem (sub);
    sub->addSubItem (new TestRow ("Deep"));
    tree.root.addSubItem (new TestRow ("Top"));

    // Deep sits two folders down, so finding it needs the search to pass through A and B.
    EXPECT_NE (tree.root.findItemRecursive ("row:Deep"), nullptr);
    EXPECT_NE (tree.root.findItemRecursive ("row:Top"), nullptr);
    EXPECT_EQ (tree.root.findItemRecursive (folder->getUniqueName()), nullptr);   // folders are searched, not matched
    EXPECT_EQ (tree.root.findItemRecursive ("row:Nothing"), nullptr);

    tree.root.removeItemNamed ("row:Deep");
    EXPECT_EQ (sub->getNumSubItems(), 0);
    // An unknown name is ignored: the root still holds A and Top.
    tree.root.removeItemNamed ("row:Nothing");
    EXPECT_EQ (tree.root.getNumSubItems(), 2);
}

TEST (FolderTree, PaintsSelectedAndUnselectedFolderRows)
{
    ScopedDefaultLook scoped;
    TestTree tree;
    auto* folder = new FolderItem ("Folder");
    tree.root.addSubItem (folder);

    for (bool selected : { false, true })
    {
        SCOPED_TRACE (selected);
        folder->setSelected (selected, true);
        // Starts fully transparent, so a colour found later was painted by the row.
        Image image (Image::ARGB, 200, 20, true);
        Graphics g (image);
        folder->paintItem (g, 200, 20);

        // x = 190 lies well to the right of the short name, where just the row background shows.
        EXPECT_EQ (image.getPixelAt (190, 10).getARGB(),
                   (selected ? ThemeColours::selection : ThemeColours::folderBackground).getARGB());
        EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xffe5e5e5u);   // inside the triangle
    }
}

//==============================================================================
namespace
{
    // The number belongs to the cell for good, while its place among the grid's children changes,
    // so reading the numbers in child order shows a reordering. The label covers x 10 to 40 and y
    // 10 to 30, so a drop at offset (15, 15) hits it and one at (50, 50) does not.
    struct Cell  : Component
    {
        explicit Cell (int n) : number (n) { addAndMakeVisible (label); label.setBounds (10, 10, 30, 20); }
        int number;
        Label label;
    };

    struct TestGrid  : GridLayout
    {
        explicit TestGrid (int n)
        {
            for (int i = 0; i < n; ++i)
                addAndMakeVisible (cells.add (new Cell (i + 1)));

            setVisible (true);
        }

        // Records the reported indices, so a test can compare them with the order the children
        // really have.
        void itemMoved (int from, int to) override     { moves.add ({ from, to }); }

        // Reads the live child order, unlike cells, which keeps the order of creation. The cast
        // relies on the grid having no children other than Cell objects.
        std::vector<int> order() const
        {
            std::vector<int> o;

            for (auto* c : getChildren())
                o.push_back (static_cast<Cell*> (c)->number);

            return o;
        }

        OwnedArray<Cell> cells;
        Array<std::pair<int, int>> moves;
    };

    // fromCell is a cell number counted from 1, while ontoIndex is a current child index counted
    // from 0. The drop point is in the grid's coordinates, and the default offset is the middle of
    // a cell 100 pixels square.
    void drop (TestGrid& grid, int fromCell, int ontoIndex, Point<int> offset = { 50, 50 })
    {
        auto* source = grid.cells[fromCell - 1];
        const auto at = grid.getChildComponent (ontoIndex)->getPosition() + offset;
        grid.itemDropped (DragAndDropTarget::SourceDetails (var ("GridDrag"), source, at));
    }
}

TEST (GridLayout, SizesForItsCells)
{
    TestGrid grid (5);
    grid.setSize (250, 50);
    // A width of 250 holds 250 / 100 = 2 whole columns, so 5 cells take 3 rows of 100, the last
    // one half filled.
    EXPECT_EQ (grid.getHeightNeeded(), 300);

    grid.setSize (50, 250);
    // The same sum with the axes swapped: 2 cells fit into a height of 250, which makes 3 columns.
    EXPECT_EQ (grid.getWidthNeeded(), 300);

    TestGrid empty (0);
    empty.setSize (250, 50);
    // A grid with no cells still asks for the height of one row.
    EXPECT_EQ (empty.getHeightNeeded(), 100);

    grid.setCellWidth (0);   // no division by zero
    EXPECT_GT (grid.getHeightNeeded(), 0);
}

TEST (GridLayout, LaysOutRowsOrColumnsFirstWithTheOnePixelOffset)
{
    TestGrid grid (5);
    grid.setSize (250, 250);
    // The offset of one pixel applies to x here and moves to y once columns are filled first. Two
    // cells fit into 250 either way, so the third cell starts the next row or column.
    EXPECT_EQ (grid.cells[0]->getBounds(), Rectangle<int> (1, 0, 100, 100));
    EXPECT_EQ (grid.cells[1]->getBounds(), Rectangle<int> (101, 0, 100, 100));
    EXPECT_EQ (grid.cells[2]->getBounds(), Rectangle<int> (1, 100, 100, 100));

    // Lays the cells out again at once; no new setSize is needed before the bounds are read.
    grid.setColumnsFirst();
    EXPECT_EQ (grid.cells[0]->getBounds(), Rectangle<int> (0, 1, 100, 100));
    EXPECT_EQ (grid.cells[1]->getBounds(), Rectangle<int> (0, 101, 100, 100));
    EXPECT_EQ (grid.cells[2]->getBounds(), Rectangle<int> (100, 1, 100, 100));

    // The 0 leaves that side unchanged, so cells go from 100 x 100 to 50 x 100 and the second one
    // keeps its place at y = 101.
    grid.setCellSize (50, 0);   // the height stays
    EXPECT_EQ (grid.cells[1]->getBounds(), Rectangle<int> (0, 101, 50, 100));
}

TEST (GridLayout, ReordersByDragAndReportsWhereTheCellLanded)
{
    // from is a cell number counted from 1; onto and toIndex are child indices counted from 0.
    struct Case { int from, onto; std::vector<int> order; int toIndex; };

    // In the first case cell 1 is taken out of 1 2 3 4, which leaves 2 3 4, and goes back in at
    // index 2, giving 2 3 1 4. The last case drops cell 2 on its own place: the order stays, yet
    // one move from 1 to 1 is still reported.
    for (const auto& c : { Case { 1, 2, { 2, 3, 1, 4 }, 2 },
                           Case { 1, 3, { 2, 3, 4, 1 }, 3 },   // onto the last cell: it becomes the last
                           Case { 4, 0, { 4, 1, 2, 3 }, 0 },
                           Case { 3, 1, { 1, 3, 2, 4 }, 1 },
                           Case { 2, 1, { 1, 2, 3, 4 }, 1 } })
    {
        SCOPED_TRACE (String (c.from) + " onto " + String (c.onto));
        TestGrid grid (4);
        grid.setSize (400, 100);
        drop (grid, c.from, c.onto);

        EXPECT_EQ (grid.order(), c.order);
        // Exactly one report per drop; a second would make a model that mirrors the grid move its
        // entry twice.
        ASSERT_EQ (grid.moves.size(), 1);
        EXPECT_EQ (grid.moves[0].first, c.from - 1);
        EXPECT_EQ (grid.moves[0].second, c.toIndex);
        // the moved cell stands where itemMoved says, as a mirroring model expects
        EXPECT_EQ (grid.order()[(size_t) c.toIndex], c.from);
    }
}

TEST (GridLayout, TakesOnlyGridDragsOfItsOwnCells)
{
    TestGrid grid (3);
    grid.setSize (300, 100);
    Component stranger;

    EXPECT_TRUE (grid.isInterestedInDragSource (DragAndDropTarget::SourceDetails (var ("GridDrag"), grid.cells[0], {})));
    // The same cell with another description is refused, so the description alone can turn a drag
    // away.
    EXPECT_FALSE (grid.isInterestedInDragSource (DragAndDropTarget::SourceDetails (var ("chainPlugin"), grid.cells[0], {})));

    // The description and the position would both do, but the source is no cell of this grid, so
    // nothing may move.
    grid.itemDropped (DragAndDropTarget::SourceDetails (var ("GridDrag"), &stranger, { 150, 50 }));
    grid.itemDropped (DragAndDropTarget::SourceDetails (var ("GridDrag"), grid.cells[0], { 350, 150 }));   // no cell there
    EXPECT_TRUE (grid.moves.isEmpty());

    // a drop on a cell's label counts for the cell
    drop (grid, 1, 2, { 15, 15 });
    // Index 2 is the last cell in a grid of three, so cell 1 ends up last.
    EXPECT_EQ (grid.order(), (std::vector<int> { 2, 3, 1 }));
}

//==============================================================================
namespace
{
    // Logs the row numbers the list box is told about, with single and double clicks kept apart.
    // It reports five rows, so row 3 used below exists.
    struct Model  : ListBoxModel
    {
        int getNumRows() override                                                 { return 5; }
        void paintListBoxItem (int, Graphics&, int, int, bool) override           {}
        void listBoxItemClicked (int row, const MouseEvent&) override             { clicked.add (row); }
        void listBoxItemDoubleClicked (int row, const MouseEvent&) override       { doubleClicked.add (row); }
        Array<int> clicked, doubleClicked;
    };

    struct Row  : DraggableListBoxItem
    {
        using DraggableListBoxItem::DraggableListBoxItem;
        String getText() override               { return "Workspace"; }
        String getDragDescription() override    { return "DragWorkspace 1"; }
    };
}

TEST (DraggableListBoxItem, PaintsMarkedOverCurrentAndSelectionOverBoth)
{
    ScopedDefaultLook scoped;
    ListBox list;
    Row row (list);
    row.setSize (150, 20);

    struct Case { bool marked, current, selected; uint32 expected; };
    // The selection colour at about half strength, used where a selected row already has a colour
    // of its own underneath.
    const auto half = ThemeColours::selection.withAlpha ((uint8) 0x7f);

    // A plain row paints no background, so the list behind it shows through. Marked wins over
    // current, and selection is solid on a plain row but blended over a coloured one.
    for (auto c : { Case { false, false, false, 0x00000000 }, Case { false, true, false, ThemeColours::highlight.getARGB() },
                    Case { true, true, false, ThemeColours::alert.getARGB() }, Case { true, false, false, ThemeColours::alert.getARGB() },
                    Case { false, false, true, ThemeColours::selection.getARGB() },
                    Case { false, true, true, ThemeColours::highlight.overlaidWith (half).getARGB() } })
    {
        SCOPED_TRACE (String (c.marked ? "marked " : "") + (c.current ? "current " : "") + (c.selected ? "selected" : ""));
        // One row object serves the whole table, so the three flags are set anew for each case,
        // including those that are false.
        row.setMarked (c.marked);
        row.setCurrent (c.current);
        row.setSelected (c.selected);

        Image image (Image::ARGB, 150, 20, true);
        Graphics g (image);
        row.paint (g);
        EXPECT_TRUE (nearColour (image.getPixelAt (140, 10).getARGB(), c.expected))
            << String::toHexString ((int) image.getPixelAt (140, 10).getARGB());
    }
}

TEST (DraggableListBoxItem, ClicksSelectTheRowAndTellTheModel)
{
    Model model;
    ListBox list ("list", &model);
    list.setBounds (0, 0, 200, 200);
    list.setMultipleSelectionEnabled (true);
    // Makes the list take the row count from its model. JUCE ignores the selection of a row beyond
    // the count it holds, so row 3 could not be selected without this.
    list.updateContent();
    Row row (list);
    row.setRow (3);
    row.setSize (200, 20);

    row.mouseDown (makeMouseEvent (row, { 5.0f, 5.0f }, ModifierKeys::leftButtonModifier));
    row.mouseUp (makeMouseEvent (row, { 5.0f, 5.0f }, ModifierKeys::leftButtonModifier));
    // Checked after both press and release, which leaves open which of the two selects the row and
    // tells the model.
    EXPECT_TRUE (list.isRowSelected (3));
    EXPECT_EQ (model.clicked, Array<int> ({ 3 }));

    row.mouseDoubleClick (makeMouseEvent (row, { 5.0f, 5.0f }, ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (model.doubleClicked, Array<int> ({ 3 }));
}

TEST (RowPainters, PaintListRowsByBackgroundSelectionAndTextColour)
{
    ScopedDefaultLook scoped;
    const auto none = Colours::transparentBlack;
    // A selected row with its own background mixes this half-strength colour over it; without a
    // background the selection is painted solid.
    const auto half = ThemeColours::selection.withAlpha ((uint8) 0x7f);

    struct Case { bool selected; Colour background, text; uint32 fill; uint32 ink; };

    // A transparent text colour means the default, which is white. On a selected row the text is
    // black whether or not a colour is given.
    for (auto c : { Case { false, none, none, 0x00000000, 0xffffffff },
                    Case { false, Colour (0xff102030), Colour (0xffff0000), 0xff102030, 0xffff0000 },
                    Case { true, none, Colour (0xffff0000), ThemeColours::selection.getARGB(), 0xff000000 },
                    Case { true, Colour (0xff102030), none, Colour (0xff102030).overlaidWith (half).getARGB(), 0xff000000 } })
    {
        SCOPED_TRACE (String (c.selected ? "selected " : "") + String::toHexString ((int) c.background.getARGB()));
        Image image (Image::ARGB, 200, 20, true);
        Graphics g (image);
        // Eight wide letters leave plenty of fully covered pixels; the smoothed edges of the
        // glyphs would not match the ink colour exactly.
        paintListBoxRow ("MMMMMMMM", 0, g, 200, 20, c.selected, c.background, c.text, 3);

        EXPECT_TRUE (nearColour (image.getPixelAt (190, 10).getARGB(), c.fill))
            << String::toHexString ((int) image.getPixelAt (190, 10).getARGB());
        bool foundInk = false;

        // One exact match inside the text area is enough, and finding it ends both loops.
        for (int x = 3; x < 80 && ! foundInk; ++x)
            for (int y = 3; y < 17 && ! foundInk; ++y)
                foundInk = image.getPixelAt (x, y).getARGB() == c.ink;

        EXPECT_TRUE (foundInk);
    }
}

//==============================================================================
TEST (NameDialog, ReturnsTheTypedNameOnlyWhenAccepted)
{
    ScriptedPrompts prompts;
    WidgetPrompts::ScopedOverride scoped (prompts);

    struct Case { bool accept; String typed; bool result; String name; };

    // Refusing keeps "Chorus", while accepting an empty text counts as an answer and replaces the
    // name with nothing.
    for (const auto& c : { Case { true, "Verse", true, "Verse" }, Case { false, "Verse", false, "Chorus" },
                           Case { true, "", true, "" } })
    {
        SCOPED_TRACE (c.typed);
        prompts.acceptName = c.accept;
        prompts.answer = c.typed;
        String name ("Chorus");
        bool answered = false;
        // The scripted prompt answers during the call, so the results can be checked straight
        // afterwards. On a refusal the callback does not run at all, which is why answered stays
        // false.
        showNameDialogAsync ("Rename Workspace", "Name:", name, [&] (const String& typed) { answered = true; name = typed; });
        EXPECT_EQ (answered, c.result);
        EXPECT_EQ (name, c.name);
    }

    EXPECT_EQ (prompts.asked[0], "Rename Workspace|Name:|Chorus");
}

TEST (NameDialog, TheRealBoxTakesReturnAndEscape)
{
    ScopedDefaultLook scoped;

    struct Case { int key; String typed; bool result; String name; };

    // Bridge is typed in the Escape case too, so the unchanged "Intro" shows that typed text is
    // dropped on cancel.
    for (const auto& c : { Case { KeyPress::returnKey, "Bridge", true, "Bridge" }, Case { KeyPress::escapeKey, "Bridge", false, "Intro" },
                           Case { KeyPress::returnKey, "", true, "" } })
    {
        SCOPED_TRACE (c.key);
        bool sawEditor = false;

        // answer the box once it runs: type into "NameBox", then press the key
        Timer::callAfterDelay (100, [&]
        {
            // The box is not returned to the caller, so it is found as the current modal
            // component. If it is missing, sawEditor stays false and the last check fails.
            auto* alert = dynamic_cast<AlertWindow*> (Component::getCurrentlyModalComponent());

            if (alert == nullptr)
                return;

            if (auto* editor = alert->getTextEditor ("NameBox"))
            {
                // Must be read before the text is replaced: it shows that the box opened with the
                // current name filled in.
                sawEditor = editor->getText() == "Intro";
                editor->setText (c.typed);
            }

            // AlertWindow keeps its override protected, so the call goes through the public
            // function of the base class and still reaches the override.
            static_cast<Component*> (alert)->keyPressed (KeyPress (c.key));
        });

        // a box nobody answers must not hang the test
        Timer::callAfterDelay (10000, []
        {
            if (auto* modal = Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
        });

        // The box shows without waiting; its answer comes once the key closed it.
        String name ("Intro");
        bool answered = false;
        showNameDialogAsync ("Name", "Name:", name, [&] (const String& typed) { answered = true; name = typed; });

        // Runs the message loop until no modal component is left, for at most 300 rounds of 20 ms,
        // about 6 seconds. The timers above fire inside this loop.
        for (int i = 0; i < 300 && Component::getCurrentlyModalComponent() != nullptr; ++i)
            MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (answered, c.result);
        EXPECT_EQ (name, c.name);
        EXPECT_TRUE (sawEditor);
    }
}

//==============================================================================
namespace
{
    // Stands in for both the list and the row, and keeps press positions in its own coordinates,
    // so a test can see that a forwarded event was converted.
    struct PressRecorder  : Component
    {
        void mouseDown (const MouseEvent& e) override   { downs.add (e.getPosition()); }
        void mouseUp (const MouseEvent&) override       { ++ups; }
        Array<Point<int>> downs;
        int ups = 0;
    };
}

TEST (PassMouseLabel, PassesPressesToTheListOrAfterwardsToTheRow)
{
    PressRecorder list, row;
    PassMouseLabel label ("name", "Text");
    list.setBounds (0, 0, 200, 200);
    list.addAndMakeVisible (row);
    row.setBounds (0, 40, 200, 20);
    row.addAndMakeVisible (label);
    label.setBounds (10, 2, 100, 16);

    label.mouseDown (makeMouseEvent (label, { 5.0f, 5.0f }, ModifierKeys::leftButtonModifier));
    label.mouseUp (makeMouseEvent (label, { 5.0f, 5.0f }, ModifierKeys::leftButtonModifier));
    ASSERT_EQ (list.downs.size(), 1);
    // The offsets of the label and the row are added to the click: x is 5 + 10 + 0 and y is 5 + 2
    // + 40.
    EXPECT_EQ (list.downs[0], Point<int> (15, 47));   // in the list's coordinates
    EXPECT_EQ (list.ups, 1);
    EXPECT_TRUE (row.downs.isEmpty());

    // From here presses go to the direct parent instead of the list, so the list must stay at one
    // press.
    label.passToParent();
    label.mouseDown (makeMouseEvent (label, { 5.0f, 5.0f }, ModifierKeys::leftButtonModifier));
    ASSERT_EQ (row.downs.size(), 1);
    // Just the label's own offset is added now: (5, 5) + (10, 2).
    EXPECT_EQ (row.downs[0], Point<int> (15, 7));
    EXPECT_EQ (list.downs.size(), 1);
}

TEST (tableEditLabel, EditsOnADoubleClickOnlyAndPassesPressesToTheRow)
{
    PressRecorder rowComponent;
    tableEditLabel label;
    rowComponent.setBounds (0, 0, 200, 20);
    rowComponent.addAndMakeVisible (label);
    label.setBounds (50, 0, 100, 20);

    EXPECT_FALSE (label.isEditableOnSingleClick());
    EXPECT_TRUE (label.isEditableOnDoubleClick());
    // Text being typed is kept when the focus moves elsewhere.
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 13.0f);

    label.mouseDown (makeMouseEvent (label, { 5.0f, 5.0f }, ModifierKeys::leftButtonModifier));
    ASSERT_EQ (rowComponent.downs.size(), 1);
    // The label starts at x = 50 in the row, so a press at 5 arrives there as 55.
    EXPECT_EQ (rowComponent.downs[0], Point<int> (55, 5));
    EXPECT_FALSE (label.isBeingEdited());
}

//==============================================================================
TEST (ProjectProgressWindow, LaysOutItsBarLabelAndDots)
{
    ScopedDefaultLook scoped;
    ProjectProgressWindow window (nullptr);

    EXPECT_EQ (window.getWidth(), 400);
    EXPECT_EQ (window.getHeight(), 100);
    // Starts below the range from 0 to 1 that a JUCE progress bar shows as a percentage.
    EXPECT_DOUBLE_EQ (window.getProgress(), -1.0);

    Component* progressBar = nullptr;
    Label* status = nullptr;

    // The parts are found by component name, so renaming them in the window breaks this test even
    // if the layout stays the same.
    for (auto* child : window.getChildren())
    {
        if (child->getName() == "progBar")      progressBar = child;
        if (child->getName() == "labelStatus")  status = dynamic_cast<Label*> (child);
    }

    ASSERT_NE (progressBar, nullptr);
    ASSERT_NE (status, nullptr);
    // A margin of 16 on both sides leaves 400 - 32 = 368 for the bar and the label.
    EXPECT_EQ (progressBar->getBounds(), Rectangle<int> (16, 46, 368, 12));
    EXPECT_EQ (status->getBounds(), Rectangle<int> (16, 16, 368, 24));
    EXPECT_EQ (status->getText(), "Please wait");

    window.setStatusText ("Loading chains");
    EXPECT_EQ (status->getText(), "Loading chains");

    // These are the top left corners of the dots, 24 pixels apart. The pixel checks below add 10
    // in both directions, so the middle dot is read at 190 + 10 = 200, half the window's width.
    const auto dots = ProjectProgressWindow::getDotPositions (400);
    EXPECT_EQ (dots[0], Point<int> (166, 71));
    EXPECT_EQ (dots[1], Point<int> (190, 71));
    EXPECT_EQ (dots[2], Point<int> (214, 71));

    Image image (Image::ARGB, 400, 100, true);
    Graphics g (image);
    // Calling paint directly draws the window's own content without its children, so the bar and
    // the label cannot cover the pixels read here.
    window.paint (g);
    EXPECT_EQ (image.getPixelAt (176, 81).getARGB(), 0xff77ff58u);
    EXPECT_EQ (image.getPixelAt (200, 81).getARGB(), 0xff58b2ffu);
    EXPECT_EQ (image.getPixelAt (224, 81).getARGB(), 0xffe93e98u);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff3f3f3fu);
}

TEST (PropertiesPanelBase, IsOpaqueAndFilledWithThePanelColour)
{
    PropertiesPanelBase panel (nullptr);
    panel.setSize (50, 50);
    // An opaque component promises JUCE that it fills its whole area, as nothing behind it gets
    // painted. The pixel check below belongs to that promise.
    EXPECT_TRUE (panel.isOpaque());
    EXPECT_EQ (panel.getDataModule(), nullptr);

    Image image (Image::ARGB, 50, 50, true);
    Graphics g (image);
    panel.paint (g);
    EXPECT_EQ (image.getPixelAt (25, 25).getARGB(), ThemeColours::panelBackground.getARGB());
}

//==============================================================================
TEST (ToolBoxStyleWindow, NeverOnTheTaskbarAndTheTitleBarBitInverted)
{
    const int taskbar = ComponentPeer::windowAppearsOnTaskbar, title = ComponentPeer::windowHasTitleBar;
    const int shadow = ComponentPeer::windowHasDropShadow, resizable = ComponentPeer::windowIsResizable;
    const int semi = ComponentPeer::windowIsSemiTransparent;

    struct Case { bool shadow, native, resizable; int flags; };

    // The title bar bit is set when the title bar is not native. Resizable counts together with a
    // native title bar, so the last case asks for it and does not get it.
    for (auto c : { Case { true, false, false, shadow | semi | title }, Case { false, false, false, semi | title },
                    Case { true, true, false, shadow | semi }, Case { true, true, true, shadow | semi | resizable },
                    Case { false, false, true, semi | title } })
    {
        SCOPED_TRACE (String (c.shadow ? "shadow " : "") + (c.native ? "native " : "") + (c.resizable ? "resizable" : ""));
        const int flags = ToolBoxStyleWindow::computeStyleFlags (c.shadow, c.native, c.resizable);
        EXPECT_EQ (flags, c.flags);
        EXPECT_EQ (flags & taskbar, 0);

        // X11: the window manager's title bar only with a native title bar
        const int x11 = ToolBoxStyleWindow::adaptStyleFlagsForX11 (flags, c.native);
        // The adaptation turns the title bit round: shadow | semi | title without a native title
        // bar becomes shadow | semi, and shadow | semi with one gains the title bit.
        EXPECT_EQ ((x11 & title) != 0, c.native);
        // The bits other than the title bar must come through unchanged.
        EXPECT_EQ (x11 & ~title, flags & ~title);
    }
}

TEST (ToolBoxStyleWindow, IsItsOwnTopLevelWindowAboveTheOwner)
{
    ScopedDefaultLook scoped;

    {
        ToolBoxStyleWindow alone ("Alone", Colours::darkgrey);   // no main window: off the desktop
        EXPECT_FALSE (alone.isOnDesktop());
    }

    // The last argument puts the owner on the desktop. It needs a native window of its own,
    // because the tool window is tied to that window's handle.
    DocumentWindow owner ("Owner", Colours::black, DocumentWindow::allButtons, true);
    owner.setBounds (100, 100, 600, 400);
    owner.setVisible (true);

    // Declared after the owner, so the tool window is destroyed first, while the window it refers
    // to still exists.
    ToolBoxStyleWindow tool ("Cue List", Colour (0xff303030), &owner);
    tool.setBounds (150, 150, 300, 200);
    tool.setVisible (true);

    ASSERT_TRUE (tool.isOnDesktop());
    auto* peer = tool.getPeer();
    // Later checks dereference the peer, so a missing native window must end the test here.
    ASSERT_NE (peer, nullptr);
    EXPECT_NE (peer, owner.getPeer());
    // The tie to the owner exists between the native windows; in JUCE terms the tool window has no
    // parent.
    EXPECT_EQ (tool.getParentComponent(), nullptr);
    EXPECT_FALSE (tool.isAlwaysOnTop());    // above every dialog of the program it would hide them
    EXPECT_EQ (peer->getStyleFlags() & ComponentPeer::windowAppearsOnTaskbar, 0);
    EXPECT_EQ (peer->getStyleFlags() & ComponentPeer::windowHasTitleBar, 0);   // the program's own title bar only
    // the framework drops semi-transparency where the display has no such windows
    const int semi = ComponentPeer::windowIsSemiTransparent;
    // The flags the window asks for must match those its peer really got, once the bit that
    // depends on the display is masked out on both sides.
    EXPECT_EQ (tool.getDesktopWindowStyleFlags() & ~semi, peer->getStyleFlags() & ~semi);
    // kept above the owner's window group, which it shares, rather than the owner alone
    const auto ownerWindow = (uint64) (pointer_sized_uint) owner.getPeer()->getNativeHandle();
    // The group is named by the owner's native handle, and the owner has to be a member as well,
    // or staying above the group would not keep the tool above the owner.
    EXPECT_EQ (X11WindowHints::getWindowGroup (tool), ownerWindow);
    EXPECT_EQ (X11WindowHints::getWindowGroup (owner), ownerWindow);
    EXPECT_TRUE (X11WindowHints::isTransientForItsGroup (tool));

    // a native parent would have put the window at the owner's origin, clipped inside it
    EXPECT_EQ (tool.getScreenPosition(), Point<int> (150, 150));
}
