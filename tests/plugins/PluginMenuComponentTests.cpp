// The plug-in chooser over a catalogue of real plug-ins in several folders: the tree
// per sort order and view, the search field, the stored settings, what it reports as
// chosen, and its modal run in a real call-out box.

#include "plugins/ChooserTestRig.h"

#include "common/ScopedSetting.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "plugins/PluginGrid.h"
#include "plugins/PluginThumbnail.h"
#include "ui/CorvaneLook.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/WidgetPrompts.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ChooserTestRig;

namespace
{
    using PluginMenuComponentTest = SettingsFolderTest;

    // These three dereference what childNamed finds without a check, so they may be used only on a
    // chooser that has children of these exact names. The first test looks the names up with an
    // assertion, so a renamed part is reported there as a plain failure.
    juce::ComboBox& sortBox (PluginMenuComponent& c)    { return *childNamed<juce::ComboBox> (c, "sortCombo"); }
    juce::ComboBox& viewBox (PluginMenuComponent& c)    { return *childNamed<juce::ComboBox> (c, "viewCombo"); }
    juce::TextEditor& search (PluginMenuComponent& c)   { return *childNamed<juce::TextEditor> (c, "searchField"); }

    /** A chooser in a given sort order (box item index) and view, as the user sets them. */
    void show (PluginMenuComponent& chooser, int sortIndex, bool thumbnails)
    {
        settle();   // the stored settings first, or they would rebuild the tree once more
        // The synchronous notification runs the chooser's handlers before the call returns, so a
        // test may read the tree right after show(). A ComboBox sends no change when the item is
        // already the selected one, so showing the present state again changes nothing.
        viewBox (chooser).setSelectedItemIndex (thumbnails ? 1 : 0, juce::sendNotificationSync);
        sortBox (chooser).setSelectedItemIndex (sortIndex, juce::sendNotificationSync);
    }

    // Joins rows in the form the dump helpers return: one row a line, no newline after the last.
    // Folder headings stand in brackets and the rows inside a folder are indented by two spaces,
    // so the expected text must keep that spacing exactly.
    juce::String lines (std::initializer_list<const char*> text)
    {
        juce::StringArray result;

        for (auto* t : text)
            result.add (t);

        return result.joinIntoString ("\n");
    }
}

//==============================================================================
TEST_F (PluginMenuComponentTest, BuildsItsPartsAndStartsInFolderOrderAsTextUntilTheSettingsArrive)
{
    Catalogue catalogue;
    // Four VST and four VST3 builds of ours, three plug-ins in lib/vst and one in a folder of its
    // own: 4 + 4 + 3 + 1 = 12. Later tests count rows against this number, so a plug-in missing
    // from the scan shows up here first.
    ASSERT_EQ (catalogue.types().size(), 12);

    // No settle() in this test on purpose: the stored settings arrive through the message loop,
    // and as nothing pumps it here, the checks at the end see the chooser as its constructor left
    // it.
    PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
    EXPECT_EQ (chooser.getBounds(), juce::Rectangle<int> (0, 0, 600, 400));

    // The preferred size is a separate answer from the starting bounds: the height asked for is
    // 600 while the component itself starts at 400.
    int width = 0, height = 0;
    chooser.getPreferredSize (width, height);
    EXPECT_EQ (juce::Point<int> (width, height), juce::Point<int> (600, 600));

    struct Part { const char* name; juce::Rectangle<int> bounds; };

    // Bounds for the 600 by 400 starting size. The list ends at x = 486, where the recent strip
    // begins, and 486 + 114 gives the full 600. The strip reaches the bottom edge (26 + 374 =
    // 400), the list stops one pixel short of it (26 + 373 = 399).
    for (auto p : { Part { "pluginList", { 0, 26, 486, 373 } },  Part { "searchField", { 1, 2, 150, 20 } },
                    Part { "sortLabel", { 410, 0, 81, 24 } },    Part { "sortCombo", { 498, 1, 100, 22 } },
                    Part { "showLabel", { 240, 1, 81, 24 } },    Part { "viewCombo", { 328, 1, 100, 22 } } })
    {
        SCOPED_TRACE (p.name);
        auto* part = childNamed<juce::Component> (chooser, p.name);
        ASSERT_NE (part, nullptr);
        EXPECT_EQ (part->getBounds(), p.bounds);
    }

    EXPECT_EQ (chooser.getRecentStrip().getBounds(), juce::Rectangle<int> (486, 26, 114, 374));
    EXPECT_EQ (search (chooser).getTextToShowWhenEmpty(), "Search");
    EXPECT_EQ (childNamed<juce::Label> (chooser, "sortLabel")->getText(), "Sort by:");
    EXPECT_EQ (childNamed<juce::Label> (chooser, "showLabel")->getText(), "Show as:");
    EXPECT_EQ (sortBox (chooser).getTooltip(), "Sort plugins");
    EXPECT_EQ (viewBox (chooser).getTooltip(), "How to display the list of plugins");

    juce::StringArray items;

    // Item ids start at 1 while the tests and the stored settings work with indexes from 0, so "2
    // Name" is index 1. Reordering the items would change what an already stored index means.
    for (auto* box : { &sortBox (chooser), &viewBox (chooser) })
        for (int i = 0; i < box->getNumItems(); ++i)
            items.add (juce::String (box->getItemId (i)) + " " + box->getItemText (i));

    EXPECT_EQ (items.joinIntoString ("|"), "1 Folder|2 Name|3 Category|4 Vendor|1 Text|2 Thumbnails");

    // Before the stored settings arrive: folder order, text rows.
    auto& tree = chooser.getTree();
    EXPECT_EQ (tree.getSortMode(), PluginListTree::sortByFolder);
    EXPECT_FALSE (tree.isThumbnailView());
    EXPECT_EQ (pluginRows (tree.getRootFolder()).size(), 12);
    EXPECT_EQ (chooser.getChosenPlugin(), nullptr);
}

// An absent setting is not the same as the state before the settings arrive: the chooser is built
// in folder order with text rows and moves to name order with thumbnails once it has looked for
// stored values.
TEST_F (PluginMenuComponentTest, WithoutStoredSettingsItOpensInNameOrderWithThumbnailsAndStoresWhatIsChosen)
{
    Catalogue catalogue (ourBuilds);
    // Both settings are put in place before the chooser exists, and being declared earlier they
    // also outlive it, so it reads and writes them under these two objects for its whole life.
    ScopedSetting sort (IDs::PluginMenuSortType, juce::var());
    ScopedSetting view (IDs::PluginMenuViewType, juce::var());

    PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
    ASSERT_TRUE (settle());

    auto& tree = chooser.getTree();
    EXPECT_EQ (sortBox (chooser).getText(), "Name");
    EXPECT_EQ (viewBox (chooser).getText(), "Thumbnails");
    EXPECT_EQ (tree.getSortMode(), PluginListTree::sortByName);
    EXPECT_TRUE (tree.isThumbnailView());

    // The change the stored settings caused is written back, like every later change.
    auto& settings = AppSettings::get();
    // What is stored is the box index, not the item id: Name is index 1 with id 2, Thumbnails is
    // index 1 with id 2.
    EXPECT_EQ (settings.getValue (IDs::PluginMenuSortType), "1");
    EXPECT_EQ (settings.getValue (IDs::PluginMenuViewType), "1");

    struct Case { int index; int mode; const char* text; };

    // The box stands at Name when the loop starts, so Name comes last. Put first, it would be no
    // change, no notification would go out and that case would prove nothing. The tree's mode is
    // compared with its own constant, apart from the index, so the two numberings may differ.
    for (auto c : { Case { 0, PluginListTree::sortByFolder, "Folder" }, Case { 2, PluginListTree::sortByCategory, "Category" },
                    Case { 3, PluginListTree::sortByVendor, "Vendor" }, Case { 1, PluginListTree::sortByName, "Name" } })
    {
        SCOPED_TRACE (c.text);
        sortBox (chooser).setSelectedItemIndex (c.index, juce::sendNotificationSync);
        EXPECT_EQ (tree.getSortMode(), c.mode);
        EXPECT_EQ (settings.getIntValue (IDs::PluginMenuSortType, -1), c.index);
    }

    viewBox (chooser).setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_FALSE (tree.isThumbnailView());
    // The fallback of -1 matters here: with 0 as fallback, a setting that had not been written
    // would look just like the stored index of the text view.
    EXPECT_EQ (settings.getIntValue (IDs::PluginMenuViewType, -1), 0);

    // The next chooser opens as this one was left.
    sortBox (chooser).setSelectedItemIndex (3, juce::sendNotificationSync);
    // The first chooser is still alive, so what the second one shows can come only through the
    // stored settings. Vendor order differs from the order a chooser is built with, and text view
    // from the view it takes without a stored value, so neither result can be a default.
    PluginMenuComponent next (*catalogue.dm, catalogue.plugins());
    ASSERT_TRUE (settle());
    EXPECT_EQ (next.getTree().getSortMode(), PluginListTree::sortByVendor);
    EXPECT_FALSE (next.getTree().isThumbnailView());
}

// An index that fits no item selects nothing: a ComboBox then reports index -1 and empty text. The
// tree keeps the folder order and text rows it was built with, as no usable choice has reached it.
TEST_F (PluginMenuComponentTest, AStoredIndexOutsideTheItemsLeavesItsBoxEmptyAndTheTreeAsBuilt)
{
    Catalogue catalogue (ourBuilds);

    // One value below the range, the first one past the sort box's four items (indexes 0 to 3),
    // and one far beyond. All three are also outside the view box, which has just indexes 0 and 1.
    for (int bad : { -1, 4, 99 })
    {
        SCOPED_TRACE (bad);
        ScopedSetting sort (IDs::PluginMenuSortType, bad);
        ScopedSetting view (IDs::PluginMenuViewType, bad);

        PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
        ASSERT_TRUE (settle());

        EXPECT_EQ (sortBox (chooser).getSelectedItemIndex(), -1);
        EXPECT_EQ (viewBox (chooser).getSelectedItemIndex(), -1);
        EXPECT_EQ (sortBox (chooser).getText(), "");
        EXPECT_EQ (chooser.getTree().getSortMode(), PluginListTree::sortByFolder);
        EXPECT_FALSE (chooser.getTree().isThumbnailView());
        EXPECT_EQ (AppSettings::get().getIntValue (IDs::PluginMenuSortType), bad);   // nothing written back
    }
}

//==============================================================================
TEST_F (PluginMenuComponentTest, TextTreePerSortOrderWithTheDissolveRuleOnlyInFolderOrder)
{
    Catalogue catalogue;
    PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
    auto& tree = chooser.getTree();

    // Folder order: one folder per plug-in folder, compared in name order; the solo
    // folder dissolves into the top level.
    show (chooser, 0, false);
    // Folders are brought into name order on both sides, so this check does not pin the order in
    // which the tree lists them. The name and vendor checks below use the plain dump and do pin
    // the order from top to bottom.
    EXPECT_EQ (dumpTextFoldersByName (tree), withFoldersInNameOrder (lines ({ "[testplugins/vst]",
                                           "  Corvane Test Buses VST", "  Corvane Test Gain VST",
                                           "  Corvane Test Latency VST", "  Corvane Test Midi VST",
                                         "[testplugins/vst3]",
                                           "  Corvane Test Buses VST3", "  Corvane Test Gain VST3",
                                           "  Corvane Test Latency VST3", "  Corvane Test Midi VST3",
                                         "[lib/vst]",
                                           "  3 Band EQ VST", "  Kars VST", "  MVerb VST",
                                         "Ping Pong Pan VST" })));

    // Name order: one list, by the plug-ins' names (our VST2 builds name themselves
    // without spaces, so they follow the VST3 ones).
    show (chooser, 1, false);
    EXPECT_EQ (dumpText (tree), lines ({ "3 Band EQ VST", "Corvane Test Buses VST3", "Corvane Test Gain VST3",
                                         "Corvane Test Latency VST3", "Corvane Test Midi VST3",
                                         "Corvane Test Buses VST", "Corvane Test Gain VST",
                                         "Corvane Test Latency VST", "Corvane Test Midi VST",
                                         "Kars VST", "MVerb VST", "Ping Pong Pan VST" }));

    // Vendor order: a vendor of one plug-in stays a folder.
    show (chooser, 3, false);
    // The vendor text is taken whole: one that lists two parties with a comma makes a folder of
    // its own and is not filed under either of them. The row text is the description, followed by
    // the format.
    EXPECT_EQ (dumpText (tree), lines ({ "[Corvane Tests]",
                                           "  Corvane Test Buses VST3", "  Corvane Test Gain VST3",
                                           "  Corvane Test Latency VST3", "  Corvane Test Midi VST3",
                                           "  Corvane Test Buses VST", "  Corvane Test Gain VST",
                                           "  Corvane Test Latency VST", "  Corvane Test Midi VST",
                                         "[DISTRHO]",
                                           "  3 Band EQ VST", "  Ping Pong Pan VST",
                                         "[falkTX]",
                                           "  Kars VST",
                                         "[Martin Eastwood, falkTX]",
                                           "  MVerb VST" }));

    // Category order.
    show (chooser, 2, false);
    // The category names are left open here. The test asks just that the level begins with a
    // folder and that grouping neither drops nor repeats a plug-in, so the count stays at 12.
    const auto categories = dump (tree.getRootFolder());
    ASSERT_FALSE (categories.isEmpty());
    EXPECT_TRUE (categories[0].startsWith ("[")) << dumpText (tree);
    EXPECT_EQ (pluginRows (tree.getRootFolder()).size(), 12);

    // Folders start closed and take no menu.
    auto* folder = dynamic_cast<PluginListTree::PluginListFolder*> (tree.getRootFolder().getSubItem (0));
    ASSERT_NE (folder, nullptr);
    EXPECT_FALSE (folder->isOpen());
    EXPECT_EQ (folder->getItemHeight(), 22);

    // Takes the place of the real prompts while it lives, so a folder that did ask would be
    // counted instead of opening a window that waits for a user. The menu's answer of 1 rather
    // than 0 means an item was picked, so an unexpected menu could go on to act, which the name
    // check below would catch. The override is the last member, so the counter is set before it is
    // registered.
    struct NoMenu : WidgetPrompts
    {
        bool askForName (const NameBox&, juce::String&) override    { ++asked; return false; }
        int showMenu (const juce::PopupMenu&) override              { ++asked; return 1; }
        int asked = 0;
        ScopedOverride scoped { *this };
    } prompts;

    // The event is built by hand and given straight to the item, so this needs neither a window
    // nor a display. Position and button are what matter; pressure, tilt and the times are left
    // neutral.
    const auto rightClick = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 60.0f, 10.0f },
                                              juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f,
                                              0.0f, 0.0f, 0.0f, &tree, &tree, juce::Time(), {}, juce::Time(), 1, false);
    // A copy, taken before the click, so that the comparison afterwards shows whether the folder
    // was renamed.
    const auto name = folder->folderName;
    folder->itemClicked (rightClick);
    EXPECT_EQ (prompts.asked, 0);
    EXPECT_EQ (folder->folderName, name);
}

// A heading that would stand alone over the whole list is left out and its contents move up a
// level. Our builds need vendor order for this, as in folder order they sit in two folders, vst
// and vst3, and both headings stay.
TEST_F (PluginMenuComponentTest, ALevelOfOneFolderAndNoPluginsShowsThatFoldersContents)
{
    struct Case { int scan; int sortIndex; const char* expected; };

    // Debian's plug-ins alone sit in one folder; our builds come from one vendor.
    for (auto c : { Case { debian, 0, "3 Band EQ VST\nKars VST\nMVerb VST" },
                    Case { ourBuilds, 3, "Corvane Test Buses VST3\nCorvane Test Gain VST3\nCorvane Test Latency VST3\n"
                                         "Corvane Test Midi VST3\nCorvane Test Buses VST\nCorvane Test Gain VST\n"
                                         "Corvane Test Latency VST\nCorvane Test Midi VST" },
                    Case { solo, 0, "Ping Pong Pan VST" } })
    {
        SCOPED_TRACE (juce::String (c.scan) + " in order " + juce::String (c.sortIndex));
        Catalogue catalogue (c.scan);
        PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
        show (chooser, c.sortIndex, false);
        EXPECT_EQ (dumpText (chooser.getTree()), c.expected);
    }
}

// In thumbnail view a level's plug-ins share one tree item holding a grid, which the dump prints
// as "grid: " and the names. The order within a grid is the order the text rows have in the same
// sort order.
TEST_F (PluginMenuComponentTest, ThumbnailTreeHasOneGridRowPerLevelHandled)
{
    Catalogue catalogue;
    PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
    auto& tree = chooser.getTree();

    // Folder order: the dissolved folder's plug-in opens the top level's row.
    show (chooser, 0, true);
    EXPECT_EQ (dumpTextFoldersByName (tree), withFoldersInNameOrder (lines ({ "[testplugins/vst]",
                                           "  grid: Corvane Test Buses VST, Corvane Test Gain VST, Corvane Test Latency VST, Corvane Test Midi VST",
                                         "[testplugins/vst3]",
                                           "  grid: Corvane Test Buses VST3, Corvane Test Gain VST3, Corvane Test Latency VST3, Corvane Test Midi VST3",
                                         "[lib/vst]",
                                           "  grid: 3 Band EQ VST, Kars VST, MVerb VST",
                                         "grid: Ping Pong Pan VST" })));

    // Vendor order with several groups: an empty row for the top level after the groups.
    show (chooser, 3, true);
    // The last line is the top level's own grid with nothing in it. It keeps the space after the
    // colon, because the dump writes the prefix first and then joins no names.
    EXPECT_EQ (dumpText (tree), lines ({ "[Corvane Tests]",
                                           "  grid: Corvane Test Buses VST3, Corvane Test Gain VST3, Corvane Test Latency VST3, Corvane Test Midi VST3, "
                                                   "Corvane Test Buses VST, Corvane Test Gain VST, Corvane Test Latency VST, Corvane Test Midi VST",
                                         "[DISTRHO]", "  grid: 3 Band EQ VST, Ping Pong Pan VST",
                                         "[falkTX]", "  grid: Kars VST",
                                         "[Martin Eastwood, falkTX]", "  grid: MVerb VST",
                                         "grid: " }));

    // Name order: one row of everything.
    show (chooser, 1, true);
    // Without groups there is just the top level's row. The count is asserted before the item is
    // fetched, since the cast and the checks below depend on this item being there.
    ASSERT_EQ (tree.getRootFolder().getNumSubItems(), 1);
    auto* row = dynamic_cast<PluginListTree::ThumbnailListItem*> (tree.getRootFolder().getSubItem (0));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->plugins.size(), 12);
    // As a grid row cannot be selected, the tree's selection says nothing in this view, and the
    // choice has to come from the grid itself.
    EXPECT_FALSE (row->canBeSelected());
}

TEST_F (PluginMenuComponentTest, AGridRowIsAsHighAsItsRowsOfCells)
{
    struct Case { int width; int cells; int height; };

    // The values follow from cells of 120 pixels: width / 120 gives the columns, at least 1, and
    // the cells fill as many rows as they need, at least 1. So 486 wide holds 4 columns, and 12
    // cells take 3 rows, 360. At 600 there are 5 columns: 5 cells give 120, a sixth starts a
    // second row, 240. Widths of 119 and 0 still count as one column, and an empty grid keeps the
    // height of one row.
    for (auto c : { Case { 486, 12, 360 }, Case { 486, 4, 120 }, Case { 486, 0, 120 },
                    Case { 119, 3, 360 }, Case { 0, 2, 240 }, Case { 600, 5, 120 }, Case { 600, 6, 240 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " wide, " + juce::String (c.cells) + " cells");
        EXPECT_EQ (PluginListTree::ThumbnailListItem::heightFor (c.width, c.cells), c.height);
    }

    // The live grid decides once the tree has made it; before, the stored 200.
    Catalogue catalogue;
    PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
    show (chooser, 1, true);
    auto* row = chooser.getTree().getRootFolder().getSubItem (0);
    ASSERT_NE (row, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return row->getItemHeight() != 200; }));
    EXPECT_EQ (row->getItemHeight(), 360);   // 486 pixels hold 4 cells a row: 3 rows of 120
}

//==============================================================================
TEST_F (PluginMenuComponentTest, TheFilterListsMatchesByNameIgnoringCaseAndSelectsTheFirst)
{
    Catalogue catalogue;

    // The chooser shows a plug-in's description, the Plugin Manager's rows its name
    // ("3BandEQ-vst - VST effect"): either finds it.
    EXPECT_EQ (catalogue.find ("3 Band EQ").name, "3BandEQ-vst");
    EXPECT_EQ (catalogue.find ("Ping Pong Pan").name, "PingPongPan-vst");

    PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
    auto& tree = chooser.getTree();
    show (chooser, 3, false);   // vendor order: the filter lists by name all the same

    struct Case { const char* text; const char* rows; };

    // The text is looked for in the name and in the description separately, with spaces counting.
    // "3band" is found in the name "3BandEQ-vst", "3 band" in the description "3 Band EQ", but
    // "3band eq" is in neither and lists nothing. A filter that stripped spaces or joined the two
    // fields would wrongly find it.
    for (auto c : { Case { "mIDi", "Corvane Test Midi VST3\nCorvane Test Midi VST" },
                    Case { "VERB", "MVerb VST" },
                    Case { "iN", "Corvane Test Gain VST3\nCorvane Test Gain VST\nPing Pong Pan VST" },
                    Case { "3band", "3 Band EQ VST" },
                    Case { "3BANDEQ-vst", "3 Band EQ VST" },
                    Case { "3 band", "3 Band EQ VST" },
                    Case { "pingpong", "Ping Pong Pan VST" },
                    Case { "Pong Pan", "Ping Pong Pan VST" },
                    Case { "3band eq", "" },
                    Case { "nothing like it", "" } })
    {
        SCOPED_TRACE (c.text);
        search (chooser).setText (c.text, true);
        // The text field reports its change through the message loop, so the tree is pumped until
        // it shows the expected rows. If it does not get there in time, the failure prints what it
        // shows instead.
        ASSERT_TRUE (pumpUntil ([&] { return dumpText (tree) == c.rows; })) << dumpText (tree);

        auto chosen = chooser.getChosenPlugin();

        // With no rows there is no selection, and nothing has been clicked in a grid or in the
        // recent strip, so the chooser has to answer null. The pass ends here because the checks
        // below read through the pointer.
        if (*c.rows == 0)
        {
            EXPECT_EQ (chosen, nullptr);
            continue;
        }

        ASSERT_NE (chosen, nullptr);
        // The selected match must be the first row on show, so the expected name is the first line
        // of the expected text.
        EXPECT_EQ (chosen->descriptiveName + " " + chosen->pluginFormatName,
                   juce::StringArray::fromLines (c.rows)[0]);
        EXPECT_TRUE (tree.getRootFolder().getSubItem (0)->isSelected());
    }

    // A new sort order keeps to the search field, which keeps its text.
    search (chooser).setText ("midi", true);
    ASSERT_TRUE (pumpUntil ([&] { return pluginRows (tree.getRootFolder()).size() == 2; }));
    // The box notifies synchronously, so the rebuilt tree is checked without pumping. Two rows,
    // not twelve, show that the rebuild went through the filter.
    sortBox (chooser).setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (dumpText (tree), "Corvane Test Midi VST3\nCorvane Test Midi VST");
    EXPECT_EQ (search (chooser).getText(), "midi");
    // Clearing the field brings back the full list. Waiting for all 12 rows here keeps the end of
    // this filter apart from the start of the next one.
    search (chooser).setText ({}, true);
    ASSERT_TRUE (pumpUntil ([&] { return pluginRows (tree.getRootFolder()).size() == 12; }));

    // In thumbnail view the first item is a grid row: nothing is selected.
    viewBox (chooser).setSelectedItemIndex (1, juce::sendNotificationSync);
    search (chooser).setText ("gain", true);
    ASSERT_TRUE (pumpUntil ([&] { return dumpText (tree) == "grid: Corvane Test Gain VST3, Corvane Test Gain VST"; }))
        << dumpText (tree);
    EXPECT_EQ (tree.getNumSelectedItems(), 0);
    EXPECT_EQ (chooser.getChosenPlugin(), nullptr);

    search (chooser).setText ("nothing like it", true);
    ASSERT_TRUE (pumpUntil ([&] { return dumpText (tree) == "grid: "; })) << dumpText (tree);
}

// Changing the view or the order rebuilds the tree, and the rebuild has to apply the search text
// again. Otherwise the field would still say "gain" above a list of everything.
TEST_F (PluginMenuComponentTest, BothViewsAndEveryOrderKeepToTheSearchField)
{
    Catalogue catalogue;
    PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
    auto& tree = chooser.getTree();
    show (chooser, 1, true);

    // Typed among the thumbnails, as the chooser first opens.
    search (chooser).setText ("gain", true);
    ASSERT_TRUE (pumpUntil ([&] { return dumpText (tree) == "grid: Corvane Test Gain VST3, Corvane Test Gain VST"; }))
        << dumpText (tree);

    struct Switch { int sort; bool thumbnails; const char* rows; };

    // The first step changes just the view, the next two just the order, the last one both. Folder
    // and vendor order show no headings here: while a filter is set, the matches form one flat
    // list in name order.
    for (auto c : { Switch { 1, false, "Corvane Test Gain VST3\nCorvane Test Gain VST" },
                    Switch { 0, false, "Corvane Test Gain VST3\nCorvane Test Gain VST" },
                    Switch { 3, false, "Corvane Test Gain VST3\nCorvane Test Gain VST" },
                    Switch { 2, true,  "grid: Corvane Test Gain VST3, Corvane Test Gain VST" } })
    {
        SCOPED_TRACE (juce::String (c.sort) + (c.thumbnails ? " thumbnails" : " text"));
        viewBox (chooser).setSelectedItemIndex (c.thumbnails ? 1 : 0, juce::sendNotificationSync);
        sortBox (chooser).setSelectedItemIndex (c.sort, juce::sendNotificationSync);
        // Read directly after the two boxes without pumping, so the filtered rows must be there as
        // soon as the synchronous notification returns, not after a later message.
        EXPECT_EQ (dumpText (tree), c.rows);
        EXPECT_EQ (search (chooser).getText(), "gain");

        // As after typing: in text view the first match is selected, so Return takes it.
        if (! c.thumbnails)
        {
            auto chosen = chooser.getChosenPlugin();
            ASSERT_NE (chosen, nullptr);
            EXPECT_EQ (chosen->descriptiveName + " " + chosen->pluginFormatName, "Corvane Test Gain VST3");
        }
    }
}

// Our builds are the hard case, as their names begin alike and differ in the last word. Cut at the
// end, several cells would show the same text, so the shortening has to keep the end.
TEST_F (PluginMenuComponentTest, NamesSharingALongStartKeepTheirEndsAndShowTheWholeNameAsTooltip)
{
    Catalogue catalogue (ourBuilds);
    PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
    chooser.setSize (600, 400);
    auto& tree = chooser.getTree();
    show (chooser, 1, true);
    ASSERT_EQ (tree.getRootFolder().getNumSubItems(), 1);

    // The name line of a cell in the grid as it stands in the chooser.
    auto* row = dynamic_cast<PluginListTree::ThumbnailListItem*> (tree.getRootFolder().getSubItem (0));
    ASSERT_NE (row, nullptr);
    // A separate grid with the row's plug-ins, because the live one exists only after the tree has
    // laid out its row. Cell size and order are those of the chooser, and 480 is the width of four
    // cells.
    PluginGrid grid;
    grid.setSize (480, 120);
    grid.setCellSize (PluginListTree::ThumbnailListItem::cellSize, PluginListTree::ThumbnailListItem::cellSize);

    for (auto& d : row->plugins)
        grid.addPlugin (d);

    const auto font = OrvelleLookAndFeel::makeFont (15.0f);
    // The text line is two pixels narrower than the cell, so 118 for a cell of 120. fitName is
    // measured against this width.
    const float lineWidth = (float) (PluginListTree::ThumbnailListItem::cellSize - 2);
    juce::StringArray shown;

    for (int i = 0; i < grid.getNumCells(); ++i)
    {
        auto* cell = grid.getCell (i);
        const auto& name = cell->getDescription().descriptiveName;
        SCOPED_TRACE (name);
        EXPECT_EQ (cell->getTooltip(), name);

        // Two demands at once: the result fits the line, and its last word is complete. The text
        // after the last space is compared, so for a name ending in "Latency" that whole word has
        // to survive.
        const auto fitted = PluginGrid::fitName (name, font, lineWidth);
        EXPECT_LE (font.getStringWidthFloat (fitted), lineWidth);
        EXPECT_TRUE (fitted.endsWith (name.fromLastOccurrenceOf (" ", false, false))) << fitted;
        shown.addIfNotAlreadyThere (fitted + " " + cell->getDescription().pluginFormatName);
    }

    // Equal numbers mean that no two cells read alike after shortening. The format belongs to the
    // compared text because the VST and VST3 builds share one description and would otherwise
    // count as one.
    EXPECT_EQ (shown.size(), grid.getNumCells()) << shown.joinIntoString (" | ");

    // A name that fits stays whole; a row too narrow for even the ellipsis shows nothing.
    EXPECT_EQ (PluginGrid::fitName ("MVerb", font, lineWidth), "MVerb");
    EXPECT_EQ (PluginGrid::fitName ("Corvane Test Latency", font, 1.0f), "");

    // The text rows: the end kept when the row is narrow, the whole name as tooltip.
    show (chooser, 1, false);
    const auto rows = pluginRows (tree.getRootFolder());
    // Without this, an empty list would let the loop below pass without checking a single row.
    ASSERT_FALSE (rows.isEmpty());

    for (auto* r : rows)
        EXPECT_EQ (r->getTooltip(), r->description.descriptiveName);

    const auto narrow = PluginGrid::fitName (TestPluginPaths::latencyName, OrvelleLookAndFeel::makeFont (16.0f), 90.0f);
    EXPECT_TRUE (narrow.endsWith ("Latency")) << narrow;
}

TEST_F (PluginMenuComponentTest, ChosenIsTheSelectedRowElseTheGridsChoiceElseTheRecentOne)
{
    Catalogue catalogue;
    auto kars = catalogue.find ("Kars");
    // The format is named because the same description exists as VST and as VST3; the comparison
    // further down must know which of the two it expects.
    auto gain = catalogue.find (TestPluginPaths::gainName, "VST3");
    juce::String error;
    // Creating the instance is what enters the plug-in among the recent ones. It comes before the
    // chooser is built, so the strip has its cell from the start and can be checked without
    // pumping.
    auto loaded = catalogue.plugins().createPluginInstance (kars, 48000.0, 512, error);   // now recent
    ASSERT_NE (loaded, nullptr) << error;

    PluginMenuComponent chooser (*catalogue.dm, catalogue.plugins());
    auto& tree = chooser.getTree();
    auto& recent = chooser.getRecentStrip().getGrid();
    ASSERT_EQ (recent.getNumCells(), 1);
    // Being listed as recent is not yet a choice; the cell has to be clicked first.
    EXPECT_EQ (chooser.getChosenPlugin(), nullptr);

    // A recent cell clicked outside a box.
    recent.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      recent.getCell (0), recent.getCell (0), juce::Time(), {}, juce::Time(), 1, false));
    ASSERT_NE (chooser.getChosenPlugin(), nullptr);
    EXPECT_TRUE (chooser.getChosenPlugin()->isDuplicateOf (kars));

    // A thumbnail clicked comes before it.
    show (chooser, 1, true);
    ASSERT_TRUE (pumpUntil ([&] { return pluginRows (tree.getRootFolder()).isEmpty(); }));
    // A grid made by the test, joined to the tree as its change broadcaster. Its click reaches the
    // tree as a change message, hence the wait for getGridChoice(). The recent cell clicked
    // earlier is still chosen, so getting the gain plug-in proves that the grid's choice comes
    // first.
    PluginGrid grid;
    grid.addPlugin (gain);
    grid.addChangeListener (&tree);
    grid.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                    grid.getCell (0), grid.getCell (0), juce::Time(), {}, juce::Time(), 1, false));
    ASSERT_TRUE (pumpUntil ([&] { return tree.getGridChoice() != nullptr; }));
    EXPECT_TRUE (chooser.getChosenPlugin()->isDuplicateOf (gain));

    // A selected row before both.
    show (chooser, 1, false);
    // The rows are fetched after show(), as the rebuild for text view has replaced the items. The
    // first by name is neither the recent plug-in nor the one from the grid, so the three sources
    // give three different answers and the result tells which one won.
    auto rows = pluginRows (tree.getRootFolder());
    rows[0]->setSelected (true, true);
    EXPECT_EQ (chooser.getChosenPlugin()->descriptiveName, "3 Band EQ");
    grid.removeChangeListener (&tree);
}

//==============================================================================
namespace
{
    /** The chooser over the whole catalogue at the size the call-out box shows it, in text
        view by name; every test here needs a display. */
    class PluginMenuCallOutBoxTest : public SettingsFolderTest
    {
    protected:
        // A skip or a fatal failure in here keeps the test body from running, so the bodies use
        // the chooser without checking that it was made.
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE (SettingsFolderTest::SetUp());

            if (! hasDisplay())
                GTEST_SKIP() << "the call-out box needs a display";

            catalogue = std::make_unique<Catalogue>();
            chooser = std::make_unique<PluginMenuComponent> (*catalogue->dm, catalogue->plugins());
            // The preferred size, not the 600 by 400 the component starts with.
            chooser->setSize (600, 600);
            show (*chooser, 1, false);
            ASSERT_TRUE (settle());
            show (*chooser, 1, false);
        }

        PluginListTree& tree()  { return chooser->getTree(); }

        // Counts plug-in rows from the top of the tree as it stands at the call, folders left out.
        // The number has to be below the count of rows, and it names another plug-in once the
        // order or the filter changes.
        juce::String nameOf (int row)
        {
            auto d = pluginRows (tree().getRootFolder())[row]->description;
            return d.descriptiveName + " " + d.pluginFormatName;
        }

        // A box that closed without a choice becomes the word "none", so a comparison with an
        // expected name fails with readable text instead of reading through null.
        static juce::String nameOf (const std::unique_ptr<juce::PluginDescription>& d)
        {
            return d != nullptr ? d->descriptiveName + " " + d->pluginFormatName : juce::String ("none");
        }

        // Indexes for Name and Text, the same state SetUp() asks for. The order of these members
        // matters: they are destroyed from the last to the first, so the chooser goes before the
        // catalogue it refers to, and the settings go last.
        ScopedSetting sort { IDs::PluginMenuSortType, 1 };
        ScopedSetting view { IDs::PluginMenuViewType, 0 };
        std::unique_ptr<Catalogue> catalogue;
        std::unique_ptr<PluginMenuComponent> chooser;
    };
}

TEST_F (PluginMenuCallOutBoxTest, ReturnOnASelectedRowClosesTheBoxWithThatPlugin)
{
    auto chosen = runInCallOutBox (*chooser, [&] (juce::CallOutBox&)
    {
        // The second argument clears any other selection, so Return finds exactly this row. The
        // key goes straight to the chooser, which keeps this test apart from the question of who
        // has the focus.
        pluginRows (tree().getRootFolder())[3]->setSelected (true, true);
        chooser->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    });

    EXPECT_EQ (nameOf (chosen), nameOf (3));
}

TEST_F (PluginMenuCallOutBoxTest, TypingAFilterAndReturnChoosesTheFirstMatch)
{
    auto chosen = runInCallOutBox (*chooser, [&] (juce::CallOutBox& box)
    {
        // The search field has the focus as soon as the box is open, so the user can type at once.
        // The typing below depends on it.
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &search (*chooser));
        typeThenReturn (box, "LaTeNcY");
    });

    EXPECT_EQ (nameOf (chosen), "Corvane Test Latency VST3");   // scanned first
    EXPECT_EQ (search (*chooser).getText(), "LaTeNcY");
}

TEST_F (PluginMenuCallOutBoxTest, AClickOnARowClosesTheBoxWithThatPlugin)
{
    auto chosen = runInCallOutBox (*chooser, [&] (juce::CallOutBox& box)
    {
        auto* row = pluginRows (tree().getRootFolder())[5];
        // The position is asked for relative to the tree's top left corner and not to the scrolled
        // content, because the click is given in the tree's own coordinates.
        const auto centre = row->getItemPosition (true).getCentre();
        clickThroughPeer (box, tree(), centre, centre);
    });

    EXPECT_EQ (nameOf (chosen), nameOf (5));
}

TEST_F (PluginMenuCallOutBoxTest, AClickOnAThumbnailClosesTheBoxWithItsPluginEvenWhenReleasedOutside)
{
    // Switched before the box opens, so the box starts out with the grid row. The fixture has set
    // text view.
    show (*chooser, 1, true);

    auto chosen = runInCallOutBox (*chooser, [&] (juce::CallOutBox& box)
    {
        // the grid appears once the tree has laid its row out
        juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);
        auto* grid = std::invoke ([&] () -> PluginGrid*
        {
            PluginGrid* found = nullptr;
            pumpUntil ([&]
            {
                // The components of the tree's rows are children of the viewport's content, and
                // the grid sits one level further down. isShowing() passes over a grid that is not
                // on screen. If none turns up in time, found stays null and the assertion below
                // reports it.
                for (auto* c : tree().getViewport()->getViewedComponent()->getChildren())
                    for (auto* inner : c->getChildren())
                        if (auto* g = dynamic_cast<PluginGrid*> (inner); g != nullptr && g->isShowing())
                            found = g;

                return found != nullptr;
            });
            return found;
        });

        // An assertion inside the lambda leaves just the lambda, not the test, which is why the
        // test checks the result for null again after the box has closed.
        ASSERT_NE (grid, nullptr);
        ASSERT_GT (grid->getNumCells(), 6);
        auto* cell = grid->getCell (6);
        // Pressed in the middle of the cell and released 200 pixels left of its corner and 40
        // above it. Index 6 in name order follows 3 Band EQ, the four VST3 builds and the Buses
        // VST, so it is the Gain VST.
        clickThroughPeer (box, *cell, cell->getLocalBounds().getCentre(), { -200, -40 });
    });

    ASSERT_NE (chosen, nullptr);
    EXPECT_EQ (nameOf (chosen), "Corvane Test Gain VST");   // the seventh by name
}

TEST_F (PluginMenuCallOutBoxTest, EscapeOrAClickOutsideGivesNoneEvenWithASelectedRow)
{
    // Both rounds use the same chooser, which the fixture owns, so closing the box must leave it
    // usable for the next one.
    for (bool escape : { true, false })
    {
        SCOPED_TRACE (escape ? "Escape" : "a click outside");

        auto chosen = runInCallOutBox (*chooser, [&] (juce::CallOutBox& box)
        {
            search (*chooser).setText ("gain", true);   // selects the first match

            // The filter runs from a message the text field has just posted. This callback is
            // queued behind it, so by the time it runs the first match is selected. Closing
            // directly would test a box without a selection, and the null result would say little.
            juce::MessageManager::callAsync ([&, escape]
            {
                ASSERT_NE (chooser->getChosenPlugin(), nullptr);

                // inputAttemptWhenModal() is what JUCE calls on a modal component when the user
                // clicks elsewhere, so calling it plays the click outside without moving the
                // mouse.
                if (escape)
                    box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
                else
                    box.inputAttemptWhenModal();
            });
        });

        EXPECT_EQ (chosen, nullptr);
    }
}

TEST_F (PluginMenuCallOutBoxTest, ARecentCellReturnsItsOwnPluginOverASelectedRow)
{
    auto kars = catalogue->find ("Kars");
    juce::String error;
    auto loaded = catalogue->plugins().createPluginInstance (kars, 48000.0, 512, error);
    ASSERT_NE (loaded, nullptr) << error;

    // The fixture's chooser was made before Kars was loaded, so this test builds a second one
    // whose recent strip starts with that plug-in.
    PluginMenuComponent withRecent (*catalogue->dm, catalogue->plugins());
    withRecent.setSize (600, 600);
    ASSERT_TRUE (settle());
    show (withRecent, 1, false);

    auto chosen = runInCallOutBox (withRecent, [&] (juce::CallOutBox& box)
    {
        // The selected row is the first by name, not Kars, so the two possible answers differ.
        // Outside a box getChosenPlugin() puts the selected row before the recent cell; a click in
        // the box has to deliver the cell's own plug-in all the same.
        pluginRows (withRecent.getTree().getRootFolder())[0]->setSelected (true, true);
        auto* cell = withRecent.getRecentStrip().getGrid().getCell (0);
        ASSERT_NE (cell, nullptr);
        clickThroughPeer (box, *cell, cell->getLocalBounds().getCentre(), cell->getLocalBounds().getCentre());
    });

    EXPECT_EQ (nameOf (chosen), "Kars VST");
}

namespace
{
    /** A picture standing in for a captured editor: a gradient with the plug-in's name. */
    void writeThumbnail (const juce::PluginDescription& d, juce::Colour colour)
    {
        // The image is not cleared on creation, as the gradient covers the whole of it straight
        // away. The Graphics object has its own block so that drawing is finished before the image
        // is encoded.
        juce::Image image (juce::Image::RGB, 240, 180, false);
        {
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, colour.darker (0.8f), 240.0f, 180.0f, false));
            g.fillAll();
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            // Six dots, 35 pixels apart: the last starts at 20 + 5 * 35 = 195 and ends at 219,
            // inside the width of 240.
            for (int i = 0; i < 6; ++i)
                g.fillEllipse (20.0f + 35.0f * (float) i, 70.0f, 24.0f, 24.0f);
            g.setFont (24.0f);
            g.drawText (d.name, 0, 120, 240, 40, juce::Justification::centred);
        }

        const auto file = PluginThumbnail::getFile (d);
        // A FileOutputStream opened on an existing file writes on at its end, so an older picture
        // has to go first. Otherwise the new data would follow the old in one file.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (image, out));
    }

    // Leaves a PNG in the artifacts folder of the build directory for a person to look at; nothing
    // compares it. An earlier picture is deleted first, for the same reason as with the
    // thumbnails.
    void saveSnapshot (juce::Component& c, const juce::String& name)
    {
        const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        folder.createDirectory();
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (c.createComponentSnapshot (c.getLocalBounds()), out));
    }
}

TEST_F (PluginMenuCallOutBoxTest, ScreenshotsOfTheTextAndThumbnailViewsInTheCallOutBox)
{
    CorvaneLook look;
    // Set before the chooser below is made and taken back at the end, while the object still
    // exists. The inner block sees to it that this chooser is gone by then.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        // Loaded just to fill the recent strip with two cells. The instances are released again at
        // the end of their round; the entries stay.
        for (auto* name : { "Kars", "MVerb" })
        {
            juce::String error;
            auto p = catalogue->plugins().createPluginInstance (catalogue->find (name), 48000.0, 512, error);
            ASSERT_NE (p, nullptr) << error;
        }

        // One recent plug-in and one other get a picture, so the screenshots show cells with a
        // thumbnail beside cells without one.
        writeThumbnail (catalogue->find ("MVerb"), juce::Colour (0xff3a6ea5));
        writeThumbnail (catalogue->find (TestPluginPaths::gainName, "VST3"), juce::Colour (0xff8d4fa0));

        PluginMenuComponent shown (*catalogue->dm, catalogue->plugins());
        shown.setSize (760, 560);
        settle();

        struct View { int sort; bool thumbnails; const char* file; const char* searched; };

        for (auto v : { View { 0, false, "chooser-text.png", "" }, View { 3, true, "chooser-thumbnails.png", "" },
                        View { 1, true, "chooser-thumbnails-by-name.png", "" },
                        View { 0, false, "chooser-text-searched.png", "test" } })
        {
            SCOPED_TRACE (v.file);
            show (shown, v.sort, v.thumbnails);
            search (shown).setText (v.searched, true);

            auto chosen = runInCallOutBox (shown, [&] (juce::CallOutBox& box)
            {
                auto& root = shown.getTree().getRootFolder();

                // Folders start closed, so without this the pictures in folder and vendor order
                // would show little more than headings.
                for (int i = 0; i < root.getNumSubItems(); ++i)
                    root.getSubItem (i)->setOpen (true);

                // A row is selected by hand just in the plain text view. Thumbnail view has no
                // plug-in rows to select, and after a search the first match is selected already.
                if (! v.thumbnails && *v.searched == 0)
                    pluginRows (root)[2]->setSelected (true, true);

                // The message loop runs for 300 ms so that rows and grids made during layout are
                // there and painted before the picture is taken.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
                saveSnapshot (box, v.file);
                // The result 0 means that nothing was picked, so the answer is null even in the
                // view where a row is selected.
                box.exitModalState (0);
            });

            EXPECT_EQ (chosen, nullptr);
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (PluginMenuComponentTest, AnyOtherComponentInTheBoxGivesNone)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the call-out box needs a display";

    // The box takes the component over, so the test keeps just a SafePointer, which turns null if
    // the component is deleted. It serves to find the box around it.
    auto other = std::make_unique<juce::Component>();
    other->setSize (100, 100);
    const juce::Component::SafePointer<juce::Component> inBox (other.get());

    bool answered = false;
    std::unique_ptr<juce::PluginDescription> picked;
    PluginMenuComponent::launchInCallOutBox (std::move (other), { 10, 10, 10, 10 },
                                             [&] (std::unique_ptr<juce::PluginDescription> p) { answered = true; picked = std::move (p); });

    // Closed with the very result that reports a pick. The content is not a chooser, though, so
    // there is no plug-in to hand over and the callback must get null. If the box cannot be found,
    // it is not closed here and the check on answered tells.
    if (auto* box = inBox != nullptr ? inBox->findParentComponentOfClass<juce::CallOutBox>() : nullptr)
        box->exitModalState (PluginMenuComponent::pickedResult);

    // Waits up to 200 rounds of 10 ms, about two seconds, and stops as soon as the callback has
    // run.
    for (int i = 0; i < 200 && ! answered; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // Checked apart from the result because picked is null from the beginning: the null check
    // alone would also pass if the callback had not been called.
    EXPECT_TRUE (answered);
    EXPECT_EQ (picked, nullptr);
}

#endif
