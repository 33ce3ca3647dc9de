// The "Cue Lists" dock panel: its rows, the add, rename and delete buttons through the
// cue-list manager and the program's prompts, and double-clicks that open a list's
// window. In the main content component of a real project.

#include "cueui/CuePageTestRig.h"

#include "cueui/CueListPanel.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "ui/DockablePanelComponent.h"
#include "ui/QVPanelManager.h"

using namespace CuePageTestRig;

namespace
{
    using CueListPanelTest = SettingsFolderTest;

    CueListPanel& panelOf (Rig& rig)
    {
        auto* dockPanel = rig.ui.getPanelManager()->findPanel (QVPanelManager::cueListsPanelId);

        if (dockPanel == nullptr || dynamic_cast<CueListPanel*> (dockPanel->getContent()) == nullptr)
            throw std::runtime_error ("no cue-lists panel");

        return *dynamic_cast<CueListPanel*> (dockPanel->getContent());
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        deliverMessages();
    }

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
    Rig rig;
    auto* dockPanel = rig.ui.getPanelManager()->findPanel (QVPanelManager::cueListsPanelId);
    ASSERT_NE (dockPanel, nullptr);
    EXPECT_EQ (dockPanel->getPanelName(), "Cue Lists");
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
    ASSERT_EQ (bar->getNumChildComponents(), 3);
    EXPECT_EQ (bar->getChildComponent (0), &panel.getAddButton());
    EXPECT_EQ (bar->getChildComponent (1), &panel.getRenameButton());
    EXPECT_EQ (bar->getChildComponent (2), &panel.getDeleteButton());

    CueListPanel alone (*rig.dm, rig.lists(), *rig.ui.getCueListWindowManager());
    EXPECT_EQ (alone.getBounds(), juce::Rectangle<int> (0, 0, 200, 200));
    alone.setSize (250, 300);
    EXPECT_EQ (alone.getList().getBounds(), juce::Rectangle<int> (2, 2, 246, 266));
    EXPECT_EQ (BarTestHelpers::findNamed (alone, "buttonBar")->getBounds(), juce::Rectangle<int> (2, 269, 246, 29));
}

TEST_F (CueListPanelTest, AddCreatesANumberedListAndRowsShowDisplayNamesOrError)
{
    Rig rig;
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
    rig.lists().getCueList (1)->setName ({});
    EXPECT_EQ (rowTexts (panel), (juce::StringArray { "Cue List 1", rig.lists().getCueList (1)->getDefaultName() }));

    for (int row : { -1, 2, 99 })
        EXPECT_EQ (panel.getRowText (row), "*error*");
}

TEST_F (CueListPanelTest, RenameWantsASelectionAndDeleteAlwaysAsks)
{
    Rig rig;
    auto& panel = panelOf (rig);
    rig.lists().addNewCueList();
    rig.lists().addNewCueList();
    deliverMessages();
    rig.prompts.typedText = "Encore";
    rig.prompts.answerYes = true;

    // No selection: rename asks nothing and changes nothing.
    click (panel.getRenameButton());
    EXPECT_EQ (rowTexts (panel), (juce::StringArray { "Cue List 1", "Cue List 2" }));
    EXPECT_TRUE (rig.prompts.questions.isEmpty());

    // No selection: delete still asks, and deletes nothing.
    click (panel.getDeleteButton());
    ASSERT_EQ (rig.prompts.questions.size(), 1);
    EXPECT_EQ (rig.prompts.questions[0], "Do you want to delete the selected cue list?|Do you want to delete the selected cue list?|Yes|No");
    EXPECT_EQ (rig.lists().getNumCueLists(), 2);

    panel.getList().selectRow (1);
    click (panel.getRenameButton());
    EXPECT_EQ (rig.lists().getCueList (1)->getName(), "Encore");
    EXPECT_EQ (panel.getList().getSelectedRow(), 1);
    EXPECT_EQ (rowTexts (panel), (juce::StringArray { "Cue List 1", "Encore" }));

    // Deleted, the row reads "*error*" until the manager's change message arrives.
    panel.getList().selectRow (0);
    panel.buttonClicked (&panel.getDeleteButton());
    EXPECT_EQ (rig.lists().getNumCueLists(), 1);
    EXPECT_EQ (panel.getRowText (1), "*error*");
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
    Rig rig;
    auto& panel = panelOf (rig);
    auto& windows = *rig.ui.getCueListWindowManager();
    rig.lists().addNewCueList();
    rig.lists().addNewCueList();
    deliverMessages();
    panel.setSize (200, 200);
    ASSERT_EQ (windows.getNumOpenWindows(), 0);

    // Without a selection nothing opens.
    const auto event = BarTestHelpers::mouseDownOn (panel.getList(), BarTestHelpers::leftButton);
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
    const auto place = window->getBounds();
    panel.listBoxItemDoubleClicked (1, event);
    EXPECT_EQ (windows.getNumOpenWindows(), 1);
    EXPECT_EQ (windows.findWindowForList (rig.lists().getCueList (1)), window);
    EXPECT_EQ (window->getBounds(), place);
}
