// Every menu, box, chooser and dialog of the cue surface shows without waiting, and the
// show goes on while it is open: an "Arm List" cue fires, a workspace cue closes the
// list's window and the live view is rebuilt. The answer then does nothing where its
// component or its cue went, and applies where they are still there. Run in the
// address-sanitizer build too. Needs a display (Xvfb).

#include "common/HeldPrompts.h"
#include "cues/AudioCueTestFiles.h"
#include "cueui/CuePageTestRig.h"

#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "cues/AudioCue.h"
#include "cues/AudioRouteCue.h"
#include "cues/CueControlCue.h"
#include "cues/MidiRouteCue.h"
#include "cues/MidiSendCue.h"
#include "cues/WorkspaceCue.h"
#include "cueui/AudioCueSourceEditor.h"
#include "cueui/AudioRouteEditor.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListPropertiesWindow.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/LiveCueList.h"
#include "cueui/MidiRouteEditor.h"
#include "cueui/MidiRouteKeyFilter.h"
#include "cueui/MidiSendCueEditor.h"
#include "engine/ChainManager.h"
#include "engine/ProcessorChain.h"
#include "pluginwindows/AudioPatchComponent.h"
#include "pluginwindows/MidiFilterTab.h"
#include "pluginwindows/MidiModifiersTab.h"
#include "pluginwindows/PluginPatchComponent.h"
#include "ui/RoutingMenus.h"

using namespace DataModuleTestRig;
using CuePageTestRig::settle;
using CuePageTestRig::addPlain;

namespace
{
    using Prompts = HeldQuestions<ScriptedPrompts>;

    // Searches depth first in child order: a child is tested before its own descendants, and the
    // next sibling comes after both. The parent itself is not tested, and nullptr means that no
    // component below it has the type.
    template <typename Type>
    Type* findOfType (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (child))
                return found;

            if (auto* deeper = findOfType<Type> (*child))
                return deeper;
        }

        return nullptr;
    }

    /** A show of two lists in the main content component: "Show" with its cues, in a
        window of its own and in the live view, and "Control", whose cues arm a list and
        recall a workspace stored while no window was open. */
    struct ShowRig : ModelTestRig::RigBase<Prompts>
    {
        // The members declared below are built before this body runs, so lists, windows and ui are
        // ready here. The order of the steps matters: the cues and the disturbers come first, then
        // the window and the live view that the disturbers are to upset.
        ShowRig() : RigBase (false)
        {
            lists.stopRunning();    // the test runs the ticks
            show = lists.addNewCueList();
            show->setName ("Show");
            control = lists.addNewCueList();
            control->setName ("Control");

            plain = addPlain (*show, "A");
            addPlain (*show, "B");
            // The MIDI route and audio route cues both point at this chain, so their pages have a
            // processor to show. The send test later looks for it by name in the output menu.
            keys = core().getChainManager().createChain ("Keys");
            route = addKind<MidiRouteCue> (CueFactory::midiRouteCue, "Route");
            route->setProcessor (keys);
            send = addKind<MidiSendCue> (CueFactory::midiSendCue, "Send");
            sound = addKind<AudioCue> (CueFactory::audioCue, "Sound");
            audioRoute = addKind<AudioRouteCue> (CueFactory::audioRouteCue, "Patch");
            audioRoute->setProcessor (keys);

            settle();
            // no window open, no list in the live view when the workspace is stored
            const auto disturbers = CuePageTestRig::addDisturbers (*control, *ui.getWorkspaceManager());
            armCue = disturbers.arm;
            workspaceCue = disturbers.recall;

            // Opened after the workspace was stored, so recalling that workspace takes the window
            // away. disturb() asserts that this happened.
            window = windows.openWindowForList (show);
            live().showCueList (show);
            settle();
        }

        // typeId must be the factory id that creates a Kind, because the result of the cast is
        // used at once for the name.
        template <typename Kind>
        Kind* addKind (int typeId, const juce::String& name)
        {
            auto* cue = dynamic_cast<Kind*> (show->addSubCue (CueFactory::createCue (typeId), -1, false));
            cue->setName (name);
            return cue;
        }

        LiveCueList& live() const           { return *ui.getLiveCueList(); }
        CueListUi& liveTree() const         { return live().getCueListComponent().getTree(); }

        /** The show's window, none once a workspace closed it. */
        CueListWindow* showWindow() const   { return windows.findWindowForList (show); }

        /** Fires the cue in its list and runs ticks until it is done. */
        void fire (Cue* cue)
        {
            auto* list = cue->getRootCueList();
            list->fireCue (cue, false);

            // The i == 0 test guarantees one tick even if the cue does not count as active right
            // after firing. After that the loop ends as soon as the cue is inactive: one done on
            // its third tick gets three. The limit of 40 keeps a cue that stays active from
            // hanging the test.
            for (int i = 0; i < 40 && (i == 0 || cue->isActive()); ++i)
                lists.tickAllLists();
        }

        /** What a show does while a prompt is open. */
        void disturb()
        {
            // The list is armed before the workspace is recalled, and settle() then lets the
            // pending work finish before the window is looked up.
            fire (armCue);
            fire (workspaceCue);
            settle();
            // A fatal assertion leaves this method, not the test that called it, so a failure here
            // is recorded while the caller carries on.
            ASSERT_EQ (showWindow(), nullptr);

            // Going to the other list and back makes the live view drop its content and build it
            // again. It ends on the same list as before, so an answer has to find its cue in the
            // new content rather than rely on a row from the old one.
            live().showCueList (control);
            live().showCueList (show);
            settle();
        }

        /** Selects the cue in the tree and lets the editor area build its pages. */
        template <typename Page>
        Page* pageFor (CueListUi& tree, Cue* cue)
        {
            // The old selection is cleared first so that the page is built for this cue alone, and
            // the listeners are told directly instead of waiting for the tree. The tree must
            // already show the cue. The result is nullptr if the tree is outside a
            // CueListComponent or the editor area holds no such page.
            tree.clearSelectedItems();
            tree.getRootCueItem()->findItemForCue (cue)->setSelected (true, true);
            tree.notifySelectionListeners();
            settle();
            auto* component = tree.findParentComponentOfClass<CueListComponent>();
            return component != nullptr ? findOfType<Page> (component->getEditorArea()) : nullptr;
        }

        // Goes through the stored window pointer, so it is for use before disturb(), which ends
        // with the window closed. After that, showWindow() is the way to ask.
        CueListUi& windowTree() const       { return window->getContent().getTree(); }

        HeldWidgetPrompts widgets;
        // Declared after widgets, which it refers to, and before ui. Members are destroyed in
        // reverse order, so the user interface goes first, while the override still stands, and
        // the widgets outlive both.
        WidgetPrompts::ScopedOverride overriding { widgets };
        juce::ApplicationCommandManager commands;
        // Takes the address of commands, which therefore has to be declared above it. The two
        // references below are bound from dm and ui and depend on this order too.
        UiComponent ui { dm, &commands };
        CueListManager& lists = *dm->getCueListManager();
        CueListWindowManager& windows = *ui.getCueListWindowManager();

        // Plain pointers that own nothing. Once a test deletes a cue or clears the lists they must
        // not be followed, which is why the tests take a WeakReference before the deletion.
        CueList* show = nullptr;
        CueList* control = nullptr;
        Cue* plain = nullptr;
        Cue* armCue = nullptr;
        Cue* workspaceCue = nullptr;
        ProcessorChain* keys = nullptr;
        MidiRouteCue* route = nullptr;
        MidiSendCue* send = nullptr;
        AudioCue* sound = nullptr;
        AudioRouteCue* audioRoute = nullptr;
        CueListWindow* window = nullptr;
    };

    using PromptsWhileTheShowRunsTest = SettingsFolderTest;

    /** Where a prompt is opened: in the show's window (closed by the workspace cue) or
        in the live view (rebuilt, but still there). */
    enum class Where { window, liveView };

    // One row of a table-driven test. The flag showsOtherListByTheAnswer steers what happens
    // before the answer, while applies is the expected outcome and changes nothing in the run.
    struct Place
    {
        const char* name;
        Where where;
        bool showsOtherListByTheAnswer;
        bool applies;
    };

    // The last row separates a view that is still there from a view that still shows the cue: the
    // live view survives, but it is on "Control" when the answer comes, so nothing may change in
    // "Show".
    const Place places[] = { { "the list's window", Where::window, false, false },
                             { "the live view", Where::liveView, false, true },
                             { "the live view, on another list by the answer", Where::liveView, true, false } };

    // Adds the step that tells the second and third places apart. rig.disturb() leaves the live
    // view on "Show"; with the flag set it is moved to "Control" and stays there until the answer.
    void disturb (ShowRig& rig, const Place& place)
    {
        rig.disturb();

        if (place.showsOtherListByTheAnswer)
        {
            rig.live().showCueList (rig.control);
            settle();
        }
    }

    // For the window the returned tree belongs to a component that disturb() closes, so callers
    // use it to open the prompt and leave it alone afterwards.
    CueListUi& treeOf (ShowRig& rig, Where where)
    {
        return where == Where::window ? rig.windowTree() : rig.liveTree();
    }

    CueListUiItem* rowOf (CueListUi& tree, Cue* cue)
    {
        return tree.getRootCueItem()->findItemForCue (cue);
    }

    // Calls the row's handler directly with a made-up event, so the outcome does not depend on a
    // real pointer or on where the row is drawn.
    void rightClick (CueListUiItem& row, CueListUi& tree)
    {
        row.itemClicked (BarTestHelpers::mouseDownOn (tree, BarTestHelpers::rightButton));
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheRowMenuAnswersOnlyWhereItsTreeStillShowsTheCue)
{
    for (auto& place : places)
    {
        SCOPED_TRACE (place.name);
        // A new rig for each place, since the disturbance closes the window and an answer that
        // applies changes the list.
        ShowRig rig;
        auto& tree = treeOf (rig, place.where);
        rightClick (*rowOf (tree, rig.plain), tree);
        // That this line is reached with the menu still open shows that the click did not wait for
        // a choice.
        ASSERT_EQ (rig.widgets.itemsOfOpenMenu(), list ({ "Set as next cue", "Rename Cue", "Remove Cue" }));

        disturb (rig, place);
        // The answer has to be accepted in all three places, also where it then does nothing. What
        // differs is the effect, checked on the next line.
        ASSERT_TRUE (rig.widgets.answerMenu (CueListUiItem::setNextItem));
        // Comparing with applies tests both directions at once: in the live view the cue must have
        // become the next one, and in the other two places it must not.
        EXPECT_EQ (rig.show->getNextCue() == rig.plain, place.applies);
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheRenameBoxIsTheNameBoxAndRenamesACueThatIsStillThere)
{
    struct Case { const char* name; Where where; bool deleteCue; };

    // Unlike the row menu, the name box is expected to work after its window has closed: the
    // rename depends on the cue alone, so both cases without a deletion end with the new name.
    for (auto c : { Case { "opened in the window", Where::window, false },
                    Case { "opened in the live view", Where::liveView, false },
                    Case { "its cue deleted", Where::liveView, true } })
    {
        SCOPED_TRACE (c.name);
        ShowRig rig;
        auto& tree = treeOf (rig, c.where);
        rightClick (*rowOf (tree, rig.plain), tree);
        // Choosing the item happens before the disturbance, while the row is still there. It is
        // the name box, not the menu, that stays open through it.
        ASSERT_TRUE (rig.widgets.answerMenu (CueListUiItem::renameItem));

        ASSERT_EQ (rig.widgets.nameBoxes.size(), 1u);
        const auto& shown = rig.widgets.nameBoxes.front();
        EXPECT_EQ (shown.box.title, "Rename Cue");
        EXPECT_EQ (shown.box.label, "New name:");
        EXPECT_EQ (shown.box.okText, "OK");
        EXPECT_EQ (shown.box.cancelText, "Cancel");
        EXPECT_EQ (shown.name, "A");

        rig.disturb();
        // Taken while the cue still exists, so that it turns null if the next step deletes it.
        juce::WeakReference<Cue> cue (rig.plain);

        if (c.deleteCue)
            rig.show->removeSubCue (rig.show->indexOfSubCue (rig.plain), true);

        ASSERT_TRUE (rig.widgets.answerNameBox (true, "Verse"));

        // The else branch guards the test itself: a cue that vanished in a case that did not
        // delete it is reported as a failure.
        if (auto* renamed = cue.get())
            EXPECT_EQ (renamed->getName(), "Verse");
        else
            EXPECT_TRUE (c.deleteCue);
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheDeleteQuestionDeletesWhatWasSelectedWhereTheTreeIsStillThere)
{
    for (auto& place : places)
    {
        SCOPED_TRACE (place.name);
        ShowRig rig;
        auto& tree = treeOf (rig, place.where);
        tree.clearSelectedItems();
        // Puts just this one cue into the selection, so a deletion that applies must lower the
        // count by exactly one.
        rowOf (tree, rig.plain)->setSelected (true, false);
        EXPECT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), &tree));
        ASSERT_EQ (rig.prompts.questions.size(), 1u);
        EXPECT_EQ (rig.prompts.questions.front().asked,
                   "Do you want to delete the selected cues?|Do you want to delete the selected cues?");

        // Counted before the disturbance, so a cue lost through arming, the recall or the rebuild
        // would show up as well.
        const auto before = rig.show->getNumSubCues();
        disturb (rig, place);
        ASSERT_TRUE (rig.prompts.answerQuestion (true));
        EXPECT_EQ (rig.show->getNumSubCues(), before - (place.applies ? 1 : 0));
        // A negative index means the cue is no longer in the list. Together with the count this
        // shows that the selected cue went and not a neighbour.
        EXPECT_EQ (rig.show->indexOfSubCue (rig.plain) < 0, place.applies);
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheCueListsOwnBoxesActOnTheListTheyWereAskedAbout)
{
    struct Case { const char* name; bool deleteList; };

    for (auto c : { Case { "the list still there", false }, Case { "every list deleted meanwhile", true } })
    {
        SCOPED_TRACE (c.name);
        ShowRig rig;
        juce::WeakReference<CueList> show (rig.show);

        // Both boxes are opened by index and are open together. Index 0 is "Show" at this moment,
        // as the text asked below confirms, and both answers must stay with that list whatever the
        // indices are later.
        rig.lists.renameCueList (0);
        rig.lists.deleteCueList (0);
        ASSERT_EQ (rig.prompts.textBoxes.size(), 1u);
        EXPECT_EQ (rig.prompts.textBoxes.front().asked, "Rename Cue List|New Name|Show");
        ASSERT_EQ (rig.prompts.questions.size(), 1u);

        rig.disturb();

        // A list put in front meanwhile takes index 0: the answers still mean "Show".
        rig.lists.addNewCueList();

        if (c.deleteList)       // as a project closing does
            rig.lists.clear();

        // Also answered when the lists are gone. The box must still accept the answer, and there
        // is then no name to check.
        ASSERT_TRUE (rig.prompts.answerTextBox (true, "Act One"));

        if (auto* l = show.get())
        {
            EXPECT_EQ (l->getName(), "Act One");
        }

        // Read after the optional clear(), so it is the number just before the answer. With the
        // list still there, the answer takes one away; after clear() there is nothing left to
        // delete and the number must stay as it is.
        const auto count = rig.lists.getNumCueLists();
        ASSERT_TRUE (rig.prompts.answerQuestion (true));
        // Holds in both cases, by different routes: either this answer deleted the list or clear()
        // had done so before.
        EXPECT_EQ (show.get(), nullptr);
        EXPECT_EQ (rig.lists.getNumCueLists(), count - (c.deleteList ? 0 : 1));
        settle();
    }
}

namespace
{
    /** Where a cue page is: in the show window's editor (gone with the window), on its
        own with its cue (still there), or on its own with its cue deleted meanwhile. */
    struct PageCase
    {
        const char* name;
        bool inWindow;
        bool deleteCue;

        // Of the three cases below, just the page of its own with its cue kept gives true. The
        // page in the window is gone by the time of the answer, and the third has lost its cue.
        bool applies() const    { return ! inWindow && ! deleteCue; }
    };

    const PageCase pageCases[] = { { "in the list's window", true, false },
                                   { "on a page of its own", false, false },
                                   { "its cue deleted", false, true } };

    // Ownership depends on the case. In the window the editor area holds the page, own stays empty
    // and the pointer is not to be used after disturb(). Otherwise own keeps the page alive to the
    // end of the case, beyond the reach of the workspace cue. The size gives a page without a
    // parent room to lay itself out.
    template <typename Page>
    Page* openPage (ShowRig& rig, const PageCase& c, Cue* cue, std::unique_ptr<Page>& own)
    {
        if (c.inWindow)
            return rig.pageFor<Page> (rig.windowTree(), cue);

        own = std::make_unique<Page> (cue, rig.dm.get());
        own->setSize (600, 400);
        return own.get();
    }

    // Called after disturb() and after the caller has taken its WeakReference. From here on the
    // cue pointer in the rig may be stale.
    void deleteIfAsked (ShowRig& rig, const PageCase& c, Cue* cue)
    {
        if (c.deleteCue)
            rig.show->removeSubCue (rig.show->indexOfSubCue (cue), true);
    }

    juce::MouseEvent pressOn (juce::Component& c)
    {
        return BarTestHelpers::mouseDownOn (c, BarTestHelpers::leftButton);
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheMidiRoutePagesMenusApplyToACueThatIsStillShown)
{
    for (auto& c : pageCases)
    {
        SCOPED_TRACE (c.name);
        ShowRig rig;
        std::unique_ptr<MidiRouteEditor> own;
        auto* page = openPage (rig, c, rig.route, own);
        ASSERT_NE (page, nullptr);
        ASSERT_TRUE (page->getChannelLabel().isEnabled());

        page->mouseDown (pressOn (page->getChannelLabel()));
        page->mouseDown (pressOn (page->getInputLabel()));
        auto& modifiers = page->getModifiersTab();
        modifiers.mouseDown (pressOn (modifiers.getChannelLabel()));
        // Three prompts are held at once, two from the page and one from its modifiers tab, so
        // opening one neither waits for nor replaces another.
        ASSERT_EQ (rig.widgets.menus.size(), 3u);

        rig.disturb();
        juce::WeakReference<Cue> cue (rig.route);
        deleteIfAsked (rig, c, rig.route);

        // The answers go in the order in which the menus were opened: 5 to the page's channel, not
        // connected to the input, 3 to the channel of the modifiers tab. The expectations below
        // rely on this pairing.
        ASSERT_TRUE (rig.widgets.answerMenu (5));
        ASSERT_TRUE (rig.widgets.answerMenu (RoutingMenus::notConnectedId));
        ASSERT_TRUE (rig.widgets.answerMenu (3));

        if (auto* routeCue = dynamic_cast<MidiRouteCue*> (cue.get()))
        {
            // In the window case the cue itself is still alive, yet it must not take the values,
            // because the page that asked has gone.
            EXPECT_EQ (routeCue->getMidiProperties().getChannels() == juce::Array<int> ({ 5 }), c.applies());
            EXPECT_EQ (routeCue->getMidiProperties().getModifiers().getChannelChange() == 3, c.applies());
        }
        else
        {
            EXPECT_TRUE (c.deleteCue);
        }
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheFilterDialogOfARouteCueClosesIntoWhateverIsLeft)
{
    for (auto& c : pageCases)
    {
        SCOPED_TRACE (c.name);
        ShowRig rig;
        std::unique_ptr<MidiRouteKeyFilter> own;
        // Stays null for the window, where the filter is not on the tab that shows first and has
        // to be reached through the tabs below.
        auto* page = c.inWindow ? nullptr : openPage (rig, c, rig.route, own);

        if (c.inWindow)
        {
            // the second tab of the route cue's editor
            rig.pageFor<MidiRouteEditor> (rig.windowTree(), rig.route);
            auto* tabs = findOfType<juce::TabbedComponent> (rig.windowTree().findParentComponentOfClass<CueListComponent>()->getEditorArea());
            ASSERT_NE (tabs, nullptr);
            // The tab is switched before the search, which then looks inside the tabs for the
            // page.
            tabs->setCurrentTabIndex (1);
            page = findOfType<MidiRouteKeyFilter> (*tabs);
        }

        ASSERT_NE (page, nullptr);
        auto& filter = page->getFilterTab();
        CuePageTestRig::click (filter.getOnOffButton());
        CuePageTestRig::click (filter.getEditButton());
        ASSERT_EQ (rig.prompts.dialogs.size(), 1u);
        EXPECT_EQ (rig.prompts.dialogs.front().title, "Midi Filter Editor");

        rig.disturb();
        deleteIfAsked (rig, c, rig.route);
        // No value of the cue is compared here. The test is that the dialog can be closed after
        // its page or its cue has gone, which the address-sanitizer build watches for use of freed
        // memory.
        EXPECT_TRUE (rig.prompts.answerDialog (1));
        // Lets the work that closing the dialog left behind run while the rig still exists.
        settle();
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheMidiSendPagesOutputMenuSetsTheOutputOfACueThatIsStillShown)
{
    for (auto& c : pageCases)
    {
        SCOPED_TRACE (c.name);
        ShowRig rig;
        std::unique_ptr<MidiSendCueEditor> own;
        auto* page = openPage (rig, c, rig.send, own);
        ASSERT_NE (page, nullptr);

        auto* deviceLabel = CuePageTestRig::findChild<juce::Label> (*page, "labelMidiOutput");
        ASSERT_NE (deviceLabel, nullptr);
        page->mouseDown (pressOn (*deviceLabel));
        ASSERT_EQ (rig.widgets.menus.size(), 1u);
        // The space at the end belongs to the item's text, and contains() compares whole entries.
        EXPECT_TRUE (rig.widgets.itemsOfOpenMenu().contains ("Keys MIDI Input "));

        int keysItem = 0;

        // The item's id is looked up by its text, so the test does not depend on how the menu
        // numbers its entries. Passing true makes the iterator enter submenus. Zero can stand for
        // not found because a JUCE menu keeps that id for no choice.
        for (juce::PopupMenu::MenuItemIterator it (rig.widgets.menus.front().menu, true); it.next();)
            if (it.getItem().text.startsWith ("Keys"))
                keysItem = it.getItem().itemID;

        ASSERT_NE (keysItem, 0);
        rig.disturb();
        juce::WeakReference<Cue> cue (rig.send);
        deleteIfAsked (rig, c, rig.send);
        ASSERT_TRUE (rig.widgets.answerMenu (keysItem));

        // With the page gone the send cue must not have the chain's id as its output, even though
        // cue and chain both still exist.
        if (auto* sendCue = dynamic_cast<MidiSendCue*> (cue.get()))
            EXPECT_EQ (sendCue->getOutputId() == (int) rig.keys->getId(), c.applies());
        else
            EXPECT_TRUE (c.deleteCue);
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheAudioCuePagesChooserGivesTheFileToACueThatIsStillShown)
{
    AudioCueTestFiles::TempFolder temp;
    // Written once for all three cases. The temporary folder is declared outside the loop, so the
    // file is there whenever an answer hands it over.
    const auto file = AudioCueTestFiles::write (temp.folder, "Thunder", AudioCueTestFiles::Kind::wav, 2, 44100.0, 4410);

    for (auto& c : pageCases)
    {
        SCOPED_TRACE (c.name);
        ShowRig rig;
        std::unique_ptr<AudioCueSourceEditor> own;
        auto* page = openPage (rig, c, rig.sound, own);
        ASSERT_NE (page, nullptr);

        auto* button = CuePageTestRig::findChild<juce::Button> (*page, "selectFileButton");
        ASSERT_NE (button, nullptr);
        CuePageTestRig::click (*button);
        ASSERT_EQ (rig.prompts.choosers.size(), 1u);
        EXPECT_EQ (rig.prompts.choosers.front().asked, "Please Select Audio File|*.wav; *.aif; *.aiff");

        rig.disturb();
        juce::WeakReference<Cue> cue (rig.sound);
        deleteIfAsked (rig, c, rig.sound);
        ASSERT_TRUE (rig.prompts.answerChooser (file));

        // The full path is compared, so a cue that stored just the file's name would not pass.
        if (auto* audioCue = dynamic_cast<AudioCue*> (cue.get()))
            EXPECT_EQ (audioCue->getAudioFileName() == file.getFullPathName(), c.applies());
        else
            EXPECT_TRUE (c.deleteCue);
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheAudioRoutePagesPinMenuEditsThePatchOfACueThatIsStillShown)
{
    for (auto& c : pageCases)
    {
        SCOPED_TRACE (c.name);
        ShowRig rig;
        std::unique_ptr<AudioRouteEditor> own;
        auto* page = openPage (rig, c, rig.audioRoute, own);
        ASSERT_NE (page, nullptr);
        ASSERT_NE (page->getPatchView(), nullptr);

        auto& pins = page->getPatchView()->getOutputList();
        ASSERT_GT (pins.getNumPins(), 0);
        // Gives the pin something to lose: the connection starts at channel 0 of the chain, whose
        // pin is pressed next. If the answer applies, countTargets() for that channel falls to 0;
        // if not, the connection must still be there.
        rig.audioRoute->getPatch().addConnection (rig.keys->getId(), 0, 2, 0);
        pins.mouseDown (pressOn (*pins.getPinLabel (0)));
        ASSERT_EQ (rig.widgets.menus.size(), 1u);

        rig.disturb();
        juce::WeakReference<Cue> cue (rig.audioRoute);
        deleteIfAsked (rig, c, rig.audioRoute);
        ASSERT_TRUE (rig.widgets.answerMenu (RoutingMenus::notConnectedId));

        if (auto* routeCue = dynamic_cast<AudioRouteCue*> (cue.get()))
            EXPECT_EQ (routeCue->getPatch().countTargets (rig.keys->getId(), 0) == 0, c.applies());
        else
            EXPECT_TRUE (c.deleteCue);
    }
}

TEST_F (PromptsWhileTheShowRunsTest, TheListSettingsDeviceMenuSetsTheDeviceOfAListThatIsStillThere)
{
    struct Case { const char* name; bool deleteLists; };

    for (auto c : { Case { "the list still there", false }, Case { "every list deleted meanwhile", true } })
    {
        SCOPED_TRACE (c.name);
        ShowRig rig;
        // Any id but 0 would do: the answer is expected to set 0, and the change would not be
        // visible from there.
        rig.show->setMidiTriggerDevice (11);
        juce::WeakReference<CueList> show (rig.show);

        // The call-out the window's settings button opens.
        rig.window->getContent().getStatusBar().getSettingsButton().triggerClick();
        // The click is delivered as a message, so the call-out is not there yet when
        // triggerClick() returns. Messages are pumped until it appears.
        ASSERT_TRUE (ModelTestRig::pumpUntil ([] { return ! BarTestHelpers::findCallOuts().isEmpty(); }));
        auto* settings = findOfType<CueListPropertiesWindow> (*BarTestHelpers::findCallOuts().getFirst());
        ASSERT_NE (settings, nullptr);

        auto* deviceLabel = CuePageTestRig::findChild<juce::Label> (*settings, "lblDeviceName");
        ASSERT_NE (deviceLabel, nullptr);
        settings->mouseDown (pressOn (*deviceLabel));
        ASSERT_EQ (rig.widgets.menus.size(), 1u);

        rig.disturb();

        if (c.deleteLists)
            rig.lists.clear();

        // The settings were opened from the window that has closed by now, but they concern the
        // list. The answer therefore applies as long as the list exists.
        ASSERT_TRUE (rig.widgets.answerMenu (CueListPropertiesWindow::notConnectedItem));

        if (auto* l = show.get())
            EXPECT_EQ (l->getMidiTriggerDeviceId(), 0);
        else
            EXPECT_TRUE (c.deleteLists);

        // Closed before the rig goes, and so that the first call-out found in the next case is
        // that case's own.
        BarTestHelpers::closeCallOuts();
        settle();
    }
}
