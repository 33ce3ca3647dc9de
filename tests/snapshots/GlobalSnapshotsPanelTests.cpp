// The "Global Snapshots" panel of a real main content component: its rows with their
// marks, the active highlight and the flash, the buttons and the row menu, the copied
// filter held weakly, and where the filter window opens. Screenshots of the panel land
// in build/artifacts/. Needs a display (run under Xvfb).

#include "snapshots/GlobalSnapshotTestRig.h"

#include "snapshots/GlobalSnapshotFilterEditor.h"
#include "snapshots/GlobalSnapshotsPanel.h"
#include "ui/CorvaneLook.h"
#include "ui/DockablePanelComponent.h"
#include "ui/QVPanelManager.h"
#include "ui/WidgetPrompts.h"
#include "ui/X11WindowHints.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace GlobalSnapshotTestRig;

namespace
{
    using GlobalSnapshotsPanelTest = ProjectTest;
    using Row = GlobalSnapshotTree::GlobalSnapshotTreeItem;

    /** Answers menus with a fixed item and records what they offered. */
    struct MenuAnswers : WidgetPrompts
    {
        bool askForName (const NameBox&, juce::String&) override   { return false; }

        int showMenu (const juce::PopupMenu& menu) override
        {
            // The list is emptied before each menu is read, so items describes the latest menu
            // alone and a test can compare it as a whole after several menus.
            items.clear();

            // The iterator is not told to enter submenus, so the top-level entries are what gets
            // recorded. A disabled entry gains " (off)", which lets one string comparison cover
            // the text, the order and the enabled state.
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                items.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));

            return answer;
        }

        // Returned as the chosen item id. Zero is what a popup menu gives when it is dismissed, so
        // with the default a test can read a menu without running one of its items.
        int answer = 0;
        juce::StringArray items;
    };

    struct PanelRig : Rig
    {
        GlobalSnapshotTree& tree() const        { return panel.getTree(); }

        // Looks the item up afresh on each call, so a row number can be used again after the list
        // has changed. An index past the last row gives null, and the callers here dereference the
        // result unchecked, so stay below getNumSubItems().
        Row* row (int index) const
        {
            return dynamic_cast<Row*> (tree().getRootItem()->getSubItem (index));
        }

        GlobalSnapshot* snapshot (int index) const  { return list().getSnapshot (index); }

        // Snapshots are made in the order given, which is also the row order. The last name ends
        // up as the active snapshot, and several tests rely on that.
        void make (std::initializer_list<const char*> names)
        {
            for (auto* name : names)
                list().createSnapshot (name);
        }

        /** Delivers the stores' change messages and paints every flash away. */
        void settle()
        {
            // The messages have to be delivered first, because they are what starts the flashes.
            // Painting before that would leave the rows to light up later, in the middle of a
            // test's colour checks.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

            // A flash starts at 8 and one paint lowers it by one, so eight paints bring a row to
            // 0. The images are thrown away, as the counting is what matters here.
            for (int i = 0; i < tree().getRootItem()->getNumSubItems(); ++i)
                for (int k = 0; k < 8; ++k)
                    paintRow (i);
        }

        // The tree view makes a row's component when the row comes into view, so this returns null
        // while the panel is not laid out. The content is found by its type among the direct
        // children of that component.
        Row::GlobalSnapItemContent* contentOf (int index) const
        {
            if (auto* item = tree().getItemComponent (row (index)))
                for (auto* child : item->getChildren())
                    if (auto* content = dynamic_cast<Row::GlobalSnapItemContent*> (child))
                        return content;

            return nullptr;
        }

        // The image starts fully transparent, so the alpha of a pixel tells how strongly the row
        // was filled. Calling this is not free of effects: each paint also takes one step off the
        // row's flash, so the number of calls matters in the flash test.
        juce::Image paintRow (int index)
        {
            juce::Image image (juce::Image::ARGB, 240, 36, true);
            juce::Graphics g (image);
            row (index)->paintItem (g, 240, 36);
            return image;
        }

        // Bound once the Rig base has been constructed, since the lookup goes through its ui. The
        // panel must exist in the panel manager by then, as the result is dereferenced at once.
        GlobalSnapshotsPanel& panel = *dynamic_cast<GlobalSnapshotsPanel*> (
            ui.getPanelManager()->findPanel (QVPanelManager::globalSnapshotsPanelId)->getContent());
    };

    /** The program's look while a screenshot is taken. */
    struct ScopedLook
    {
        ScopedLook()    { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        // Resets the default before the look member is destroyed, because members go after the
        // destructor's body. Otherwise the global default would point at a dead object.
        ~ScopedLook()   { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        CorvaneLook look;
    };

    /** Each channel within two steps, for blended colours. */
    bool near (juce::Colour a, juce::Colour b)
    {
        // Blending rounds, so an exact match would be too strict. A red of 0x9b against 0x9d
        // passes and against 0x9e fails. Alpha is left out of the comparison.
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
            && std::abs (a.getBlue() - b.getBlue()) <= 2;
    }

    juce::File artifact (const char* name)
    {
        auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        return folder.getChildFile (name);
    }

    void writePng (const juce::Image& image, const juce::File& file)
    {
        // A juce::FileOutputStream on an existing file writes at its end, so the PNG of an earlier
        // run has to go first. The ASSERT below leaves this helper only; the calling test carries
        // on.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}

TEST_F (GlobalSnapshotsPanelTest, RowsFollowTheListInItsOrderAndRecallOnDoubleClick)
{
    PanelRig rig;
    rig.make ({ "Intro", "Verse", "Chorus" });
    auto& root = *rig.tree().getRootItem();
    ASSERT_EQ (root.getNumSubItems(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rig.row (i)->getSnapshot(), rig.snapshot (i));
        EXPECT_EQ (rig.row (i)->getUniqueName(), juce::String (rig.snapshot (i)->getId()));
        EXPECT_EQ (rig.row (i)->getItemHeight(), 36);
        EXPECT_EQ (rig.row (i)->getDragSourceDescription().toString(), "GlobalSnapshotTreeItem");
        EXPECT_FALSE (rig.row (i)->mightContainSubItems());
    }

    // A made-up event with a click count of 2 is handed straight to the row, so no real pointer is
    // needed. Chorus, made last, is active until now, so finding Intro active proves the recall.
    rig.row (0)->itemDoubleClicked (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                      &rig.tree(), &rig.tree(), juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ (rig.list().getActiveSnapshot(), rig.snapshot (0));

    // No message loop runs between the deletion and the checks, so the tree has to follow the list
    // synchronously. Chorus moves up from row 2 to row 1.
    rig.list().deleteSnapshot (rig.snapshot (1));
    ASSERT_EQ (root.getNumSubItems(), 2);
    EXPECT_EQ (rig.row (1)->getItemName(), "Chorus");

    rig.list().clear();
    EXPECT_EQ (root.getNumSubItems(), 0);

    // A project's snapshots appear as they are read.
    juce::ValueTree section (IDs::GlobalSnapshots);
    juce::ValueTree stored (IDs::GlobalSnapshot);
    // The stored element carries nothing but a name, so reading it must cope with the other
    // properties being absent.
    stored.setProperty (IDs::GSname, "Read", nullptr);
    section.appendChild (stored, nullptr);
    rig.list().loadFromTree (section);
    ASSERT_EQ (root.getNumSubItems(), 1);
    EXPECT_EQ (rig.row (0)->getItemName(), "Read");
}

TEST_F (GlobalSnapshotsPanelTest, MarksShowWhatTheFilterRecallsAndRowsShowTheActiveSnapshot)
{
    PanelRig rig;
    rig.make ({ "A", "B" });
    auto& filter = rig.snapshot (0)->getFilter();
    filter.recallEverything ({});

    // State 0 means recalled, 1 partly and 2 not recalled. Mark 5 combines several chain flags:
    // chainSettings alone gives 1, adding chainOrder already gives 2, and chainEffectType on top
    // leaves it at 2.
    EXPECT_EQ (Row::getMarkState (filter, 5), 0);
    filter.setExcluded (IDs::chainSettings, true);
    EXPECT_EQ (Row::getMarkState (filter, 5), 1);
    filter.setExcluded (IDs::chainOrder, true);
    EXPECT_EQ (Row::getMarkState (filter, 5), 2);
    filter.setExcluded (IDs::chainEffectType, true);
    EXPECT_EQ (Row::getMarkState (filter, 5), 2);

    // Indexed by mark, so there must be at least numMarks entries. An empty identifier stands at a
    // mark that this loop skips; mark 5, for one, was checked above because several flags feed it.
    const juce::Identifier flags[] = { IDs::bypassProcessing, {}, IDs::pluginGain, IDs::audioMute, IDs::midiMute, {}, {},
                                       IDs::controllerMap, IDs::workspace, IDs::viewSet, IDs::tempoSync };

    for (int mark = 0; mark < Row::numMarks; ++mark)
    {
        if (flags[mark].isNull())
            continue;

        SCOPED_TRACE (flags[mark].toString());
        // The flag is put back after its check, so the marks tried here end as recalled. The pixel
        // checks below count on that for mark 0.
        filter.setExcluded (flags[mark], true);
        EXPECT_EQ (Row::getMarkState (filter, mark), 2);
        filter.setExcluded (flags[mark], false);
        EXPECT_EQ (Row::getMarkState (filter, mark), 0);
    }

    // chainSettings and chainEffectType are still excluded, so mark 5 drops from 2 to 1 through
    // chainOrder alone.
    filter.setExcluded (IDs::chainOrder, false);    // mark 5 partly
    filter.setExcluded (IDs::workspace, true);      // mark 8 not recalled

    // B was made last and is active; A is neither selected nor active. Mark i spans
    // x from m i + 2 with m = (240 - 36 - 11) / 11 = 17.
    rig.settle();
    auto a = rig.paintRow (0);
    // The point (150, 4) lies above the marks and shows the row's background. The rows were
    // settled first, because a running flash would cover this colour.
    EXPECT_EQ (a.getPixelAt (150, 4).getARGB(), 0xff282828u);
    // Mark 5 starts at x 17 * 5 + 2 = 87, so x 93 falls six pixels inside it. The partly colour is
    // drawn at full strength even on a row that is neither selected nor active.
    EXPECT_EQ (a.getPixelAt (17 * 5 + 8, 31).getARGB(), 0xfffca525u);
    // On a plain row the other two states are blended into the background: not recalled at 230 of
    // 255, recalled at 127 of 255. Both are therefore compared with a tolerance.
    EXPECT_TRUE (near (a.getPixelAt (17 * 8 + 8, 31), juce::Colour (0xff282828).interpolatedWith (juce::Colour (0xffff097a), 230.0f / 255.0f)));
    EXPECT_TRUE (near (a.getPixelAt (17 * 0 + 8, 31), juce::Colour (0xff282828).interpolatedWith (juce::Colour (0xff99eb3f), 127.0f / 255.0f)));

    auto b = rig.paintRow (1);
    EXPECT_EQ (b.getPixelAt (150, 4).getARGB(), 0xff379bc0u);

    rig.row (1)->setSelected (true, true);
    auto selectedActive = rig.paintRow (1);
    // Worked per channel from the active colour 379bc0: (55 + 255) / 2 = 155 or 9b, (155 + 255) /
    // 2 = 205 or cd, (192 + 255) / 2 = 223 or df.
    EXPECT_EQ (selectedActive.getPixelAt (150, 4).getARGB(), 0xff9bcddfu);     // halfway to white
    // On this row the mark has its full colour without blending, so an exact match holds. The test
    // never touched B's filter, so a new snapshot leaves the workspace out of its recall.
    EXPECT_EQ (selectedActive.getPixelAt (17 * 8 + 8, 31).getARGB(), 0xffff097au);
}

TEST_F (GlobalSnapshotsPanelTest, AStoreFlashesOnlyItsOwnRowForEightTicks)
{
    PanelRig rig;
    rig.make ({ "A", "B" });
    rig.settle();
    ASSERT_TRUE (pumpUntil ([&] { return rig.tree().getFlashCountdown() == 0; }));

    // Painting counts the flash down, whoever repaints.
    EXPECT_EQ (rig.row (0)->getFlash(), 0);
    rig.list().updateSnapshot (rig.snapshot (1));
    // The flash begins when the change message arrives, not inside updateSnapshot, so the test has
    // to pump messages until it shows.
    ASSERT_TRUE (pumpUntil ([&] { return rig.row (1)->getFlash() == 8; }));
    EXPECT_EQ (rig.row (0)->getFlash(), 0);
    EXPECT_EQ (rig.tree().getFlashCountdown(), 8);

    const auto opaque = rig.paintRow (1);
    // The paint uses the flash value it finds and lowers it afterwards: this image was drawn at 8
    // and the row then stands at 7.
    EXPECT_EQ (opaque.getPixelAt (150, 4).getARGB(), 0xff99eb3fu);
    EXPECT_EQ (rig.row (1)->getFlash(), 7);

    // These paints use up 7, 6 and 5, so the next one is drawn at 4.
    for (int i = 0; i < 3; ++i)
        rig.paintRow (1);

    const auto fading = rig.paintRow (1);    // flash 4: still opaque
    EXPECT_EQ (fading.getPixelAt (150, 4).getAlpha(), 255);
    const auto faded = rig.paintRow (1);     // flash 3: three quarters
    // From 4 downwards the alpha is the flash over four: 3 / 4 * 255 = 191.25.
    EXPECT_NEAR (faded.getPixelAt (150, 4).getAlpha(), 191, 1);

    // The timer stops after its eight ticks.
    ASSERT_TRUE (pumpUntil ([&] { return rig.tree().getFlashCountdown() == 0; }));
}

TEST_F (GlobalSnapshotsPanelTest, TheRowMenuCopiesAFilterByReferenceAndPastesItWhileTheSourceLives)
{
    PanelRig rig;
    rig.make ({ "A", "B", "C" });
    MenuAnswers answers;
    // Declared after answers, so it is undone before the object it points to goes out of scope.
    WidgetPrompts::ScopedOverride scoped (answers);
    auto& tree = rig.tree();

    tree.showSnapshotMenu (nullptr, rig.snapshot (1));
    EXPECT_EQ (answers.items, juce::StringArray ({ "Rename Snapshot", "Copy Snapshot Filter", "Paste Snapshot Filter (off)",
                                                   "Update Snapshot", "Recall Snapshot", "Delete Snapshot" }));

    // The menu's return value is carried out by showSnapshotMenu itself. The clipboard then holds
    // the snapshot, not a copy of its filter, which is why a later edit reaches the paste.
    answers.answer = GlobalSnapshotTree::copyFilterItem;
    tree.showSnapshotMenu (nullptr, rig.snapshot (0));
    EXPECT_EQ (tree.getClipboard(), rig.snapshot (0));

    // Edited after the copy: the paste brings the filter as it is then.
    rig.snapshot (0)->getFilter().setExcluded (IDs::tempoSync, true);
    tree.performSnapshotMenuItem (rig.snapshot (2), GlobalSnapshotTree::pasteFilterItem);
    EXPECT_TRUE (rig.snapshot (2)->getFilter().getTree().isEquivalentTo (rig.snapshot (0)->getFilter().getTree()));

    // Into itself: as it was.
    const auto own = rig.snapshot (0)->getFilter().getTree().createCopy();
    // A is still on the clipboard, so source and target are the same object here. A paste that
    // emptied the target before reading the source would lose the filter.
    tree.performSnapshotMenuItem (rig.snapshot (0), GlobalSnapshotTree::pasteFilterItem);
    EXPECT_TRUE (rig.snapshot (0)->getFilter().getTree().isEquivalentTo (own));

    // Deleting asks with the name; once the source is gone, nothing is offered to paste.
    rig.prompts.okAnswer = true;
    tree.performSnapshotMenuItem (rig.snapshot (0), GlobalSnapshotTree::deleteItem);
    EXPECT_EQ (rig.prompts.questions, juce::StringArray ({ "Delete Global Snapshot|Do you want to delete the snapshot A?||" }));
    EXPECT_EQ (tree.getClipboard(), nullptr);
    // Set back from copyFilterItem, or opening the next menu would fill the clipboard again. With
    // A deleted the indices have shifted: 0 is now B and 1 is C.
    answers.answer = 0;
    tree.showSnapshotMenu (nullptr, rig.snapshot (0));
    EXPECT_TRUE (answers.items.contains ("Paste Snapshot Filter (off)"));

    // Recall, update, rename.
    tree.performSnapshotMenuItem (rig.snapshot (1), GlobalSnapshotTree::recallItem);
    EXPECT_EQ (rig.list().getActiveSnapshot(), rig.snapshot (1));
    const auto stamp = rig.snapshot (0)->getUpdateTime();
    // The new stamp must be strictly greater, so the clock needs a moment to move on.
    juce::Thread::sleep (2);
    tree.performSnapshotMenuItem (rig.snapshot (0), GlobalSnapshotTree::updateItem);
    EXPECT_GT (rig.snapshot (0)->getUpdateTime(), stamp);
    rig.prompts.textConfirmed = true;
    rig.prompts.typedText = "Bridge";
    tree.performSnapshotMenuItem (rig.snapshot (0), GlobalSnapshotTree::renameItem);
    EXPECT_EQ (rig.snapshot (0)->getName(), "Bridge");
}

TEST_F (GlobalSnapshotsPanelTest, ButtonsActOnTheFirstSelectedRowAndDeleteAsksOnceForAll)
{
    PanelRig rig;
    rig.make ({ "A", "B", "C", "D" });
    auto& panel = rig.panel;

    // Nothing selected: nothing happens.
    for (auto* button : { &panel.updateButton, &panel.recallButton, &panel.renameButton, &panel.deleteButton })
        button->triggerClick();

    // triggerClick posts its click as a message, so the checks would prove nothing before the loop
    // has run. The later steps call buttonClicked directly and take effect at once.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (rig.prompts.questions.isEmpty());
    EXPECT_EQ (rig.list().getNumSnapshots(), 4);

    rig.row (1)->setSelected (true, true);
    panel.buttonClicked (&panel.recallButton);
    EXPECT_EQ (rig.list().getActiveSnapshot(), rig.snapshot (1));

    rig.prompts.textConfirmed = true;
    rig.prompts.typedText = "Renamed";
    panel.buttonClicked (&panel.renameButton);
    EXPECT_EQ (rig.snapshot (1)->getName(), "Renamed");

    // The false keeps the earlier selection, so rows 1, 2 and 3 are now selected together. With
    // true, as used for row 1, the others would be dropped.
    rig.row (2)->setSelected (true, false);
    rig.row (3)->setSelected (true, false);
    rig.prompts.questions.clear();
    rig.prompts.okAnswer = false;
    panel.buttonClicked (&panel.deleteButton);
    EXPECT_EQ (rig.list().getNumSnapshots(), 4);

    rig.prompts.okAnswer = true;
    panel.buttonClicked (&panel.deleteButton);
    // One question for the refused press and one for the confirmed press, not one per row. The
    // selection outlives the refusal, so the second press removes the three rows and leaves A.
    EXPECT_EQ (rig.prompts.questions.size(), 2);
    EXPECT_EQ (rig.prompts.questions[1], "Delete Global Snapshot|Do you want to delete the selected snapshots?||");
    ASSERT_EQ (rig.list().getNumSnapshots(), 1);
    EXPECT_EQ (rig.snapshot (0)->getName(), "A");

    EXPECT_EQ (panel.createButton.getCommandID(), 0x101200);
    EXPECT_EQ (panel.recallButton.getTooltip(), "Recall the selected snapshot");
}

TEST_F (GlobalSnapshotsPanelTest, TheFilterWindowOpensLeftOfTheTreeOrRightOfItNearTheScreenEdge)
{
    struct Case { juce::Rectangle<int> tree; int x, y; };

    // The window is 348 wide and goes to the left when there is room: 900 - 348 = 552. A tree at 0
    // would need -348, so it goes to 0 + 200. In the last case 600 + 400 passes the bottom at 800,
    // so y becomes 800 - 400 = 400.
    const Case cases[] = {
        { { 900, 100, 200, 500 }, 552, 100 },      // room on the left
        { { 0, 100, 200, 500 }, 200, 100 },        // docked at the left edge: to the right
        { { 357, 100, 200, 500 }, 9 + 348 + 200, 100 },  // 9 pixels would be left: to the right
        { { 900, 600, 200, 100 }, 552, 400 },      // raised to stay on the display
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tree.toString());
        const auto p = GlobalSnapshotTree::placeFilterDialog (c.tree, { 0, 0, 348, 400 }, 800);
        EXPECT_EQ (p, juce::Point<int> (c.x, c.y));
    }
}

TEST_F (GlobalSnapshotsPanelTest, TheFilterButtonBindsTheEditorAndLeavesAScreenshotOfThePanel)
{
    // Comes before the rig so that it is destroyed after it, and the components keep a valid look
    // until they are gone.
    ScopedLook look;
    PanelRig rig;
    ASSERT_NO_FATAL_FAILURE (rig.build());

    // Shown as the user sees it: docked in the main window.
    juce::DocumentWindow window ("Corvane 2", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    // The window does not take ownership, as ui belongs to the rig. The false stops it from
    // resizing to the content; the bounds are set next.
    window.setContentNonOwned (&rig.ui, false);
    window.setBounds (300, 0, 960, 700);
    window.setVisible (true);
    auto* dock = rig.ui.getPanelManager()->findPanel (QVPanelManager::globalSnapshotsPanelId);
    ASSERT_NE (dock, nullptr);
    dock->showPanel();
    // Showing and docking take effect through messages. Waiting for a real height makes sure that
    // the tree has space to create its row components.
    ASSERT_TRUE (pumpUntil ([&] { return rig.panel.isShowing() && rig.panel.getHeight() > 100; }));

    rig.make ({ "Intro", "Verse Soft", "Chorus Full Band", "Outro" });
    rig.snapshot (1)->getFilter().setExcluded (IDs::chainSettings, true);
    rig.snapshot (2)->getFilter().recallEverything ({});
    rig.snapshot (3)->getFilter().recallNothing ({});
    rig.list().recallSnapshot (rig.snapshot (2));
    rig.row (0)->setSelected (true, true);

    // The flash of the stores fades on the screen's own repaints.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Unlike settle(), this paints nothing itself. Both the rows' flashes and the tree's countdown
    // must reach 0, or the screenshot could catch a row in the flash colour.
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (int i = 0; i < 4; ++i)
            if (rig.row (i)->getFlash() > 0)
                return false;

        return rig.tree().getFlashCountdown() == 0;
    }));

    ASSERT_TRUE (pumpUntil ([&] { return rig.contentOf (2) != nullptr; }))
        << rig.panel.getScreenBounds().toString() << " " << rig.tree().getViewport()->getViewedComponent()->getBounds().toString();
    auto* content = rig.contentOf (2);
    content->filterButton.triggerClick();
    auto& dialog = rig.tree().getFilterDialog();
    ASSERT_TRUE (pumpUntil ([&] { return dialog.isShowing(); }));
    // Row 0 is the selected one, so this shows that the button binds the editor to the row it sits
    // in and not to the selection.
    EXPECT_EQ (dialog.getEditor().getSnapshot(), rig.snapshot (2));
    EXPECT_TRUE (dialog.getEditor().isEnabled());
    EXPECT_EQ (dialog.getName(), "Global Snapshot Filter");
    // A non-zero transient-for hint tells the X11 window manager that the dialog belongs to
    // another window.
    EXPECT_NE (X11WindowHints::getTransientFor (dialog), (juce::uint64) 0);

    writePng (rig.panel.createComponentSnapshot (rig.panel.getLocalBounds(), true, 2.0f),
              artifact ("global-snapshots-panel.png"));
    writePng (dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 2.0f),
              artifact ("global-snapshot-filter-dialog.png"));

    // Closing hides the window; the next filter button binds the editor to its row.
    dialog.closeButtonPressed();
    // The window is hidden, not deleted, so the dialog reference stays usable and the same window
    // serves the next row.
    EXPECT_FALSE (dialog.isVisible());
    rig.tree().showFilterEditor (rig.snapshot (0));
    EXPECT_EQ (dialog.getEditor().getSnapshot(), rig.snapshot (0));
    dialog.closeButtonPressed();
    // Takes ui out of the window while both still exist.
    window.clearContentComponent();
}

#endif
