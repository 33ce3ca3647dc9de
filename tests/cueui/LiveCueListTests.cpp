// The live cue-list view of the main window: its selector follows the cue-list manager
// and the window manager, the add button, the list on show remembered as the window
// manager's live list, a workspace recall naming it, and a picture of the view in the
// main window. In the main content component of a real project; needs a display (Xvfb).

#include "cueui/CuePageTestRig.h"

#include "app/Workspace.h"
#include "app/qvMainWindow.h"
#include "app/WorkspaceManager.h"
#include "common/ChildNamed.h"
#include "common/TestMainWindow.h"
#include "cues/CommentCue.h"
#include "cues/CueControlCue.h"
#include "cues/GainChangeCue.h"
#include "cues/GlobalSnapshotCue.h"
#include "cues/TempoChangeCue.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListPropertiesWindow.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/CuelistToolbar.h"
#include "cueui/LiveCueList.h"
#include "snapshots/GlobalSnapshotList.h"
#include "ui/CorvaneLook.h"
#include "ui/QVPanelManager.h"
#include "views/StatusBar.h"
#include "views/ViewBar.h"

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

    /** What the cue's row shows, when the row is on show. */
    CueListUiItem::CueListUiItemContent* rowContentOf (CueListUi& tree, Cue& cue)
    {
        // Goes from the cue to its tree item, then to the component the tree currently uses for
        // that item. A tree keeps components just for rows in or near the visible area, so a cue
        // scrolled out of sight or inside a closed group can give null; callers check for it.
        auto* row = tree.getRootCueItem() != nullptr ? tree.getRootCueItem()->findItemForCue (&cue) : nullptr;
        auto* rowComponent = row != nullptr ? tree.getItemComponent (row) : nullptr;
        return rowComponent != nullptr ? dynamic_cast<CueListUiItem::CueListUiItemContent*> (rowComponent->getChildComponent (0))
                                       : nullptr;
    }

    /** The list on show, or none when the cue-list component is hidden. */
    CueList* shownList (LiveCueList& live)
    {
        // The view hides the component when there is no list to show, so visibility has to be
        // asked before the list.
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
    // An id of 0 stands for no live list, in the window manager as in the selector, where a combo
    // box uses 0 for no selection.
    EXPECT_EQ (windows.getSelectedLiveListId(), 0u);

    auto* label = BarTestHelpers::findNamed<juce::Label> (live, "new label");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Active Cue List:");

    // The expected bounds belong to this size. The label, selector and button sit at the right,
    // the button ending at 996 of 1000, and the list area fills the full width from y 27 to 499.
    live.setSize (1000, 500);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (659, 2, 120, 24));
    EXPECT_EQ (live.getListSelector().getBounds(), juce::Rectangle<int> (779, 2, 182, 24));
    EXPECT_EQ (live.getAddButton().getBounds(), juce::Rectangle<int> (966, 2, 30, 24));
    EXPECT_EQ (live.getCueListComponent().getBounds(), juce::Rectangle<int> (0, 27, 1000, 472));

    // The view's own background, nothing else, below the selector.
    rig.ui.setViewMode (UiComponent::liveCueListViewMode);
    // The point (500, 300) lies inside the list area checked above, so it has the background's
    // colour just as long as the cue-list component stays hidden.
    const auto image = live.createComponentSnapshot (live.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (500, 300).getARGB(), 0xff242424u);
}

TEST_F (LiveCueListTest, AddShowsTheNewListAtOnceAndTheSelectorFollows)
{
    UiRig rig;
    auto& live = liveOf (rig);
    auto& windows = *rig.ui.getCueListWindowManager();

    // A triggered click is handled later, from the message loop, so the new list has to be waited
    // for.
    live.getAddButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig.lists().getNumCueLists() == 1; }));
    auto* first = rig.lists().getCueList (0);
    // Checked without pumping again: by the time the list exists, the view and the window manager
    // must already have it. The selector, in contrast, is given time to follow.
    EXPECT_EQ (shownList (live), first);
    EXPECT_EQ (windows.getSelectedLiveListId(), first->getUid());

    ASSERT_TRUE (pumpUntil ([&] { return live.getListSelector().getText() == "Cue List 1"; }));
    // The selector's item ids are the lists' uids, so a selection still means the same list when
    // the order or the names change.
    EXPECT_EQ (live.getListSelector().getSelectedId(), (int) first->getUid());

    // A list added elsewhere joins the selector; the one on show stays.
    rig.lists().addNewCueList();
    ASSERT_TRUE (pumpUntil ([&] { return itemTexts (live.getListSelector()) == juce::StringArray { "Cue List 1", "Cue List 2" }; }));
    // One more delivery after the selector has caught up gives a late message the chance to switch
    // the view by mistake before the checks.
    deliverMessages();
    EXPECT_EQ (shownList (live), first);
    EXPECT_EQ (live.getListSelector().getText(), "Cue List 1");

    // Choosing in the selector shows that list.
    auto* second = rig.lists().getCueList (1);
    // The synchronous notification runs the selector's handler before the call returns, so the
    // results can be checked on the next line.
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
    // The list was put on show directly, not chosen in the selector; this message lets the
    // selector catch up, so the deletion below starts from a view and selector that agree.
    rig.lists().sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return live.getListSelector().getText() == "Cue List 2"; }));

    // Deleting asks for confirmation, and the answer must be set beforehand. Index 1 is the second
    // list, the one on show.
    rig.prompts.answerYes = true;
    rig.lists().deleteCueList (1);
    ASSERT_TRUE (pumpUntil ([&] { return windows.getSelectedLiveListId() == 0u; }));
    deliverMessages();
    EXPECT_FALSE (live.getCueListComponent().isVisible());
    EXPECT_EQ (live.getCueListComponent().getCueList(), nullptr);
    // The remaining list stays in the selector but is not chosen in place of the deleted one.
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

    // A workspace stores the list on show at the moment it is added, so each showCueList must come
    // before its addWorkspace.
    live.showCueList (second);
    workspaces.addWorkspace();                  // stores the second list
    live.showCueList (first);
    workspaces.addWorkspace();                  // stores the first
    deliverMessages();

    struct Case { int workspace; CueList* expected; };
    // The first list is on show when the loop starts, so each of the three recalls has to change
    // the view; none can pass because the right list was already there.
    for (auto c : { Case { 0, second }, Case { 1, first }, Case { 0, second } })
    {
        SCOPED_TRACE (c.workspace);
        workspaces.recallWorkspace (c.workspace);
        ASSERT_TRUE (pumpUntil ([&] { return shownList (live) == c.expected
                                          && live.getListSelector().getSelectedId() == (int) c.expected->getUid(); }));
    }

    // A stored id that matches no list (deleted since) leaves the view empty.
    auto* third = rig.lists().addNewCueList();
    // The third workspace, index 2, stores this list's id, and the list is then deleted while the
    // workspace keeps the id.
    live.showCueList (third);
    workspaces.addWorkspace();
    rig.prompts.answerYes = true;
    rig.lists().deleteCueList (2);
    // Deleting the list on show empties the view. Recalling the first workspace puts a list back,
    // so the empty view awaited below can come only from the recall of the stale id.
    workspaces.recallWorkspace (0);
    ASSERT_TRUE (pumpUntil ([&] { return shownList (live) == second; }));

    workspaces.recallWorkspace (2);
    ASSERT_TRUE (pumpUntil ([&] { return ! live.getCueListComponent().isVisible(); }));
    deliverMessages();
    EXPECT_EQ (rig.ui.getCueListWindowManager()->getSelectedLiveListId(), 0u);
    EXPECT_EQ (live.getListSelector().getSelectedId(), 0);
}

TEST_F (LiveCueListTest, ARecallShowsItsListWhicheverMessageTheViewHearsFirst)
{
    // A load recalls the show's stored layout while the lists' own change message may
    // already have been heard, or may still be on its way: the view ends on the stored
    // list either way, and stays the window manager's live list.
    struct Case { const char* name; bool listsHeardFirst; bool listOnShowDeleted; };

    // The two flags cover each combination of when the lists' message is heard and whether the
    // list on show was deleted.
    for (auto c : { Case { "the lists' message heard before the recall", true, false },
                    Case { "the lists' message heard after the recall", false, false },
                    Case { "the list on show deleted and heard of before the recall", true, true },
                    Case { "the list on show deleted and heard of after the recall", false, true } })
    {
        SCOPED_TRACE (c.name);
        // A fresh rig for each case, so that index 0 is the workspace added here and no message is
        // left over from the case before.
        UiRig rig;
        auto& live = liveOf (rig);
        auto& windows = *rig.ui.getCueListWindowManager();
        auto& workspaces = *rig.ui.getWorkspaceManager();
        auto* shownBefore = rig.lists().addNewCueList();
        auto* stored = rig.lists().addNewCueList();
        auto* spare = rig.lists().addNewCueList();
        deliverMessages();

        live.showCueList (stored);
        workspaces.addWorkspace();
        // The list on show before the recall differs from the stored one in both branches, so a
        // recall that did nothing would fail the checks. The spare list exists to be deleted while
        // on show.
        live.showCueList (c.listOnShowDeleted ? spare : shownBefore);
        deliverMessages();

        if (c.listOnShowDeleted)
        {
            rig.prompts.answerYes = true;
            // Looks the index up by uid, since deleteCueList takes a position in the list and not
            // an id.
            rig.lists().deleteCueList (rig.lists().indexOfCueListWithId (spare->getUid()));
        }
        else
        {
            rig.lists().sendChangeMessage();
        }

        // Delivers the lists' change message here and now. Without this it stays pending and
        // reaches the view after the recall, which is the order the other cases need.
        if (c.listsHeardFirst)
            rig.lists().dispatchPendingMessages();

        workspaces.recallWorkspace (0);

        // Handlers may post further messages, so several rounds are delivered before the outcome
        // is checked. Waiting for the right list instead would miss a later message that replaces
        // it.
        for (int i = 0; i < 10; ++i)
            deliverMessages();

        EXPECT_EQ (shownList (live), stored);
        EXPECT_EQ (windows.getSelectedLiveListId(), stored->getUid());
        EXPECT_EQ (live.getListSelector().getSelectedId(), (int) stored->getUid());
    }
}

TEST_F (LiveCueListTest, APlayingCuesRowCountsDownAtEverySizeAUserCanGiveItsWindow)
{
    // The look is declared outside the inner block so that it outlives the windows and components
    // using it. The default is set back to null after the block, before the look itself goes.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        UiRig rig;
        // Taken before the window adopts the component, since its size follows the window from
        // then on.
        const auto defaultSize = rig.ui.getLocalBounds();
        qvMainWindow main;
        main.setResizable (true, false);
        // The rig keeps ownership of its component, so the window must not delete it; the content
        // is taken out again before the block ends.
        main.setContentNonOwned (&rig.ui, false);
        main.setVisible (true);
        rig.ui.setViewMode (UiComponent::liveCueListViewMode);

        // Playing cues one and two groups deep, above enough rows for a scroll bar.
        auto* list = rig.lists().addNewCueList();
        list->setName ("Main Show");
        auto* act1 = addGroup (*list, "Act 1");
        act1->setNumber ("1");
        auto addTempo = [] (CueGroup& group, const char* name)
        {
            // The cast relies on the factory making the class that belongs to the given kind, here
            // and in the other static casts of this file.
            auto& tempo = *static_cast<TempoChangeCue*> (group.addSubCue (CueFactory::createCue (CueFactory::tempoChangeCue), -1, true));
            tempo.setName (name);
            tempo.setTempo (60.0f);
            // A fade of ten minutes keeps the cues playing while the windows are resized and the
            // pictures written, so the progress stays below 1.
            tempo.setFadeTime (600000);
            tempo.setPreWait (1500);
            tempo.setPostWait (2000);
            return &tempo;
        };
        auto* drift = addTempo (*act1, "Drift down");
        auto* scene = addGroup (*act1, "Scene 2");
        auto* slow = addTempo (*scene, "Slow to a halt");

        for (int i = 0; i < 30; ++i)
            addPlain (*act1, "Line " + juce::String (i + 1));

        deliverMessages();
        liveOf (rig).showCueList (list);
        rig.lists().sendChangeMessage();
        auto* listWindow = rig.ui.getCueListWindowManager()->openWindowForList (list);
        ASSERT_NE (listWindow, nullptr);

        for (auto* cue : { (Cue*) drift, (Cue*) slow })
            list->fireCue (cue, false);

        // Both cues must have begun their fades, not merely been fired: with a pre-wait of 1500 ms
        // the progress does not rise at once, hence the long limit of ten seconds.
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return drift->getProgress() > 0.0f && slow->getProgress() > 0.0f; }, 10000));

        struct Size { const char* name; juce::ResizableWindow* window; int width, height; };
        const auto* smallest = main.getConstrainer();
        ASSERT_NE (smallest, nullptr);

        // The smallest main window comes from its own constrainer, so the case follows the limit a
        // user would meet when resizing. The last entry checks the separate list window, which
        // shows the same list.
        const Size sizes[] = {
            { "main-window-900x700-playing.png", &main, 900, 700 },
            { "main-window-smallest-playing.png", &main, smallest->getMinimumWidth(), smallest->getMinimumHeight() },
            { "main-window-default-size-playing.png", &main, defaultSize.getWidth() + 8, defaultSize.getHeight() + 31 },
            { "cue-list-window-smallest-playing.png", listWindow, CueListWindow::minimumSize, CueListWindow::minimumSize }
        };

        for (const auto& size : sizes)
        {
            SCOPED_TRACE (size.name);
            size.window->setBounds (0, 0, size.width, size.height);

            for (int i = 0; i < 10; ++i)
                deliverMessages();

            // The same list is on show in two places; the window being sized decides which of the
            // two trees is examined.
            auto& tree = size.window == &main ? liveOf (rig).getCueListComponent().getTree()
                                              : listWindow->getContent().getTree();
            EXPECT_TRUE (tree.getViewport()->getVerticalScrollBar().isVisible());

            // The status bar's buttons stay apart.
            auto& status = size.window == &main ? liveOf (rig).getCueListComponent().getStatusBar()
                                                : listWindow->getContent().getStatusBar();
            EXPECT_LE (status.getGoButton().getRight(), status.getShowModeButton().getX());

            for (auto* cue : { (Cue*) drift, (Cue*) slow })
            {
                auto* content = rowContentOf (tree, *cue);
                ASSERT_NE (content, nullptr);

                const auto progress = cue->getProgress();
                // At 0 or 1 the cue would be waiting or finished, and the row would prove nothing
                // about a running countdown.
                ASSERT_TRUE (progress > 0.0f && progress < 1.0f);
                // The time left is the duration less the part already played: at a progress of
                // 0.25, 600000 less 150000 leaves 450000 ms, shown as 07:30:00.
                const auto left = formatCueTime (cue->getDuration() - (juce::int64) (progress * (float) cue->getDuration()));
                const juce::Font font (0.7f * (float) content->getHeight());
                // An empty result means the text found no place in the row's first time column.
                // The font is taken from the row's height, so the check follows the size the row
                // really has.
                EXPECT_FALSE (CueListUiItem::CueListUiItemContent::placeTimeText (left, font, content->getTimeTextColumns()[0]).isEmpty())
                    << cue->getName() << " in a row " << content->getWidth() << " wide";
            }

            EXPECT_TRUE (writeArtifactPng (*size.window, size.name));
        }

        // The list window and the main window's content are released while the rig that owns the
        // lists and the component still exists.
        rig.ui.getCueListWindowManager()->closeAllWindows();
        main.clearContentComponent();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (LiveCueListTest, PictureOfTheLiveViewInTheMainWindow)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        UiRig rig;
        TestMainWindow window (rig.ui);
        // The snapshot has to exist before the snapshot cue below can be pointed at index 0.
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

        // Extra rounds let the layout and the rows settle, so that the picture shows the finished
        // view.
        for (int i = 0; i < 20; ++i)
            deliverMessages();

        // The tempo cue selected: its page in the editor below the tree.
        auto& tree = liveOf (rig).getCueListComponent().getTree();
        auto* row = tree.getRootCueItem() != nullptr ? tree.getRootCueItem()->findItemForCue (&tempo) : nullptr;
        ASSERT_NE (row, nullptr);
        row->setSelected (true, true);
        // Tells the listeners of the selection directly, so the editor area can open the cue's
        // page before the picture is taken.
        tree.notifySelectionListeners();
        deliverMessages();

        EXPECT_TRUE (writeArtifactPng (window, "live-cue-list-main-window.png"));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (LiveCueListTest, ArmingAddingRenamingOrDeletingListsKeepsTheTreesOpennessSelectionAndTheEditorBeingTypedIn)
{
    UiRig rig;
    TestMainWindow window (rig.ui);
    rig.ui.setViewMode (UiComponent::liveCueListViewMode);
    auto& live = liveOf (rig);

    auto* other = rig.lists().addNewCueList();                    // armed: the only list
    other->setName ("Other");
    auto* show = rig.lists().addNewCueList();
    show->setName ("Show");
    auto* act1 = addGroup (*show, "Act 1");
    auto* act2 = addGroup (*show, "Act 2");
    addPlain (*act1, "a");
    auto* b = addPlain (*act2, "b");

    // This cue sits in the other list and arms that same list. Firing it later changes the arming
    // from outside the list on show.
    auto& armOther = *static_cast<CueControlCue*> (other->addSubCue (CueFactory::createCue (CueFactory::cueControlCue), -1, true));
    armOther.setControlAction (CueControlCue::armList);
    armOther.setExternalListId (other->getUid());

    deliverMessages();
    live.showCueList (show);
    rig.lists().sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return live.getListSelector().getText() == "Show"; }));
    deliverMessages();

    auto& component = live.getCueListComponent();
    auto& tree = component.getTree();
    // Looks the row up afresh on each call. A rebuilt tree has new items, so a pointer kept from
    // before a step could be stale.
    auto rowOf = [&] (Cue* cue) { return tree.getRootCueItem() != nullptr ? tree.getRootCueItem()->findItemForCue (cue) : nullptr; };
    // One group is closed and the other left open, so a rebuild that opened or closed them all
    // would be noticed. The selected cue is in the open one.
    rowOf (act1)->setOpen (false);
    rowOf (b)->setSelected (true, true);
    tree.notifySelectionListeners();

    // The safe pointer turns null if the editor is deleted, so the later checks can tell the very
    // same editor from a new one made for the same cue.
    const juce::Component::SafePointer<CueEditorBase> editor (component.getEditorArea().getEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getCue(), b);
    auto* field = findChild<juce::TextEditor> (*editor, "editName");
    ASSERT_NE (field, nullptr);

    // The window first, as a click into it gives it the focus, and once the server has
    // said so, the field.
    window.toFront (true);
    // The result is not asserted here; the loop below asserts what matters, that the field itself
    // gets the focus.
    pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); });

    // Nothing but the field holds the focus. Without a window manager the server's focus
    // events may hand it to the window itself, and other programs on the display may take
    // it from the window, which then gives it back to the field.
    const auto fieldKeepsTheFocus = [&]
    {
        auto* peer = window.getPeer();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return editor != nullptr && peer != nullptr
            && (focused == field || focused == &window
                 || (focused == nullptr && ! peer->isFocused() && peer->getLastFocusedSubcomponent() == field));
    };

    // Grabs the focus, lets events run for 200 ms and then asks again, because a late focus event
    // can take it away just after a successful grab. It repeats until the field has kept it
    // through such a pause.
    ASSERT_TRUE (pumpUntil ([&]
    {
        if (! field->hasKeyboardFocus (false))
            field->grabKeyboardFocus();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        return field->hasKeyboardFocus (false);
    }));

    struct Step
    {
        const char* name;
        // The steps return nothing, which also lets a step use an ASSERT, since gtest allows those
        // in void functions alone.
        std::function<void()> act;
    };

    // Set by the step that adds a list and read by the one that deletes it, so those two must stay
    // in that order.
    CueList* added = nullptr;
    // Edits the name of the list on show from outside the view, as a second window open on the
    // same list.
    CueListPropertiesWindow settings (show, rig.dm.get());
    auto* nameInSettings = child<juce::TextEditor> (settings, "nameEditor");
    ASSERT_NE (nameInSettings, nullptr);


    // The steps run one after another on the same view, and nothing is reset between them, so
    // openness, selection and editor must survive the whole sequence.
    const Step steps[] = {
        { "arming it by its button", [&] { click (component.getStatusBar().getArmButton()); } },
        { "an Arm List cue arming another", [&]
            {
                other->fireCue (&armOther, false);
                ASSERT_TRUE (pumpUntil ([&] { return other->isArmed(); }));
            } },
        { "adding a list", [&] { added = rig.lists().addNewCueList(); } },
        { "renaming another list", [&]
            {
                rig.prompts.typedText = "Elsewhere";
                rig.lists().renameCueList (rig.lists().indexOfCueListWithId (other->getUid()));
            } },
        { "renaming this list", [&]
            {
                // Typing into the settings window renames the list on show while the cue's name
                // field is still in use in the main window.
                nameInSettings->selectAll();
                nameInSettings->insertTextAtCaret ("Main Show");
            } },
        { "deleting a list", [&]
            {
                rig.prompts.answerYes = true;
                rig.lists().deleteCueList (rig.lists().indexOfCueListWithId (added->getUid()));
            } }
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.act();

        for (int i = 0; i < 10; ++i)
            deliverMessages();

        ASSERT_EQ (component.getCueList(), show);
        // Asserted before use, because a tree that was emptied or rebuilt without this group would
        // give no row.
        ASSERT_NE (rowOf (act1), nullptr);
        EXPECT_FALSE (rowOf (act1)->isOpen());
        EXPECT_TRUE (rowOf (act2)->isOpen());
        EXPECT_TRUE (rowOf (b)->isSelected());
        EXPECT_EQ (tree.getNumSelectedItems(), 1);
        // Compares the editor objects themselves: a new editor for the same cue would look alike
        // but lose the caret and the half-typed text.
        EXPECT_EQ (component.getEditorArea().getEditor(), editor.getComponent());

        // This also requires the editor to be alive, which the comparison above does not, as two
        // null pointers are equal.
        EXPECT_TRUE (fieldKeepsTheFocus());

        // The focus may have been on the window or with another program, which the check above
        // allows; the next step should start with it in the field again.
        if (! field->hasKeyboardFocus (false))
            field->grabKeyboardFocus();
    }

    EXPECT_EQ (live.getListSelector().getText(), "Main Show");

    // Another list on show: its own rows, and the editor lets the cue of the first go.
    live.showCueList (other);
    deliverMessages();
    EXPECT_EQ (component.getCueList(), other);
    // Nothing is selected in the newly shown list, so the editor area must be empty and not still
    // hold the first list's cue.
    EXPECT_EQ (component.getEditorArea().getEditor(), nullptr);
}

TEST_F (LiveCueListTest, PicturesOfTheLiveViewAtItsDefaultAndSmallestWidths)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        UiRig rig;
        const auto defaultSize = rig.ui.getLocalBounds();
        TestMainWindow window (rig.ui);
        rig.ui.setViewMode (UiComponent::liveCueListViewMode);

        auto* list = rig.lists().addNewCueList();
        list->setName ("Main Show");
        auto* act1 = addGroup (*list, "Act 1");
        act1->setNumber ("1");
        auto& fade = *static_cast<GainChangeCue*> (act1->addSubCue (CueFactory::createCue (CueFactory::gainChangeCue), -1, true));
        fade.setName ("Strings fade in");
        fade.setFadeTime (4500);
        fade.setPreWait (1500);
        fade.setPostWait (2000);
        fade.setMidiTriggerActive (true);
        auto& tempo = *static_cast<TempoChangeCue*> (act1->addSubCue (CueFactory::createCue (CueFactory::tempoChangeCue), -1, true));
        tempo.setTempo (96.0f);
        tempo.setFadeTime (8000);
        // 6000000 ms is 100 minutes, so the pictures also include a wait of more than an hour,
        // beside short ones such as 500 ms.
        tempo.setPreWait (6000000);
        auto& comment = *static_cast<CommentCue*> (list->addSubCue (CueFactory::createCue (CueFactory::commentCue), -1, true));
        comment.setComment ("Lights down");
        comment.setPostWait (500);

        deliverMessages();
        liveOf (rig).showCueList (list);
        rig.lists().sendChangeMessage();
        ASSERT_TRUE (pumpUntil ([&] { return liveOf (rig).getListSelector().getText() == "Main Show"; }));

        struct Size { const char* file; int liveWidth; };

        // The main window at the size the program first gives it; then the live view at
        // the width below which no cue-list window goes.
        const auto& live = liveOf (rig);
        window.setContentComponentSize (defaultSize.getWidth(), defaultSize.getHeight());
        deliverMessages();
        // Measured after the window has been laid out at its default size, because the live view
        // gets only part of the main component's width.
        const int defaultWidth = live.getWidth();

        for (auto size : { Size { "live-cue-list-default-width.png", defaultWidth },
                           Size { "live-cue-list-smallest-width.png", CueListWindow::minimumSize } })
        {
            SCOPED_TRACE (size.file);
            // The width the main component gives to everything but the live view. If it were 1200
            // wide and the live view 1000, the other 200 would be added to the wanted live width.
            // The assertion after the resize confirms that this share stayed the same.
            const int others = rig.ui.getWidth() - live.getWidth();
            window.setContentComponentSize (size.liveWidth + others, defaultSize.getHeight());

            for (int i = 0; i < 10; ++i)
                deliverMessages();

            ASSERT_EQ (live.getWidth(), size.liveWidth);
            EXPECT_TRUE (writeArtifactPng (liveOf (rig), size.file));
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (LiveCueListTest, PicturesOfTheMainWindowNarrowAndAtItsDefaultSizeKeepTimesWholeToolsAndApartTexts)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        UiRig rig;
        const auto defaultSize = rig.ui.getLocalBounds();
        TestMainWindow window (rig.ui);
        rig.ui.setViewMode (UiComponent::liveCueListViewMode);

        auto* list = rig.lists().addNewCueList();
        list->setName ("Main Show");
        auto* act1 = addGroup (*list, "Act 1");
        act1->setNumber ("1");
        auto& fade = *static_cast<GainChangeCue*> (act1->addSubCue (CueFactory::createCue (CueFactory::gainChangeCue), -1, true));
        fade.setName ("Strings fade in");
        // 135000 ms is two minutes and 15 seconds, shown as 02:15:00.
        fade.setFadeTime (135000);
        fade.setPreWait (1500);
        fade.setPostWait (2000);
        auto& tempo = *static_cast<TempoChangeCue*> (act1->addSubCue (CueFactory::createCue (CueFactory::tempoChangeCue), -1, true));
        tempo.setTempo (96.0f);
        tempo.setFadeTime (8000);
        auto& comment = *static_cast<CommentCue*> (list->addSubCue (CueFactory::createCue (CueFactory::commentCue), -1, true));
        comment.setComment ("Lights down");

        deliverMessages();
        liveOf (rig).showCueList (list);
        rig.lists().sendChangeMessage();
        ASSERT_TRUE (pumpUntil ([&] { return liveOf (rig).getListSelector().getText() == "Main Show"; }));

        // The name of a selected plug-in, as the bar shows it.
        auto& viewBar = *rig.ui.getViewBar();
        // The text is put into the label without selecting a plug-in, and without telling its
        // listeners, so just the layout of a long name is tested.
        viewBar.getSelectedLabel()->setText ("Compressor Stereo", juce::dontSendNotification);

        struct Size { const char* file; int width, height; };

        for (auto size : { Size { "main-window-900x700.png", 900, 700 },
                           Size { "main-window-default-size.png", defaultSize.getWidth(), defaultSize.getHeight() } })
        {
            SCOPED_TRACE (size.file);
            // The sizes apply to the window itself here, not to its content, so the content has
            // whatever room the frame leaves.
            window.setBounds (0, 0, size.width, size.height);

            for (int i = 0; i < 10; ++i)
                deliverMessages();

            // The top bar: the selected plug-in's name ends before the project's name begins.
            auto* status = viewBar.getStatusBar();
            ASSERT_NE (status, nullptr);
            auto* projectName = directChildNamed<juce::Label> (*status, "projectLabel");
            ASSERT_NE (projectName, nullptr);
            // The project label's x is relative to the status bar, so the bar's own x is added to
            // compare it with the selected label: a bar at 500 with its label at 20 gives 520, and
            // the plug-in's name must end there or earlier.
            const auto projectLeft = status->getX() + projectName->getX();
            EXPECT_LE (viewBar.getSelectedLabel()->getRight(), projectLeft);
            // Keeps the check above honest: a status bar too wide for the window could start left
            // of its edge.
            EXPECT_GE (status->getX(), 0);

            // The toolbar: no tool cut by its right edge.
            auto& component = liveOf (rig).getCueListComponent();
            auto& toolbar = component.getToolbar();

            for (int i = 0; i < toolbar.getNumItems(); ++i)
            {
                // Tools without room are hidden by the toolbar and offered in its menu, so those
                // are skipped; each one that is visible must fit whole.
                if (auto* tool = toolbar.getItemComponent (i); tool != nullptr && tool->isVisible())
                {
                    EXPECT_LE (tool->getRight(), toolbar.getWidth()) << i;
                }
            }

            // The rows: each cue with a length shows it.
            auto& tree = component.getTree();

            // Neither cue is playing here, so the row has to find room for the full duration and
            // not for a time left. The comment cue is left out because it was given no length.
            for (auto* cue : { (Cue*) &fade, (Cue*) &tempo })
            {
                auto* content = rowContentOf (tree, *cue);
                ASSERT_NE (content, nullptr);
                const juce::Font font (0.7f * (float) content->getHeight());
                EXPECT_FALSE (CueListUiItem::CueListUiItemContent::placeTimeText (formatCueTime (cue->getDuration()), font,
                                                                                 content->getTimeTextColumns()[0]).isEmpty())
                    << cue->getName() << " in a row " << content->getWidth() << " wide";
            }

            EXPECT_TRUE (writeArtifactPng (window, size.file));
        }
    }

    // The rig and window are gone by now, so nothing still draws with the look when the default is
    // taken back.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
