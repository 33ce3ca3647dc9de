// The view-set bar and grid on a real window manager: buttons, corner numbers and the
// lit set, the right-click menus with their name boxes (answered through WidgetPrompts),
// the grid's cells, a drop that reorders the sets, and a picture for build/artifacts/.

#include "app/DataModuleTestRig.h"

#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSetBar.h"
#include "ui/CorvaneLook.h"
#include "ui/WidgetPrompts.h"
#include "views/BarTestHelpers.h"

using namespace DataModuleTestRig;
using namespace BarTestHelpers;

namespace
{
    // Answers name boxes and menus on the spot, so the code under test runs straight through. An
    // empty typed acts as a cancelled box and a choice of 0 as a dismissed menu.
    struct Answers : WidgetPrompts
    {
        // On entry name holds the text the box would start with; it is overwritten only when an
        // answer is given, so a cancel leaves it as it was.
        bool askForName (const NameBox& box, juce::String& name) override
        {
            // Recorded before name is replaced, so the third part is the proposed text, as in
            // "Rename View Set|View Set Name:|View Set 2".
            asked.add (box.title + "|" + box.label + "|" + name);

            if (typed.isEmpty())
                return false;

            name = typed;
            return true;
        }

        int showMenu (const juce::PopupMenu& menu) override
        {
            // Item texts are appended, so the lists of several menus run together; a test has to
            // compare shown after its first menu or clear it in between.
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                shown.add (it.getItem().text);

            return choice;
        }

        juce::String typed;
        int choice = 0;
        juce::StringArray asked, shown;
    };

    class ViewSetBarTest : public SettingsFolderTest
    {
    protected:
        // Leaves three sets with the first one current: it is recalled while it is the only set,
        // and the two added afterwards with false do not take over. The bar is built by hand, as
        // no message loop has run yet to deliver a change message.
        ViewSetBarTest()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            windows.addViewSet (false);
            windows.recallViewSet (0);
            windows.addViewSet (false);
            windows.addViewSet (false);
            bar.setBounds (0, 0, 500, 30);
            bar.rebuildButtons();
            bar.updateButtons();
        }

        ~ViewSetBarTest() override
        {
            // The destructor body runs before the members are destroyed, so the default is dropped
            // while look still exists.
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        // Puts each button into one string, text#corner with a star when lit: "View Set 1#1*" is
        // the lit first button. One comparison then covers order, names, numbers and the current
        // set.
        juce::StringArray texts() const
        {
            juce::StringArray result;

            for (int i = 0; i < bar.getNumViewSetButtons(); ++i)
                result.add (bar.getViewSetButton (i)->getButtonText() + "#" + bar.getViewSetButton (i)->getCornerText()
                            + (bar.getViewSetButton (i)->getToggleState() ? "*" : ""));

            return result;
        }

        void rightClick (juce::Component& target, juce::Component& listener)
        {
            // The event carries the button as its component but goes directly to the listener's
            // mouseUp. With the scripted answers the chosen action is finished when the call
            // returns, so tests check the result without pumping messages.
            listener.mouseUp (mouseDownOn (target, rightButton));
        }

        CorvaneLook look;
        // The order of these members matters: windows needs the rig's data module, bar points at
        // windows, and scoped refers to answers. Destruction runs the other way round, so each one
        // goes before what it uses.
        Rig rig;
        PluginWindowManager windows { *rig.dm };
        ViewSetBar bar { &windows };
        Answers answers;
        WidgetPrompts::ScopedOverride scoped { answers };
    };
}

TEST_F (ViewSetBarTest, ShowsOneNumberedButtonPerSetAndLightsTheCurrentOne)
{
    EXPECT_EQ (texts(), (juce::StringArray { "View Set 1#1*", "View Set 2#2", "View Set 3#3" }));
    // The add button takes the first 31 pixels and a set button is 70 wide, so the second one
    // starts at 31 + 70 = 101.
    EXPECT_EQ (bar.getViewSetButton (1)->getBounds(), juce::Rectangle<int> (101, 0, 70, 30));
    EXPECT_EQ (bar.getAddButton().getBounds(), juce::Rectangle<int> (0, 0, 31, 29));
    // Counted from the right edge of the 500 wide bar: 500 - 31 = 469 for the toggle button, then
    // 469 - 31 = 438 for the drop-down.
    EXPECT_EQ (bar.getToggleButton().getBounds(), juce::Rectangle<int> (469, 0, 31, 29));
    EXPECT_EQ (bar.getDropDownButton().getBounds(), juce::Rectangle<int> (438, 0, 31, 29));
    EXPECT_EQ (bar.getViewSetButton (0)->getTooltip(), "Recall View Set, right click for options");

    // The add button adds a fourth set, lit through the manager's change message.
    bar.getAddButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return bar.getNumViewSetButtons() == 4; }));
    EXPECT_EQ (texts()[3], "View Set 4#4*");

    // A click recalls the set at its place.
    bar.getViewSetButton (1)->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return texts()[1] == "View Set 2#2*"; }));
    EXPECT_EQ (windows.getCurrentViewSetIndex(), 1);

    // The toggle button hides and shows all windows.
    bar.getToggleButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return windows.areWindowsHidden(); }));
}

TEST_F (ViewSetBarTest, TheMenuRenamesRenumbersClonesAndDeletes)
{
    answers.choice = ViewSetBar::renameItem;
    answers.typed = "Verse";
    rightClick (*bar.getViewSetButton (1), bar);
    EXPECT_EQ (answers.shown, (juce::StringArray { "Rename View Set", "Renumber View Set", "Clone View Set", "Delete View Set" }));
    EXPECT_EQ (answers.asked[0], "Rename View Set|View Set Name:|View Set 2");
    EXPECT_EQ (windows.getViewSet (1)->getName(), "Verse");
    EXPECT_EQ (texts()[1], "Verse#2");

    // Set 3 renumbered to 1 moves to the front; names and numbers follow.
    answers.choice = ViewSetBar::renumberItem;
    answers.typed = "1";
    // Button 2 is still "View Set 3" here. The star stays with "View Set 1" as that moves to
    // second place, so the current set is kept by identity and not by index.
    rightClick (*bar.getViewSetButton (2), bar);
    EXPECT_EQ (answers.asked[1], "Change View Set Number|New number:|3");
    EXPECT_EQ (texts(), (juce::StringArray { "View Set 3#1", "View Set 1#2*", "Verse#3" }));

    // Not a number: to the end.
    answers.typed = "first";
    rightClick (*bar.getViewSetButton (0), bar);
    EXPECT_EQ (texts(), (juce::StringArray { "View Set 1#1*", "Verse#2", "View Set 3#3" }));

    answers.choice = ViewSetBar::cloneItem;
    // The clone is appended at the end and becomes current, although the set it was made from was
    // not current.
    rightClick (*bar.getViewSetButton (1), bar);
    EXPECT_EQ (texts(), (juce::StringArray { "View Set 1#1", "Verse#2", "View Set 3#3", "Verse Copy#4*" }));

    // Deleting the current last set lights the one before it.
    answers.choice = ViewSetBar::deleteItem;
    rightClick (*bar.getViewSetButton (3), bar);
    EXPECT_EQ (texts(), (juce::StringArray { "View Set 1#1", "Verse#2", "View Set 3#3*" }));

    // A cancelled name box and a dismissed menu change nothing.
    answers.choice = ViewSetBar::renameItem;
    answers.typed = {};
    rightClick (*bar.getViewSetButton (0), bar);
    answers.choice = 0;
    rightClick (*bar.getViewSetButton (0), bar);
    EXPECT_EQ (windows.getViewSet (0)->getName(), "View Set 1");

    // A left release over a button opens no menu.
    answers.shown.clear();
    bar.mouseUp (mouseDownOn (*bar.getViewSetButton (0), leftButton));
    EXPECT_TRUE (answers.shown.isEmpty());
}

TEST_F (ViewSetBarTest, TheGridHasRowsOfEqualCellsAndSizesItselfToTheSets)
{
    // Six more on top of the fixture's three make nine sets.
    for (int i = 0; i < 6; ++i)
        windows.addViewSet (false);

    ASSERT_EQ (windows.getNumViewSets(), 9);
    // Four cells fit across 400 pixels, so nine need three rows of 42, which is 126. At 50 pixels
    // there is one cell to a row, so two sets take 84, and with no sets the height of one row
    // remains.
    EXPECT_EQ (ViewSetGrid::getHeightFor (400, 9), 126);
    EXPECT_EQ (ViewSetGrid::getHeightFor (50, 2), 84);
    EXPECT_EQ (ViewSetGrid::getHeightFor (400, 0), 42);

    ViewSetGrid grid (&windows);
    // The buttons exist as soon as the grid is constructed, so their number can be used to work
    // out the height.
    grid.setSize (400, ViewSetGrid::getHeightFor (400, grid.getNumButtons()));
    ASSERT_EQ (grid.getNumButtons(), 9);
    EXPECT_EQ (grid.getHeight(), 126);
    // With four to a row, index 5 is the second cell of the second row: one cell of 96 plus a 1
    // pixel gap to the right, and one row of 42 down.
    EXPECT_EQ (grid.getButton (5)->getBounds(), juce::Rectangle<int> (96 + 1, 42, 96, 42));
    EXPECT_EQ (grid.getButton (8)->getCornerText(), "9");
    EXPECT_TRUE (grid.getButton (0)->getToggleState());

    // Click recalls by id: of two sets with one id the later one ends up current.
    windows.getViewSet (2)->setId (77);
    windows.getViewSet (6)->setId (77);
    grid.rebuildButtons();
    grid.getButton (2)->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return windows.getCurrentViewSetIndex() == 6; }));
    EXPECT_TRUE (grid.getButton (6)->getToggleState());

    // Its menu: rename, clone, delete.
    answers.choice = ViewSetBar::deleteItem;
    // The grid understands the same item ids as the bar but offers no renumbering. No messages are
    // pumped before the checks, so the cell has to be gone when mouseUp returns.
    grid.mouseUp (mouseDownOn (*grid.getButton (8), rightButton));
    EXPECT_EQ (answers.shown, (juce::StringArray { "Rename View Set", "Clone View Set", "Delete View Set" }));
    EXPECT_EQ (windows.getNumViewSets(), 8);
    EXPECT_EQ (grid.getNumButtons(), 8);
}

TEST_F (ViewSetBarTest, DroppingTheFirstGridCellOnTheThirdMakesTheFirstSetTheThird)
{
    auto* first = windows.getViewSet (0);
    ViewSetGrid grid (&windows);
    grid.setSize (400, 42);
    grid.setVisible (true);   // drops find their cell among visible components
    auto* dragged = grid.getButton (0);

    // The drop position is relative to the grid, and the centre of the third cell is well inside
    // it, so the target index is 2.
    const juce::DragAndDropTarget::SourceDetails details (GridLayout::dragDescription, dragged,
                                                          grid.getButton (2)->getBounds().getCentre());
    ASSERT_TRUE (grid.isInterestedInDragSource (details));
    grid.itemDropped (details);

    EXPECT_EQ (windows.getViewSet (2), first);
    // The same button object moves along with its set instead of being made anew, which is why its
    // corner number can lag behind until a rebuild.
    EXPECT_EQ (grid.getButton (2), dragged);
    EXPECT_EQ (grid.getButton (2)->getButtonText(), "View Set 1");

    // The corner numbers follow on the next rebuild.
    grid.rebuildButtons();
    EXPECT_EQ (grid.getButton (2)->getCornerText(), "3");
    EXPECT_EQ (grid.getButton (2)->getButtonText(), "View Set 1");
}

TEST_F (ViewSetBarTest, APictureOfTheBarAndTheGrid)
{
    windows.getViewSet (1)->setName ("Verse");
    // Passing true also recalls the new set, so the fourth button is the lit one in the picture.
    windows.addViewSet (true)->setName ("Chorus");
    bar.rebuildButtons();
    bar.updateButtons();

    ViewSetGrid grid (&windows);
    grid.setSize (500, ViewSetGrid::getHeightFor (500, grid.getNumButtons()));

    juce::Image image (juce::Image::ARGB, 500, 30 + grid.getHeight(), true);
    {
        // The inner scope ends the Graphics object before the image is encoded, so that all
        // drawing has reached the pixels.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff3b3b3b));
        bar.paintEntireComponent (g, false);
        // Shifts the origin down by the bar's height, so the grid lands below the bar.
        g.setOrigin (0, 30);
        grid.paintEntireComponent (g, false);
    }

    const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile ("view-set-bar.png"));
    // A juce::FileOutputStream opens an existing file at its end. Going back to the start and
    // truncating replaces the picture of an earlier run instead of appending to it.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat png;
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (png.writeImageToStream (image, out));

    // The lit button is the current set's, in the highlight colour.
    EXPECT_EQ (bar.getViewSetButton (3)->getToggleState(), true);
}
