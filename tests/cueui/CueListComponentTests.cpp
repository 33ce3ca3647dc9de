// The cue-list component and its status bar on lists of the data module's real cue-list
// manager: the Edit and Show layouts, the window title, the openness state, arming, the
// mode switch and GO.

#include "cueui/CuePageTestRig.h"

#include "cues/CueListManager.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/CuelistToolbar.h"

using namespace DataModuleTestRig;
using CuePageTestRig::settle;
using CuePageTestRig::addGroup;
using CuePageTestRig::addPlain;

namespace
{
    // Both suites in this file are aliases of this one fixture, so googletest reports them under
    // two names while they share the rig and addList(). A new fixture object is built for each
    // test, so no list object is carried from one test to the next.
    struct ComponentTest : SettingsFolderTest
    {
        ModelTestRig::RigBase<ScriptedPrompts> rig { false };
        // Bound from rig.dm during construction, so it has to stay declared after rig: members are
        // initialised in the order of their declaration.
        CueListManager& manager = *rig.dm->getCueListManager();

        // The manager creates the list and the tests only borrow the pointer; nothing here deletes
        // it.
        CueList* addList (const juce::String& name)
        {
            auto* list = manager.addNewCueList();
            list->setName (name);
            return list;
        }
    };

    using CueListComponentTest = ComponentTest;
    using CueListStatusBarTest = ComponentTest;
}

// Follows one component through Edit, Show and back to Edit, and checks the geometry at each stop.
// The same groupRow pointer is read in all three, so a mode switch has to resize the existing rows
// and not replace them.
TEST_F (CueListComponentTest, EditModeSharesTheSpaceSeventyThirtyAndShowModeLeavesTheTreeAndTheBar)
{
    auto* list = addList ("Show");
    auto* group = addGroup (*list, "Act 1");
    addPlain (*group, "Intro");

    CueListComponent component (&manager, rig.dm.get());
    // The constructor gives the component its default size, and it starts without a list until
    // setCueList() is called.
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (0, 0, 600, 750));
    EXPECT_EQ (component.getCueList(), nullptr);

    component.setCueList (list);
    component.setSize (600, 760);
    settle();

    auto& tree = component.getTree();
    auto& editor = component.getEditorArea();
    EXPECT_EQ (component.getToolbar().getBounds(), juce::Rectangle<int> (0, 0, 600, 30));
    EXPECT_EQ (component.getStatusBar().getBounds(), juce::Rectangle<int> (0, 729, 600, 30));
    // 700 pixels between toolbar and status bar: the bar's 6, then 70 % and 30 % of the rest.
    EXPECT_EQ (tree.getBounds(), juce::Rectangle<int> (0, 30, 600, 486));
    // Worked out at height 760: 700 less the bar's 6 is 694, of which 70 % is 485.8, expected as
    // 486. The bar then stands at 30 + 486 = 516, and the editor at 522 with the remaining 208.
    EXPECT_EQ (component.getResizerBar().getBounds(), juce::Rectangle<int> (0, 516, 600, 6));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 522, 600, 208));

    // Neither part gets less than 200 pixels.
    component.setSize (600, 500);
    // 500 less two strips of 30 and the bar's 6 leaves 434. 30 % of that would be about 130 for
    // the editor, so the minimum of 200 applies and the tree gets 234 instead of about 304.
    EXPECT_EQ (tree.getHeight(), 234);
    EXPECT_EQ (editor.getHeight(), 200);

    auto* groupRow = tree.getRootCueItem()->findItemForCue (group);
    ASSERT_NE (groupRow, nullptr);
    EXPECT_EQ (groupRow->getItemHeight(), 35);

    list->setShowMode (true);
    settle();
    EXPECT_TRUE (component.isShowModeApplied());
    EXPECT_FALSE (component.getToolbar().isVisible());
    EXPECT_FALSE (editor.isVisible());
    EXPECT_FALSE (component.getResizerBar().isVisible());
    // With toolbar, resizer and editor hidden, the tree starts at the top and takes everything but
    // the status bar's 30 pixels: 500 - 30 = 470.
    EXPECT_EQ (tree.getBounds(), juce::Rectangle<int> (0, 0, 600, 470));
    EXPECT_EQ (groupRow->getItemHeight(), 63);
    EXPECT_EQ (component.getStatusBar().getShowModeButton().getButtonText(), "Show Mode");

    list->setShowMode (false);
    settle();
    EXPECT_TRUE (component.getToolbar().isVisible());
    EXPECT_TRUE (editor.isVisible());
    EXPECT_TRUE (component.getResizerBar().isVisible());
    // The split comes back exactly as it was before Show mode, including the 200 pixel minimum for
    // the editor.
    EXPECT_EQ (tree.getBounds(), juce::Rectangle<int> (0, 30, 600, 234));
    EXPECT_EQ (groupRow->getItemHeight(), 35);
    EXPECT_EQ (component.getStatusBar().getShowModeButton().getButtonText(), "Edit Mode");
}

// There is no settle() between setCueList() and the checks, so the mode must be applied inside
// that call and not by a later change message.
TEST_F (CueListComponentTest, AListAlreadyInShowModeIsShownSoAtOnce)
{
    auto* list = addList ("Show");
    list->setShowMode (true);

    CueListComponent component (&manager, rig.dm.get());
    component.setCueList (list);

    EXPECT_TRUE (component.isShowModeApplied());
    EXPECT_FALSE (component.getToolbar().isVisible());
    // At the default height of 750 the tree gets 750 - 30 = 720.
    EXPECT_EQ (component.getTree().getBounds(), juce::Rectangle<int> (0, 0, 600, 720));
    EXPECT_TRUE (component.getStatusBar().getShowModeButton().getToggleState());

    // No list leaves the mode as it was.
    component.setCueList (nullptr);
    EXPECT_TRUE (component.isShowModeApplied());
    EXPECT_FALSE (component.getTree().isEnabled());
}

TEST_F (CueListComponentTest, SelectingARowEditsThatCue)
{
    auto* list = addList ("Show");
    auto* cue = addPlain (*list, "Intro");

    CueListComponent component (&manager, rig.dm.get());
    component.setCueList (list);
    settle();

    // The second argument of setSelected() deselects the other rows first. The listeners are then
    // notified by hand, so the editor has to exist as soon as that call returns.
    component.getTree().getRootCueItem()->findItemForCue (cue)->setSelected (true, true);
    component.getTree().notifySelectionListeners();
    ASSERT_NE (component.getEditorArea().getEditor(), nullptr);
}

// The state travels as XML text in one property of a ValueTree: the first component writes it, a
// second one on the same list reads it. Both closed groups and the selected row are part of it.
TEST_F (CueListComponentTest, OpennessSurvivesAndBadTextChangesNothing)
{
    auto* list = addList ("Show");
    auto* act1 = addGroup (*list, "Act 1");
    auto* act2 = addGroup (*list, "Act 2");
    addPlain (*act1, "a");
    auto* b = addPlain (*act2, "b");

    CueListComponent component (&manager, rig.dm.get());
    component.setCueList (list);
    settle();

    auto& tree = component.getTree();
    tree.getRootCueItem()->findItemForCue (act1)->setOpen (false);
    tree.getRootCueItem()->findItemForCue (b)->setSelected (true, true);

    juce::ValueTree state ("CueListWindowState");
    component.saveOpennessState (state);
    const auto text = state["CueListOpennessState"].toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // A second component shows the same list as the first did.
    CueListComponent again (&manager, rig.dm.get());
    again.setCueList (list);
    settle();
    auto& otherTree = again.getTree();
    // Openness belongs to the tree and not to the list: act1 was closed in the first component,
    // yet a new one starts with it open.
    EXPECT_TRUE (otherTree.getRootCueItem()->findItemForCue (act1)->isOpen());

    again.restoreOpennessState (state);
    EXPECT_FALSE (otherTree.getRootCueItem()->findItemForCue (act1)->isOpen());
    EXPECT_TRUE (otherTree.getRootCueItem()->findItemForCue (act2)->isOpen());
    EXPECT_TRUE (otherTree.getRootCueItem()->findItemForCue (b)->isSelected());

    // An empty string and four texts that are not well-formed XML. The rows must keep what the
    // good state set just before, so restoring may not reset the tree before the text has parsed.
    for (auto bad : { "", "not xml <", "<unclosed", "<a></b>", "&" })
    {
        SCOPED_TRACE (bad);
        juce::ValueTree badState ("CueListWindowState");
        badState.setProperty ("CueListOpennessState", bad, nullptr);
        again.restoreOpennessState (badState);
        EXPECT_FALSE (otherTree.getRootCueItem()->findItemForCue (act1)->isOpen());
        EXPECT_TRUE (otherTree.getRootCueItem()->findItemForCue (b)->isSelected());
    }

    // Without rows there is nothing to write.
    CueListComponent empty (&manager, rig.dm.get());
    juce::ValueTree none ("CueListWindowState");
    empty.saveOpennessState (none);
    EXPECT_FALSE (none.hasProperty ("CueListOpennessState"));
}

TEST_F (CueListStatusBarTest, ArmingOneListTurnsTheOthersArmOff)
{
    auto* first = addList ("First");
    auto* second = addList ("Second");
    // The first list added is the armed one without any click, which is the starting point for the
    // toggles below.
    ASSERT_EQ (manager.getArmedCueList(), first);

    CueListComponent a (&manager, rig.dm.get());
    CueListComponent b (&manager, rig.dm.get());
    a.setCueList (first);
    b.setCueList (second);
    settle();

    auto& armA = a.getStatusBar().getArmButton();
    auto& armB = b.getStatusBar().getArmButton();
    EXPECT_TRUE (armA.getToggleState());
    EXPECT_FALSE (armB.getToggleState());

    // triggerClick() only posts the click as a message, so settle() has to run before the result
    // is read.
    armB.triggerClick();
    settle();
    EXPECT_EQ (manager.getArmedCueList(), second);
    // Button A was not clicked. It goes off because its status bar follows the manager's armed
    // list, of which there is at most one.
    EXPECT_FALSE (armA.getToggleState());
    EXPECT_TRUE (armB.getToggleState());

    // The armed list's button disarms it.
    armB.triggerClick();
    settle();
    EXPECT_EQ (manager.getArmedCueList(), nullptr);
    EXPECT_FALSE (armA.getToggleState());
    EXPECT_FALSE (armB.getToggleState());
}

TEST_F (CueListStatusBarTest, TheModeButtonSwitchesTheListAndGoFiresTheFirstCue)
{
    auto* list = addList ("Show");
    auto* first = addPlain (*list, "first");
    addPlain (*list, "second");

    CueListComponent component (&manager, rig.dm.get());
    component.setCueList (list);
    settle();

    auto& bar = component.getStatusBar();
    bar.getShowModeButton().triggerClick();
    settle();
    EXPECT_TRUE (list->isShowMode());
    EXPECT_FALSE (component.getToolbar().isVisible());
    EXPECT_EQ (bar.getShowModeButton().getButtonText(), "Show Mode");

    bar.getShowModeButton().triggerClick();
    settle();
    EXPECT_FALSE (list->isShowMode());
    EXPECT_TRUE (component.getToolbar().isVisible());
    EXPECT_EQ (bar.getShowModeButton().getButtonText(), "Edit Mode");

    // With no next cue set, GO falls back to the first cue of the list. The assertion keeps the
    // test from passing on a next cue that happens to be the first one.
    ASSERT_EQ (list->getNextCue(), nullptr);
    bar.getGoButton().triggerClick();
    settle();
    EXPECT_EQ (list->getCurrentCue(), first);
}

TEST_F (CueListStatusBarTest, WithoutAListTheButtonsDoNothing)
{
    // This list is armed by the manager but not given to the component, so a bar that acted on the
    // manager without a list of its own would be noticed by the armed check below.
    addList ("Show");
    CueListComponent component (&manager, rig.dm.get());
    auto& bar = component.getStatusBar();

    // The casts give the braces a single element type; a range-for over a braced list does not
    // compile with mixed pointer types.
    for (auto* button : { (juce::Button*) &bar.getGoButton(), (juce::Button*) &bar.getArmButton(),
                          (juce::Button*) &bar.getShowModeButton(), &bar.getSettingsButton() })
        button->triggerClick();

    settle();
    EXPECT_NE (manager.getArmedCueList(), nullptr);
    EXPECT_FALSE (bar.getArmButton().getToggleState());
    EXPECT_EQ (bar.getSettingsButton().getName(), "settingsButton");
    EXPECT_EQ (bar.getSettingsButton().getTooltip(), "Cue List Settings");
}
