// The pages of the cues that choose one stored target or carry one value: the global
// snapshot list, the controller map list, the view set and workspace combos, the tempo
// fields and the comment field. Real cues in a cue list of a real project, with the main
// content component for the view sets and workspaces.

#include "cueui/CuePageTestRig.h"

#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "controllers/ControllerManager.h"
#include "controllers/ControllerMap.h"
#include "cues/CommentCue.h"
#include "cues/ControllerMapCue.h"
#include "cues/GlobalSnapshotCue.h"
#include "cues/TempoChangeCue.h"
#include "cues/ViewSetCue.h"
#include "cues/WorkspaceCue.h"
#include "cueui/CommentCueEditor.h"
#include "cueui/ControllerMapCueEditor.h"
#include "cueui/CueEditorBase.h"
#include "cueui/GlobalsnapshotCueEditor.h"
#include "cueui/TempoCueContent.h"
#include "cueui/ViewSetCueEditor.h"
#include "cueui/WorkspaceCueEditor.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "snapshots/GlobalSnapshot.h"
#include "snapshots/GlobalSnapshotList.h"

#include <limits>

using namespace CuePageTestRig;

namespace
{
    using SimpleCuePages = SettingsFolderTest;

    /** Replaces the field's text as typing would and lets its change message arrive. */
    void type (juce::TextEditor& field, const juce::String& text)
    {
        // With the whole text selected, the insertion replaces it, so an empty string clears the
        // field.
        field.selectAll();
        field.insertTextAtCaret (text);
        // The text editor reports a change by a posted message, so without this step the page
        // would not yet know that the text was edited when a test calls its Return or focus
        // handler.
        deliverMessages();
    }

    // The new snapshot is taken from the end of the list, which holds as long as createSnapshot()
    // appends. After deleteSnapshot() the returned pointer must not be used.
    GlobalSnapshot* addSnapshot (Rig& rig, const juce::String& name)
    {
        auto& snapshots = *rig.dm->getGlobalSnapshotList();
        snapshots.createSnapshot (name);
        return snapshots.getSnapshot (snapshots.getNumSnapshots() - 1);
    }
}

//==============================================================================
TEST_F (SimpleCuePages, TheEditorShowsEachKindsPageBeforeTheCueTab)
{
    // The page classes differ, so a row carries its own dynamic_cast as a function; a page of the
    // wrong class gives null there and fails the check.
    struct Case { int typeId; const char* title; std::function<bool (juce::Component*)> isPage; };
    const Case cases[] = {
        { CueFactory::globalSnapshotCue, "Global Snapshot",  [] (juce::Component* c) { return dynamic_cast<GlobalsnapshotCueEditor*> (c) != nullptr; } },
        { CueFactory::tempoChangeCue,    "Tempo Settings",   [] (juce::Component* c) { return dynamic_cast<TempoCueContent*> (c) != nullptr; } },
        { CueFactory::commentCue,        "Comment",          [] (juce::Component* c) { return dynamic_cast<CommentCueEditor*> (c) != nullptr; } },
        { CueFactory::workspaceCue,      "Change Workspace", [] (juce::Component* c) { return dynamic_cast<WorkspaceCueEditor*> (c) != nullptr; } },
        { CueFactory::viewSetCue,        "Recall View Set",  [] (juce::Component* c) { return dynamic_cast<ViewSetCueEditor*> (c) != nullptr; } },
        { CueFactory::controllerMapCue,  "Controller Map",   [] (juce::Component* c) { return dynamic_cast<ControllerMapCueEditor*> (c) != nullptr; } },
    };

    Rig rig;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        // The cue is taken as a plain Cue, since the concrete class changes with the row. The
        // editor therefore has to pick the page from the cue itself.
        auto& cue = rig.addCue<Cue> (c.typeId);
        CueEditorBase editor (&cue, rig.dm.get());
        // An assertion, because both tab positions are read next: position 0 is the page of the
        // cue's kind, position 1 the common one.
        ASSERT_EQ (editor.getNumTabs(), 2);
        EXPECT_EQ (editor.getTabNames()[0], c.title);
        EXPECT_EQ (editor.getTabNames()[1], "Cue");

        EXPECT_TRUE (c.isPage (editor.getTabContentComponent (0)));
    }
}

//==============================================================================
TEST_F (SimpleCuePages, AClickedSnapshotShowsGreenWithBlackTextAndNeverTheSelectionColour)
{
    Rig rig;
    auto* intro = addSnapshot (rig, "Intro");
    auto* finale = addSnapshot (rig, "Finale");
    auto& cue = rig.addCue<GlobalSnapshotCue> (CueFactory::globalSnapshotCue);

    GlobalsnapshotCueEditor page (&cue, rig.dm.get());
    auto& list = page.getList();
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    // The list starts below the 17 pixel caption and reaches the bottom of the page: 17 + 383 =
    // 400. Across, 2 + 596 = 598 leaves 2 pixels free on the right.
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (2, 17, 596, 383));
    EXPECT_EQ (list.getName(), "listBox");
    ASSERT_EQ (list.getModel()->getNumRows(), 2);

    // A new cue: nothing highlighted.
    EXPECT_EQ (page.getCurrentSnapshot(), nullptr);
    EXPECT_NE (rowColourAt (list, 0, 60).getARGB(), 0xff99eb3fu);

    ChangeCounter changes;
    cue.addChangeListener (&changes);

    // The second pass clicks the row that is already the cue's. The list keeps no selected row, so
    // the same click has to work again and announce a change again.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass);
        clickRow (list, 1);
        EXPECT_EQ (cue.getGlobalSnapshotId(), finale->getId());
        EXPECT_EQ (cue.getDefaultName(), "Finale");
        EXPECT_EQ (page.getCurrentSnapshot(), finale);
        // Nothing stays selected after the click, so the highlight checked below has to come from
        // the snapshot stored in the cue and not from the list's own selection.
        EXPECT_EQ (list.getNumSelectedRows(), 0);

        // Green at once, black text, no selection colour; the other row untouched.
        EXPECT_EQ (rowColourAt (list, 1, 150).getARGB(), 0xff99eb3fu);
        // The text is checked by its darkest pixel: a brightness under 0.1 can come from black
        // lettering but not from the green behind it.
        EXPECT_LT (darkestInRow (list, 1), 0.1f);
        EXPECT_NE (rowColourAt (list, 0, 150).getARGB(), 0xff99eb3fu);
        EXPECT_NE (rowColourAt (list, 0, 150).getARGB(), 0xffa9b3c2u);

        deliverMessages();
        // The count is read after the messages have run, and one click adds exactly one: 1 after
        // the first pass, 2 after the second.
        EXPECT_EQ (changes.count, pass + 1);
        EXPECT_EQ (list.getNumSelectedRows(), 0);
    }

    // The counter is declared after the rig and so is destroyed before the cue. It has to leave
    // the cue's listener list here, or the cue would keep a dangling pointer.
    cue.removeChangeListener (&changes);

    // The chosen snapshot deleted elsewhere: no highlight after the refresh; the id stays.
    const auto finaleId = finale->getId();
    rig.dm->getGlobalSnapshotList()->deleteSnapshot (finale);
    page.updateFromCue();
    EXPECT_EQ (page.getCurrentSnapshot(), nullptr);
    EXPECT_EQ (list.getModel()->getNumRows(), 1);
    EXPECT_NE (rowColourAt (list, 0, 150).getARGB(), 0xff99eb3fu);
    // The page looks the id up and finds nothing, but must not clear it in the cue: a refresh only
    // reads.
    EXPECT_EQ (cue.getGlobalSnapshotId(), finaleId);
    EXPECT_EQ (list.getModel()->getNumRows(), 1);
    EXPECT_EQ (rig.dm->getGlobalSnapshotList()->getSnapshot (0), intro);
}

// With no snapshots there is no placeholder row: the model reports zero rows and the caption keeps
// its place above the empty list.
TEST_F (SimpleCuePages, AnEmptySnapshotListShowsOnlyTheCaption)
{
    Rig rig;
    auto& cue = rig.addCue<GlobalSnapshotCue> (CueFactory::globalSnapshotCue);
    GlobalsnapshotCueEditor page (&cue, rig.dm.get());

    EXPECT_EQ (page.getList().getModel()->getNumRows(), 0);
    // The label is found by its component name, which is not the text it shows. The null check has
    // to come before its text and bounds are read.
    auto* caption = BarTestHelpers::findNamed<juce::Label> (page, "new label");
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getText(), "Select Snapshot To Recall:");
    EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (0, 0, 230, 17));
}

//==============================================================================
TEST_F (SimpleCuePages, AClickedControllerMapIsTheCuesAndStaysSelected)
{
    Rig rig;
    auto& maps = *rig.dm->getControllerManagerObject();
    maps.createMap();
    maps.createMap();
    // Two maps were created but three are expected, as a fresh controller manager already holds
    // one. Row 1 is therefore the middle map, so picking the first or the last by mistake would
    // show.
    ASSERT_EQ (maps.getNumMaps(), 3);

    auto& cue = rig.addCue<ControllerMapCue> (CueFactory::controllerMapCue);
    ControllerMapCueEditor page (&cue, rig.dm.get());
    auto& list = page.getList();
    EXPECT_EQ (list.getName(), "mapList");
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (2, 28, 300, 370));
    EXPECT_EQ (list.getModel()->getNumRows(), 3);
    // A new cue's id matches none of the three maps, and the page must not fall back to selecting
    // the first.
    EXPECT_EQ (list.getNumSelectedRows(), 0);

    clickRow (list, 1);
    EXPECT_EQ (cue.getMapId(), maps.getMap (1)->getMapId());

    // Deselected meanwhile, the change message selects the cue's map again.
    list.deselectAllRows();
    ASSERT_TRUE (pumpUntil ([&] { return list.getSelectedRow() == 1; }));

    // A map id that matches no map: nothing selected, the id kept.
    cue.setMapId (12345);
    // The wait starts with row 1 selected, so it ends only when the page has handled the cue's
    // change and found no row for the new id.
    ASSERT_TRUE (pumpUntil ([&] { return list.getNumSelectedRows() == 0; }));
    EXPECT_EQ (cue.getMapId(), 12345);
}

// The map is far down the list on purpose: selecting its row is not enough, the page must also
// bring it into view when it opens.
TEST_F (SimpleCuePages, ALongMapListOpensScrolledToTheCuesMap)
{
    Rig rig;
    auto& maps = *rig.dm->getControllerManagerObject();

    // The loop counts the total, so the maps a new manager starts with do not matter and the last
    // one is at index 39. Forty rows overflow the 370 pixel list once a row is taller than 9.25
    // pixels.
    while (maps.getNumMaps() < 40)
        maps.createMap();

    auto& cue = rig.addCue<ControllerMapCue> (CueFactory::controllerMapCue);
    // The id is set before the page is built, and no messages are delivered before the checks, so
    // the page's constructor has to do both the selecting and the scrolling.
    cue.setMapId (maps.getMap (39)->getMapId());

    ControllerMapCueEditor page (&cue, rig.dm.get());
    auto& list = page.getList();
    EXPECT_EQ (list.getSelectedRow(), 39);
    ASSERT_NE (list.getViewport(), nullptr);
    EXPECT_GT (list.getViewport()->getViewPositionY(), 0);
    // The row's position is taken relative to the list component, with the scrolling counted in.
    // Containing the rectangle means the row is visible in full, not just touched by the view.
    EXPECT_TRUE (list.getLocalBounds().contains (list.getRowPosition (39, true)));
}

//==============================================================================
TEST_F (SimpleCuePages, TheViewSetAndWorkspaceCombosChooseByPositionAndShowADeletedTargetAsNothing)
{
    // Id and name are copies, so they can still be compared with the cue after the view set or
    // workspace itself has been deleted.
    struct Target
    {
        int id;
        juce::String name;
    };

    // The two kinds differ in who owns the targets, how one is removed and which cue class stores
    // the id. The functions hide that, so one loop can put both pages through the same steps.
    struct Case
    {
        const char* what;
        int typeId;
        juce::String label;
        juce::Rectangle<int> comboBounds;
        juce::String defaultNamePrefix;
        std::function<void (Rig&)> addThree;
        std::function<juce::Array<Target> (Rig&)> targets;
        std::function<void (Rig&, int)> remove;
        std::function<int (Cue&)> cueTarget;
        std::function<std::unique_ptr<CueEditorContentBase> (Cue&, DataModule*)> makePage;
    };

    const Case cases[] = {
        { "view sets", CueFactory::viewSetCue, "View Set to recall:", { 2, 31, 283, 24 }, "Recall View Set: ",
          [] (Rig& rig)
          {
              // Sets made within one millisecond share an id: each gets its own.
              auto& windows = *rig.ui.getPluginWindowManager();
              // Two are added to reach three, because the window manager already starts with one
              // view set. The loop below renumbers that one too, giving the ids 101, 102 and 103.
              for (int i = 0; i < 2; ++i)
                  windows.addViewSet (false);
              // With a shared id, a lookup by id could not tell the third set from another, and
              // the checks on the chosen target would prove nothing.
              for (int i = 0; i < windows.getNumViewSets(); ++i)
                  windows.getViewSet (i)->setId (101 + i);
          },
          [] (Rig& rig)
          {
              juce::Array<Target> result;
              auto& windows = *rig.ui.getPluginWindowManager();
              for (int i = 0; i < windows.getNumViewSets(); ++i)
                  result.add ({ windows.getViewSet (i)->getId(), windows.getViewSet (i)->getName() });
              return result;
          },
          [] (Rig& rig, int index)
          {
              auto& windows = *rig.ui.getPluginWindowManager();
              windows.removeViewSet (windows.getViewSet (index));
          },
          [] (Cue& c) { return dynamic_cast<ViewSetCue&> (c).getViewSetId(); },
          [] (Cue& c, DataModule* dm) { return std::make_unique<ViewSetCueEditor> (&c, dm); } },

        { "workspaces", CueFactory::workspaceCue, "Workspace to recall:", { 5, 28, 283, 24 }, "Recall Workspace ",
          [] (Rig& rig) { for (int i = 0; i < 3; ++i) rig.ui.getWorkspaceManager()->addWorkspace(); },
          [] (Rig& rig)
          {
              juce::Array<Target> result;
              auto& workspaces = *rig.ui.getWorkspaceManager();
              for (int i = 0; i < workspaces.getNumWorkspaces(); ++i)
                  result.add ({ workspaces.getWorkspace (i)->getId(), workspaces.getWorkspace (i)->getName() });
              return result;
          },
          [] (Rig& rig, int index)
          {
              // The answer has to be in place before the call, since deleting a workspace asks for
              // confirmation.
              rig.prompts.answerYes = true;
              rig.ui.getWorkspaceManager()->deleteWorkspace (index);
          },
          [] (Cue& c) { return dynamic_cast<WorkspaceCue&> (c).getWorkspaceId(); },
          [] (Cue& c, DataModule* dm) { return std::make_unique<WorkspaceCueEditor> (&c, dm); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A rig for each kind, so both start from the same state. The page is declared after it
        // and is destroyed first, while the cue and the data module still exist.
        Rig rig;
        c.addThree (rig);
        const auto targets = c.targets (rig);
        ASSERT_EQ (targets.size(), 3);

        auto& cue = rig.addCue<Cue> (c.typeId);
        auto page = c.makePage (cue, rig.dm.get());
        // Both pages give their combo this same component name, the view set page included, so one
        // lookup serves the two cases. Renaming it in either page breaks this test.
        auto* combo = BarTestHelpers::findNamed<juce::ComboBox> (*page, "cmbWorkspace");
        auto* label = BarTestHelpers::findNamed<juce::Label> (*page, "new label");
        ASSERT_TRUE (combo != nullptr && label != nullptr);
        EXPECT_EQ (label->getText(), c.label);
        EXPECT_EQ (combo->getBounds(), c.comboBounds);
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (2, 5, 150, 24));

        // A new cue: every target listed by position + 1, nothing chosen, empty text.
        ASSERT_EQ (combo->getNumItems(), 3);

        for (int i = 0; i < 3; ++i)
        {
            // A combo box keeps id 0 for "nothing selected", so items are numbered from 1. These
            // are positions and not target ids: item 3 is index 2, which for the view sets stands
            // for id 103, and the page has to translate between them.
            EXPECT_EQ (combo->getItemId (i), i + 1);
            EXPECT_EQ (combo->getItemText (i), targets[i].name);
        }

        EXPECT_EQ (combo->getSelectedId(), 0);
        EXPECT_EQ (combo->getText(), "");

        // Choosing the third target gives the cue its id and its name.
        combo->setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (c.cueTarget (cue), targets[2].id);
        EXPECT_EQ (cue.getDefaultName(), c.defaultNamePrefix + targets[2].name);
        deliverMessages();
        // By now the cue's own change message has refreshed the page, and the choice has to
        // survive that.
        EXPECT_EQ (combo->getSelectedId(), 3);

        // The target deleted: nothing chosen after the refresh, the id kept.
        c.remove (rig, 2);
        deliverMessages();
        // The refresh refills the combo with two items and finds none for the cue's id. Emptying
        // the combo must not count as a choice, or the stored id would be overwritten.
        page->updateFromCue();
        EXPECT_EQ (combo->getNumItems(), 2);
        EXPECT_EQ (combo->getSelectedId(), 0);
        EXPECT_EQ (c.cueTarget (cue), targets[2].id);

        // Another target chosen then.
        combo->setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (c.cueTarget (cue), targets[0].id);
        EXPECT_EQ (cue.getDefaultName(), c.defaultNamePrefix + targets[0].name);
    }
}

// Two ways to have nothing to offer: a main component that holds no workspaces, and no main
// component at all. The first rig has its own scope, so it is gone before the second is built.
TEST_F (SimpleCuePages, WithoutWorkspacesTheComboHasNoChoicesAndWithoutTheMainComponentItStaysEmpty)
{
    {
        Rig rig;
        ASSERT_EQ (rig.ui.getWorkspaceManager()->getNumWorkspaces(), 0);
        auto& cue = rig.addCue<WorkspaceCue> (CueFactory::workspaceCue);
        WorkspaceCueEditor page (&cue, rig.dm.get());
        EXPECT_EQ (page.getCombo().getNumItems(), 0);
        EXPECT_EQ (page.getCombo().getTextWhenNoChoicesAvailable(), "(no choices)");
    }

    DataModuleTestRig::Rig rig;
    ASSERT_EQ (rig.dm->getUiComponent(), nullptr);
    // These cues belong to no cue list. They are declared before the pages, so they outlive the
    // pages that point to them.
    ViewSetCue viewSetCue;
    WorkspaceCue workspaceCue;
    ViewSetCueEditor viewSetPage (&viewSetCue, rig.dm.get());
    WorkspaceCueEditor workspacePage (&workspaceCue, rig.dm.get());

    for (auto* combo : { &viewSetPage.getCombo(), &workspacePage.getCombo() })
    {
        EXPECT_EQ (combo->getNumItems(), 0);
        // An item is planted that stands for no target, and choosing it runs the page's handler.
        // With no main component to look position 0 up in, the handler must return without
        // storing, so both ids stay 0.
        combo->addItem ("stray", 1);
        combo->setSelectedId (1, juce::sendNotificationSync);
    }

    EXPECT_EQ (viewSetCue.getViewSetId(), 0);
    EXPECT_EQ (workspaceCue.getWorkspaceId(), 0);
}

//==============================================================================
TEST_F (SimpleCuePages, TheTempoPageShowsTheCueAndRefusedTextStaysAsTyped)
{
    Rig rig;
    auto& cue = rig.addCue<TempoChangeCue> (CueFactory::tempoChangeCue);
    cue.setTempo (132.0f);
    cue.setTimeSigUpper (7);
    cue.setTimeSigLower (8);
    cue.setFadeTime (2500);
    deliverMessages();

    TempoCueContent page (&cue, rig.dm.get());
    EXPECT_EQ (page.getTempoField().getText(), "132.0");
    EXPECT_EQ (page.getNumeratorField().getText(), "7");
    EXPECT_EQ (page.getDenominatorField().getText(), "8");
    // The fade time is shown as minutes, seconds and hundredths: 2500 ms is 2 seconds and 500 ms,
    // and 500 ms is 50 hundredths.
    EXPECT_EQ (page.getFadeTimeField().getText(), "00:02:50");

    struct Bounds { const char* name; juce::Rectangle<int> bounds; };
    for (auto b : { Bounds { "editFadeTime", { 11, 69, 115, 24 } }, Bounds { "editTempo", { 11, 21, 115, 24 } },
                    Bounds { "editTimeSignUpper", { 141, 21, 53, 24 } }, Bounds { "editTimeSignLower", { 210, 21, 53, 24 } },
                    Bounds { "labelTimesignDevider", { 192, 21, 23, 24 } } })
    {
        SCOPED_TRACE (b.name);
        auto* child = BarTestHelpers::findNamed (page, b.name);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getBounds(), b.bounds);
    }

    struct Case { const char* field; const char* text; };
    // Being positive is not enough for a tempo, as 0.5 shows, and 1e60 is beyond what a float
    // holds. The two time signature fields refuse zero, negative numbers and words without a
    // leading number.
    const Case refused[] = {
        { "editTempo", "0.5" }, { "editTempo", "-90" }, { "editTempo", "fast" }, { "editTempo", "" },
        { "editTempo", "1e60" },
        { "editTimeSignUpper", "0" }, { "editTimeSignUpper", "-3" }, { "editTimeSignUpper", "three" },
        { "editTimeSignLower", "0" }, { "editTimeSignLower", " -1" },
    };

    ChangeCounter changes;
    cue.addChangeListener (&changes);

    for (const auto& c : refused)
    {
        SCOPED_TRACE (juce::String (c.field) + " '" + c.text + "'");
        auto& field = *BarTestHelpers::findNamed<juce::TextEditor> (page, c.field);

        // The same text is tried twice, first ended with Return and then by leaving the field, so
        // neither way can skip the check.
        for (int leave = 0; leave < 2; ++leave)
        {
            type (field, c.text);

            // The handler is called directly, so the test needs no window and no real keyboard
            // focus.
            if (leave == 1)
                static_cast<CueEditorContentBase&> (page).textEditorFocusLost (field);
            else
                page.textEditorReturnKeyPressed (field);

            // A refresh that would overwrite the typed text must have had its chance to run before
            // the text is compared.
            deliverMessages();
            EXPECT_EQ (cue.getTempo(), 132.0f);
            EXPECT_EQ (cue.getTimeSigUpper(), 7);
            EXPECT_EQ (cue.getTimeSigLower(), 8);
            EXPECT_EQ (field.getText(), c.text);
        }
    }

    // Ten refused texts, each entered in two ways, make twenty attempts without one change
    // message.
    EXPECT_EQ (changes.count, 0);
    cue.removeChangeListener (&changes);
}

TEST_F (SimpleCuePages, TheTempoFieldsCommitOnReturnOrLeavingAndWriteTheStoredFormBack)
{
    struct Case { const char* field; const char* text; bool leave; const char* shown; };
    // Reading stops at the first character that does not fit, so "+6/8" gives 6, and a number too
    // large for an int is held at 2147483647. In the fade time the rightmost colon field is
    // hundredths: "1:30" is 1300 ms. Without a colon the text is seconds: "0.25" is 250 ms.
    const Case cases[] = {
        { "editTempo",         "96",          false, "96.0" },
        { "editTempo",         " 140.5bpm",   true,  "140.5" },
        { "editTimeSignUpper", "5",           true,  "5" },
        { "editTimeSignUpper", "+6/8",        false, "6" },
        { "editTimeSignLower", " 16",         false, "16" },
        { "editTimeSignUpper", "99999999999", true,  "2147483647" },
        { "editFadeTime",      "1:30",        true,  "00:01:30" },
        { "editFadeTime",      "0.25",        false, "00:00:25" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.field) + " '" + c.text + "'");
        Rig rig;
        auto& cue = rig.addCue<TempoChangeCue> (CueFactory::tempoChangeCue);
        deliverMessages();
        TempoCueContent page (&cue, rig.dm.get());
        auto& field = *BarTestHelpers::findNamed<juce::TextEditor> (page, c.field);

        // The fade time's own text-changed message comes first.
        deliverMessages();

        type (field, c.text);

        if (c.leave)
            static_cast<CueEditorContentBase&> (page).textEditorFocusLost (field);
        else
            page.textEditorReturnKeyPressed (field);

        // The stored form may only reach the field with a later message, so the test waits for it.
        // On a timeout the text actually shown is printed.
        ASSERT_TRUE (pumpUntil ([&] { return field.getText() == c.shown; })) << field.getText();
    }
}

// The fields show less than the cue stores, so writing the shown text back on leaving would
// quietly change a value nobody edited.
TEST_F (SimpleCuePages, LeavingAnUntouchedTempoFieldKeepsTheStoredValueUnrounded)
{
    Rig rig;
    auto& cue = rig.addCue<TempoChangeCue> (CueFactory::tempoChangeCue);
    deliverMessages();
    TempoCueContent page (&cue, rig.dm.get());
    auto& base = static_cast<CueEditorContentBase&> (page);

    type (page.getTempoField(), "90.25");
    page.textEditorReturnKeyPressed (page.getTempoField());
    // 90.25 has an exact float form, so plain equality is enough to show that the typed value is
    // stored before any rounding for display.
    EXPECT_EQ (cue.getTempo(), 90.25f);
    ASSERT_TRUE (pumpUntil ([&] { return page.getTempoField().getText() == "90.3"; }));

    // 1234 ms is shown as 1 second and 23 hundredths. Reading that text back would store 1230 and
    // lose 4 ms.
    cue.setFadeTime (1234);
    ASSERT_TRUE (pumpUntil ([&] { return page.getFadeTimeField().getText() == "00:01:23"; }));

    ChangeCounter changes;
    cue.addChangeListener (&changes);

    // Entering and leaving each field, or pressing Return in it, stores nothing.
    for (auto* field : { &page.getTempoField(), &page.getFadeTimeField(), &page.getNumeratorField(), &page.getDenominatorField() })
    {
        SCOPED_TRACE (field->getName());
        // Both handlers run with no typing in between. A page that stored the shown text here
        // would turn 90.25 into 90.3 and 1234 into 1230.
        base.textEditorFocusLost (*field);
        page.textEditorReturnKeyPressed (*field);
    }

    deliverMessages();
    EXPECT_EQ (cue.getTempo(), 90.25f);
    EXPECT_EQ (cue.getFadeTime(), 1234);
    EXPECT_EQ (changes.count, 0);

    // A change the user makes is stored, also when it ends on the shown text.
    type (page.getTempoField(), "90.2");
    type (page.getTempoField(), "90.3");
    base.textEditorFocusLost (page.getTempoField());
    EXPECT_FLOAT_EQ (cue.getTempo(), 90.3f);
    deliverMessages();
    cue.removeChangeListener (&changes);
}

//==============================================================================
TEST_F (SimpleCuePages, TheCommentFieldStoresEveryKeystrokeAndNamesTheCue)
{
    Rig rig;
    auto& cue = rig.addCue<CommentCue> (CueFactory::commentCue);
    cue.setComment ("Doors open");
    deliverMessages();

    CommentCueEditor page (&cue, rig.dm.get());
    auto& field = page.getField();
    EXPECT_EQ (field.getName(), "commentEditor");
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (5, 24, 267, 24));
    EXPECT_EQ (field.getText(), "Doors open");
    EXPECT_FALSE (field.isMultiLine());

    // Entering and leaving keeps the text.
    page.addToDesktop (0);
    page.setVisible (true);
    field.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return field.hasKeyboardFocus (true); }));
    // This calls the handler only; the field really keeps the focus, which the typing further down
    // relies on.
    page.textEditorFocusLost (field);
    deliverMessages();
    EXPECT_EQ (cue.getComment(), "Doors open");

    // Typed with the focus in the field, as the user types.
    field.selectAll();
    field.insertTextAtCaret ({});
    juce::String typed;

    for (auto ch : juce::String ("Act 2"))
    {
        // The expected text grows by one character a step: "A", "Ac", "Act", "Act ", "Act 2". The
        // fourth step ends in a space, so it also shows that the comment is stored untrimmed.
        typed << juce::String::charToString (ch);
        field.insertTextAtCaret (juce::String::charToString (ch));
        // No Return and no leaving takes place here: the text change alone has to bring the
        // character into the cue.
        ASSERT_TRUE (pumpUntil ([&] { return cue.getComment() == typed; }));
        EXPECT_EQ (cue.getDefaultName(), typed);
        EXPECT_EQ (cue.getDisplayName(), typed);
    }

    field.selectAll();
    field.insertTextAtCaret ({});
    // An empty comment is a valid value and is stored, unlike empty text in the tempo field, which
    // is refused.
    ASSERT_TRUE (pumpUntil ([&] { return cue.getComment().isEmpty(); }));
    EXPECT_EQ (cue.getDefaultName(), "");
    EXPECT_EQ (field.getText(), "");
}

// The focus decides which side wins: while the user is in the field its text is kept, and
// otherwise the field follows the cue.
TEST_F (SimpleCuePages, WhileTheCommentFieldHasTheFocusAnotherViewsChangeIsNotShown)
{
    Rig rig;
    auto& cue = rig.addCue<CommentCue> (CueFactory::commentCue);
    cue.setComment ("First");

    CommentCueEditor page (&cue, rig.dm.get());
    page.setTopLeftPosition (100, 100);
    page.addToDesktop (0);
    page.setVisible (true);
    auto& field = page.getField();

    field.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return field.hasKeyboardFocus (true); }));

    cue.setComment ("From elsewhere");
    // The cue's change message is delivered here and the page has to pass it over; otherwise text
    // being typed would be replaced under the user's hands.
    deliverMessages();
    EXPECT_EQ (field.getText(), "First");

    // Leaving stores the field's text over it.
    page.textEditorFocusLost (field);
    EXPECT_EQ (cue.getComment(), "First");

    // Without the focus a change shows.
    field.giveAwayKeyboardFocus();
    ASSERT_FALSE (field.hasKeyboardFocus (true));
    cue.setComment ("Later");
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "Later"; }));
}
