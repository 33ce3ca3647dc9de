// The cue tree and its rows on real cue lists: heights, colours, layout, the menu,
// selection, deleting, the poll, and drops through the tree's own drop handlers.

#include "common/ParkedPointer.h"
#include "cueui/CuePageTestRig.h"
#include "common/HeldPrompts.h"
#include "common/ArtifactPng.h"
#include "common/ChangeCounter.h"
#include "cues/AudioCueTestFiles.h"

#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/CuelistToolbar.h"
#include "ui/CorvaneLook.h"
#include "ui/IconButton.h"

#include <map>

using namespace DataModuleTestRig;
using CuePageTestRig::settle;

namespace
{
    using Content = CueListUiItem::CueListUiItemContent;

    /** A cue whose run state the test sets. */
    struct StubCue : Cue
    {
        // Set directly by the tests. Changing these fields sends no change message, so a row
        // already on screen does not learn of it from the cue.
        bool running = false;
        juce::int64 duration = 0;
        float progress = 0.0f;

        bool isRunning() const override             { return running; }
        // A duration of 0 with a progress of 0 counts as having no duration, while a negative
        // progress makes this true even without a length.
        bool hasDuration() const override           { return duration > 0 || progress < 0.0f; }
        juce::int64 getDuration() const override    { return duration; }
        float getProgress() const override          { return progress; }
    };

    // Writes each notification as one entry, the tag and then the cue names, such as "2:a,g,b".
    // Several recorders can share one log, which makes the order in which they were called
    // visible. An empty selection gives just the tag and the colon.
    struct Recorder : CueSelectionListener
    {
        Recorder (juce::StringArray& sharedLog, juce::String ownTag) : log (sharedLog), tag (std::move (ownTag)) {}

        void selectedCuesChanged (juce::Array<Cue*> cues) override
        {
            juce::StringArray names;

            for (auto* c : cues)
                names.add (c->getName());

            log.add (tag + ":" + names.joinIntoString (","));
        }

        // A reference, so the log has to be declared before its recorders.
        juce::StringArray& log;
        juce::String tag;
    };

    // The group takes ownership of the cue; the returned pointer is borrowed and valid until the
    // cue is deleted. Index -1 puts it after the cues already there, so calls in sequence give the
    // rows in sequence.
    Cue* addPlain (CueGroup& group, const juce::String& name)
    {
        auto* c = group.addSubCue (std::make_unique<Cue>(), -1, false);
        c->setName (name);
        return c;
    }

    CueGroup* addGroup (CueGroup& group, const juce::String& name)
    {
        // The static_cast holds because the object handed over on this line was created as a
        // CueGroup.
        auto* g = static_cast<CueGroup*> (group.addSubCue (std::make_unique<CueGroup>(), -1, false));
        g->setName (name);
        return g;
    }

    // Lists the direct children only; a nested group appears by its name, without its content.
    juce::StringArray namesIn (const CueGroup& group)
    {
        juce::StringArray names;

        for (int i = 0; i < group.getNumSubCues(); ++i)
            names.add (group.getSubCue (i)->getName());

        return names;
    }

    /** The rows p0, a group "g" holding c0 and c1, p1 and p2; gives the group. */
    CueGroup* addRowsAroundAGroup (CueGroup& cues)
    {
        addPlain (cues, "p0");
        auto* g = addGroup (cues, "g");
        addPlain (*g, "c0");
        addPlain (*g, "c1");
        addPlain (cues, "p1");
        addPlain (cues, "p2");
        return g;
    }

    struct ListTest : SettingsFolderTest
    {
        // Sets the size on which the drop positions in the tests rest: 600 by 400, with the first
        // row at y = 0. Tests that need scrolling make the tree smaller afterwards.
        void show (CueListUi& tree, CueList& list)
        {
            tree.setCueList (&list);
            tree.setSize (600, 400);
            settle();
        }

        // Adds each row to the selection without deselecting the others, which is why the old
        // selection is cleared first. Every cue passed in needs a row in the tree, since the found
        // item is used without a check.
        void select (CueListUi& tree, std::initializer_list<Cue*> cues)
        {
            tree.clearSelectedItems();

            for (auto* c : cues)
                tree.getRootCueItem()->findItemForCue (c)->setSelected (true, false);
        }

        ModelTestRig::RigBase<ScriptedPrompts> rig { false };
    };

    using CueListUiTest = ListTest;
}

TEST_F (CueListUiTest, RowHeightsFollowTheKindAndTheShowMode)
{
    CueList list (rig.dm.get());
    auto* plain = addPlain (list, "plain");
    auto* group = addGroup (list, "group");
    CueListUi tree;
    show (tree, list);

    struct Case { Cue* cue; bool showMode; int height; };
    // Only the group's row depends on the mode: 35 in Edit and 63 in Show, while a plain cue keeps
    // 30 in both. Many tests below work out their y positions from the 30 and the 35.
    const Case cases[] = { { plain, false, 30 }, { plain, true, 30 }, { group, false, 35 }, { group, true, 63 } };

    for (auto& c : cases)
    {
        tree.setShowMode (c.showMode);
        EXPECT_EQ (tree.getRootCueItem()->findItemForCue (c.cue)->getItemHeight(), c.height);
    }

    auto doomed = std::make_unique<Cue>();
    // The item outlives its cue here. It has to notice that and fall back to a fixed height and
    // name instead of using the dead pointer.
    CueListUiItem orphan (doomed.get());
    doomed.reset();
    EXPECT_EQ (orphan.getItemHeight(), 20);
    EXPECT_EQ (orphan.getUniqueName(), "No Cue");
    // The uid serves as the unique name, which JUCE uses to recognise rows when it saves and
    // restores openness. Two cues with the same name therefore stay distinct.
    EXPECT_EQ (tree.getRootCueItem()->findItemForCue (plain)->getUniqueName(), juce::String (plain->getUid()));
}

TEST_F (CueListUiTest, StateColoursLetTheLaterRuleWin)
{
    CueList list (rig.dm.get());
    auto* cue = static_cast<StubCue*> (list.addSubCue (std::make_unique<StubCue>(), -1, false));

    struct Case { bool current, running, next; juce::uint32 colour; };
    // The order of strength is next, then running, then current. For example, a cue that is all
    // three at once gets 0xffa3e757, the same as one that is just next.
    const Case cases[] = { { false, false, false, 0xff373737 }, { true, false, false, 0xff1cade1 },
                           { true, true, false, 0xff71cbec }, { false, true, false, 0xff71cbec },
                           { true, true, true, 0xffa3e757 }, { false, false, true, 0xffa3e757 } };

    for (auto& c : cases)
    {
        // Current and next are set on the real cue, while running comes from the stub, so no cue
        // has to be played.
        cue->setIsCurrentCue (c.current);
        cue->running = c.running;
        cue->setIsNextCue (c.next);
        EXPECT_EQ (Content::getStateColour (*cue).getARGB(), c.colour) << c.current << c.running << c.next;
    }
}

TEST_F (CueListUiTest, RowLayoutFollowsItsFormulas)
{
    CueList list (rig.dm.get());
    auto* plain = list.addSubCue (std::make_unique<StubCue>(), -1, false);
    // Gives the plain row a duration; the table below expects a fade button on it and none on the
    // group.
    static_cast<StubCue*> (plain)->duration = 1000;
    auto* group = addGroup (list, "g");
    CueListUi tree;
    show (tree, list);

    struct Case { Cue* cue; int w, h; juce::Rectangle<int> number, name, duration, wait, fade, waitButton; };
    // The first name ends at 44 + 210 = 254, which leaves 346. The wait button starts at 600 - 228
    // = 372 and the wait text 21 further on at 393; the duration fills 275 to 372. In the group
    // the name ends at 250, 400 - 99 = 301, and the wait text starts at 301 + 24 = 325, with the
    // duration from 274 to 301.
    const Case cases[] = {
        // c = 21, number 1 wide, name at 21 + 1 + 22 (22.5 to even) = 44, 210 wide;
        // m = [0.66 * 346] = 228
        { plain, 600, 30, { 21, 2, 1, 26 }, { 44, 2, 210, 26 }, { 275, 2, 97, 26 }, { 393, 2, 207, 26 },
          { 254, 4, 21, 21 }, { 372, 4, 21, 21 } },
        // group of 35: c = 24 (0.7f × 35 lies just below 24.5), number 60, name at 24 + 60 + 26 = 110,
        // m = [0.66 * 150] = 99
        { group, 400, 35, { 24, 2, 60, 31 }, { 110, 2, 140, 31 }, { 274, 2, 27, 31 }, { 325, 2, 75, 31 }, {}, {} },
    };

    for (auto& c : cases)
    {
        // The content is built directly on the tree's item, so its size can be chosen freely and
        // does not follow the tree's width.
        Content content (tree.getRootCueItem()->findItemForCue (c.cue));
        content.setSize (c.w, c.h);
        EXPECT_EQ (content.getNumberArea(), c.number);
        EXPECT_EQ (content.getNameArea(), c.name);
        EXPECT_EQ (content.getDurationArea(), c.duration);
        EXPECT_EQ (content.getWaitArea(), c.wait);
        // An empty rectangle in the table means that the row has no such button at all, as for the
        // group.
        EXPECT_EQ (content.getFadeButton() != nullptr, ! c.fade.isEmpty());
        EXPECT_EQ (content.getWaitButton() != nullptr, ! c.waitButton.isEmpty());

        if (auto* b = content.getFadeButton())
        {
            EXPECT_EQ (b->getBounds(), c.fade);
            EXPECT_EQ (b->getName(), "fadeButton");
            EXPECT_EQ (b->getTooltip(), "Change Fade Time");
        }

        if (auto* b = content.getWaitButton())
        {
            EXPECT_EQ (b->getBounds(), c.waitButton);
            EXPECT_EQ (b->getName(), "waitButton");
            EXPECT_EQ (b->getTooltip(), "Change Wait Times");
        }
    }
}

TEST_F (CueListUiTest, MenuSetsTheNextCueRenamesAndRemoves)
{
    const auto menu = CueListUiItem::createMenu();
    juce::StringArray texts;
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }

    EXPECT_EQ (texts, list ({ "Set as next cue", "Rename Cue", "Remove Cue" }));
    // The ids belong to the actions and not to the positions: the first entry has id 3.
    // performMenuAction() is called with these ids, so moving an entry must not renumber them.
    EXPECT_EQ (ids, juce::Array<int> ({ 3, 1, 2 }));

    CueList cues (rig.dm.get());
    auto* a = addPlain (cues, "a");
    auto* b = addPlain (cues, "b");
    CueListUi tree;
    show (tree, cues);
    auto* rowB = tree.getRootCueItem()->findItemForCue (b);

    rowB->performMenuAction (CueListUiItem::setNextItem);
    EXPECT_EQ (cues.getNextCue(), b);

    // Holds the name box open instead of showing it, so the test can look at its label and then
    // answer it.
    HeldWidgetPrompts nameBoxes;
    {
        // The override lasts until the end of this block, so the rename and its answer both have
        // to happen inside it.
        WidgetPrompts::ScopedOverride answering (nameBoxes);
        rowB->performMenuAction (CueListUiItem::renameItem);
        ASSERT_EQ (nameBoxes.nameBoxes.size(), 1u);
        EXPECT_EQ (nameBoxes.nameBoxes.front().box.label, "New name:");
        EXPECT_TRUE (nameBoxes.answerNameBox (true, "Chorus"));
    }
    EXPECT_EQ (b->getName(), "Chorus");

    // Row a is selected but the menu action runs on row b. It is a that goes, so removing works on
    // the selection and not on the row whose menu was opened.
    select (tree, { a });
    rig.prompts.answerYes = true;
    rowB->performMenuAction (CueListUiItem::removeItem);
    EXPECT_EQ (namesIn (cues), list ({ "Chorus" }));
}

TEST_F (CueListUiTest, DeleteKeysAskOnceAndDeleteAGroupWithItsChildrenOnce)
{
    CueList cues (rig.dm.get());
    auto* a = addPlain (cues, "a");
    auto* g = addGroup (cues, "g");
    auto* inner = addPlain (*g, "inner");
    addPlain (*g, "inner2");
    auto* b = addPlain (cues, "b");
    CueListUi tree;
    show (tree, cues);
    const juce::String question ("Do you want to delete the selected cues?");

    // nothing selected: no question
    EXPECT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), &tree));
    // The Delete key counts as handled even with nothing selected, but the user is not asked
    // anything.
    EXPECT_TRUE (rig.prompts.questions.isEmpty());

    // "No" keeps everything
    select (tree, { a });
    tree.deleteSelectedCues();
    EXPECT_EQ (rig.prompts.questions, list ({ question + "|" + question + "|Yes|No" }));
    // The three are a, g and b; the cues inside g are not counted.
    EXPECT_EQ (cues.getNumSubCues(), 3);

    // Backspace alone does nothing
    rig.prompts.answerYes = true;
    // Returning false leaves the key to other handlers. Backspace deletes only together with Ctrl,
    // as checked at the end.
    EXPECT_FALSE (tree.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey), &tree));
    EXPECT_EQ (cues.getNumSubCues(), 3);

    // a group with one of its children, Shift+Delete
    select (tree, { inner, g });
    juce::StringArray log;
    Recorder recorder (log, "r");
    tree.addSelectionListener (&recorder);
    // Both the group and its child are selected. Deleting the group deletes the child too, so the
    // child must not be deleted a second time on its own. Shift is held, with the answer already
    // set to yes.
    EXPECT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0), &tree));
    EXPECT_EQ (namesIn (cues), list ({ "a", "b" }));
    // One notification for the whole deletion, with an empty selection, and not one for each
    // deleted cue.
    EXPECT_EQ (log, list ({ "r:" }));

    select (tree, { b });
    EXPECT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::ctrlModifier, 0), &tree));
    EXPECT_EQ (namesIn (cues), list ({ "a" }));
}

TEST_F (CueListUiTest, SelectionReachesListenersInTreeOrderLastListenerFirst)
{
    CueList cues (rig.dm.get());
    auto* a = addPlain (cues, "a");
    auto* g = addGroup (cues, "g");
    auto* inner = addPlain (*g, "inner");
    auto* b = addPlain (cues, "b");
    CueListUi tree;
    show (tree, cues);

    juce::StringArray log;
    Recorder first (log, "1"), second (log, "2");
    // The first listener is added twice and a null pointer once; the log below has exactly two
    // entries, so both extra calls are ignored.
    tree.addSelectionListener (&first);
    tree.addSelectionListener (&second);
    tree.addSelectionListener (&first);
    tree.addSelectionListener (nullptr);

    select (tree, { b, inner, a, g });
    tree.notifySelectionListeners();
    // The rows were selected as b, inner, a, g but are reported from top to bottom. The cue
    // "inner" is left out because its group is selected and stands for it. The listener added last
    // is called first.
    EXPECT_EQ (log, list ({ "2:a,g,b", "1:a,g,b" }));
}

TEST_F (CueListUiTest, PollScrollsANextCueOutOfViewIntoViewOnly)
{
    CueList cues (rig.dm.get());

    // 40 rows of 30 pixels make 1200, far more than the 200 pixel view set below, so the tree can
    // scroll.
    for (int i = 0; i < 40; ++i)
        addPlain (cues, juce::String (i));

    CueListUi tree;
    show (tree, cues);
    tree.setSize (600, 200);
    settle();
    auto& viewport = *tree.getViewport();

    cues.setNextCue (cues.getSubCue (1));
    cues.fireCue (cues.getSubCue (1), true);       // next: row 2, in view
    tree.poll();
    // Row 2 spans 60 to 90 and is already visible, so the view must not move at all.
    EXPECT_EQ (viewport.getViewPositionY(), 0);

    cues.setNextCue (cues.getSubCue (29));
    cues.fireCue (cues.getSubCue (29), true);      // next: row 30, below the view
    tree.poll();
    const auto y = viewport.getViewPositionY();
    // Row 30 starts at 900. This and the next check together say that its top edge lies inside the
    // view, without fixing where.
    EXPECT_GT (y + viewport.getViewHeight(), 30 * 30);
    EXPECT_LE (y, 30 * 30);

    tree.poll();                                   // the flag was consumed
    EXPECT_EQ (viewport.getViewPositionY(), y);

    // Without a list the tree has no root item and is disabled, and the last poll() has to cope
    // with that.
    tree.setCueList (nullptr);
    EXPECT_FALSE (tree.isEnabled());
    EXPECT_EQ (tree.getRootItem(), nullptr);
    tree.poll();
}

//==============================================================================
TEST_F (CueListUiTest, AStepOrAnotherTreeOnTheListMovingTheNextCueBringsItIntoView)
{
    CueList cues (rig.dm.get());

    for (int i = 0; i < 40; ++i)
        addPlain (cues, juce::String (i));

    // Both trees show the same list, as the live view and a list window can, and each keeps its
    // own scroll position.
    CueListUi live, window;
    show (live, cues);
    show (window, cues);
    live.setSize (600, 200);
    window.setSize (600, 200);
    settle();

    // True only if the whole row is visible. Row 15, for example, spans 450 to 480, and both ends
    // must lie within the view.
    auto rowInView = [] (CueListUi& tree, int row)
    {
        const auto y = tree.getViewport()->getViewPositionY();
        return y <= row * 30 && row * 30 + 30 <= y + tree.getViewport()->getViewHeight();
    };

    // Steps down (Alt+Down) past the bottom of the view.
    cues.setNextCue (cues.getSubCue (5));
    live.poll();
    EXPECT_EQ (live.getViewport()->getViewPositionY(), 0);   // row 5 is in view

    // Ten steps take the next cue from row 5 to row 15. No cue is fired, so the tree has to follow
    // a next cue that moves without GO.
    for (int i = 0; i < 10; ++i)
        cues.stepNextDown();

    live.poll();
    EXPECT_TRUE (rowInView (live, 15));

    // GO seen first by the other tree, which consumes the list's word for it.
    cues.setNextCue (cues.getSubCue (29));
    cues.fireCue (cues.getSubCue (29), true);
    // Polling this tree first uses up the list's flag. The live tree must then see for itself that
    // the next cue has moved, or it would stay where it was.
    window.poll();
    live.poll();
    EXPECT_TRUE (rowInView (window, 30));
    EXPECT_TRUE (rowInView (live, 30));

    // Scrolled away by the user, the view stays until the next cue moves again.
    live.getViewport()->setViewPosition (0, 0);
    // The next cue has not changed since the last poll, so a view the user moved is left alone.
    live.poll();
    EXPECT_EQ (live.getViewport()->getViewPositionY(), 0);
    // One step up from row 30 gives row 29 at 870 to 900, outside the view that starts at 0.
    cues.stepNextUp();
    live.poll();
    EXPECT_TRUE (rowInView (live, 29));
}

TEST_F (CueListUiTest, ToolItemsAndSnapshotsDropWhereTheRowsSay)
{
    using Details = juce::DragAndDropTarget::SourceDetails;
    CueListToolItem plainTool (CueFactory::plainCue, "Cue", nullptr);
    CueListToolItem groupTool (CueFactory::group, "Cue Group", nullptr);
    // A source that is not a tool item, for the drops that are told apart by their description
    // alone.
    juce::Label someSource;

    struct Case { const char* what; Cue* tool; };
    // list: p0 (0-30), g (closed, 30-65, two children), p1 (65-95), p2 (95-125)
    struct Drop { const char* what; juce::Component* source; juce::String description; int y;
                  // Each drop brings its own check on the list, because the results differ in kind
                  // and not only in their values.
                  std::function<void (CueList&)> check; };

    // The y values pick a part of a row. 88 is 23 pixels into p1's 30, near its bottom, so the
    // marker stands between p1 and p2. 47 is 17 pixels into the group's 35, its middle. 80 is the
    // middle of p1. Unlike a group tool, a plain tool dropped at the top level gets a group of its
    // own.
    const Drop drops[] = {
        { "a plain tool between p1 and p2 is wrapped in a new group below the marker", &plainTool, "CueListToolItem", 88,
          [] (CueList& l) { ASSERT_EQ (l.getNumSubCues(), 5);
                            auto* wrap = l.getSubCue (4);
                            ASSERT_TRUE (wrap->isGroup());
                            EXPECT_EQ (wrap->getNumber(), "4");
                            EXPECT_EQ (wrap->getNumSubCues(), 1);
                            EXPECT_EQ (l.getSubCue (3)->getName(), "p2"); } },
        { "a group tool between p1 and p2 goes in itself at the marker", &groupTool, "CueListToolItem", 88,
          [] (CueList& l) { ASSERT_EQ (l.getNumSubCues(), 5);
                            EXPECT_TRUE (l.getSubCue (3)->isGroup());
                            EXPECT_EQ (l.getSubCue (3)->getNumSubCues(), 0);
                            EXPECT_EQ (l.getSubCue (4)->getName(), "p2"); } },
        { "onto the middle of a closed group below the top: appended", &plainTool, "CueListToolItem", 47,
          [] (CueList& l) { auto* g = static_cast<CueGroup*> (l.getSubCue (1));
                            ASSERT_EQ (g->getNumSubCues(), 3);
                            EXPECT_EQ (namesIn (*g)[0], "c0");
                            EXPECT_EQ (namesIn (*g)[1], "c1");
                            EXPECT_EQ (l.getNumSubCues(), 4); } },
        { "a snapshot onto a plain row: the start of its group", &someSource, "PluginSnapshotListItem", 80,
          [] (CueList& l) { if (CueFactory::createCue (CueFactory::pluginSnapshotCue) == nullptr)
                                EXPECT_EQ (l.getNumSubCues(), 4);
                            else
                                EXPECT_EQ (l.getSubCue (0)->getTypeId(), (int) CueFactory::pluginSnapshotCue); } },
        { "an unknown description creates nothing", &someSource, "Something", 80,
          [] (CueList& l) { EXPECT_EQ (l.getNumSubCues(), 4); } },
    };

    for (auto& d : drops)
    {
        SCOPED_TRACE (d.what);
        CueList cues (rig.dm.get());
        auto* g = addRowsAroundAGroup (cues);
        CueListUi tree;
        show (tree, cues);
        // Closing the group takes its two children off the screen, which gives the row positions
        // listed above.
        tree.getRootCueItem()->findItemForCue (g)->setOpen (false);
        settle();

        const Details details (d.description, d.source, { 100, d.y });

        // Asks for interest before dropping, in the order JUCE's drag container does. A source the
        // tree refuses never reaches itemDropped().
        if (tree.isInterestedInDragSource (details))
            tree.itemDropped (details);

        d.check (cues);
    }
}

TEST_F (CueListUiTest, RowsMoveToTheMarkerAndCopyWithCtrl)
{
    // The rows to select are given by name and the result is the order of all names, so duplicates
    // show when copying. In the first case 85 is 25 pixels into row c, which puts the marker below
    // it.
    struct Case { const char* what; juce::StringArray selected; int y; bool ctrl; juce::StringArray result; };
    // rows a (0-30), b (30-60), c (60-90), d (90-120)
    const Case cases[] = {
        { "down: right below the marker", list ({ "a" }), 85, false, list ({ "b", "c", "a", "d" }) },
        { "two down, order kept", list ({ "a", "b" }), 115, false, list ({ "c", "d", "a", "b" }) },
        { "up: at the marker", list ({ "d" }), 35, false, list ({ "a", "d", "b", "c" }) },
        { "Ctrl copies", list ({ "a", "b" }), 115, true, list ({ "a", "b", "c", "d", "a", "b" }) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CueList cues (rig.dm.get());

        // Each cue's number is set to its own name, so the checks at the end can tell whether a
        // number stayed with its cue.
        for (auto* n : { "a", "b", "c", "d" })
            addPlain (cues, n)->setNumber (n);

        CueListUi tree;
        show (tree, cues);
        tree.clearSelectedItems();

        for (auto& n : c.selected)
            tree.getRootCueItem()->findItemForCue (cues.getSubCue (namesIn (cues).indexOf (n)))->setSelected (true, false);

        // The uids from before the drop, against which the copies are compared.
        juce::Array<juce::uint32> uids;

        for (int i = 0; i < cues.getNumSubCues(); ++i)
            uids.add (cues.getSubCue (i)->getUid());

        // JUCE keeps the current modifier keys in a static, and the drop takes Ctrl from there. It
        // is cleared right after the drop so that the keys do not stay held for later cases and
        // tests.
        juce::ModifierKeys::currentModifiers = c.ctrl ? juce::ModifierKeys::ctrlModifier : juce::ModifierKeys();
        tree.itemDropped ({ "CueListItem", &tree, { 100, c.y } });
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

        EXPECT_EQ (namesIn (cues), c.result);

        if (c.ctrl)
        {
            // The copies stand behind the four originals at index 4 and 5. They need uids of their
            // own and get new numbers in place of the "a" and "b" they were copied from.
            EXPECT_FALSE (uids.contains (cues.getSubCue (4)->getUid()));
            EXPECT_FALSE (uids.contains (cues.getSubCue (5)->getUid()));
            EXPECT_EQ (cues.getSubCue (4)->getNumber(), "4");
            EXPECT_EQ (cues.getSubCue (5)->getNumber(), "5");
        }
        else
        {
            // Moving, unlike copying, leaves each cue's number as it was.
            for (int i = 0; i < cues.getNumSubCues(); ++i)
                EXPECT_EQ (cues.getSubCue (i)->getNumber(), cues.getSubCue (i)->getName());
        }

        // Read without a settle() after the drop, so the tree dropped on has to bring its rows up
        // to date within the call.
        EXPECT_EQ (tree.getRootCueItem()->getNumSubItems(), cues.getNumSubCues());
    }
}

namespace
{
    /** The list as text: a group as its number with its children in brackets, any
        other cue as its name. */
    juce::String describe (const CueGroup& group)
    {
        juce::StringArray parts;

        for (int i = 0; i < group.getNumSubCues(); ++i)
        {
            auto* c = group.getSubCue (i);

            // The group's own name is not written. An empty group gives "2[]", and a cue without a
            // name gives an empty part, which shows as an extra space.
            if (auto* inner = dynamic_cast<const CueGroup*> (c))
                parts.add (inner->getNumber() + "[" + describe (*inner) + "]");
            else
                parts.add (c->getName());
        }

        return parts.joinIntoString (" ");
    }

    /** A row's text as a reader of the tree meets it: indented by depth, a group's
        number before its name. */
    juce::String rowText (const Cue& c, int depth)
    {
        // For example "1 Cue" for a group at the top and ">g01" for the cue inside it.
        return juce::String::repeatedString (">", depth) + (c.isGroup() ? c.getNumber() + " " : juce::String()) + c.getName();
    }

    /** The rows of the tree's open groups, top to bottom, from its items. */
    juce::StringArray rowsOfTheTree (CueListUi& tree)
    {
        juce::StringArray rows;

        for (int i = 0; i < tree.getNumRowsInTree(); ++i)
        {
            auto* row = dynamic_cast<CueListUiItem*> (tree.getItemOnRow (i));
            auto* c = row != nullptr ? row->getCue() : nullptr;
            int depth = 0;

            // Counts the parents below the invisible root item, so a top-level row has depth 0.
            // The loop ends at the item that has no parent of its own.
            for (auto* p = row != nullptr ? row->getParentItem() : nullptr; p != nullptr && p->getParentItem() != nullptr; p = p->getParentItem())
                ++depth;

            // A row whose cue is gone gets a text of its own, so it shows up as a difference in
            // the comparison and does not crash the helper.
            rows.add (c != nullptr ? rowText (*c, depth) : juce::String ("(no cue)"));
        }

        return rows;
    }

    /** The same rows from the list itself; a group closed in the tree hides its cues. */
    void rowsOfTheList (CueListUi& tree, const CueGroup& group, int depth, juce::StringArray& rows)
    {
        for (int i = 0; i < group.getNumSubCues(); ++i)
        {
            auto* c = group.getSubCue (i);
            rows.add (rowText (*c, depth));
            auto* row = tree.getRootCueItem()->findItemForCue (c);

            // A group that has no row in the tree is still followed into its children. Its rows
            // then stand in the expected list and the comparison fails, where skipping them would
            // hide the gap.
            if (auto* inner = dynamic_cast<const CueGroup*> (c); inner != nullptr && (row == nullptr || row->isOpen()))
                rowsOfTheList (tree, *inner, depth + 1, rows);
        }
    }

    /** What is drawn: every row component in the tree's view, by its place, against the
        row item standing there. A component left over from a row that has gone, or one
        drawing another cue than the row at its place, is a row the reader is misled by. */
    void expectTheDrawnRowsMatchTheItems (CueListUi& tree)
    {
        auto* content = tree.getViewport()->getViewedComponent();
        ASSERT_NE (content, nullptr);
        // Keyed by the row's y within the scrolled content, which does not change when the view
        // scrolls and is the same measure as a child component's getY().
        std::map<int, Cue*> cueAtY;

        for (int i = 0; i < tree.getNumRowsInTree(); ++i)
            if (auto* row = dynamic_cast<CueListUiItem*> (tree.getItemOnRow (i)))
                cueAtY[row->getItemPosition (false).getY()] = row->getCue();

        const auto view = tree.getViewport()->getViewArea();
        int drawnInView = 0;

        for (auto* child : content->getChildren())
        {
            // Hidden components and those without content draw no row, so they are not compared.
            if (! child->isVisible() || child->getNumChildComponents() == 0)
                continue;

            auto* rowContent = dynamic_cast<CueListUiItem::CueListUiItemContent*> (child->getChildComponent (0));

            if (rowContent == nullptr)
                continue;

            SCOPED_TRACE ("drawn at y " + juce::String (child->getY()).toStdString());
            const auto found = cueAtY.find (child->getY());
            // A drawn row at a y where no item stands is left over from an earlier state of the
            // list.
            ASSERT_NE (found, cueAtY.end());
            EXPECT_EQ (rowContent->getCue(), found->second);

            // A tree may keep components for rows just outside the view. They must still match
            // their item, but only those in view are counted.
            if (child->getBounds().intersects (view))
                ++drawnInView;
        }

        // Counting the items in view as well catches the opposite error: a row that should be
        // visible but has no component.
        int rowsInView = 0;

        for (auto& [y, c] : cueAtY)
            if (auto* row = tree.getRootCueItem()->findItemForCue (c))
                if (row->getItemPosition (false).withHeight (row->getItemHeight()).intersects (view))
                    ++rowsInView;

        EXPECT_EQ (drawnInView, rowsInView);
    }

    /** The tree against its list, at the top and scrolled to the bottom. */
    void expectTheTreeShowsTheList (CueListUi& tree, const CueList& list)
    {
        juce::StringArray expected;
        rowsOfTheList (tree, list, 0, expected);
        // The items are compared before the first settle() below, so a caller can check the tree
        // straight after a change, before any message has been delivered.
        EXPECT_EQ (rowsOfTheTree (tree).joinIntoString (" "), expected.joinIntoString (" "));

        tree.getViewport()->setViewPosition (0, 0);
        settle();
        expectTheDrawnRowsMatchTheItems (tree);
        // The viewport limits the position to its content, so any value larger than the content
        // goes to the bottom.
        tree.getViewport()->setViewPosition (0, 100000);
        settle();
        expectTheDrawnRowsMatchTheItems (tree);
        // Leaves the tree scrolled to the top for whoever uses it next.
        tree.getViewport()->setViewPosition (0, 0);
        settle();
    }

    // Adds the uid of every cue below the group, with a nested group's own uid ahead of its
    // children's. The uid of the group passed in is not added.
    void collectUids (const CueGroup& group, std::vector<juce::uint32>& uids)
    {
        for (int i = 0; i < group.getNumSubCues(); ++i)
        {
            uids.push_back (group.getSubCue (i)->getUid());

            if (auto* inner = dynamic_cast<const CueGroup*> (group.getSubCue (i)))
                collectUids (*inner, uids);
        }
    }

    /** 17 groups numbered 1 to 17, each holding one cue g01 … g17: what dropping 17
        sound files onto an empty list makes. */
    void fillWithOneCueGroups (CueList& list)
    {
        for (int k = 1; k <= 17; ++k)
        {
            // All the groups share the name "Cue", so it is the number that tells them apart in
            // the texts.
            auto* g = addGroup (list, "Cue");
            g->setNumber (juce::String (k));
            addPlain (*g, "g" + juce::String (k).paddedLeft ('0', 2));
        }
    }
}

TEST_F (CueListUiTest, AMoveLeavesEachCueOnceWhereTheTreeShowsItAlsoAfterReopening)
{
    // Rows before any move: group k on row 2(k - 1), its cue gk on the row below.
    struct Case
    {
        const char* what;
        // Rows 3 to 17, for example, are cue g02 up to cue g09, since group 2 stands on row 2 and
        // group 9 on row 16.
        std::vector<int> rows;      // selected rows; with range, the first and the last
        bool range;
        int closedGroupRow;         // a group row closed before the drag, or -1
        // Counted after closedGroupRow has been closed, when the rows below that group have moved
        // up.
        int dropRow;                // the row the mouse is over at the drop
        // A fraction of 0.25 on a row of 30 is 7.5 pixels, rounded to 8 and added to the row's
        // top.
        float fraction;             // how far down that row
        // The two drops meant for the end of the list use 5 and the others 200. Row 33 is cue g17
        // inside group 17, yet with x = 5 the rows land at the top level, behind that group.
        int x;
        bool ctrl;
        const char* result;
    };

    // A selected group takes its children along, so a child selected with it must not move
    // separately. Rows 6 to 10 end on group 6 without its cue g06 on row 11, and still g06 arrives
    // inside 6. Rows 3 to 17 leave group 2 behind as "2[]", because its only cue was selected and
    // the group was not.
    const Case cases[] = {
        { "shift-selected cue g02 to cue g09, onto the upper half of g01", { 3, 17 }, true, -1, 1, 0.25f, 200, false,
          "1[g01 g02 3[g03] 4[g04] 5[g05] 6[g06] 7[g07] 8[g08] 9[g09]] 2[] 10[g10] 11[g11] 12[g12] 13[g13] 14[g14] 15[g15] 16[g16] 17[g17]" },
        { "the same onto the lower half of g01", { 3, 17 }, true, -1, 1, 0.75f, 200, false,
          "1[g01 g02 3[g03] 4[g04] 5[g05] 6[g06] 7[g07] 8[g08] 9[g09]] 2[] 10[g10] 11[g11] 12[g12] 13[g13] 14[g14] 15[g15] 16[g16] 17[g17]" },
        { "shift-selected groups 4 to 6, down between 12 and 13", { 6, 10 }, true, -1, 24, 0.2f, 200, false,
          "1[g01] 2[g02] 3[g03] 7[g07] 8[g08] 9[g09] 10[g10] 11[g11] 12[g12] 4[g04] 5[g05] 6[g06] 13[g13] 14[g14] 15[g15] 16[g16] 17[g17]" },
        { "group 15 up between 2 and 3", { 28 }, false, -1, 4, 0.2f, 200, false,
          "1[g01] 2[g02] 15[g15] 3[g03] 4[g04] 5[g05] 6[g06] 7[g07] 8[g08] 9[g09] 10[g10] 11[g11] 12[g12] 13[g13] 14[g14] 16[g16] 17[g17]" },
        { "ctrl-selected group 5, cue g09 and group 12, above group 1", { 8, 17, 22 }, false, -1, 0, 0.2f, 200, false,
          "5[g05] g09 12[g12] 1[g01] 2[g02] 3[g03] 4[g04] 6[g06] 7[g07] 8[g08] 9[] 10[g10] 11[g11] 13[g13] 14[g14] 15[g15] 16[g16] 17[g17]" },
        { "cue g03 and group 7 into the middle of closed group 10", { 5, 12 }, false, 18, 18, 0.5f, 200, false,
          "1[g01] 2[g02] 3[] 4[g04] 5[g05] 6[g06] 8[g08] 9[g09] 10[g10 g03 7[g07]] 11[g11] 12[g12] 13[g13] 14[g14] 15[g15] 16[g16] 17[g17]" },
        { "cue g01 and group 17 to the end of the list", { 1, 32 }, false, -1, 33, 0.75f, 5, false,
          "1[] 2[g02] 3[g03] 4[g04] 5[g05] 6[g06] 7[g07] 8[g08] 9[g09] 10[g10] 11[g11] 12[g12] 13[g13] 14[g14] 15[g15] 16[g16] g01 17[g17]" },
        { "a group and a cue inside another group, into that one's parent", { 2, 5 }, false, -1, 9, 0.75f, 200, false,
          "1[g01] 3[] 4[g04] 5[g05 2[g02] g03] 6[g06] 7[g07] 8[g08] 9[g09] 10[g10] 11[g11] 12[g12] 13[g13] 14[g14] 15[g15] 16[g16] 17[g17]" },
        { "Ctrl copies cue g02 and group 3 to the end", { 3, 5 }, true, -1, 33, 0.75f, 5, true,
          "1[g01] 2[g02] 3[g03] 4[g04] 5[g05] 6[g06] 7[g07] 8[g08] 9[g09] 10[g10] 11[g11] 12[g12] 13[g13] 14[g14] 15[g15] 16[g16] 17[g17] g02 18[g03]" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Declared outside the block so that the stored list outlives the cues and trees it was
        // written from.
        juce::ValueTree saved ("CueList");
        std::vector<juce::uint32> uidsBefore;

        {
            CueList cues (rig.dm.get());
            fillWithOneCueGroups (cues);
            collectUids (cues, uidsBefore);

            // The second tree gets no drop. It learns of the move only through the list's
            // messages, which is why it is checked after settle().
            CueListUi tree, other;
            show (tree, cues);
            show (other, cues);

            if (c.closedGroupRow >= 0)
                tree.getItemOnRow (c.closedGroupRow)->setOpen (false);

            settle();
            tree.clearSelectedItems();

            // Selecting every row from first to last has the effect of a Shift selection; the real
            // mouse version is tested separately below.
            if (c.range)
                for (int r = c.rows.front(); r <= c.rows.back(); ++r)
                    tree.getItemOnRow (r)->setSelected (true, false);
            else
                for (auto r : c.rows)
                    tree.getItemOnRow (r)->setSelected (true, false);

            auto* over = tree.getItemOnRow (c.dropRow);
            ASSERT_NE (over, nullptr);
            // The drop position is relative to the visible part of the tree, so the row has to be
            // scrolled into view before its place is read.
            tree.scrollToKeepItemVisible (over);
            settle();
            const auto place = over->getItemPosition (true);
            const auto y = place.getY() + juce::roundToInt (c.fraction * (float) over->getItemHeight());

            juce::ModifierKeys::currentModifiers = c.ctrl ? juce::ModifierKeys::ctrlModifier : juce::ModifierKeys();
            tree.itemDropped ({ "CueListItem", &tree, { c.x, y } });
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

            // The tree dropped on at once; it and another tree on the list once the
            // list's change messages have arrived.
            {
                // The tree must already be right here, before the list's messages arrive, because
                // it repaints from these rows.
                SCOPED_TRACE ("at the drop");
                expectTheTreeShowsTheList (tree, cues);
            }

            settle();
            EXPECT_EQ (describe (cues), juce::String (c.result));

            {
                SCOPED_TRACE ("the tree dropped on");
                expectTheTreeShowsTheList (tree, cues);
            }
            {
                SCOPED_TRACE ("another tree of the list");
                expectTheTreeShowsTheList (other, cues);
            }

            std::vector<juce::uint32> uidsAfter;
            collectUids (cues, uidsAfter);
            auto sorted = uidsAfter;
            std::sort (sorted.begin(), sorted.end());
            // Equal uids stand next to each other once sorted, so finding no neighbours alike
            // means that no uid occurs twice.
            EXPECT_EQ (std::adjacent_find (sorted.begin(), sorted.end()), sorted.end());

            // Each old uid must still be there exactly once: a move neither loses a cue nor gives
            // it a new uid, and copying leaves the originals alone.
            for (auto uid : uidsBefore)
                EXPECT_EQ (std::count (uidsAfter.begin(), uidsAfter.end(), uid), 1);

            // The Ctrl case copies g02, group 3 and its cue g03, which makes three new cues. Moves
            // add none.
            EXPECT_EQ (uidsAfter.size(), uidsBefore.size() + (c.ctrl ? 3u : 0u));

            cues.saveToTree (saved);
        }

        // Reopened from the stored text, as a project is.
        const auto text = saved.toXmlString();
        CueList reopened (rig.dm.get());
        // The list goes through XML text and back, so the result also depends on what survives as
        // text and not only on the tree in memory.
        reopened.loadFromTree (juce::ValueTree::fromXml (text), false);
        EXPECT_EQ (describe (reopened), juce::String (c.result));

        CueListUi tree;
        show (tree, reopened);
        expectTheTreeShowsTheList (tree, reopened);
    }
}

// Sends mouse events through the window's peer, so that JUCE's own selection and drag handling is
// tested together with the drop, with the same move as the first case above.
TEST_F (CueListUiTest, ARealShiftSelectAndDragOfManyRowsShowsEachCueOnce)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    parkThePointer();
    // JUCE starts a drag through a parent that is a DragAndDropContainer, so the tree needs one
    // around it.
    struct Holder : juce::Component, juce::DragAndDropContainer {};
    Holder holder;
    holder.setBounds (100, 100, 600, 400);
    CueList cues (rig.dm.get());
    fillWithOneCueGroups (cues);
    CueListUi tree;
    tree.setCueList (&cues);
    tree.setBounds (holder.getLocalBounds());
    holder.addAndMakeVisible (tree);
    holder.addToDesktop (0);
    holder.setVisible (true);
    // The events go through the peer, which exists only once the holder is on the desktop.
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return holder.getPeer() != nullptr && holder.isShowing(); }));
    settle();

    juce::int64 time = juce::Time::currentTimeMillis();
    // Sends one event, 20 ms later than the last by its time stamp, and then runs the message loop
    // so that it is handled before the next. The modifier keys are set in the static as well as in
    // the event, since code may read either.
    auto send = [&] (juce::Point<int> where, bool down, juce::ModifierKeys keys = {})
    {
        using Source = juce::MouseInputSource;
        auto mods = keys;

        if (down)
            mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

        juce::ModifierKeys::currentModifiers = mods;
        holder.getPeer()->handleMouseEvent (Source::InputSourceType::mouse, where.toFloat(), mods,
                                            Source::defaultPressure, Source::defaultOrientation, time += 20);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };
    // Worked out anew at each call from the row's place in the view, so a position taken before
    // scrolling must not be used after it.
    auto rowCentre = [&] (int row)
    {
        auto* item = tree.getItemOnRow (row);
        return holder.getLocalPoint (&tree, item->getItemPosition (true).withHeight (item->getItemHeight()).getCentre());
    };
    // A click is three events: the pointer arrives with the button up, presses, and releases.
    auto clickRow = [&] (int row, juce::ModifierKeys keys)
    {
        const auto at = rowCentre (row);
        send (at, false, keys);
        send (at, true, keys);
        send (at, false, keys);
    };

    // Cue g02, then shift to cue g09 (scrolled into view first), dragged onto cue g01.
    clickRow (3, {});
    tree.scrollToKeepItemVisible (tree.getItemOnRow (17));
    settle();
    clickRow (17, juce::ModifierKeys::shiftModifier);
    // Cue g02 and groups 3 to 9 make 8. The cues inside those groups are selected too but are
    // covered by their groups.
    EXPECT_EQ (tree.getSelectedCues().size(), 8);

    const auto from = rowCentre (17);
    send (from, false);
    // Pressing on a row that is already selected must keep the whole selection, or only this row
    // would be dragged.
    send (from, true);
    // Scrolls while the button is down so that row 1 is visible as the target. The start point was
    // taken before this and stays where the press was.
    tree.getViewport()->setViewPosition (0, 0);
    settle();
    // Six pixels above the centre of a 30 pixel row is 9 pixels from its top, in its upper half.
    const auto to = rowCentre (1).translated (0, -6);

    // Ten small moves and not one jump, so that the drag starts and passes over rows on the way.
    // The last, with k = 10, is exactly the target.
    for (int k = 1; k <= 10; ++k)
        send (from + (to - from) * k / 10, true);

    send (to, false);

    for (int i = 0; i < 10; ++i)
        settle();

    EXPECT_EQ (describe (cues), juce::String ("1[g01 g02 3[g03] 4[g04] 5[g05] 6[g06] 7[g07] 8[g08] 9[g09]] 2[] 10[g10] 11[g11] 12[g12] "
                                              "13[g13] 14[g14] 15[g15] 16[g16] 17[g17]"));
    expectTheTreeShowsTheList (tree, cues);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);   // the drag image fades out
    // Taken off the desktop before the tree, which was declared after it, is destroyed.
    holder.removeFromDesktop();
}

TEST_F (CueListUiTest, CtrlCopiesMadeWithinMillisecondsGetUidsNoOtherCueHas)
{
    CueList cues (rig.dm.get());
    auto* group = addGroup (cues, "group");

    for (int i = 0; i < 3; ++i)
        addPlain (*group, "in group");

    for (int i = 0; i < 150; ++i)
        addPlain (cues, "plain");

    CueListUi tree;
    show (tree, cues);

    // Every row selected and copied below the last, as a Ctrl-drop copies; three times over.
    for (int round = 0; round < 3; ++round)
    {
        tree.clearSelectedItems();

        // Selects only the top-level rows; the group brings its three cues along.
        for (int i = 0; i < tree.getRootCueItem()->getNumSubItems(); ++i)
            tree.getRootCueItem()->getSubItem (i)->setSelected (true, false);

        // Calls the copying step directly with the end of the list as its target, so many copies
        // are made in one go without mouse positions.
        CueListUiItem::moveCuesInto (tree.getSelectedCues(), &cues, cues.getNumSubCues(), true);
        // Gives the new cues rows, so that the next round selects and copies them too. The count
        // doubles each time: 154, 308, 616, 1232.
        tree.getRootCueItem()->updateSubItems();
    }

    // Starts with the list's own uid, so a copy that got the same one would be found as well.
    std::vector<juce::uint32> uids { cues.getUid() };
    // A std::function, because the lambda calls itself by name.
    std::function<void (const CueGroup&)> collect = [&] (const CueGroup& g)
    {
        for (int i = 0; i < g.getNumSubCues(); ++i)
        {
            uids.push_back (g.getSubCue (i)->getUid());

            if (auto* inner = dynamic_cast<const CueGroup*> (g.getSubCue (i)))
                collect (*inner);
        }
    };
    collect (cues);

    ASSERT_EQ (uids.size(), (size_t) (1 + 154 * 8));   // the list and its 154 cues, doubled three times
    std::sort (uids.begin(), uids.end());
    EXPECT_EQ (std::adjacent_find (uids.begin(), uids.end()), uids.end());
}

TEST_F (CueListUiTest, DropsOntoTheMiddleOfAnOpenGroupGoInsideItAfterItsLastCue)
{
    using Details = juce::DragAndDropTarget::SourceDetails;
    CueListToolItem plainTool (CueFactory::plainCue, "Cue", nullptr);
    juce::Label someSource;

    // The maker is a static shared by the whole program. It is replaced by one that opens no file,
    // as the dropped paths need not exist, and put back at the end of the test.
    auto saved = CueListUiItem::audioCueMaker;
    CueListUiItem::audioCueMaker = [] (const juce::File& f, DataModule*)
    {
        auto cue = std::make_unique<Cue> (CueFactory::audioCue);
        cue->setName (f.getFileName());
        return cue;
    };

    // p0 (0-30), group 2 open (30-65) holding c0 (65-95) and c1 (95-125), p1 (125-155), p2 (155-185);
    // the middle half of the group's row is 38-57.
    struct Case { const char* what; int y; juce::StringArray selected; bool ctrl; bool file; bool tool; const char* result; };
    // A quarter of the group's 35 pixels is 8.75, so with its top at 30 the middle runs from about
    // 39 to 56, the two edge cases. 33 and 60 lie outside it, and in both the row goes before the
    // group. A plain tool dropped into the group is not wrapped in another one.
    const Case cases[] = {
        { "a tool item onto the middle",        47, {}, false, false, true,  "p0 2[c0 c1 ] p1 p2" },
        { "just below the middle's top",        39, {}, false, false, true,  "p0 2[c0 c1 ] p1 p2" },
        { "just above the middle's bottom",     56, {}, false, false, true,  "p0 2[c0 c1 ] p1 p2" },
        { "a row from below",                   47, { "p2" }, false, false, false, "p0 2[c0 c1 p2] p1" },
        { "a row from above",                   47, { "p0" }, false, false, false, "2[c0 c1 p0] p1 p2" },
        { "its own first cue goes last",        47, { "c0" }, false, false, false, "p0 2[c1 c0] p1 p2" },
        { "two rows, order kept",               47, { "p1", "p2" }, false, false, false, "p0 2[c0 c1 p1 p2]" },
        { "Ctrl copies",                        47, { "p0" }, true, false, false, "p0 2[c0 c1 p0] p1 p2" },
        { "a sound file",                       47, {}, false, true, false, "p0 2[c0 c1 one.wav] p1 p2" },
        { "the row's top quarter: before the group", 33, { "p2" }, false, false, false, "p0 p2 2[c0 c1] p1" },
        { "the row's bottom quarter: before the group", 60, { "p2" }, false, false, false, "p0 p2 2[c0 c1] p1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CueList cues (rig.dm.get());
        auto* g = addRowsAroundAGroup (cues);
        g->setNumber ("2");
        CueListUi tree;
        show (tree, cues);
        // A group starts open; the row positions above depend on it.
        ASSERT_TRUE (tree.getRootCueItem()->findItemForCue (g)->isOpen());

        if (c.file)
        {
            tree.filesDropped ({ "/tmp/one.wav" }, 100, c.y);
        }
        else if (c.tool)
        {
            tree.itemDropped (Details ("CueListToolItem", &plainTool, { 100, c.y }));
        }
        else
        {
            tree.clearSelectedItems();

            for (auto& name : c.selected)
            {
                // A name is looked up at the top level first and then inside the group, which is
                // where c0 is found.
                const auto at = namesIn (cues).indexOf (name);
                auto* cue = at >= 0 ? cues.getSubCue (at) : g->getSubCue (namesIn (*g).indexOf (name));
                tree.getRootCueItem()->findItemForCue (cue)->setSelected (true, false);
            }

            juce::ModifierKeys::currentModifiers = c.ctrl ? juce::ModifierKeys::ctrlModifier : juce::ModifierKeys();
            tree.itemDropped (Details ("CueListItem", &tree, { 100, c.y }));
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        }

        // A new plain cue has no name: it shows as the empty word after c1.
        EXPECT_EQ (describe (cues), c.result);

        settle();
        juce::StringArray listed;
        // Items and list are compared in full here, so rows that are out of order or left over
        // also fail the case.
        rowsOfTheList (tree, cues, 0, listed);
        EXPECT_EQ (rowsOfTheTree (tree), listed);
    }

    // While dragging over the middle the group is marked as the target; elsewhere not.
    {
        CueList cues (rig.dm.get());
        addPlain (cues, "p0");
        auto* g = addGroup (cues, "g");
        addPlain (*g, "c0");
        addPlain (cues, "p1");
        CueListUi tree;
        show (tree, cues);
        // Searches by name at every call, because the marker is absent when no group is targeted
        // and an old pointer to it could not be relied on.
        auto marker = [&tree] { return CuePageTestRig::findChild<juce::Component> (tree, "groupDropMarker"); };

        tree.itemDragEnter (Details ("CueListToolItem", &plainTool, { 100, 47 }));
        ASSERT_NE (marker(), nullptr);
        EXPECT_TRUE (marker()->isVisible());
        // The marker starts at the top of the group's row, which follows p0's 30 pixels.
        EXPECT_EQ (marker()->getY(), 30);
        tree.setSize (600, 160);
        EXPECT_TRUE (writeArtifactPng (tree, "cue-tree-drop-onto-an-open-group.png"));

        // y = 80 lies on c0, which is inside the group but not on the group's own row, so the
        // marker goes.
        tree.itemDragMove (Details ("CueListToolItem", &plainTool, { 100, 80 }));
        EXPECT_EQ (marker(), nullptr);

        // Dragged files take a separate set of callbacks from dragged items. Both have to set the
        // marker and clear it on leaving.
        tree.fileDragMove ({ "/tmp/one.wav" }, 100, 47);
        EXPECT_NE (marker(), nullptr);
        tree.fileDragExit ({ "/tmp/one.wav" });
        EXPECT_EQ (marker(), nullptr);

        tree.itemDragMove (Details ("CueListToolItem", &plainTool, { 100, 47 }));
        EXPECT_NE (marker(), nullptr);
        tree.itemDragExit (Details ("CueListToolItem", &plainTool, { 100, 47 }));
        EXPECT_EQ (marker(), nullptr);
    }

    // Put back for the tests that run later in the same process and need the real maker.
    CueListUiItem::audioCueMaker = saved;
}

TEST_F (CueListUiTest, SoundFilesBecomeAudioCuesInTheOrderDropped)
{
    auto saved = CueListUiItem::audioCueMaker;
    CueListUiItem::audioCueMaker = [] (const juce::File& f, DataModule* dm)
    {
        // The maker is handed the data module, which a real audio cue may need; this check covers
        // that argument on the way from the drop.
        EXPECT_NE (dm, nullptr);
        auto cue = std::make_unique<Cue> (CueFactory::audioCue);
        cue->setName (f.getFileName());
        return cue;
    };

    CueList cues (rig.dm.get());
    addPlain (cues, "p0");
    auto* g = addGroup (cues, "g");
    CueListUi tree;
    show (tree, cues);

    // onto the middle of the empty group (30-65), below the top
    tree.filesDropped ({ "/tmp/one.wav", "/tmp/song.mp3", "/tmp/two.WAV", "/tmp/three.aiff", "/tmp/four.aif",
                         "/tmp/dir.wav\\noext" }, 100, 47);
    // The .mp3 and the path that has ".wav" only in its middle are passed over. The extension is
    // compared without regard to case, so "two.WAV" is taken, and the order of the drop is kept.
    EXPECT_EQ (namesIn (*g), list ({ "one.wav", "two.WAV", "three.aiff", "four.aif" }));
    // The cues went into the group, so the list itself still holds just p0 and g.
    EXPECT_EQ (cues.getNumSubCues(), 2);

    CueListUiItem::audioCueMaker = saved;
}

TEST_F (CueListUiTest, DroppedSoundFilesShowTheirLengthsOnceTheFilesAreRead)
{
    using namespace AudioCueTestFiles;
    TempFolder temp;
    juce::StringArray paths;

    // One file more than there are players: the last takes a player from a cue whose
    // file may still be being read.
    for (int k = 1; k <= 17; ++k)
        paths.add (write (temp.folder, "g" + juce::String (k).paddedLeft ('0', 2), Kind::wav, 1, 44100.0, 4410 * k).getFullPathName());

    CueList cues (rig.dm.get());
    CueListUi tree;
    show (tree, cues);
    std::vector<std::unique_ptr<ChangeCounter>> owned;

    tree.filesDropped (paths, 100, 5);
    // Dropped on an empty list, each file gets a group of its own, so there are 17 groups with the
    // audio cue as the first child of each.
    ASSERT_EQ (cues.getNumSubCues(), 17);
    std::vector<Cue*> made;

    for (int k = 0; k < 17; ++k)
    {
        auto* c = cues.getSubCue (k)->isGroup() ? static_cast<CueGroup*> (cues.getSubCue (k))->getSubCue (0) : nullptr;
        ASSERT_NE (c, nullptr);
        made.push_back (c);
        // Held by pointer because the cue keeps the listener's address, which would change if the
        // vector moved its elements while growing.
        owned.push_back (std::make_unique<ChangeCounter>());
        c->addChangeListener (owned.back().get());
    }

    for (int k = 0; k < 17; ++k)
    {
        SCOPED_TRACE (made[(size_t) k]->getName());
        // File k has 4410 * k frames at 44100 per second, which is 100 ms times k. The loop counts
        // from 0, hence k + 1, and the last file is 1700 ms long.
        const auto length = (juce::int64) (100 * (k + 1));
        // The length is not there right after the drop, so the test waits for it and prints the
        // last value if it does not come.
        EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return made[(size_t) k]->getDuration() == length; }))
            << made[(size_t) k]->getDuration();
        EXPECT_GT (owned[(size_t) k]->count, 0);   // which repaints its row
    }

    // The counters are destroyed before the list, being declared after it, so they are taken off
    // the cues first.
    for (int k = 0; k < 17; ++k)
        made[(size_t) k]->removeChangeListener (owned[(size_t) k].get());
}

TEST_F (CueListUiTest, DroppedFilesThatNoAudioCueTakesAreToldInOneLine)
{
    auto saved = CueListUiItem::audioCueMaker;
    CueListUiItem::audioCueMaker = [] (const juce::File& f, DataModule*)
    {
        auto cue = std::make_unique<Cue> (CueFactory::audioCue);
        cue->setName (f.getFileName());
        return cue;
    };

    // What is dropped, the names of the cues made from it, and the single warning expected, or
    // null for none.
    struct Case { juce::StringArray dropped; juce::StringArray made; const char* told; };
    // The warning names the first refused file and counts the rest. From rain.oga, two.flac and
    // notes it says "and 2 other files", with two refused "and 1 other file", and with one it
    // gives no count. The files that can be played are still taken.
    const Case cases[] = {
        { { "/show/rain.ogg" }, {},
          "Audio Cue|\"rain.ogg\" was not taken: audio cues play \".wav\", \".aif\" and \".aiff\" files." },
        { { "/show/rain.oga", "/show/one.wav", "/show/two.flac", "/show/notes" }, { "one.wav" },
          "Audio Cue|\"rain.oga\" and 2 other files were not taken: audio cues play \".wav\", \".aif\" and \".aiff\" files." },
        { { "/show/a.flac", "/show/b.AIFF" }, { "b.AIFF" },
          "Audio Cue|\"a.flac\" was not taken: audio cues play \".wav\", \".aif\" and \".aiff\" files." },
        { { "/show/a.flac", "/show/b.ogg" }, {},
          "Audio Cue|\"a.flac\" and 1 other file were not taken: audio cues play \".wav\", \".aif\" and \".aiff\" files." },
        { { "/show/one.wav", "/show/two.aif" }, { "one.wav", "two.aif" }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dropped.joinIntoString (" "));
        // The rig is shared by all the cases, so the warnings of the one before have to be
        // cleared.
        rig.prompts.warnings.clear();
        CueList cues (rig.dm.get());
        addPlain (cues, "p0");
        auto* g = addGroup (cues, "g");
        CueListUi tree;
        show (tree, cues);

        tree.filesDropped (c.dropped, 100, 47);   // onto the middle of the empty group
        EXPECT_EQ (namesIn (*g), c.made);

        if (c.told == nullptr)
            EXPECT_TRUE (rig.prompts.warnings.isEmpty());
        else
            EXPECT_EQ (rig.prompts.warnings, juce::StringArray { juce::String (c.told) });
    }

    CueListUiItem::audioCueMaker = saved;
}

TEST_F (CueListUiTest, MovedCuesTakeTheirTriggersToTheNewList)
{
    CueList from (rig.dm.get()), to (rig.dm.get());
    addPlain (from, "stays");
    auto* moved = addPlain (from, "moved");
    // Once active, the trigger is counted by the list that holds the cue, as the assertion below
    // confirms before the move.
    moved->setMidiTriggerActive (true);
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    moved->getMidiTrigger().setMessage (note);
    addPlain (to, "other");
    ASSERT_EQ (from.getNumTriggers(), 1);

    CueListUi source, target;
    show (source, from);
    show (target, to);
    select (source, { moved });

    // below the last row of the other window
    target.itemDropped ({ "CueListItem", &source, { 100, 300 } });
    ASSERT_EQ (namesIn (to), list ({ "other", "moved" }));
    // The trigger has to leave the old list with its cue. If it stayed, a matching note would make
    // that list act on a cue it no longer holds.
    EXPECT_EQ (from.getNumTriggers(), 0);
    EXPECT_EQ (to.getNumTriggers(), 1);

    // The list receives the message first and the test then calls tick() before it looks, so both
    // calls are needed for the cue to become active.
    to.handleIncomingMidiMessage (nullptr, note);
    to.tick (nullptr);
    EXPECT_TRUE (moved->isActive());

    settle();
    // The row is new in this tree, hence the settle() before it is selected.
    select (target, { moved });
    rig.prompts.answerYes = true;
    target.deleteSelectedCues();
    EXPECT_EQ (to.getNumTriggers(), 0);

    // the old list's next match must find nothing of the deleted cue
    from.handleIncomingMidiMessage (nullptr, note);
    // Both lists get the same note again after the cue has been deleted. A trigger left behind in
    // either would reach for the deleted cue here.
    from.tick (nullptr);
    to.handleIncomingMidiMessage (nullptr, note);
    to.tick (nullptr);
    EXPECT_EQ (namesIn (from), list ({ "stays" }));
    EXPECT_FALSE (from.getSubCue (0)->isActive());
}

//==============================================================================
TEST_F (CueListUiTest, PictureOfATreeWithGroupsRunningNextAndCurrentCues)
{
    // Declared outside the block for the reason given for every default look: the components that
    // use it must be gone before it is reset and destroyed.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        CueList cues (rig.dm.get());
        auto* intro = addGroup (cues, "Intro");
        intro->setNumber ("1");
        auto* current = addPlain (*intro, "House lights down");
        current->setPostWait (2000);
        auto* running = static_cast<StubCue*> (intro->addSubCue (std::make_unique<StubCue> (), -1, false));
        running->setName ("Pad swell");
        running->running = true;
        running->duration = 12000;
        running->progress = 0.4f;
        running->setMidiTriggerActive (true);
        auto* waiting = addPlain (*intro, "Click track");
        waiting->setPreWait (5000);
        auto* verse = addGroup (cues, "Verse");
        verse->setNumber ("2");
        auto* next = addPlain (*verse, "Verse patch");
        addPlain (*verse, "Lead delay");
        auto* closed = addGroup (cues, "Outro");
        closed->setNumber ("3");
        addPlain (*closed, "Fade out");
        addPlain (cues, "Blackout");

        // Starts a cue with a pre-wait of 5000, and the 20 ticks let it get under way, so the
        // picture shows a waiting row.
        cues.fireCue (waiting, false);

        for (int i = 0; i < 20; ++i)
            cues.tick (nullptr);

        // Set by hand after the firing, so the current and next cues in the picture are the chosen
        // ones whatever the firing did to them.
        cues.setCurrentCue (current);
        cues.setNextCue (next);

        CueListUi tree;
        show (tree, cues);
        tree.setSize (700, 380);
        tree.getRootCueItem()->findItemForCue (closed)->setOpen (false);
        tree.getRootCueItem()->findItemForCue (next)->setSelected (true, true);
        settle();

        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile ("cue-tree.png");
        // A JUCE FileOutputStream writes at the end of a file that exists, so the old picture has
        // to be deleted first.
        file.deleteFile();
        const auto image = tree.createComponentSnapshot (tree.getLocalBounds(), true, 1.0f);
        {
            // The block closes the stream, which writes out what is still buffered.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }

        // the first row is the group's gradient, the running row its light blue
        EXPECT_EQ (image.getPixelAt (300, 20).getARGB(), juce::Colour (0xff373737).brighter (0.1f).getARGB());
        // The rows above are the group's 35 and one plain row of 30, so this is the middle of the
        // third row, the running one. The next check looks at the middle of the second row, the
        // current one.
        EXPECT_EQ (image.getPixelAt (260, 35 + 30 + 15).getARGB(), 0xff71cbecu);
        EXPECT_EQ (image.getPixelAt (260, 35 + 15).getARGB(), 0xff1cade1u);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (CueListUiTest, TimesStayInTheirColumnsClearOfEachOtherAndOfTheButtonsAndTheWidestGoFirst)
{
    CueList list (rig.dm.get());
    auto* cue = static_cast<StubCue*> (list.addSubCue (std::make_unique<StubCue>(), -1, false));
    cue->setName ("Pad swell");
    cue->duration = 12000;
    cue->setPostWait (2000);
    CueListUi tree;
    show (tree, list);
    // The row colour of a cue that is neither current, running nor next. Whatever differs from it
    // in the picture counts as painted.
    const juce::Colour background (0xff373737);

    struct Case
    {
        int width;
        juce::int64 preWait;
        bool midiTrigger;
        bool shown[3];      // duration, pre-wait, post-wait
    };

    // The pre-wait of 1 h 40 min is the widest text: of the two equal halves it goes first.
    // The length is kept longest: the name gives it width first, then the waits.
    const Case cases[] = {
        { 900, 5000,    false, { true,  true,  true } },
        { 600, 5000,    false, { true,  true,  true } },
        { 600, 5000,    true,  { true,  true,  true } },
        { 480, 5000,    false, { true,  true,  true } },
        { 480, 5000,    true,  { true,  true,  false } },
        { 480, 6000000, false, { true,  false, true } },
        { 300, 5000,    false, { true,  false, false } },
        { 120, 5000,    false, { false, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + (c.midiTrigger ? " with trigger" : "") + " pre-wait " + juce::String (c.preWait));
        cue->setPreWait (c.preWait);
        cue->setMidiTriggerActive (c.midiTrigger);

        // Built anew for each case, after the cue's times and trigger have been set.
        Content content (tree.getRootCueItem()->findItemForCue (cue));
        content.setSize (c.width, 30);
        const auto columns = content.getTimeTextColumns();
        // The same share of the row height as in the layout formulas: 0.7 * 30 = 21.
        const juce::Font font (0.7f * 30.0f);
        const juce::String texts[] = { formatCueTime (cue->getDuration()), formatCueTime (cue->getPreWait()),
                                       formatCueTime (cue->getPostWait()) };
        const auto fade = content.getFadeButton()->getBounds();
        const auto wait = content.getWaitButton()->getBounds();
        // The trigger mark is 16 pixels square, begins 30 from the right edge and is centred in
        // the row: (30 - 16) / 2 = 7.
        const auto trigger = juce::Rectangle<int> (c.width - 30, 7, 16, 16);

        // The columns keep apart from each other and from the buttons.
        if (! columns[0].isEmpty())
        {
            EXPECT_GE (columns[0].getX(), fade.getRight() + Content::timeGap);
            EXPECT_LE (columns[0].getRight(), wait.getX() - Content::timeGap);
        }

        if (! columns[1].isEmpty())
        {
            EXPECT_GE (columns[1].getX(), wait.getRight() + Content::timeGap);
        }

        if (! columns[1].isEmpty() && ! columns[2].isEmpty())
        {
            // The two waits stand next to each other with no button between them, so they keep
            // twice the gap.
            EXPECT_GE (columns[2].getX(), columns[1].getRight() + 2 * Content::timeGap);
        }

        if (c.midiTrigger && ! columns[2].isEmpty())
        {
            EXPECT_LE (columns[2].getRight(), trigger.getX() - Content::timeGap);
        }

        juce::Rectangle<int> placed[3];

        for (int i = 0; i < 3; ++i)
        {
            // Gives an empty rectangle when the text does not fit its column. A time is thus left
            // out as a whole and not cut off.
            placed[i] = Content::placeTimeText (texts[i], font, columns[(size_t) i]);
            EXPECT_EQ (! placed[i].isEmpty(), c.shown[i]) << "time " << i << " in " << columns[(size_t) i].toString();
        }

        // What the row paints right of its name stays inside those places and the buttons.
        const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
        int ink[3] = {};
        int strays = 0;

        // The top and bottom three pixels and the last column are skipped, so that the row's edges
        // do not count as text.
        for (int y = 3; y < 27; ++y)
        {
            for (int x = content.getNameArea().getRight(); x < c.width - 1; ++x)
            {
                const auto p = image.getPixelAt (x, y);

                // The three colour differences are added up, and less than 24 in total still
                // passes as background.
                if (std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                      + std::abs (p.getBlue() - background.getBlue()) < 24)
                    continue;

                bool known = fade.contains (x, y) || wait.contains (x, y) || (c.midiTrigger && trigger.contains (x, y));

                for (int i = 0; i < 3; ++i)
                {
                    // One pixel is allowed on either side, since smoothed glyph edges can reach
                    // slightly past the measured text.
                    if (placed[i].expanded (1, 0).contains (x, y))
                    {
                        ++ink[i];
                        known = true;
                    }
                }

                if (! known)
                    ++strays;
            }
        }

        // Paint outside the buttons, the trigger mark and the placed texts would mean that
        // something overlaps or was drawn although it did not fit.
        EXPECT_EQ (strays, 0);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (ink[i] > 40, c.shown[i]) << "time " << i;
    }
}
