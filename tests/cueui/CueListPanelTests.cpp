// The "Cue Lists" dock panel: its rows, the add, rename and delete buttons through the
// cue-list manager and the program's prompts, and double-clicks that open a list's
// window. In the main content component of a real project.

#include "cueui/CuePageTestRig.h"

#include "common/ScreenPicture.h"
#include "common/TestMainWindow.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListPanel.h"
#include "cueui/CueListPropertiesWindow.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/LiveCueList.h"
#include "ui/CorvaneLook.h"
#include "ui/DockablePanelComponent.h"
#include "ui/QVPanelManager.h"

using namespace CuePageTestRig;

namespace
{
    using CueListPanelTest = SettingsFolderTest;

    // Failures are thrown because googletest's ASSERT macros work only in functions returning
    // void. An exception fails the test at once, so callers can use the reference without a check.
    CueListPanel& panelOf (UiRig& rig)
    {
        auto* dockPanel = rig.ui.getPanelManager()->findPanel (QVPanelManager::cueListsPanelId);

        if (dockPanel == nullptr || dynamic_cast<CueListPanel*> (dockPanel->getContent()) == nullptr)
            throw std::runtime_error ("no cue-lists panel");

        return *dynamic_cast<CueListPanel*> (dockPanel->getContent());
    }


    // A call-out box is a window of its own on the desktop, not a child of the component it points
    // at, so it is looked up among the top-level components. The first one found is returned,
    // which is enough as long as the tests keep at most one open.
    juce::CallOutBox* findCallOut()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                return box;

        return nullptr;
    }

    /** Types the name into the list's settings, opened from the status bar's button
        as the user opens them, and closes them again. */
    void renameInSettings (CueListComponent& component, const juce::String& name)
    {
        // The click is delivered as a message and the box appears some time later, hence the wait
        // before it is looked up.
        component.getStatusBar().getSettingsButton().triggerClick();

        if (! pumpUntil ([] { return findCallOut() != nullptr; }))
            throw std::runtime_error ("no settings call-out");

        auto* box = findCallOut();
        // The call-out holds its content as its first child. If that is some other component the
        // cast gives null, and the missing field is reported below instead of being dereferenced.
        auto* settings = dynamic_cast<CueListPropertiesWindow*> (box->getChildComponent (0));
        auto* field = settings != nullptr ? child<juce::TextEditor> (*settings, "nameEditor") : nullptr;

        if (field == nullptr)
            throw std::runtime_error ("no name field in the settings");

        // Selecting the whole text first makes the insertion replace the old name; otherwise the
        // new name would be added to it.
        field->selectAll();
        field->insertTextAtCaret (name);
        box->dismiss();

        // The box goes away only after dismiss() has returned. Without this wait the next rename
        // could find the old box and type into a closing window.
        if (! pumpUntil ([] { return findCallOut() == nullptr; }))
            throw std::runtime_error ("the settings stay open");
    }

    // Reads the rows through the panel's own row functions and not from the painted list, so it
    // shows what the panel would answer now, whether or not a repaint has happened.
    juce::StringArray rowTexts (CueListPanel& panel)
    {
        juce::StringArray texts;

        for (int row = 0; row < panel.getNumRows(); ++row)
            texts.add (panel.getRowText (row));

        return texts;
    }
}

TEST_F (CueListPanelTest, DocksAsPanel610WithItsButtonsAndLayout)
{
    UiRig rig;
    auto* dockPanel = rig.ui.getPanelManager()->findPanel (QVPanelManager::cueListsPanelId);
    ASSERT_NE (dockPanel, nullptr);
    EXPECT_EQ (dockPanel->getPanelName(), "Cue Lists");
    // The panel can be found by its id and by its title, and both ways must lead to the same
    // object.
    EXPECT_EQ (rig.ui.getPanelManager()->findPanel ("Cue Lists"), dockPanel);

    auto& panel = panelOf (rig);
    EXPECT_EQ (panel.getList().getName(), "cueListBox");
    EXPECT_EQ (panel.getAddButton().getName(), "createbutton");
    EXPECT_EQ (panel.getAddButton().getTooltip(), "Add new cue list");
    EXPECT_EQ (panel.getRenameButton().getName(), "renameButton");
    EXPECT_EQ (panel.getRenameButton().getTooltip(), "Rename the selected cue list");
    EXPECT_EQ (panel.getDeleteButton().getName(), "deleteButton");
    EXPECT_EQ (panel.getDeleteButton().getTooltip(), "Delete the selected cue list");

    auto* bar = BarTestHelpers::findNamed (panel, "buttonBar");
    ASSERT_NE (bar, nullptr);
    // The order of the children is checked as well as their number, so adding or reordering a
    // button in the bar needs a change here.
    ASSERT_EQ (bar->getNumChildComponents(), 3);
    EXPECT_EQ (bar->getChildComponent (0), &panel.getAddButton());
    EXPECT_EQ (bar->getChildComponent (1), &panel.getRenameButton());
    EXPECT_EQ (bar->getChildComponent (2), &panel.getDeleteButton());

    // A second panel outside the dock, so that its size is set by the test and not by the dock's
    // layout.
    CueListPanel alone (*rig.dm, rig.lists(), *rig.ui.getCueListWindowManager());
    EXPECT_EQ (alone.getBounds(), juce::Rectangle<int> (0, 0, 200, 200));
    alone.setSize (250, 300);
    // Worked out for 250 by 300 with a margin of 2: both parts are 250 - 4 = 246 wide, the bar is
    // 29 high and ends at 298, and the list ends at 268, one pixel above it.
    EXPECT_EQ (alone.getList().getBounds(), juce::Rectangle<int> (2, 2, 246, 266));
    EXPECT_EQ (BarTestHelpers::findNamed (alone, "buttonBar")->getBounds(), juce::Rectangle<int> (2, 269, 246, 29));
}

TEST_F (CueListPanelTest, AddCreatesANumberedListAndRowsShowDisplayNamesOrError)
{
    UiRig rig;
    auto& panel = panelOf (rig);
    EXPECT_EQ (panel.getList().getModel()->getNumRows(), 0);

    auto& windows = *rig.ui.getCueListWindowManager();
    click (panel.getAddButton());
    ASSERT_EQ (rig.lists().getNumCueLists(), 1);
    EXPECT_EQ (rig.lists().getCueList (0)->getDisplayName(), "Cue List 1");

    // Its window opens at once.
    ASSERT_EQ (windows.getNumOpenWindows(), 1);
    EXPECT_NE (windows.findWindowForList (rig.lists().getCueList (0)), nullptr);
    EXPECT_EQ (rowTexts (panel), juce::StringArray { "Cue List 1" });

    click (panel.getAddButton());
    EXPECT_EQ (windows.getNumOpenWindows(), 2);
    // A list whose name is empty is shown under its default name, so a row is not left blank.
    rig.lists().getCueList (1)->setName ({});
    EXPECT_EQ (rowTexts (panel), (juce::StringArray { "Cue List 1", rig.lists().getCueList (1)->getDefaultName() }));

    // Two lists exist, so 2 is the first row past the end. Such indices give a text and do not
    // reach into the manager.
    for (int row : { -1, 2, 99 })
        EXPECT_EQ (panel.getRowText (row), "*error*");
}

TEST_F (CueListPanelTest, RenameWantsASelectionAndDeleteAlwaysAsks)
{
    UiRig rig;
    auto& panel = panelOf (rig);
    rig.lists().addNewCueList();
    rig.lists().addNewCueList();
    deliverMessages();
    // The scripted answers are set before anything is selected, so a rename that went ahead
    // without a selection would change a name to "Encore" and be seen.
    rig.prompts.typedText = "Encore";
    rig.prompts.answerYes = true;

    // No selection: rename asks nothing and changes nothing.
    click (panel.getRenameButton());
    EXPECT_EQ (rowTexts (panel), (juce::StringArray { "Cue List 1", "Cue List 2" }));
    EXPECT_TRUE (rig.prompts.questions.isEmpty());

    // No selection: delete still asks, and deletes nothing.
    click (panel.getDeleteButton());
    ASSERT_EQ (rig.prompts.questions.size(), 1);
    // A recorded question is four texts joined by bars: the first two are the same sentence here,
    // followed by the labels of the two buttons.
    EXPECT_EQ (rig.prompts.questions[0], "Do you want to delete the selected cue list?|Do you want to delete the selected cue list?|Yes|No");
    EXPECT_EQ (rig.lists().getNumCueLists(), 2);

    panel.getList().selectRow (1);
    click (panel.getRenameButton());
    EXPECT_EQ (rig.lists().getCueList (1)->getName(), "Encore");
    // The rename must not lose the selection, or a second click on the button would do nothing.
    EXPECT_EQ (panel.getList().getSelectedRow(), 1);
    EXPECT_EQ (rowTexts (panel), (juce::StringArray { "Cue List 1", "Encore" }));

    // Deleted, the row reads "*error*" until the manager's change message arrives.
    panel.getList().selectRow (0);
    // Called directly so that the test can look at the panel between the deletion and the change
    // message. The manager has one list by then, so row 1 is already past the end.
    panel.buttonClicked (&panel.getDeleteButton());
    EXPECT_EQ (rig.lists().getNumCueLists(), 1);
    EXPECT_EQ (panel.getRowText (1), "*error*");
    // Once the message is delivered the list box's model must report one row, holding the list
    // that stayed.
    ASSERT_TRUE (pumpUntil ([&] { return panel.getList().getModel()->getNumRows() == 1
                                      && rowTexts (panel) == juce::StringArray { "Encore" }; }));

    // Refused: nothing deleted.
    rig.prompts.answerYes = false;
    panel.getList().selectRow (0);
    click (panel.getDeleteButton());
    EXPECT_EQ (rig.lists().getNumCueLists(), 1);
}

TEST_F (CueListPanelTest, ADoubleClickOpensTheSelectedListsWindowOnce)
{
    UiRig rig;
    auto& panel = panelOf (rig);
    auto& windows = *rig.ui.getCueListWindowManager();
    rig.lists().addNewCueList();
    rig.lists().addNewCueList();
    deliverMessages();
    panel.setSize (200, 200);
    ASSERT_EQ (windows.getNumOpenWindows(), 0);

    // Without a selection nothing opens.
    const auto event = BarTestHelpers::mouseDownOn (panel.getList(), BarTestHelpers::leftButton);
    // Row 1 is passed in and exists, yet nothing opens: the handler goes by the list box's
    // selection and not by the row it is given.
    panel.listBoxItemDoubleClicked (1, event);
    EXPECT_EQ (windows.getNumOpenWindows(), 0);

    clickRow (panel.getList(), 1);
    ASSERT_EQ (panel.getList().getSelectedRow(), 1);
    panel.listBoxItemDoubleClicked (1, event);
    ASSERT_EQ (windows.getNumOpenWindows(), 1);
    auto* window = windows.findWindowForList (rig.lists().getCueList (1));
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());

    // Shown already: no second window, and it stays where it is.
    window->setTopLeftPosition (window->getX() + 40, window->getY() + 30);
    // The window was moved off its opening place first, so a second double-click that placed it
    // again would change these bounds.
    const auto place = window->getBounds();
    panel.listBoxItemDoubleClicked (1, event);
    EXPECT_EQ (windows.getNumOpenWindows(), 1);
    EXPECT_EQ (windows.findWindowForList (rig.lists().getCueList (1)), window);
    EXPECT_EQ (window->getBounds(), place);
}

// Renames one list in three ways and checks after each that the other views follow. It compares
// the real screen with what the list box would draw now, so it needs a display and is skipped
// without one.
TEST_F (CueListPanelTest, ARenameByAnyPathShowsAtOnceInThePanelTheLiveSelectorAndTheWindowTitle)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the pictures on the screen need a display";

    CorvaneLook look;
    // JUCE keeps only a pointer to the default look. The look is therefore declared outside the
    // block below, and the default is reset after the block has destroyed the components that use
    // it.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        UiRig rig;
        TestMainWindow mainWindow (rig.ui);
        rig.ui.setViewMode (UiComponent::liveCueListViewMode);
        rig.lists().addNewCueList();
        auto* list = rig.lists().addNewCueList();
        deliverMessages();

        auto& panel = panelOf (rig);
        auto* dockPanel = rig.ui.getPanelManager()->findPanel (QVPanelManager::cueListsPanelId);
        // The panel has to be shown and unrolled, as the screen check needs its list box to be
        // visible.
        dockPanel->showPanel();
        dockPanel->setRolledUp (false);

        auto& live = *rig.ui.getLiveCueList();
        // The second list is shown in the live view, so it has index 1 both in the live selector
        // and in the panel's rows.
        live.showCueList (list);

        // The list's own window, clear of the panel.
        auto& windows = *rig.ui.getCueListWindowManager();
        auto* listWindow = windows.openWindowForList (list);
        const auto panelOnScreen = panel.getScreenBounds();
        // With the panel's right edge below 640 the window goes to x = 660, otherwise to x = 10.
        // If it covered the panel, the screen check would compare the window's pixels with the
        // list's.
        listWindow->setTopLeftPosition (panelOnScreen.getRight() < 640 ? 660 : 10, 60);
        // Waits for a correct picture before the first rename, so that a later mismatch is due to
        // the rename.
        ASSERT_TRUE (waitUntilScreenShowsCurrentPicture (panel.getList()));

        // The path's name is also built into the new list name, so each turn sets a different name
        // and cannot pass on the result of the turn before.
        struct Path
        {
            const char* name;
            std::function<void (const juce::String&)> rename;
        };

        const Path paths[] = {
            { "the panel's rename button", [&] (const juce::String& name)
                {
                    panel.getList().selectRow (1);
                    rig.prompts.typedText = name;
                    click (panel.getRenameButton());
                } },
            { "the live view's settings", [&] (const juce::String& name) { renameInSettings (live.getCueListComponent(), name); } },
            { "the list window's settings", [&] (const juce::String& name) { renameInSettings (listWindow->getContent(), name); } }
        };

        for (const auto& path : paths)
        {
            SCOPED_TRACE (path.name);
            const auto name = juce::String ("By ") + path.name;
            path.rename (name);
            ASSERT_EQ (list->getName(), name);

            // The selector keeps the item's text and the text shown for the chosen item apart, so
            // both must have changed.
            EXPECT_TRUE (pumpUntil ([&] { return live.getListSelector().getItemText (1) == name
                                              && live.getListSelector().getText() == name; }))
                << live.getListSelector().getText();
            EXPECT_TRUE (pumpUntil ([&] { return listWindow->getName() == name; })) << listWindow->getName();
            EXPECT_EQ (panel.getRowText (1), name);
            EXPECT_TRUE (waitUntilScreenShowsCurrentPicture (panel.getList()));
        }

        EXPECT_TRUE (writeArtifactPng (mainWindow, "cue-lists-panel-after-rename.png"));
        // The list windows are closed while the rig and its lists still exist.
        windows.closeAllWindows();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
