// The filter editor of global snapshots on a real rig: the category tree and its
// clicks, the plug-in list, "All" and "None", the presets menu and the presets file
// (written safely, read once, refused when damaged). A screenshot of the editor lands
// in build/artifacts/. Needs a display (run under Xvfb).

#include "snapshots/GlobalSnapshotTestRig.h"

#include "engine/SafeFileWrite.h"
#include "engine/SettingsFolder.h"
#include "snapshots/GlobalSnapshotFilterEditor.h"
#include "ui/CorvaneLook.h"
#include "ui/WidgetPrompts.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace GlobalSnapshotTestRig;

namespace
{
    using GlobalSnapshotFilterEditorTest = ProjectTest;

    /** Answers the preset name box with a queued name (or cancels) and menus with a
        fixed item, recording both. */
    struct Answers : WidgetPrompts
    {
        // The name comes in as the proposed text and goes out as the answer. Each question takes
        // one name from the front of the queue; an empty queue answers false, the same as pressing
        // Cancel. A test that queues nothing therefore tests cancelling.
        bool askForName (const NameBox& box, juce::String& name) override
        {
            // Recorded before the queue is looked at, so cancelled questions show up too, and the
            // last part is still the editor's proposal rather than the queued answer.
            asked.add (box.title + "|" + box.label + "|" + name);

            if (names.isEmpty())
                return false;

            name = names[0];
            names.remove (0);
            return true;
        }

        int showMenu (const juce::PopupMenu& menu) override
        {
            offered.clear();

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                offered.add (juce::String (it.getItem().itemID) + "=" + it.getItem().text);

            return answer;
        }

        juce::StringArray names, asked, offered;
        int answer = 0;
    };

    // A built rig with one stored snapshot, "Show", and the prompts replaced for as long as the
    // rig lives. Plug-ins from build() are in that snapshot; one that a test loads afterwards is
    // not.
    struct EditorRig : Rig
    {
        EditorRig()
        {
            // Must come before the snapshot, which captures the plug-ins that exist when it is
            // created.
            build();
            list().createSnapshot ("Show");
        }

        // Looks up position 0 on each call and dereferences it, so neither this nor filter() may
        // be called after a test has deleted the snapshot.
        GlobalSnapshot& snapshot() const    { return *list().getSnapshot (0); }
        SnapshotFilter& filter() const      { return snapshot().getFilter(); }

        // Throws when the tree has no row of that id, so the test fails with the id in the message
        // instead of dereferencing null.
        static GsFilterTreeItem& row (GlobalSnapshotFilterEditor& editor, const juce::Identifier& id)
        {
            auto* item = dynamic_cast<GsFilterTreeItem*> (editor.getFilterTree().findRow (id));

            if (item == nullptr)
                throw std::runtime_error ("no row " + id.toString().toStdString());

            return *item;
        }

        // Hands x and the button straight to the row, without a real mouse event. Whether x means
        // folding or toggling is decided in the row.
        static void click (GsFilterTreeItem& item, int x, bool right = false)
        {
            item.clickAt (x, right ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)
                                   : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        }

        juce::File presetsFile() const      { return GlobalSnapshotFilterEditor::getPresetsFile(); }

        // Must stay above the override, which refers to it: members are destroyed in reverse
        // order, so the override ends while the answers still exist.
        Answers answers;
        WidgetPrompts::ScopedOverride scoped { answers };
    };

    // A missing or unparsable file gives an invalid tree. That has no children, so the caller's
    // count check fails without a crash.
    juce::ValueTree readPresets (const juce::File& file)
    {
        auto xml = juce::parseXML (file);
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }
}

TEST_F (GlobalSnapshotFilterEditorTest, WithoutASnapshotTheEditorIsDisabledAndShowsNoPlugins)
{
    EditorRig rig;
    GlobalSnapshotFilterEditor editor (nullptr, *rig.dm);
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_EQ (editor.getPluginList().getModel()->getNumRows(), 0);
    EXPECT_EQ (editor.getFilterTree().getFilter(), nullptr);
    // The size is already set without a snapshot, so a window can take it over before one is
    // chosen.
    EXPECT_EQ (editor.getWidth(), 348);
    EXPECT_EQ (editor.getHeight(), 404);

    editor.setSnapshot (&rig.snapshot());
    EXPECT_TRUE (editor.isEnabled());
    // The list has a row for each loaded plug-in, not for each entry stored in the snapshot.
    EXPECT_EQ (editor.getPluginList().getModel()->getNumRows(), rig.plugins().getNumPlugins());
    // Compares addresses: the tree edits the snapshot's own filter, not a copy, so clicks take
    // effect without an extra step to apply them.
    EXPECT_EQ (editor.getFilterTree().getFilter(), &rig.filter());

    // The tree lets go of a snapshot that is deleted while it is shown.
    rig.list().deleteSnapshot (&rig.snapshot());
    // No setSnapshot (nullptr) was needed: deleting the snapshot from the list is enough to make
    // the editor drop its pointers.
    EXPECT_EQ (editor.getFilterTree().getFilter(), nullptr);
    EXPECT_EQ (editor.getPluginList().getModel()->getNumRows(), 0);
    // Without a snapshot there is no filter to save, so the command ends before the name box; the
    // empty record of questions proves it.
    editor.performPresetsMenuItem (GlobalSnapshotFilterEditor::saveNewPresetItem);
    EXPECT_TRUE (rig.answers.asked.isEmpty());
}

TEST_F (GlobalSnapshotFilterEditorTest, TheTreeHoldsTheCategoriesInOrderAndClicksFollowTheirState)
{
    EditorRig rig;
    GlobalSnapshotFilterEditor editor (&rig.snapshot(), *rig.dm);
    auto& filter = rig.filter();
    // A new snapshot starts with the default filter, which already excludes some flags. Clearing
    // them gives the clicks below a known start.
    filter.recallEverything ({});

    juce::StringArray top;
    auto* root = editor.getFilterTree().getRootItem();

    // Visits the direct children of the hidden root; rows nested under a category are not part of
    // the expected order.
    for (int i = 0; i < root->getNumSubItems(); ++i)
        top.add (dynamic_cast<GsFilterTreeItem*> (root->getSubItem (i))->getText());

    EXPECT_EQ (top, juce::StringArray ({ "Bypass & Processing", "Plugin Settings", "Routing", "Audio Gain", "Audio Mute",
                                         "Midi Mute", "Signal Chains", "MIDI", "Controller Maps", "Workspaces",
                                         "View Sets", "Tempo & Sync" }));
    EXPECT_FALSE (EditorRig::row (editor, SnapshotFilter::routingCategory).isOpen());
    EXPECT_TRUE (EditorRig::row (editor, SnapshotFilter::signalChainsCategory).isOpen());
    EXPECT_TRUE (EditorRig::row (editor, SnapshotFilter::midiCategory).isOpen());
    EXPECT_EQ (EditorRig::row (editor, SnapshotFilter::midiCategory).getSubItem (1)->getUniqueName(), "midiKeyZone");

    auto& chains = EditorRig::row (editor, SnapshotFilter::signalChainsCategory);
    // At x = 30 the click is past the folding zone and toggles. Both flags start included, so the
    // first click excludes the two together and the second includes them again.
    EditorRig::click (chains, 30);
    EXPECT_TRUE (filter.isExcluded (IDs::chainSettings));
    EXPECT_TRUE (filter.isExcluded (IDs::chainOrder));
    EditorRig::click (chains, 30);
    EXPECT_FALSE (filter.isExcluded (IDs::chainSettings));
    EXPECT_FALSE (filter.isExcluded (IDs::chainOrder));

    // The first 20 pixels only fold.
    EditorRig::click (chains, 19);
    // 19 is the last pixel of the folding zone. The row closes, and the category state stays 0,
    // the value with neither of its flags excluded.
    EXPECT_FALSE (chains.isOpen());
    EXPECT_EQ (filter.getCategoryState (SnapshotFilter::signalChainsCategory), 0);

    // Makes Routing mixed: MIDI patch excluded, audio patch included. A click on a mixed category
    // includes both flags rather than excluding the rest.
    filter.setExcluded (IDs::midiPatch, true);
    EditorRig::click (EditorRig::row (editor, SnapshotFilter::routingCategory), 100);
    EXPECT_FALSE (filter.isExcluded (IDs::midiPatch));
    EXPECT_FALSE (filter.isExcluded (IDs::audioPatch));

    // The folding zone holds for a flag row too: x = 10 leaves the flag alone, and so does the
    // right button at 50. The left button at 50 is what toggles it.
    auto& tempo = EditorRig::row (editor, IDs::tempoSync);
    EditorRig::click (tempo, 10);
    EXPECT_FALSE (filter.isExcluded (IDs::tempoSync));
    EditorRig::click (tempo, 50, true);
    EXPECT_FALSE (filter.isExcluded (IDs::tempoSync));
    EditorRig::click (tempo, 50);
    EXPECT_TRUE (filter.isExcluded (IDs::tempoSync));

    // Colours: flag rows by their flag, category rows by their state.
    filter.setExcluded (IDs::chainSettings, true);
    // Builds on the clicks above: tempo was left excluded, the view set was not touched, and
    // Signal Chains now has one of its two flags excluded. The three colours thus stand for
    // excluded, included and mixed.
    EXPECT_EQ (tempo.getRowColour (filter).getARGB(), 0xffff097au);
    EXPECT_EQ (EditorRig::row (editor, IDs::viewSet).getRowColour (filter).getARGB(), 0xff99eb3fu);
    EXPECT_EQ (chains.getRowColour (filter).getARGB(), 0xffffa500u);
}

TEST_F (GlobalSnapshotFilterEditorTest, AllAndNoneAndThePluginListActOnEveryLoadedPlugin)
{
    EditorRig rig;
    GlobalSnapshotFilterEditor editor (&rig.snapshot(), *rig.dm);
    auto& filter = rig.filter();
    // Finds a button by its component name, not by its visible text, and throws if there is none,
    // because a reference can't be null.
    auto button = [&editor] (const juce::String& name) -> juce::Button&
    {
        for (auto* child : editor.getChildren())
            if (child->getName() == name)
                if (auto* b = dynamic_cast<juce::Button*> (child))
                    return *b;

        throw std::runtime_error ("no button");
    };

    // "All" means exclude all. The handler is called directly, so its effect is there on return; a
    // triggered click would arrive later through the message queue.
    editor.buttonClicked (&button ("allButton"));

    for (auto& flag : SnapshotFilter::getAllFlags())
        EXPECT_TRUE (filter.isExcluded (flag)) << flag.toString();

    // Plug-in exclusions are kept by plug-in id, apart from the flags, so they need a check of
    // their own.
    for (int i = 0; i < rig.plugins().getNumPlugins(); ++i)
        EXPECT_TRUE (filter.isPluginExcluded (rig.plugins().getPlugin (i)->getId()));

    editor.buttonClicked (&button ("noneButton"));
    EXPECT_FALSE (filter.isExcluded (IDs::workspace));
    EXPECT_FALSE (filter.isPluginExcluded (rig.standAlone->getId()));

    // A click on a row toggles its plug-in; a plug-in loaded after the store is not included.
    auto& model = *dynamic_cast<GlobalSnapPluginFilterListModel*> (editor.getPluginList().getModel());
    // A plug-in's position in the project's plug-in list is also its row number, and the model
    // depends on the two orders staying the same.
    const int row = rig.plugins().indexOfPlugin (rig.standAlone);
    model.toggleRow (row);
    EXPECT_TRUE (filter.isPluginExcluded (rig.standAlone->getId()));
    model.toggleRow (row);
    EXPECT_FALSE (filter.isPluginExcluded (rig.standAlone->getId()));

    // Loaded after "Show" was stored in the rig's constructor, so the snapshot has no entry for
    // it.
    auto* late = rig.dm->loadPlugin (rig.gainDescription, 0, true, nullptr);
    ASSERT_NE (late, nullptr);
    late->setName ("Late", false);
    // Makes the list box ask its model for the row count again; it doesn't notice by itself that a
    // plug-in was added.
    editor.getPluginList().updateContent();
    EXPECT_FALSE (rig.snapshot().includesProcessor (late->getId()));
    EXPECT_TRUE (rig.snapshot().includesProcessor (rig.a->getId()));

    // Starts fully transparent, so a colour found in it later must have been painted by the row.
    juce::Image image (juce::Image::ARGB, 164, 20, true);
    {
        // The inner scope ends the graphics context before the pixel is read, so that the drawing
        // has reached the image.
        juce::Graphics g (image);
        model.paintListBoxItem (rig.plugins().indexOfPlugin (late), g, 164, 20, false);
    }
    // Nothing has excluded the late plug-in, so its row gets the colour of an included flag in the
    // tree, even though the snapshot doesn't hold it.
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xff99eb3fu);
}

TEST_F (GlobalSnapshotFilterEditorTest, PresetsAreSavedLoadedAndDeletedThroughTheFile)
{
    EditorRig rig;
    GlobalSnapshotFilterEditor editor (&rig.snapshot(), *rig.dm);
    auto& filter = rig.filter();
    const auto file = rig.presetsFile();
    // Checked after the editor was built: opening the editor without a presets file doesn't create
    // one.
    EXPECT_FALSE (file.exists());

    // Cancelled: no preset and no file.
    editor.performPresetsMenuItem (GlobalSnapshotFilterEditor::saveNewPresetItem);
    EXPECT_EQ (rig.answers.asked, juce::StringArray ({ "Filter Preset|Name of preset|Preset" }));
    EXPECT_EQ (editor.getNumPresets(), 0);
    EXPECT_FALSE (file.exists());

    filter.recallEverything ({});
    filter.setExcluded (IDs::tempoSync, true);
    rig.answers.names = { "Quiet", "Quiet" };
    // The first "Quiet" excludes tempo; the second, saved below, excludes tempo and plug-in gain.
    // That difference is how the later checks tell them apart.
    editor.saveNewPreset();
    filter.setExcluded (IDs::pluginGain, true);
    editor.saveNewPreset();
    ASSERT_EQ (editor.getNumPresets(), 2);

    auto stored = readPresets (file);
    EXPECT_EQ (stored.getType().toString(), "GlobalSnapshotFilterPresets");
    // One default filter plus two presets. The default comes first, so the preset at position i is
    // child i + 1 and the second "Quiet" is child 2.
    ASSERT_EQ (stored.getNumChildren(), 3);
    EXPECT_EQ (stored.getChild (0).getType(), IDs::GlobalSnapshotFilter);
    EXPECT_TRUE (stored.getChild (0).getChild (0).isEquivalentTo (rig.list().getDefaultFilter().getTree()));
    EXPECT_EQ (stored.getChild (2)["name"].toString(), "Quiet");
    EXPECT_TRUE (file.loadFileAsString().contains ("pluginGain=\"1\""));
    // Saving goes through a temporary file beside the real one; after a successful save it must be
    // gone.
    EXPECT_FALSE (SafeFileWrite::temporaryFileFor (file).exists());

    // Two of the same name are told apart by their place.
    const auto menu = editor.createPresetsMenu();
    juce::StringArray items;

    // The iterator also goes into submenus, so it returns the submenu headings as well; those are
    // skipped and their items kept.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().subMenu == nullptr)
            items.add (juce::String (it.getItem().itemID) + "=" + it.getItem().text);

    // An item's id is a base plus the preset's position: 100 + 1 loads the second preset and 1000
    // + 1 deletes it. The names may be equal because the id alone picks the preset.
    EXPECT_EQ (items, juce::StringArray ({ "1=Use as Default Filter", "2=Save New Preset", "100=Quiet", "101=Quiet",
                                           "1000=Quiet", "1001=Quiet" }));

    filter.recallEverything ({});
    // The filter was cleared first, so both flags must come from the preset. Plug-in gain proves
    // it was the second, as the first has only tempo.
    editor.performPresetsMenuItem (GlobalSnapshotFilterEditor::firstLoadPresetItem + 1);
    EXPECT_TRUE (filter.isExcluded (IDs::tempoSync));
    EXPECT_TRUE (filter.isExcluded (IDs::pluginGain));

    // Deletes the first preset. The remaining one excludes plug-in gain, so it is the former
    // second, and the file was rewritten at once: one default plus one preset.
    editor.performPresetsMenuItem (GlobalSnapshotFilterEditor::firstDeletePresetItem);
    ASSERT_EQ (editor.getNumPresets(), 1);
    EXPECT_TRUE (editor.getPreset (0)->isExcluded (IDs::pluginGain));
    EXPECT_EQ (readPresets (file).getNumChildren(), 2);

    // As the default filter: new snapshots start with it, and the next editor reads it.
    filter.recallNothing ({});
    editor.performPresetsMenuItem (GlobalSnapshotFilterEditor::useAsDefaultItem);
    rig.list().createSnapshot ("Next");
    EXPECT_TRUE (rig.list().getSnapshot (1)->getFilter().isExcluded (IDs::viewSet));

    // Resets the default in memory, so the exclusion seen below can only have been read from the
    // file by the next editor. That editor has no snapshot; the file is read regardless.
    rig.list().getDefaultFilter().recallEverything ({});
    GlobalSnapshotFilterEditor again (nullptr, *rig.dm);
    EXPECT_TRUE (rig.list().getDefaultFilter().isExcluded (IDs::viewSet));
    ASSERT_EQ (again.getNumPresets(), 1);
    EXPECT_EQ (again.getPreset (0)->getName(), "Quiet");
}

TEST_F (GlobalSnapshotFilterEditorTest, DamagedOrOddFilesAreRefusedOrReadAndAFailedWriteIsReported)
{
    EditorRig rig;
    const auto file = rig.presetsFile();

    // A root with one child: that child is the default filter, and there are no presets.
    SnapshotFilter single;
    single.setExcluded (IDs::midiFilter, true);
    // Neither type name is one the editor writes: a root with a single child is read by its
    // position, not by its name.
    juce::ValueTree root ("AnyRoot");
    juce::ValueTree element ("AnyName");
    single.saveToTree (element);
    root.appendChild (element, nullptr);
    ASSERT_TRUE (file.replaceWithText (root.toXmlString()));
    {
        // Constructing an editor is what reads the file, hence a new editor for each file content.
        GlobalSnapshotFilterEditor editor (nullptr, *rig.dm);
        EXPECT_EQ (editor.getNumPresets(), 0);
        EXPECT_TRUE (rig.list().getDefaultFilter().isExcluded (IDs::midiFilter));
        EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    }

    struct Case { const char* name; std::string bytes; };
    // Kept as bytes, since the second case is not valid text: 0xC3 opens a two-byte UTF-8
    // character, but the "<" after it (0x3C) is not a continuation byte.
    const Case cases[] = {
        { "truncated XML", "<GlobalSnapshotFilterPresets><GlobalSnapshotFilter name=\"x\"><Snapshot" },
        { "not UTF-8", "<a>\xc3</a>" },
        { "an entry without a filter", "<GlobalSnapshotFilterPresets><GlobalSnapshotFilter name=\"x\"/></GlobalSnapshotFilterPresets>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.prompts.warnings.clear();
        // Gives the default a recognisable content, only audio mute excluded, so that even a
        // partly applied file would show as a difference.
        rig.list().getDefaultFilter().recallEverything ({});
        rig.list().getDefaultFilter().setExcluded (IDs::audioMute, true);
        // A ValueTree is a shared handle. Without createCopy() both sides of the later comparison
        // would be the same data and it could not fail.
        const auto before = rig.list().getDefaultFilter().getTree().createCopy();

        // Also puts the file back, which the previous case had moved aside.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        GlobalSnapshotFilterEditor editor (nullptr, *rig.dm);

        EXPECT_EQ (editor.getNumPresets(), 0);
        EXPECT_TRUE (rig.list().getDefaultFilter().getTree().isEquivalentTo (before));
        ASSERT_EQ (rig.prompts.warnings.size(), 1);
        EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Damaged filter presets|filterPresets.xml could not be read"))
            << rig.prompts.warnings[0];
        EXPECT_FALSE (file.exists());    // set aside, not lost
        // At least one rather than exactly one, as files set aside by earlier cases may still be
        // in the folder.
        EXPECT_GE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "filterPresets.xml*.damaged").size(), 1);
    }

    // A file that cannot be written: reported, and nothing of it half there.
    ASSERT_TRUE (file.createDirectory());
    // The path is now a folder, which makes the save fail whatever rights the user has. Clearing
    // before the editor is built means the single warning below counts both opening and saving.
    rig.prompts.warnings.clear();
    GlobalSnapshotFilterEditor editor (&rig.snapshot(), *rig.dm);
    EXPECT_FALSE (editor.savePresets());
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Can't save filter presets|")) << rig.prompts.warnings[0];
    // The failed save neither removed nor replaced what was at the path.
    EXPECT_TRUE (file.isDirectory());
}

TEST_F (GlobalSnapshotFilterEditorTest, LeavesAScreenshotOfTheEditorWithARealFilter)
{
    // Declared first so that it outlives the window and the editor, which draw with it. The
    // default must be reset before it is destroyed.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    EditorRig rig;
    auto& filter = rig.filter();
    filter.recallEverything ({});
    // One of the two flags in a category leaves that category mixed, so the picture shows mixed,
    // excluded and included rows together.
    filter.setExcluded (IDs::chainOrder, true);
    filter.setExcluded (IDs::workspace, true);
    filter.setExcluded (IDs::midiKeyZone, true);
    filter.setPluginExcluded (rig.standAlone->getId(), true);
    auto* late = rig.dm->loadPlugin (rig.gainDescription, 0, true, nullptr);
    ASSERT_NE (late, nullptr);
    late->setName ("Late Arrival", false);

    // The window doesn't own the editor. The editor is declared later and so destroyed first,
    // which is why the content is cleared at the end.
    juce::DialogWindow window ("Global Snapshot Filter", juce::Colour (0xff3b3b3b), true, true);
    GlobalSnapshotFilterEditor editor (&rig.snapshot(), *rig.dm);
    window.setUsingNativeTitleBar (false);
    window.setContentNonOwned (&editor, true);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    // The window appears through the message loop, so messages must run before the editor counts
    // as showing; the further 50 ms leave time for pending layout and painting.
    ASSERT_TRUE (pumpUntil ([&] { return editor.isShowing(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
    folder.createDirectory();
    auto shot = folder.getChildFile ("global-snapshot-filter-editor.png");
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    shot.deleteFile();
    juce::FileOutputStream out (shot);
    ASSERT_TRUE (out.openedOk());
    // Drawn from the components, not grabbed from the screen, at twice the size: the 348 by 404
    // editor takes 696 by 808 pixels, plus the window's frame.
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (window.createComponentSnapshot (window.getLocalBounds(), true, 2.0f), out));
    window.clearContentComponent();
    window.setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

#endif
