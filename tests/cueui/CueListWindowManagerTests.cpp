// The cue-list windows and their manager inside a real main content component: one
// window per list, places and tree state kept in the list, workspace entries written
// once and read back, deleted lists, the full-screen round trip and the shortcuts.
// Needs a display (Xvfb).

#include "cueui/CuePageTestRig.h"

#include "app/ProjectTemplates.h"
#include "app/QvProject.h"
#include "app/TemplateBrowser.h"
#include "app/UiComponent.h"
#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "common/ScopedSetting.h"
#include "common/ScreenPicture.h"
#include "common/TestMainWindow.h"
#include "cues/CueListManager.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListPropertiesWindow.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/LiveCueList.h"
#include "engine/Identifiers.h"
#include "ui/CorvaneLook.h"
#include "common/ProjectWaits.h"

using namespace DataModuleTestRig;
using CuePageTestRig::settle;
using CuePageTestRig::addGroup;
using CuePageTestRig::addPlain;

namespace
{
    // Flattens the children into one text each, such as "CueListWorkspaceEntry:7:open", so a
    // single comparison checks type, id, openness and order together. A child without an id reads
    // as 0 and one without ListVisible as closed, because a missing property converts to zero or
    // false.
    juce::StringArray describeEntries (const juce::ValueTree& tree)
    {
        juce::StringArray entries;

        // This walks children, so properties on the tree itself, such as SelectedLiveListId, don't
        // appear and need a check of their own.
        for (const auto& entry : tree)
            entries.add (entry.getType().toString() + ":" + juce::String ((juce::int64) entry["CueListId"])
                         + ":" + juce::String ((bool) entry["ListVisible"] ? "open" : "closed"));

        return entries;
    }

    // Member order matters here: ui takes the address of commands, so commands is built first and
    // destroyed after ui, and the two references are fetched once ui exists.
    struct WindowRig : Rig
    {
        WindowRig()
        {
            // With a fixed first target, a command is looked up from ui on and does not depend on
            // which component has the focus.
            commands.setFirstCommandTarget (&ui);
        }

        // A new rig holds no lists, so indices follow the order of these calls: the first list
        // added is getCueList (0), the next getCueList (1).
        CueList* addList (const juce::String& name)
        {
            auto* list = lists.addNewCueList();
            list->setName (name);
            return list;
        }

        juce::ApplicationCommandManager commands;
        UiComponent ui { dm, &commands };
        CueListManager& lists = *dm->getCueListManager();
        CueListWindowManager& windows = *ui.getCueListWindowManager();
    };

    using CueListWindowManagerTest = SettingsFolderTest;

    /** The prompts of the rig, with a file chooser that picks the file given and a
        template browser in which the first template is picked. */
    struct OpeningPrompts : ScriptedPrompts
    {
        // The title, start folder and pattern are ignored. If fileToOpen was not set, the result
        // is an empty File.
        juce::File chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&) override
        {
            return fileToOpen;
        }

        // Plays the user in the template dialog: 0 is returned for other content or when the rows
        // don't arrive in time, otherwise 1 after the selection. A name that matches no row still
        // gives 1 and leaves the browser's selection as it was.
        int runDialog (juce::Component& content, const juce::String&) override
        {
            auto* browser = dynamic_cast<TemplateBrowser*> (&content);

            // The cast is tested first, so the wait doesn't run on a null browser. It pumps
            // messages until there are at least two rows, as the test picks both the empty project
            // and a saved template by name.
            if (browser == nullptr || ! ModelTestRig::pumpUntil ([browser] { return browser->getNumRows() > 1; }))
                return 0;

            const auto& rows = browser->getTemplateList();

            // The child index doubles as the row number, so the list box must show the templates
            // in tree order. The loop doesn't stop at a match, so of two templates with one name
            // the later ends up selected.
            for (int i = 0; i < rows.getNumChildren(); ++i)
                if (rows.getChild (i)["Name"].toString() == templateToPick)
                    CuePageTestRig::findChild<juce::ListBox> (*browser, "templateList")->selectRow (i);

            return 1;
        }

        // A path sets whichever of these two fields it needs before it starts the project action,
        // as the prompts are answered from within that action.
        juce::File fileToOpen;
        juce::String templateToPick;
    };

    // Asks the desktop instead of the manager, so a window that the manager has dropped but that
    // is still on screen is counted too.
    int countCueListWindowsOnTheDesktop()
    {
        auto& desktop = juce::Desktop::getInstance();
        int n = 0;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<CueListWindow*> (desktop.getComponent (i)) != nullptr)
                ++n;

        return n;
    }

}

TEST_F (CueListWindowManagerTest, OneWindowPerListTitledAfterItAndAtLeast480)
{
    WindowRig rig;
    auto* list = rig.addList ("Act One");
    auto* window = rig.windows.openWindowForList (list);
    ASSERT_NE (window, nullptr);
    settle();

    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Act One");
    EXPECT_EQ (window->getContent().getCueList(), list);
    EXPECT_EQ (window->getContentComponent(), &window->getContent());
    EXPECT_EQ (window->getContent().getBounds().getWidth(), 600);

    // The window is its own constrainer, which is what applies the minimum in
    // setBoundsConstrained: 200 by 100 is asked for and 480 by 480 comes out.
    EXPECT_EQ (window->getConstrainer(), window);
    window->setBoundsConstrained ({ window->getX(), window->getY(), 200, 100 });
    EXPECT_EQ (window->getWidth(), 480);
    EXPECT_EQ (window->getHeight(), 480);

    // Opening a list that already has a window hands back that same window, so the count stays at
    // 1.
    EXPECT_EQ (rig.windows.openWindowForList (list), window);
    EXPECT_EQ (rig.windows.getNumOpenWindows(), 1);
    EXPECT_EQ (rig.windows.findWindowForList (list), window);

    // An empty name falls back to the list's default name in the title. The title is read after
    // settling, which gives a change sent as a message time to arrive.
    list->setName ("");
    settle();
    EXPECT_EQ (window->getName(), list->getDefaultName());
    list->setName ("Renamed");
    settle();
    EXPECT_EQ (window->getName(), "Renamed");

    auto* second = rig.addList ("Act Two");
    EXPECT_NE (rig.windows.openWindowForList (second), window);
    EXPECT_EQ (rig.windows.getNumOpenWindows(), 2);
}

// The window's state travels through the list: closing writes place, openness and selection into
// it, and the next window opened for that list reads them back.
TEST_F (CueListWindowManagerTest, ClosingAndReopeningKeepsPlaceOpennessAndSelection)
{
    WindowRig rig;
    auto* list = rig.addList ("Show");
    auto* act1 = addGroup (*list, "Act 1");
    auto* act2 = addGroup (*list, "Act 2");
    addPlain (*act1, "a");
    auto* b = addPlain (*act2, "b");

    auto* window = rig.windows.openWindowForList (list);
    settle();
    // Both sides are above the minimum of 480, so the size is not altered and can be compared
    // exactly later.
    window->setBounds (130, 70, 520, 610);
    auto& tree = window->getContent().getTree();
    // One group is closed and the other left open, so a reopened tree that merely opened or closed
    // everything would fail one of the checks below. The selected cue sits in the open group.
    tree.getRootCueItem()->findItemForCue (act1)->setOpen (false);
    tree.getRootCueItem()->findItemForCue (b)->setSelected (true, true);

    window->closeButtonPressed();
    // There is no settle before this check: the manager must have let go of the window by the time
    // the close call returns. From here on the old window and tree are not used; both are fetched
    // again.
    EXPECT_EQ (rig.windows.getNumOpenWindows(), 0);
    EXPECT_TRUE (list->getWindowState().hasType ("CueListWindowState"));
    EXPECT_TRUE (list->getWindowState()["WindowState"].toString().isNotEmpty());

    window = rig.windows.openWindowForList (list);
    settle();
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (130, 70, 520, 610));
    auto& again = window->getContent().getTree();
    EXPECT_FALSE (again.getRootCueItem()->findItemForCue (act1)->isOpen());
    EXPECT_TRUE (again.getRootCueItem()->findItemForCue (act2)->isOpen());
    EXPECT_TRUE (again.getRootCueItem()->findItemForCue (b)->isSelected());

    // Without a stored place a window opens centred at its size.
    auto* fresh = rig.windows.openWindowForList (rig.addList ("Fresh"));
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // One pixel of tolerance covers the rounding of a centre when a width is odd.
    EXPECT_NEAR (fresh->getBounds().getCentreX(), screen.getCentreX(), 1);
}

// Storing into a tree that already has entries must replace them: ten stores of three lists leave
// 3 entries, not 30.
TEST_F (CueListWindowManagerTest, AStoreWritesOneEntryPerListEvenWhenRepeated)
{
    WindowRig rig;
    auto* first = rig.addList ("First");
    auto* second = rig.addList ("Second");
    auto* third = rig.addList ("Third");
    // The middle list is the one opened, so the entries show that their order follows the lists
    // and not which windows are open.
    rig.windows.openWindowForList (second);

    // The live view hears of the new lists first; it would set its own list on show.
    settle();
    rig.windows.setSelectedLiveListId (third->getUid());

    juce::ValueTree tree ("CueListWindows");

    for (int i = 0; i < 10; ++i)
        rig.windows.saveToWorkspace (tree);

    // Uses the same 64-bit conversion as describeEntries, so both sides print an id alike.
    const auto id = [] (CueList* l) { return juce::String ((juce::int64) l->getUid()); };
    EXPECT_EQ (describeEntries (tree), list ({ "CueListWorkspaceEntry:" + id (first) + ":closed",
                                               "CueListWorkspaceEntry:" + id (second) + ":open",
                                               "CueListWorkspaceEntry:" + id (third) + ":closed" }));
    EXPECT_EQ ((juce::int64) tree["SelectedLiveListId"], (juce::int64) third->getUid());

    auto entry = tree.getChild (1);
    // Fixes the written form exactly: two properties, in this order, with the window state in a
    // child and not among the properties.
    ASSERT_EQ (entry.getNumProperties(), 2);
    EXPECT_EQ (entry.getPropertyName (0).toString(), "CueListId");
    EXPECT_EQ (entry.getPropertyName (1).toString(), "ListVisible");
    ASSERT_EQ (entry.getNumChildren(), 1);
    EXPECT_TRUE (entry.getChild (0).hasType ("CueListWindowState"));
    // A list never shown holds an empty state.
    ASSERT_EQ (tree.getChild (0).getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getChild (0).getNumProperties(), 0);

    // The same through ten stores of a workspace, and its project element.
    rig.ui.getWorkspaceManager()->addWorkspace();
    auto* workspace = rig.ui.getWorkspaceManager()->getWorkspace (0);

    for (int i = 0; i < 10; ++i)
        workspace->storeCurrentLayout();

    juce::ValueTree element (IDs::Workspace);
    workspace->saveToValueTree (element);
    // A missing child would come back as an invalid tree with no children, so the count of 3 also
    // proves that the element was written.
    EXPECT_EQ (element.getChildWithName ("CueListWindows").getNumChildren(), 3);
}

// The tree mixes an id meant to match no list, a list to open at a given place and a list to
// close, while a third list has no entry. An entry that can't be applied must not stop those after
// it.
TEST_F (CueListWindowManagerTest, RecallAppliesTheEntriesInOrder)
{
    WindowRig rig;
    auto* shown = rig.addList ("Shown");
    auto* hidden = rig.addList ("Hidden");
    auto* untouched = rig.addList ("Untouched");

    juce::ValueTree stateTree ("CueListWindowState");
    // The text is x, y, width and height, so the window is expected at 90, 60 with a size of 500
    // by 520.
    stateTree.setProperty ("WindowState", "90 60 500 520", nullptr);

    juce::ValueTree tree ("CueListWindows");
    tree.setProperty ("SelectedLiveListId", (juce::int64) hidden->getUid(), nullptr);
    tree.appendChild (juce::ValueTree ("CueListWorkspaceEntry", { { "CueListId", (juce::int64) 12345 },
                                                                  { "ListVisible", true } }), nullptr);
    auto entry = juce::ValueTree ("CueListWorkspaceEntry", { { "CueListId", (juce::int64) shown->getUid() },
                                                             { "ListVisible", true } });
    entry.appendChild (stateTree, nullptr);
    tree.appendChild (entry, nullptr);
    // The odd type name shows that an entry is recognised by its properties and not by its type.
    // It has no state child either.
    tree.appendChild (juce::ValueTree ("AnyType", { { "CueListId", (juce::int64) hidden->getUid() },
                                                    { "ListVisible", false } }), nullptr);

    // The start is the reverse of what the entries ask for: the list to hide is open and the list
    // to show is not.
    rig.windows.openWindowForList (hidden);
    rig.windows.openWindowForList (untouched);
    // Clearing the live list makes the recall's selection a real change. Settling then delivers
    // the messages from this preparation before the counter is attached, so they aren't counted.
    rig.windows.setSelectedLiveListId (0);
    settle();

    int changes = 0;
    // Counts callbacks into the local variable through a reference, so it must not outlive that
    // variable.
    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (changes);
    rig.windows.addChangeListener (&counter);

    rig.windows.restoreFromWorkspace (tree);
    settle();
    // The counter is destroyed before the rig, so it has to be detached first, or the manager
    // would keep a pointer to a dead listener. It also keeps the second recall below out of the
    // count.
    rig.windows.removeChangeListener (&counter);

    // Opening, closing and selecting in one recall reach listeners as a single notification. A
    // change broadcaster merges messages sent before the first is delivered.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (rig.windows.getSelectedLiveListId(), hidden->getUid());
    ASSERT_NE (rig.windows.findWindowForList (shown), nullptr);
    EXPECT_EQ (rig.windows.findWindowForList (shown)->getBounds(), juce::Rectangle<int> (90, 60, 500, 520));
    EXPECT_EQ (rig.windows.findWindowForList (hidden), nullptr);
    // A list without an entry is left alone, so its window stays open.
    EXPECT_NE (rig.windows.findWindowForList (untouched), nullptr);
    // The closing window's own state replaces the entry's empty one.
    EXPECT_TRUE (hidden->getWindowState()["WindowState"].toString().isNotEmpty());

    // An open window moves to the stored place.
    rig.windows.findWindowForList (shown)->setTopLeftPosition (300, 200);
    rig.windows.restoreFromWorkspace (tree);
    EXPECT_EQ (rig.windows.findWindowForList (shown)->getBounds(), juce::Rectangle<int> (90, 60, 500, 520));
}

// 4000000000 fits an unsigned 32-bit id but not a signed one, where it would turn into -294967296.
// The id therefore has to pass through 64 bits both when written and when read.
TEST_F (CueListWindowManagerTest, AUidAboveTheIntRangeIsWrittenPositiveAndFoundAgain)
{
    WindowRig rig;
    juce::ValueTree lists ("CueLists");
    {
        // A temporary list supplies a complete saved form in which just the id is replaced. It is
        // gone before the tree is loaded.
        CueList source (rig.dm.get());
        juce::ValueTree listTree ("CueList");
        source.saveToTree (listTree);
        listTree.setProperty (IDs::CueUid, (juce::int64) 4000000000LL, nullptr);
        lists.appendChild (listTree, nullptr);
    }
    rig.lists.loadFromTree (lists);
    auto* list = rig.lists.getCueListById (4000000000u);
    ASSERT_NE (list, nullptr);
    rig.windows.openWindowForList (list);
    rig.windows.setSelectedLiveListId (list->getUid());

    juce::ValueTree tree ("CueListWindows");
    rig.windows.saveToWorkspace (tree);
    EXPECT_EQ ((juce::int64) tree.getChild (0)["CueListId"], 4000000000LL);
    EXPECT_EQ ((juce::int64) tree["SelectedLiveListId"], 4000000000LL);

    // Windows and selection are cleared first, so the checks that follow can pass only through the
    // recall.
    rig.windows.closeAllWindows();
    rig.windows.setSelectedLiveListId (0);
    rig.windows.restoreFromWorkspace (tree);
    EXPECT_NE (rig.windows.findWindowForList (list), nullptr);
    EXPECT_EQ (rig.windows.getSelectedLiveListId(), 4000000000u);
}

TEST_F (CueListWindowManagerTest, DeletingAListClosesItsWindowOnly)
{
    WindowRig rig;
    rig.addList ("Keep");
    auto* doomed = rig.addList ("Doomed");
    rig.windows.openWindowForList (rig.lists.getCueList (0));
    rig.windows.openWindowForList (doomed);
    settle();

    // The answer is set beforehand, so a question asked during the deletion is answered without a
    // user.
    rig.prompts.answerYes = true;
    // Index 1 is the second list added. Its pointer is not used after this.
    rig.lists.deleteCueList (1);
    settle();

    EXPECT_EQ (rig.windows.getNumOpenWindows(), 1);
    EXPECT_EQ (rig.windows.getWindow (0)->getContent().getCueList(), rig.lists.getCueList (0));
}

// The third list has no window, so the count of 2 after the round trip also shows that a closed
// entry opens nothing.
TEST_F (CueListWindowManagerTest, TheFullScreenRoundTripRebuildsTheWindowsInPlace)
{
    WindowRig rig;
    auto* a = rig.addList ("A");
    auto* b = rig.addList ("B");
    rig.addList ("C");
    rig.windows.openWindowForList (a)->setBounds (40, 50, 500, 500);
    rig.windows.openWindowForList (b)->setBounds (600, 80, 560, 640);
    settle();

    // What the main content component does around the switch.
    juce::ValueTree cueLists ("clists");
    // Saving must come before closing; the other way round, every entry would be written as closed
    // and nothing would reopen.
    rig.windows.saveToWorkspace (cueLists);
    rig.windows.closeAllWindows();
    EXPECT_EQ (rig.windows.getNumOpenWindows(), 0);
    rig.windows.restoreFromWorkspace (cueLists);
    settle();

    ASSERT_EQ (rig.windows.getNumOpenWindows(), 2);
    EXPECT_EQ (rig.windows.findWindowForList (a)->getBounds(), juce::Rectangle<int> (40, 50, 500, 500));
    EXPECT_EQ (rig.windows.findWindowForList (b)->getBounds(), juce::Rectangle<int> (600, 80, 560, 640));

    // Outside a main window the switch changes nothing, and the windows stay.
    rig.ui.toggleFullScreen();
    EXPECT_EQ (rig.windows.getNumOpenWindows(), 2);
}

TEST_F (CueListWindowManagerTest, TheProgramsShortcutsWorkInAWindow)
{
    WindowRig rig;
    rig.commands.registerAllCommandsForTarget (&rig.ui);
    // The reset goes through the registered commands to find their default keys, so it has to
    // follow the registration.
    rig.commands.getKeyMappings()->resetToDefaultMappings();
    auto* window = rig.windows.openWindowForList (rig.addList ("Show"));
    settle();
    // The key is handed straight to the peer below, so a missing peer must end the test here.
    ASSERT_NE (window->getPeer(), nullptr);
    // If the live view were already showing, the final check would pass without the key doing
    // anything.
    ASSERT_NE (rig.ui.getViewMode(), (int) UiComponent::liveCueListViewMode);

    // The key enters at the cue-list window's own peer, not the main component's, and must still
    // reach ui as a command. The mode is then awaited, since a command may be carried out in a
    // later message.
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F6Key));
    EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return rig.ui.getViewMode() == UiComponent::liveCueListViewMode; }));
}

// Takes the whole way through the workspace manager, where the tests above call the window
// manager's save and restore directly.
TEST_F (CueListWindowManagerTest, AWorkspaceRecallBringsTheWindowsBackWhereTheyWere)
{
    WindowRig rig;
    auto* a = rig.addList ("A");
    auto* b = rig.addList ("B");
    rig.windows.openWindowForList (a)->setBounds (70, 90, 500, 540);

    // The live view hears of the new lists first; it would set its own list on show.
    settle();
    rig.windows.setSelectedLiveListId (b->getUid());

    auto& workspaces = *rig.ui.getWorkspaceManager();
    workspaces.addWorkspace();
    workspaces.getWorkspace (0)->storeCurrentLayout();

    // Everything stored is turned round before the recall: the first window is closed, the second
    // opened and the live list cleared. Each check at the end then depends on the recall.
    rig.windows.closeAllWindows();
    rig.windows.openWindowForList (b);
    rig.windows.setSelectedLiveListId (0);

    workspaces.recallWorkspace (0);
    settle();

    ASSERT_NE (rig.windows.findWindowForList (a), nullptr);
    EXPECT_EQ (rig.windows.findWindowForList (a)->getBounds(), juce::Rectangle<int> (70, 90, 500, 540));
    EXPECT_EQ (rig.windows.findWindowForList (b), nullptr);
    EXPECT_EQ (rig.windows.getSelectedLiveListId(), b->getUid());
}

TEST_F (CueListWindowManagerTest, TheSettingsButtonOpensTheListsSettingsInACallOut)
{
    WindowRig rig;
    auto* list = rig.addList ("Show");
    auto* window = rig.windows.openWindowForList (list);
    settle();

    // Returns the first call-out on the desktop or null. It searches afresh on each call, so it
    // can be polled both for the box appearing and for it going away.
    const auto findCallOut = []() -> juce::CallOutBox*
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                return box;

        return nullptr;
    };

    // triggerClick posts a message instead of clicking at once, so the call-out can appear only
    // after messages have been pumped.
    window->getContent().getStatusBar().getSettingsButton().triggerClick();
    ASSERT_TRUE (ModelTestRig::pumpUntil ([&] { return findCallOut() != nullptr; }));

    auto* box = findCallOut();
    // The call-out holds its content as a child component. The cast gives null if that content is
    // something other than the settings.
    auto* settings = dynamic_cast<CueListPropertiesWindow*> (box->getChildComponent (0));
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getDeviceNameText(), "No Device Selected");

    // Dismissing is also asynchronous, hence the second wait. The box pointer must not be used
    // after this line.
    box->dismiss();
    EXPECT_TRUE (ModelTestRig::pumpUntil ([&] { return findCallOut() == nullptr; }));
}

// Runs each way of replacing a project in a rig of its own, with two windows open, and checks the
// manager, the desktop and the painted screen after it.
TEST_F (CueListWindowManagerTest, EveryPathThatReplacesTheProjectClosesTheOldShowsWindowsAtOnce)
{
    // The save question is switched off for the length of the test, as the rigs' projects have
    // unsaved changes when they are replaced.
    const ScopedSetting noQuestion (IDs::ShowSaveDialogOnClose, false);
    // createTempFile just chooses an unused name, so the folder has to be created separately.
    const auto folder = juce::File::createTempFile ("shows");
    ASSERT_TRUE (folder.createDirectory());
    const auto otherShow = folder.getChildFile ("Other.rack2");

    const auto templateFile = ProjectTemplates::getTemplateFile ("Theatre");

    {
        // This rig exists to write the two files the paths need, the show and the template, from
        // one project. It is destroyed before the rigs of the loop are built.
        WindowRig rig;
        addPlain (*rig.addList ("Other list"), "Other cue");
        ASSERT_TRUE (ProjectWaits::saveNow (*rig.dm->getProject(), otherShow, true, false).wasOk());
        // The template folder must exist before a template is saved into it.
        ASSERT_TRUE (ProjectTemplates::getFolder().createDirectory());
        ASSERT_TRUE (ProjectWaits::saveNow (*rig.dm->getProject(), templateFile, false, true).wasOk());
    }

    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // The name labels failures through the trace, and replace performs the action on the project
    // of the current rig.
    struct Path
    {
        const char* name;
        std::function<void (QvProject&, OpeningPrompts&)> replace;
    };

    // The lambdas that open the other show capture its file by reference, which holds because that
    // file outlives the array.
    const Path paths[] = {
        { "Close Project", [] (QvProject& p, OpeningPrompts&)  { ProjectWaits::closeCommandNow (p); } },
        { "New Project", [] (QvProject& p, OpeningPrompts& prompts)
            {
                prompts.templateToPick = ProjectTemplates::emptyProjectName;
                p.newProject();
            } },
        { "New Project from a template", [] (QvProject& p, OpeningPrompts& prompts)
            {
                prompts.templateToPick = "Theatre";
                p.newProject();
            } },
        { "Open Project", [&] (QvProject& p, OpeningPrompts& prompts)
            {
                prompts.fileToOpen = otherShow;
                p.openProjectWithDialog();
            } },
        { "a recent project", [&] (QvProject& p, OpeningPrompts&)
            {
                // Relies on the project just added standing first among the recent ones, at index
                // 0.
                p.addRecentProject (otherShow);
                p.openRecentProject (0);
            } },
        { "a file handed over", [&] (QvProject& p, OpeningPrompts&) { EXPECT_TRUE (ProjectWaits::openNow (p, otherShow)); } },
        { "a file opened directly", [&] (QvProject& p, OpeningPrompts&) { ProjectWaits::openNow (p, otherShow); } }
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        WindowRig rig;
        OpeningPrompts prompts;
        // The scripted prompts replace the rig's own, so the file chooser and the template browser
        // are answered with what the path sets.
        rig.dm->setUserPrompts (&prompts);
        TestMainWindow mainWindow (rig.ui);
        rig.ui.setViewMode (UiComponent::liveCueListViewMode);

        auto* act1 = rig.addList ("Act 1");
        addPlain (*act1, "Doors");
        addPlain (*rig.addList ("Act 2"), "Curtain");

        // Two windows over the live view.
        auto& live = *rig.ui.getLiveCueList();
        settle();
        // Taken after settling, when the live view has its final place on screen, because both
        // windows and the compared area are measured from it.
        const auto overLive = live.getScreenBounds();
        rig.windows.openWindowForList (act1)->setBounds (overLive.getX() + 20, overLive.getY() + 40, 500, 500);
        rig.windows.openWindowForList (rig.lists.getCueList (1))->setBounds (overLive.getX() + 300, overLive.getY() + 120, 500, 500);
        settle();
        // Two windows must really be on the desktop first, or the zero counted afterwards would
        // prove nothing.
        ASSERT_EQ (countCueListWindowsOnTheDesktop(), 2);
        // Covers both windows: measured from the live view, they span 20 to 520 and 300 to 800
        // across, and 40 to 540 and 120 to 620 down. Trimming 40 off the top and taking 800 by 580
        // gives 0 to 800 by 40 to 620. The area is then converted from screen to ui coordinates.
        const auto whereTheyStood = rig.ui.getLocalArea (nullptr, overLive.withTrimmedTop (40).withWidth (800).withHeight (580));

        path.replace (*rig.dm->getProject(), prompts);

        // Nothing is settled between the replacement and these counts, so the windows must be gone
        // when the path returns.
        EXPECT_EQ (rig.windows.getNumOpenWindows(), 0);
        EXPECT_EQ (countCueListWindowsOnTheDesktop(), 0);

        // Where the windows stood, the main window as it paints itself now (a project
        // opened may show another view there).
        EXPECT_TRUE (waitUntilScreenShowsCurrentPicture (rig.ui, whereTheyStood));

        // A failed expectation doesn't end the pass, so windows left over are closed here before
        // the next path counts its own.
        rig.windows.closeAllWindows();
        // The local prompts are destroyed before the rig, so the data module must be pointed back
        // at the rig's prompts first.
        rig.dm->setUserPrompts (&rig.prompts);
    }

    // The look is a local object, so the default must stop pointing at it before the test returns.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    folder.deleteRecursively();
}
