// The "Plugin Manager" window on a real "PluginsX64.xml" in a settings folder of the
// test's own, with the real Vettrix started as its child on the test plug-ins: rows,
// texts, colours, sorting, removal, scans, crashes, hangs, re-scans and drops.

#include <gtest/gtest.h>

#include "app/CommandIDs.h"
#include "app/ModelTestRig.h"
#include "app/UiComponent.h"
#include "common/ScopedConfigHome.h"
#include "common/ScopedSetting.h"
#include "common/TestPluginFormats.h"
#include "common/TestWait.h"
#include "engine/InputChecks.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginListStore.h"
#include "plugins/PluginListTableListBox.h"
#include "plugins/PluginManager.h"
#include "ui/WidgetPrompts.h"

#include "LoopbackHttpServer.h"

#include <cstdlib>
#include <map>

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    // Turns down the two questions and records warnings and messages as "title|text", so one
    // string comparison checks both parts, as in "Plugin Manager|" followed by the crash text.
    struct Prompts : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override              { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override    { return false; }
        void showWarning (const juce::String& t, const juce::String& m) override   { warnings.add (t + "|" + m); }
        void showMessage (const juce::String& t, const juce::String& m) override   { messages.add (t + "|" + m); }

        juce::StringArray warnings, messages;
    };

    /** Answers every menu with the next queued id (0 when none is left) and keeps the
        menus it was shown. */
    struct MenuAnswers : WidgetPrompts
    {
        bool askForName (const NameBox&, juce::String&) override    { return false; }

        // Answers leave from the front, so a test queues them in the order the menus will open.
        // With an empty queue the result is 0, which is what a dismissed popup menu gives; the
        // hang test relies on that to cancel without starting a new scan.
        int showMenu (const juce::PopupMenu& menu) override
        {
            shown.push_back (menu);
            return answers.isEmpty() ? 0 : answers.removeAndReturn (0);
        }

        juce::Array<int> answers;
        std::vector<juce::PopupMenu> shown;
    };

    struct MenuItem { juce::String text; bool enabled; };

    // Flattens the top level of a menu into a map by item id. Indexing the map with an id the menu
    // lacks adds an entry with empty text and enabled false, so take size() before any lookup.
    std::map<int, MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::map<int, MenuItem> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items[it.getItem().itemID] = { it.getItem().text, it.getItem().isEnabled };

        return items;
    }

    /** Presets the folders Vettrix scans (its folder dialog would wait for a click). */
    struct ScopedScanFolders
    {
        // A child process gets a copy of the environment when it starts, so this object has to
        // exist before the scan button is clicked.
        explicit ScopedScanFolders (const juce::String& folders)
        {
            ::setenv (ScanFoldersVariable, folders.toRawUTF8(), 1);
        }

        // Unsets the variable instead of putting an earlier value back. Two of these must
        // therefore not overlap: the end of the inner one would clear the folders of the outer
        // one, which is why tests with several scans give each its own block.
        ~ScopedScanFolders()    { ::unsetenv (ScanFoldersVariable); }

        static constexpr const char* ScanFoldersVariable = "CORVANE_VETTRIX_FOLDERS";
    };

    juce::File vettrix()    { return juce::File (CORVANE_BUILD_DIR "/bin/Vettrix"); }

    // Builds the entry for a stereo VST effect. The file should be one that exists, because
    // installed entries whose file is missing are dropped when a manager opens the list. The id
    // goes into both id fields, as JUCE compares both, together with the file, to recognise
    // duplicates.
    juce::PluginDescription makeDescription (const juce::String& name, const juce::String& file, int uid,
                                             const juce::String& version = "1.0")
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.pluginFormatName = "VST";
        d.fileOrIdentifier = file;
        d.uniqueId = d.deprecatedUid = uid;
        d.version = version;
        d.manufacturerName = "Maker " + name;
        d.category = "Effect";
        d.numInputChannels = 2;
        d.numOutputChannels = 2;
        return d;
    }

    /** Writes a list file as the scanner would: descriptions, blacklist, failed files. */
    void writeListFile (const juce::Array<juce::PluginDescription>& types, const juce::StringArray& blacklisted,
                        const juce::StringArray& failedFiles)
    {
        juce::KnownPluginList list;

        for (auto& t : types)
            list.addType (t);

        for (auto& b : blacklisted)
            list.addToBlacklist (b);

        // Opens the file with the store's own path and options, so that the manager under test can
        // read what is written here. A PropertiesFile also loads what is already on disk, and keys
        // that are not set below keep their old values.
        juce::PropertiesFile file (PluginListStore::getFile(), PluginListStore::getOptions());
        file.setValue (PluginManager::knownPluginListKey, list.createXml()->toString());

        if (! failedFiles.isEmpty())
        {
            // KnownPluginList has no place for files that failed to load, so they go under a key
            // of their own, one PLUGIN element per file. The name attribute is the file name with
            // its extension, which is why a failed row reads "Junk.so".
            juce::XmlElement failed ("FAILEDPLUGINS");

            for (auto& f : failedFiles)
            {
                auto* e = failed.createNewChildElement ("PLUGIN");
                e->setAttribute ("name", juce::File (f).getFileName());
                e->setAttribute ("file", f);
            }

            file.setValue (PluginManager::failedPluginListKey, &failed);
        }

        // A failed ASSERT returns from this helper only: the calling test is marked as failed but
        // goes on. It also requires the helper to return void.
        ASSERT_TRUE (file.save());
    }

    // Reads through a new PropertiesFile, so the result is what is on disk and not what a manager
    // holds in memory. The pointer is never null: without a usable value under the key the list is
    // simply empty.
    std::unique_ptr<juce::KnownPluginList> readListFile()
    {
        juce::PropertiesFile file (PluginListStore::getFile(), PluginListStore::getOptions());
        auto list = std::make_unique<juce::KnownPluginList>();

        if (auto xml = file.getXmlValue (PluginManager::knownPluginListKey))
            list->recreateFromXml (*xml);

        return list;
    }

    // A row without the property adds an empty string, so the result has one value per row and
    // keeps the table's order.
    juce::StringArray column (const juce::ValueTree& rows, const char* property)
    {
        juce::StringArray values;

        for (const auto& row : rows)
            values.add (row[property].toString());

        return values;
    }

    // Returns the first match or -1. The index doubles as the table's row number for paintCell,
    // selectRow and rescanPlugin, so look it up again after anything that sorts or refreshes the
    // table. Passing -1 to getChild gives an invalid tree whose properties read as empty.
    int rowWith (const juce::ValueTree& rows, const char* property, const juce::String& value)
    {
        for (int i = 0; i < rows.getNumChildren(); ++i)
            if (rows.getChild (i)[property].toString() == value)
                return i;

        return -1;
    }

    /** The colours a cell is drawn in. */
    juce::Array<juce::Colour> cellColours (PluginListTableListBox& window, int row, int columnId, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 250, 28, true);
        {
            // The inner block destroys the Graphics object before the first pixel is read, so
            // drawing into the image has finished by then.
            juce::Graphics g (image);
            window.paintCell (g, row, columnId, 250, 28, selected);
        }

        juce::Array<juce::Colour> colours;

        // Smoothed glyph edges add blends of text and background colour to the result. Tests
        // should therefore ask whether a colour is contained and not compare the whole set.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                colours.addIfNotAlreadyThere (image.getPixelAt (x, y));

        return colours;
    }

    // Gives each test a settings folder, recording prompts and a menu queue. Tests create the
    // manager first and the window after it, both as locals, so the window goes first, then the
    // manager it refers to, and last these members, which the window also uses.
    class PluginListWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp keeps the test body from running, so a missing Vettrix
            // shows up here and not as a row of timeouts.
            ASSERT_TRUE (vettrix().existsAsFile());
        }

        /** Opens the window with Vettrix from the build as its scanner. */
        std::unique_ptr<PluginListTableListBox> openWindow (PluginManager& manager)
        {
            // The window keeps a reference to the fixture through openFolder, which records the
            // path instead of opening a file browser on the desktop.
            auto window = std::make_unique<PluginListTableListBox> (manager, prompts);
            window->setScannerProgram (vettrix());
            window->openFolder = [this] (const juce::File& f) { openedFolders.add (f.getFullPathName()); };
            return window;
        }

        /** Runs the message loop until the window has seen its scan end. */
        static bool waitForScanToEnd (PluginListTableListBox& window, int timeoutMs = 90000)
        {
            // The timer is the sign to wait for, not isScanning(): after a cancel isScanning() is
            // already false while the window still needs a timer tick to reset its buttons. With
            // the timer stopped this returns at once, so a test that stops it must start it again
            // before waiting.
            return TestWait::pumpUntil ([&] { return ! window.isTimerRunning(); }, timeoutMs);
        }

        // Declared first, so the settings folder is in place before the other members are built
        // and outlives them.
        ScopedConfigHome config { "pluginlist" };
        Prompts prompts;
        MenuAnswers menus;
        // Has to follow menus: it refers to that object, and reverse destruction ends the override
        // while the queue still exists.
        WidgetPrompts::ScopedOverride menuOverride { menus };
        juce::StringArray openedFolders;
    };
}

TEST_F (PluginListWindowTest, ShowsInstalledFailedAndBannedRowsWithTheirTextsAndColours)
{
    const juce::String bad = config.folder.getChildFile ("Bad.so").getFullPathName();
    const juce::String junk = config.folder.getChildFile ("Junk.so").getFullPathName();
    // Alpha points at a real plug-in because an installed entry needs its file. Bad.so and Junk.so
    // are paths without files, which is enough for banned and failed rows.
    writeListFile ({ makeDescription ("Alpha", TestPluginPaths::gainVst, 1) }, { bad }, { junk });

    PluginManager manager (nullptr);
    auto window = openWindow (manager);
    const auto rows = window->getTableData();
    ASSERT_EQ (rows.getNumChildren(), 3);

    const auto ok = rows.getChild (rowWith (rows, "Status", "OK"));
    EXPECT_EQ (ok.getType().toString(), "Plugin");
    EXPECT_EQ (ok["Name"].toString(), "Alpha - VST effect");
    EXPECT_EQ (ok["IO"].toString(), "2 in / 2 out");
    EXPECT_EQ (ok["Vendor"].toString(), "Maker Alpha");
    EXPECT_EQ (ok["Path"].toString(), juce::String (TestPluginPaths::gainVst));

    const auto failedRow = rowWith (rows, "Status", "Failed");
    ASSERT_GE (failedRow, 0);
    EXPECT_EQ (rows.getChild (failedRow)["Name"].toString(), "Junk.so");
    EXPECT_EQ (rows.getChild (failedRow)["Path"].toString(), junk);

    const auto bannedRow = rowWith (rows, "Status", "Crashed!");
    ASSERT_GE (bannedRow, 0);
    EXPECT_EQ (rows.getChild (bannedRow).getType().toString(), "BlacklistedPlugin");
    // The banned name is made from the path: "Bad.so" loses its extension and gains "(Banned)".
    // The failed row above shows its stored name unchanged.
    EXPECT_EQ (rows.getChild (bannedRow)["Name"].toString(), "Bad(Banned)");

    // banned rows count among the failed ones
    EXPECT_EQ (window->getCountLabel().getText(), "1 Plugins installed, 2 Failed");

    EXPECT_TRUE (cellColours (*window, bannedRow, 1, false).contains (juce::Colour (0xfff300ff)));
    EXPECT_TRUE (cellColours (*window, failedRow, 1, false).contains (juce::Colour (0xffff097a)));
    EXPECT_TRUE (cellColours (*window, rowWith (rows, "Status", "OK"), 1, false).contains (juce::Colours::white));

    // Selection takes precedence over status: the same banned cell now shows the highlight and
    // black, and its status colour is gone.
    const auto selected = cellColours (*window, bannedRow, 1, true);
    EXPECT_TRUE (selected.contains (juce::Colour (0xffa9b3c2)));
    EXPECT_TRUE (selected.contains (juce::Colours::black));
    EXPECT_FALSE (selected.contains (juce::Colour (0xfff300ff)));
}

TEST_F (PluginListWindowTest, SortsNaturallyAndRemovesExactlyTheSelectedRows)
{
    const juce::String bad = config.folder.getChildFile ("Bad.so").getFullPathName();
    // The entries are stored out of order and their versions follow a different order from their
    // names, so neither the file order nor a sort on the wrong column can pass the checks below.
    writeListFile ({ makeDescription ("Delta", TestPluginPaths::gainVst, 4, "1.10"),
                     makeDescription ("Alpha", TestPluginPaths::latencyVst, 1, "1.9"),
                     makeDescription ("Charlie", TestPluginPaths::midiVst, 3, "1.2"),
                     makeDescription ("Bravo", TestPluginPaths::busesVst, 2, "1.1") },
                   { bad }, {});

    PluginManager manager (nullptr);
    auto window = openWindow (manager);

    // sorted by name at start
    EXPECT_EQ (column (window->getTableData(), "Name"),
               juce::StringArray ({ "Alpha - VST effect", "Bad(Banned)", "Bravo - VST effect",
                                    "Charlie - VST effect", "Delta - VST effect" }));

    window->sortOrderChanged (7, true);
    // Digits compare as numbers, so 1.9 comes before 1.10; plain text order would put 1.10 right
    // after 1.1. The leading space comes from the banned row, whose version is empty and sorts
    // first.
    EXPECT_EQ (column (window->getTableData(), "Version").joinIntoString (" "), " 1.1 1.2 1.9 1.10");
    window->sortOrderChanged (7, false);
    EXPECT_EQ (column (window->getTableData(), "Version")[0], "1.10");

    // Bravo, Delta and the banned file, in a table sorted by name
    window->sortOrderChanged (1, true);
    // By name the rows are 0 Alpha, 1 Bad(Banned), 2 Bravo, 3 Charlie, 4 Delta. The later calls
    // pass false as their last argument to add to the selection instead of replacing it. Charlie
    // stays unselected between the others, so a removal that let indices shift as it went would
    // take the wrong row.
    window->getTable().selectRow (1);
    window->getTable().selectRow (2, false, false);
    window->getTable().selectRow (4, false, false);
    window->removeSelectedPlugins();

    EXPECT_EQ (column (window->getTableData(), "Name"),
               juce::StringArray ({ "Alpha - VST effect", "Charlie - VST effect" }));

    // saved at once: a reload keeps the removal
    const auto onDisk = readListFile();
    EXPECT_EQ (onDisk->getNumTypes(), 2);
    EXPECT_TRUE (onDisk->getBlacklistedFiles().isEmpty());
    // Reads the lists back from disk and rebuilds the rows from them; entries removed in memory
    // only would reappear here.
    manager.reloadKnownPluginList();
    window->refreshTable();
    EXPECT_EQ (window->getTableData().getNumChildren(), 2);
}

TEST_F (PluginListWindowTest, MenusOfferWhatTheSelectionAllows)
{
    writeListFile ({ makeDescription ("Alpha", TestPluginPaths::gainVst, 1) },
                   { "/nowhere/Gone.so" }, {});
    PluginManager manager (nullptr);
    auto window = openWindow (manager);

    // Nothing is selected yet, so items 5 and 6, which act on the selection, must be disabled.
    auto options = itemsOf (window->createOptionsMenu());
    EXPECT_EQ (options[1].text, "Clear list");
    EXPECT_FALSE (options[5].enabled);
    EXPECT_FALSE (options[6].enabled);
    EXPECT_EQ (options[8].text, "Clear Plugin Images (Menu Thumbnails)");

    window->getTable().selectRow (rowWith (window->getTableData(), "Status", "OK"));
    // The enabled states are fixed when the menu is built, so it has to be built again after each
    // change of selection.
    options = itemsOf (window->createOptionsMenu());
    EXPECT_TRUE (options[5].enabled);
    EXPECT_TRUE (options[6].enabled);

    window->optionsMenuCallback (6);
    // The selected row holds the path of the plug-in file, while the folder handed to openFolder
    // is its parent.
    EXPECT_EQ (openedFolders, juce::StringArray (juce::File (TestPluginPaths::gainVst).getParentDirectory().getFullPathName()));

    // a path that no longer exists: no folder to open
    window->getTable().selectRow (rowWith (window->getTableData(), "Status", "Crashed!"));
    EXPECT_FALSE (itemsOf (window->createOptionsMenu())[6].enabled);

    auto scan = itemsOf (window->createScanMenu());
    // Checked before the lookups below, which would add missing ids to the map. Ids 10 (VST) and
    // 11 (VST3) are the answers that other tests queue to start a scan.
    EXPECT_EQ (scan.size(), 2);
    EXPECT_EQ (scan[10].text, "Scan for new or updated VST plug-ins");
    EXPECT_EQ (scan[11].text, "Scan for new or updated VST3 plug-ins");
    // The first element is the program itself, and the format name is joined to "scan". The
    // function only builds the list, so the path need not exist.
    EXPECT_EQ (PluginListTableListBox::getScanArguments (juce::File ("/opt/Vettrix"), "VST3"),
               juce::StringArray ({ "/opt/Vettrix", "childProcessMode", "scanVST3", "quitOnceScanned" }));

    // Downloading images without a database server says so and starts nothing.
    {
        ScopedSetting noServer (thumbnailDbAccess::serverAddressKey, juce::var());
        EXPECT_EQ (options[9].text, "Download Plugin Images");
        window->optionsMenuCallback (9);
        ASSERT_EQ (prompts.messages.size(), 1);
        EXPECT_TRUE (prompts.messages[0].startsWith ("Download Plugin Images|No plugin database server is set.")) << prompts.messages[0];
        EXPECT_FALSE (manager.isImageExchangeRunning());
    }

    // Item 1 empties the banned row as well as the installed one and writes the result at once, as
    // the read from disk shows.
    window->optionsMenuCallback (1);
    EXPECT_EQ (window->getTableData().getNumChildren(), 0);
    EXPECT_EQ (readListFile()->getNumTypes(), 0);
}

TEST_F (PluginListWindowTest, ScansInVettrixAndShowsItsFindsWhenItEnds)
{
    ScopedScanFolders folders (TestPluginPaths::vstFolder);

    // the image download that follows a scan asks this server
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::text ("{}"); });
    // The server is declared before the setting and the manager, so it is still there when both
    // are destroyed.
    ScopedSetting address (thumbnailDbAccess::serverAddressKey, server.getAddress());

    PluginManager manager (nullptr);
    auto window = openWindow (manager);
    EXPECT_EQ (window->getTableData().getNumChildren(), 0);

    // Queue the answer before the click: the format menu is asked for inside buttonClicked, and an
    // empty queue would count as a dismissed menu.
    menus.answers.add (10);   // VST
    window->buttonClicked (&window->getScanButton());
    // While the scan runs the same button becomes the cancel button and OK is disabled; the checks
    // after the wait confirm that both are undone.
    ASSERT_TRUE (window->isScanning());
    EXPECT_EQ (window->getScanButton().getButtonText(), "Cancel Scanning");
    EXPECT_TRUE (window->getScanButton().getToggleState());
    EXPECT_FALSE (window->getOkButton().isEnabled());

    ASSERT_TRUE (waitForScanToEnd (*window));
    EXPECT_EQ (window->getScanButton().getButtonText(), "Scan for plugins");
    EXPECT_FALSE (window->getScanButton().getToggleState());
    EXPECT_TRUE (window->getOkButton().isEnabled());

    const auto rows = window->getTableData();
    EXPECT_EQ (rows.getNumChildren(), 4);

    for (const auto& row : rows)
        EXPECT_EQ (row["Status"].toString(), "OK");

    EXPECT_NE (rowWith (rows, "Name", juce::String ("CorvaneTestGain - VST effect")), -1);
    EXPECT_EQ (window->getCountLabel().getText(), "4 Plugins installed, 0 Failed");

    // then the images of the new plug-ins are asked for
    EXPECT_TRUE (TestWait::sleepUntil ([&] { return server.getRequests().size() == 4; }, 20000));
    // The four requests match the four plug-ins found, one image query each. The wait that follows
    // lets the exchange finish before the server and its address go out of scope.
    EXPECT_EQ (server.getRequests().getReference (0).getFormValue ("action"), "getImage");
    EXPECT_TRUE (TestWait::sleepUntil ([&] { return ! manager.isImageExchangeRunning(); }, 20000));
}

TEST_F (PluginListWindowTest, ACrashKillsOnlyVettrixAndTheCrasherIsBannedAndSaved)
{
    PluginManager manager (nullptr);
    auto window = openWindow (manager);

    {
        // Each scan has its own block, so the folder variable of the first is cleared before the
        // second sets another one.
        ScopedScanFolders folders (TestPluginPaths::vstFolder);
        menus.answers.add (10);
        window->buttonClicked (&window->getScanButton());
        ASSERT_TRUE (waitForScanToEnd (*window));
    }

    const auto crashFolder = config.folder.getChildFile ("crash");
    crashFolder.createDirectory();
    const auto crasher = crashFolder.getChildFile ("CorvaneTestCrash.so");
    // The crasher is copied to a folder of its own, so the second scan meets nothing else and its
    // outcome depends on this file alone.
    ASSERT_TRUE (juce::File (TestPluginPaths::crashVst).copyFileTo (crasher));

    {
        ScopedScanFolders folders (crashFolder.getFullPathName());
        menus.answers.add (10);
        window->buttonClicked (&window->getScanButton());
        ASSERT_TRUE (waitForScanToEnd (*window));
    }

    const auto rows = window->getTableData();
    const auto banned = rowWith (rows, "Status", "Crashed!");
    ASSERT_GE (banned, 0);
    EXPECT_EQ (rows.getChild (banned)["Name"].toString(), "CorvaneTestCrash(Banned)");

    // the user learns which file it was and that the scan did not get further
    ASSERT_EQ (prompts.warnings.size(), 1);
    // One warning in all also means that the first scan, which ended normally, raised none.
    EXPECT_EQ (prompts.warnings[0], "Plugin Manager|" + PluginListTableListBox::crashedScanMessage (crasher.getFullPathName()));
    EXPECT_TRUE (prompts.warnings[0].contains ("not scanned yet"));
    // The 4 plug-ins of the first scan survive the crash of the second, and the banned file is the
    // 1 failed.
    EXPECT_EQ (window->getCountLabel().getText(), "4 Plugins installed, 1 Failed");

    // on disk at once, and the marker is gone only now
    EXPECT_TRUE (readListFile()->getBlacklistedFiles().contains (crasher.getFullPathName()));
    EXPECT_EQ (readListFile()->getNumTypes(), 4);
    EXPECT_FALSE (manager.getCrashMarkerFile().exists());

    // Re-scanning the banned row goes through Vettrix: it crashes there, not here.
    window->rescanPlugin (banned);
    ASSERT_TRUE (waitForScanToEnd (*window));
    // The second crash leaves the same state as the first: the file is listed as banned again and
    // the four good entries are untouched.
    EXPECT_NE (rowWith (window->getTableData(), "Name", "CorvaneTestCrash(Banned)"), -1);
    EXPECT_EQ (readListFile()->getNumTypes(), 4);
}

TEST_F (PluginListWindowTest, CancelEndsAHangingScan)
{
    const auto hangFolder = config.folder.getChildFile ("hang");
    hangFolder.createDirectory();
    const auto hanger = hangFolder.getChildFile ("CorvaneTestHang.so");
    ASSERT_TRUE (juce::File (TestPluginPaths::hangVst).copyFileTo (hanger));

    ScopedScanFolders folders (hangFolder.getFullPathName());
    PluginManager manager (nullptr);
    auto window = openWindow (manager);

    menus.answers.add (10);
    window->buttonClicked (&window->getScanButton());
    ASSERT_TRUE (window->isScanning());
    // Without its timer the window can't notice changes, so the 20 callbacks below are exactly
    // those the test makes. It also means that waitForScanToEnd can't be used until the timer is
    // started again.
    window->stopTimer();   // the test counts the polls itself for a while

    // Vettrix is stuck in the plug-in once the marker names it.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return manager.getCrashMarkerFile().loadFileAsString().contains ("CorvaneTestHang"); },
                                      30000));

    // While it runs the table follows the file every 20th poll (10 s).
    writeListFile ({ makeDescription ("Written Meanwhile", TestPluginPaths::gainVst, 9) }, {}, {});

    // After 19 polls the table is still empty although the new entry is already in the file; the
    // 20th call reloads it. At 500 ms a poll that is 20 x 0.5 s = 10 s.
    for (int i = 0; i < 19; ++i)
        window->timerCallback();

    EXPECT_EQ (window->getTableData().getNumChildren(), 0);
    window->timerCallback();
    EXPECT_NE (rowWith (window->getTableData(), "Name", "Written Meanwhile - VST effect"), -1);
    // The wait after the cancel needs real ticks again, since it is a timer callback that sees the
    // end of the scan and stops the timer.
    window->startTimer (500);

    // "Cancel Scanning", then the format menu dismissed: no scan runs.
    window->buttonClicked (&window->getScanButton());
    // The cancel takes effect inside the click. No answer is queued, so the menu returns 0 and no
    // new scan begins.
    EXPECT_FALSE (window->isScanning());
    ASSERT_TRUE (waitForScanToEnd (*window, 5000));
    EXPECT_EQ (window->getScanButton().getButtonText(), "Scan for plugins");
    EXPECT_TRUE (window->getOkButton().isEnabled());

    // what hung the scan is not loaded again, and a scan the user ended is no crash
    EXPECT_NE (rowWith (window->getTableData(), "Name", "CorvaneTestHang(Banned)"), -1);
    EXPECT_TRUE (prompts.warnings.isEmpty()) << prompts.warnings.joinIntoString ("\n");
}

TEST_F (PluginListWindowTest, ReScansAndDropsGoThroughVettrix)
{
    const auto junk = config.folder.getChildFile ("Junk.so");
    junk.replaceWithText ("not a plug-in");
    const juce::String other = config.folder.getChildFile ("Other.so").getFullPathName();
    // Old Gain carries a made-up id, 77, for a real file. Its re-scan brings back another name for
    // that file, so the old entry has to be replaced by path to avoid a second row.
    writeListFile ({ makeDescription ("Old Gain", TestPluginPaths::gainVst, 77) }, {},
                   { junk.getFullPathName(), other });

    PluginManager manager (nullptr);
    auto window = openWindow (manager);

    // A failed file that still fails: its old entry goes, a new one comes last.
    window->sortOrderChanged (1, true);
    window->rescanPlugin (rowWith (window->getTableData(), "Name", "Junk.so"));
    ASSERT_TRUE (waitForScanToEnd (*window));
    const auto failedPaths = [&]
    {
        juce::StringArray paths;

        if (auto* failed = manager.getFailedList())
            for (auto* e : failed->getChildIterator())
                paths.add (e->getStringAttribute ("file"));

        return paths;
    };
    // The list began as Junk, Other. The re-scan takes Junk's entry out and appends a new one,
    // which gives Other, Junk.
    EXPECT_EQ (failedPaths(), juce::StringArray (other, junk.getFullPathName()));

    // An installed plug-in that still loads: one row for its file, "OK", as it is now.
    window->rescanPlugin (rowWith (window->getTableData(), "Name", "Old Gain - VST effect"));
    ASSERT_TRUE (waitForScanToEnd (*window));
    auto rows = window->getTableData();
    // Rows are counted by path because the name changes from "Old Gain" to "CorvaneTestGain" with
    // the re-scan.
    int forGain = 0;

    for (const auto& row : rows)
        if (row["Path"].toString() == juce::String (TestPluginPaths::gainVst))
        {
            ++forGain;
            EXPECT_EQ (row["Status"].toString(), "OK");
            EXPECT_EQ (row["Name"].toString(), juce::String ("CorvaneTestGain - VST effect"));
        }

    EXPECT_EQ (forGain, 1);

    // A dropped folder: the plug-in files directly inside it.
    window->filesDropped ({ TestPluginPaths::vstFolder }, 0, 0);
    ASSERT_TRUE (waitForScanToEnd (*window));
    // The folder also contains the gain plug-in that is already listed, so the drop brings 3 new
    // entries for a total of 4 and no duplicate. The two failed files lie elsewhere and stay in
    // the count.
    EXPECT_EQ (readListFile()->getNumTypes(), 4);
    EXPECT_EQ (window->getCountLabel().getText(), "4 Plugins installed, 2 Failed");
}

TEST_F (PluginListWindowTest, ADamagedListIsRefusedKeptAsideAndRewrittenFromMemory)
{
    writeListFile ({ makeDescription ("Alpha", TestPluginPaths::gainVst, 1) }, {}, {});
    PluginManager manager (nullptr);
    auto window = openWindow (manager);
    ASSERT_EQ (window->getTableData().getNumChildren(), 1);

    struct Case { const char* what; juce::MemoryBlock bytes; };
    // Well-formed apart from the bytes ff and fe, which can't occur in UTF-8. The size passed on
    // is sizeof - 1, to leave out the terminating zero.
    const char notUtf8[] = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val=\"\xff\xfe\"/></PROPERTIES>";
    // This one parses as XML, but the value holds an <A/> element where the plug-in list belongs,
    // so a check for well-formed XML alone would accept it.
    const char wrongShape[] = "<PROPERTIES><VALUE name=\"KnownPluginList\" val=\"x\"><A/></VALUE></PROPERTIES>";

    for (auto c : { Case { "not UTF-8", juce::MemoryBlock (notUtf8, sizeof (notUtf8) - 1) },
                    Case { "wrong shape", juce::MemoryBlock (wrongShape, sizeof (wrongShape) - 1) },
                    Case { "not XML", juce::MemoryBlock ("<PROPERTIES><VALUE", 18) } })
    {
        SCOPED_TRACE (c.what);
        // Cleared in each pass, so the expected single warning belongs to the current case.
        prompts.warnings.clear();
        const auto listFile = PluginListStore::getFile();
        ASSERT_TRUE (listFile.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // the reload at the end of a scan (here one whose program is missing)
        window->setScannerProgram (config.folder.getChildFile ("NoVettrix"));
        menus.answers.add (10);
        window->buttonClicked (&window->getScanButton());
        ASSERT_TRUE (waitForScanToEnd (*window, 5000));

        ASSERT_EQ (prompts.warnings.size(), 1);
        EXPECT_TRUE (prompts.warnings[0].contains ("PluginsX64.xml.damaged")) << prompts.warnings[0];
        // The refused file does not replace what is in memory: Alpha, loaded before the damage, is
        // still shown and is what gets written back.
        EXPECT_EQ (window->getTableData().getNumChildren(), 1);

        // the damaged file is kept aside, whole; a good one holds the list again
        const auto aside = listFile.getSiblingFile ("PluginsX64.xml.damaged");
        ASSERT_TRUE (aside.existsAsFile());
        juce::MemoryBlock kept;
        aside.loadFileAsData (kept);
        EXPECT_EQ (kept, c.bytes);
        // Removed so that the next pass can't find the copy left by this one.
        aside.deleteFile();

        EXPECT_TRUE (InputChecks::checkSettingsFile (listFile).wasOk());
        EXPECT_EQ (readListFile()->getNumTypes(), 1);
    }

    InputChecks::takeDamagedFiles();
}

TEST_F (PluginListWindowTest, ThePluginManagerCommandRunsTheWindowInItsDialog)
{
    // Stands in for the modal dialog: it notes what it would show and returns at once, so the
    // command comes back without a user. The rows are counted inside the call, while the window is
    // sure to exist. The initial -1 tells "no plug-in window was shown" from an empty table.
    struct DialogPrompts : ModelTestRig::BasicPrompts
    {
        int runDialog (juce::Component& content, const juce::String& title) override
        {
            titles.add (title);

            if (auto* window = dynamic_cast<PluginListTableListBox*> (&content))
                rows = window->getTableData().getNumChildren();

            return 0;
        }

        juce::StringArray titles;
        int rows = -1;
    };

    // Written before the rig is built, so the list is already there when the rig's plug-in manager
    // opens it.
    writeListFile ({ makeDescription ("Alpha", TestPluginPaths::gainVst, 1) }, {}, {});
    ModelTestRig::RigBase<DialogPrompts> rig (false);
    UiComponent ui (rig.dm);

    EXPECT_TRUE (ui.perform (juce::ApplicationCommandTarget::InvocationInfo (CommandIDs::pluginManager)));
    EXPECT_EQ (rig.prompts.titles, juce::StringArray ("Plugin Manager"));
    EXPECT_EQ (rig.prompts.rows, 1);
}

TEST_F (PluginListWindowTest, ScreenshotWithRealEntries)
{
    const auto junk = config.folder.getChildFile ("NotAPlugin.so");
    junk.replaceWithText ("not a plug-in");
    writeListFile ({}, {}, { junk.getFullPathName() });
    const auto crashFolder = config.folder.getChildFile ("crash");
    crashFolder.createDirectory();
    ASSERT_TRUE (juce::File (TestPluginPaths::crashVst).copyFileTo (crashFolder.getChildFile ("CorvaneTestCrash.so")));

    PluginManager manager (nullptr);
    auto window = openWindow (manager);

    for (auto* folder : { TestPluginPaths::vstFolder, TestPluginPaths::vst3Folder })
    {
        ScopedScanFolders folders (folder);
        // Compares pointers, not text, which works because folder holds one of the two constants
        // itself. VST takes menu id 10 and VST3 id 11.
        menus.answers.add (folder == TestPluginPaths::vstFolder ? 10 : 11);
        window->buttonClicked (&window->getScanButton());
        ASSERT_TRUE (waitForScanToEnd (*window));
    }

    {
        ScopedScanFolders folders (crashFolder.getFullPathName());
        menus.answers.add (10);
        window->buttonClicked (&window->getScanButton());
        ASSERT_TRUE (waitForScanToEnd (*window));
    }

    window->rescanPlugin (rowWith (window->getTableData(), "Path", junk.getFullPathName()));
    ASSERT_TRUE (waitForScanToEnd (*window));

    // Four VST and four VST3 plug-ins make 8. The 2 failed are the text file, still failing after
    // its re-scan, and the banned crasher.
    EXPECT_EQ (window->getCountLabel().getText(), "8 Plugins installed, 2 Failed");
    window->getTable().selectRow (2);

    const auto image = window->createComponentSnapshot (window->getLocalBounds());
    const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile ("plugin-manager.png"));
    // A FileOutputStream on an existing file starts at its end. Going back to 0 and truncating
    // keeps an earlier picture from staying in front of the new one.
    out.setPosition (0);
    out.truncate();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

#endif
