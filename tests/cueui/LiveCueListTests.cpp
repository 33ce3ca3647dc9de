// The live cue-list view of the main window: its selector follows the cue-list manager
// and the window manager, the add button, the list on show remembered as the window
// manager's live list, a workspace recall naming it, and a picture of the view in the
// main window. In the main content component of a real project; needs a display (Xvfb).

#include "cueui/CuePageTestRig.h"

#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "common/TestMainWindow.h"
#include "cues/CommentCue.h"
#include "cues/GlobalSnapshotCue.h"
#include "cues/TempoChangeCue.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/LiveCueList.h"
#include "snapshots/GlobalSnapshotList.h"
#include "ui/CorvaneLook.h"
#include "ui/QVPanelManager.h"

using namespace CuePageTestRig;

namespace
{
    using LiveCueListTest = SettingsFolderTest;

    LiveCueList& liveOf (UiRig& rig)
    {
        return *rig.ui.getLiveCueList();
    }

    juce::StringArray itemTexts (juce::ComboBox& combo)
    {
        juce::StringArray texts;

        for (int i = 0; i < combo.getNumItems(); ++i)
            texts.add (combo.getItemText (i));

        return texts;
    }

    /** The list on show, or none when the cue-list component is hidden. */
    CueList* shownList (LiveCueList& live)
    {
        auto& component = live.getCueListComponent();
        return component.isVisible() ? component.getCueList() : nullptr;
    }
}

TEST_F (LiveCueListTest, StartsEmptyWithNoChoicesAndLaysOutItsChildren)
{
    UiRig rig;
    auto& live = liveOf (rig);
    auto& windows = *rig.ui.getCueListWindowManager();

    EXPECT_EQ (live.getListSelector().getName(), "comboList");
    EXPECT_EQ (live.getListSelector().getNumItems(), 0);
    EXPECT_EQ (live.getListSelector().getTextWhenNoChoicesAvailable(), "(no choices)");
    EXPECT_EQ (live.getAddButton().getName(), "addButton");
    EXPECT_EQ (live.getAddButton().getTooltip(), "Add new cue list");
    EXPECT_EQ (live.getCueListComponent().getName(), "cueUi");
    EXPECT_FALSE (live.getCueListComponent().isVisible());
    EXPECT_EQ (windows.getSelectedLiveListId(), 0u);

    auto* label = BarTestHelpers::findNamed<juce::Label> (live, "new label");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Active Cue List:");

    live.setSize (1000, 500);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (659, 2, 120, 24));
    EXPECT_EQ (live.getListSelector().getBounds(), juce::Rectangle<int> (779, 2, 182, 24));
    EXPECT_EQ (live.getAddButton().getBounds(), juce::Rectangle<int> (966, 2, 30, 24));
    EXPECT_EQ (live.getCueListComponent().getBounds(), juce::Rectangle<int> (0, 27, 1000, 472));

    // The view's own background, nothing else, below the selector.
    rig.ui.setViewMode (UiComponent::liveCueListViewMode);
    const auto image = live.createComponentSnapshot (live.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (500, 300).getARGB(), 0xff242424u);
}

TEST_F (LiveCueListTest, AddShowsTheNewListAtOnceAndTheSelectorFollows)
{
    UiRig rig;
    auto& live = liveOf (rig);
    auto& windows = *rig.ui.getCueListWindowManager();

    live.getAddButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig.lists().getNumCueLists() == 1; }));
    auto* first = rig.lists().getCueList (0);
    EXPECT_EQ (shownList (live), first);
    EXPECT_EQ (windows.getSelectedLiveListId(), first->getUid());

    ASSERT_TRUE (pumpUntil ([&] { return live.getListSelector().getText() == "Cue List 1"; }));
    EXPECT_EQ (live.getListSelector().getSelectedId(), (int) first->getUid());

    // A list added elsewhere joins the selector; the one on show stays.
    rig.lists().addNewCueList();
    ASSERT_TRUE (pumpUntil ([&] { return itemTexts (live.getListSelector()) == juce::StringArray { "Cue List 1", "Cue List 2" }; }));
    deliverMessages();
    EXPECT_EQ (shownList (live), first);
    EXPECT_EQ (live.getListSelector().getText(), "Cue List 1");

    // Choosing in the selector shows that list.
    auto* second = rig.lists().getCueList (1);
    live.getListSelector().setSelectedId ((int) second->getUid(), juce::sendNotificationSync);
    EXPECT_EQ (shownList (live), second);
    EXPECT_EQ (windows.getSelectedLiveListId(), second->getUid());

    // Renamed through the manager, its entry follows.
    rig.prompts.typedText = "Main Show";
    rig.lists().renameCueList (1);
    ASSERT_TRUE (pumpUntil ([&] { return live.getListSelector().getText() == "Main Show"; }));
    EXPECT_EQ (shownList (live), second);
}

TEST_F (LiveCueListTest, DeletingTheListOnShowEmptiesTheViewAndClearsTheLiveList)
{
    UiRig rig;
    auto& live = liveOf (rig);
    auto& windows = *rig.ui.getCueListWindowManager();
    rig.lists().addNewCueList();
    auto* second = rig.lists().addNewCueList();
    deliverMessages();
    live.showCueList (second);
    rig.lists().sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return live.getListSelector().getText() == "Cue List 2"; }));

    rig.prompts.answerYes = true;
    rig.lists().deleteCueList (1);
    ASSERT_TRUE (pumpUntil ([&] { return windows.getSelectedLiveListId() == 0u; }));
    deliverMessages();
    EXPECT_FALSE (live.getCueListComponent().isVisible());
    EXPECT_EQ (live.getCueListComponent().getCueList(), nullptr);
    EXPECT_EQ (live.getListSelector().getSelectedId(), 0);
    EXPECT_EQ (live.getListSelector().getText(), "");
    EXPECT_EQ (itemTexts (live.getListSelector()), juce::StringArray { "Cue List 1" });
}

TEST_F (LiveCueListTest, AWorkspaceRecallShowsItsStoredListOrNothing)
{
    UiRig rig;
    auto& live = liveOf (rig);
    auto& workspaces = *rig.ui.getWorkspaceManager();
    auto* first = rig.lists().addNewCueList();
    auto* second = rig.lists().addNewCueList();
    deliverMessages();

    live.showCueList (second);
    workspaces.addWorkspace();                  // stores the second list
    live.showCueList (first);
    workspaces.addWorkspace();                  // stores the first
    deliverMessages();

    struct Case { int workspace; CueList* expected; };
    for (auto c : { Case { 0, second }, Case { 1, first }, Case { 0, second } })
    {
        SCOPED_TRACE (c.workspace);
        workspaces.recallWorkspace (c.workspace);
        ASSERT_TRUE (pumpUntil ([&] { return shownList (live) == c.expected
                                          && live.getListSelector().getSelectedId() == (int) c.expected->getUid(); }));
    }

    // A stored id that matches no list (deleted since) leaves the view empty.
    auto* third = rig.lists().addNewCueList();
    live.showCueList (third);
    workspaces.addWorkspace();
    rig.prompts.answerYes = true;
    rig.lists().deleteCueList (2);
    workspaces.recallWorkspace (0);
    ASSERT_TRUE (pumpUntil ([&] { return shownList (live) == second; }));

    workspaces.recallWorkspace (2);
    ASSERT_TRUE (pumpUntil ([&] { return ! live.getCueListComponent().isVisible(); }));
    deliverMessages();
    EXPECT_EQ (rig.ui.getCueListWindowManager()->getSelectedLiveListId(), 0u);
    EXPECT_EQ (live.getListSelector().getSelectedId(), 0);
}

TEST_F (LiveCueListTest, PictureOfTheLiveViewInTheMainWindow)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        UiRig rig;
        TestMainWindow window (rig.ui);
        rig.dm->getGlobalSnapshotList()->createSnapshot ("Opening");

        auto* list = rig.lists().addNewCueList();
        list->setName ("Main Show");
        rig.lists().addNewCueList();

        auto& snapshot = rig.addCue<GlobalSnapshotCue> (CueFactory::globalSnapshotCue);
        snapshot.setGlobalSnapshot (rig.dm->getGlobalSnapshotList()->getSnapshot (0));
        auto& tempo = rig.addCue<TempoChangeCue> (CueFactory::tempoChangeCue);
        tempo.setTempo (96.0f);
        auto& comment = rig.addCue<CommentCue> (CueFactory::commentCue);
        comment.setComment ("Lights down");

        rig.ui.setViewMode (UiComponent::liveCueListViewMode);
        deliverMessages();
        liveOf (rig).showCueList (list);
        rig.lists().sendChangeMessage();
        ASSERT_TRUE (pumpUntil ([&] { return liveOf (rig).getListSelector().getText() == "Main Show"; }));

        for (int i = 0; i < 20; ++i)
            deliverMessages();

        // The tempo cue selected: its page in the editor below the tree.
        auto& tree = liveOf (rig).getCueListComponent().getTree();
        auto* row = tree.getRootCueItem() != nullptr ? tree.getRootCueItem()->findItemForCue (&tempo) : nullptr;
        ASSERT_NE (row, nullptr);
        row->setSelected (true, true);
        tree.notifySelectionListeners();
        deliverMessages();

        EXPECT_TRUE (writeArtifactPng (window, "live-cue-list-main-window.png"));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
