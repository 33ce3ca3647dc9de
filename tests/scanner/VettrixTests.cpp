#include "plugins/PluginListStore.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginThumbnail.h"
#include "common/ScopedConfigHome.h"
#include "common/TestWait.h"
#include "engine/SettingsFolder.h"

#include <gtest/gtest.h>

#if __has_include (<TestPluginPaths.h>)
 #include <TestPluginPaths.h>
 #define CORVANE_HAVE_TEST_PLUGINS 1
#endif

#include <cstdlib>

namespace
{
    juce::File vettrix()    { return juce::File (CORVANE_BUILD_DIR "/bin/Vettrix"); }

    // Runs Vettrix with the folders preset; false when it had to be killed.
    bool runVettrix (const juce::StringArray& args, const juce::String& folders, int timeoutMs, int* exitCode = nullptr)
    {
        ::setenv ("CORVANE_VETTRIX_FOLDERS", folders.toRawUTF8(), 1);
        juce::ChildProcess child;
        juce::StringArray all (vettrix().getFullPathName());
        all.addArray (args);
        const auto started = child.start (all, 0);
        ::unsetenv ("CORVANE_VETTRIX_FOLDERS");

        if (! started)
            return false;

        const auto ended = child.waitForProcessToFinish (timeoutMs);

        if (! ended)
            child.kill();
        else if (exitCode != nullptr)
            *exitCode = (int) child.getExitCode();

        return ended;
    }

    std::unique_ptr<juce::KnownPluginList> readListFile()
    {
        juce::PropertiesFile file (PluginListStore::getFile(), PluginListStore::getOptions());
        auto list = std::make_unique<juce::KnownPluginList>();

        if (auto xml = file.getXmlValue (PluginManager::knownPluginListKey))
            list->recreateFromXml (*xml);

        return list;
    }

    juce::String failedValue()
    {
        juce::PropertiesFile file (PluginListStore::getFile(), PluginListStore::getOptions());
        return file.getValue (PluginManager::failedPluginListKey);
    }

    // The screen as it stands (the root shows what the window system really has), saved
    // to the file, and the part of it in Vettrix's background colour: its window.
    juce::Rectangle<int> findVettrixWindow (const juce::File& file, juce::Image& screen)
    {
        juce::ChildProcess shot;

        if (! shot.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }, 0))
            return {};

        if (! shot.waitForProcessToFinish (20000))
            shot.kill();

        screen = juce::ImageFileFormat::loadFrom (file);
        juce::Rectangle<int> window;

        if (! screen.isValid())
            return {};

        for (int y = 0; y < screen.getHeight(); y += 2)
            for (int x = 0; x < screen.getWidth(); x += 2)
                if (screen.getPixelAt (x, y) == juce::Colour (0xff424245))
                    window = window.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : window.getUnion ({ x, y, 1, 1 });

        return window;
    }
}

TEST (PluginThumbnail, NamesTheFileByFormatAndTheHashOfTheDescriptiveName)
{
    EXPECT_EQ (PluginThumbnail::hashText ("abc"), "17862");
    EXPECT_EQ (PluginThumbnail::fileName ("VST", "abc"), "VST-17862.jpg");
    EXPECT_EQ (PluginThumbnail::hashText (""), "0");
    // wraps at 32 bits and stays unsigned
    EXPECT_EQ (PluginThumbnail::hashText ("Corvane Test Gain").length() <= 8, true);
}

#if CORVANE_HAVE_TEST_PLUGINS
TEST (Vettrix, ScansOneFormatAndKeepsEarlierFindsWhenAPluginCrashesIt)
{
    ScopedConfigHome config ("vettrix");

    // The good folder alone: every plug-in listed, nothing failed, exit 0.
    int code = -1;
    ASSERT_TRUE (runVettrix ({ "childProcessMode", "scanVST", "quitOnceScanned" }, TestPluginPaths::vstFolder, 60000, &code));
    EXPECT_EQ (code, 0);
    EXPECT_EQ (readListFile()->getNumTypes(), 4);

    // The crasher ends the process; what was found stays, the marker names the crasher.
    const auto marker = getSettingsFile (PluginManager::crashMarkerFileName);
    const auto crashOnly = config.folder.getChildFile ("crash");
    crashOnly.createDirectory();
    juce::File (TestPluginPaths::crashVst).copyFileTo (crashOnly.getChildFile ("CorvaneTestCrash.so"));

    EXPECT_TRUE (runVettrix ({ "scanVST" }, crashOnly.getFullPathName(), 20000));
    EXPECT_EQ (readListFile()->getNumTypes(), 4);
    EXPECT_TRUE (marker.loadFileAsString().contains ("CorvaneTestCrash.so"));

    // The host blacklists it, saves at once and only then drops the marker.
    {
        PluginManager host (nullptr);
        EXPECT_TRUE (host.blacklistCrashedPlugins());
        EXPECT_FALSE (marker.exists());
    }
    EXPECT_TRUE (readListFile()->getBlacklistedFiles().contains (crashOnly.getChildFile ("CorvaneTestCrash.so").getFullPathName()));

    // The next scan leaves it alone: blacklisted, not loaded, the list survives.
    EXPECT_TRUE (runVettrix ({ "scanVST" }, crashOnly.getFullPathName() + ";" + TestPluginPaths::vstFolder, 60000, &code));
    EXPECT_EQ (code, 0);
    EXPECT_EQ (readListFile()->getNumTypes(), 4);
    crashOnly.deleteRecursively();
}

// Debian links some plug-in folders into the search path: each plug-in is listed once,
// under the path without the link.
TEST (Vettrix, APluginInAFolderReachedThroughALinkIsListedOnce)
{
    ScopedConfigHome config ("vettrixlink");
    const auto root = config.folder.getChildFile ("plugins");
    const auto real = root.getChildFile ("real");
    ASSERT_TRUE (real.createDirectory());
    ASSERT_TRUE (juce::File (TestPluginPaths::gainVst).copyFileTo (real.getChildFile ("CorvaneTestGain.so")));
    ASSERT_TRUE (real.createSymbolicLink (root.getChildFile ("linked"), true));

    int code = -1;
    ASSERT_TRUE (runVettrix ({ "scanVST" }, root.getFullPathName(), 60000, &code));
    EXPECT_EQ (code, 0);

    const auto list = readListFile();
    ASSERT_EQ (list->getNumTypes(), 1);
    EXPECT_EQ (list->getTypes()[0].fileOrIdentifier, real.getChildFile ("CorvaneTestGain.so").getFullPathName());
}

TEST (Vettrix, TheVst3WordWinsAndAFileThatIsNoPluginIsListedAsFailed)
{
    ScopedConfigHome config ("vettrix3");
    int code = -1;
    ASSERT_TRUE (runVettrix ({ "childProcessMode", "scanVST3", "quitOnceScanned" }, TestPluginPaths::vst3Folder, 60000, &code));
    const auto list = readListFile();
    ASSERT_EQ (list->getNumTypes(), 4);

    for (const auto& type : list->getTypes())
        EXPECT_EQ (type.pluginFormatName, "VST3");

    const auto junk = config.folder.getChildFile ("Junk.so");
    junk.replaceWithText ("not a plug-in");
    ASSERT_TRUE (runVettrix ({ "scanVST", "--file=" + junk.getFullPathName(), "--record-failures" }, {}, 20000, &code));
    EXPECT_TRUE (failedValue().contains ("Junk.so"));
    EXPECT_EQ (readListFile()->getNumTypes(), 4);   // the VST3 finds are not undone
}

TEST (Vettrix, AHangingPluginIsEndedByTheCallerWithoutLosingTheList)
{
    ScopedConfigHome config ("vettrixhang");
    ASSERT_TRUE (runVettrix ({ "scanVST" }, TestPluginPaths::vstFolder, 60000));
    juce::File hangOnly = config.folder.getChildFile ("hang");
    hangOnly.createDirectory();
    juce::File (TestPluginPaths::hangVst).copyFileTo (hangOnly.getChildFile ("CorvaneTestHang.so"));

    EXPECT_FALSE (runVettrix ({ "scanVST" }, hangOnly.getFullPathName(), 3000));
    EXPECT_EQ (readListFile()->getNumTypes(), 4);
}

// A click on Cancel ends the scan between two files and frees the scan for the next run.
// It clicks on the screen, so it runs on a display of its own.
TEST (VettrixOnOwnDisplay, ItsCancelButtonEndsTheScan)
{
    ScopedConfigHome config ("vettrixcancel");
    const auto folder = config.folder.getChildFile ("many");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File (TestPluginPaths::gainVst).copyFileTo (folder.getChildFile ("AAA.so")));

    // Each file takes a paint and a load, so these keep it busy for well over a minute.
    for (int i = 0; i < 1500; ++i)
        folder.getChildFile ("Junk" + juce::String (i).paddedLeft ('0', 4) + ".so").replaceWithText ("not a plug-in");

    ::setenv ("CORVANE_VETTRIX_FOLDERS", folder.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    const auto started = child.start (juce::StringArray { vettrix().getFullPathName(), "scanVST" }, 0);
    ::unsetenv ("CORVANE_VETTRIX_FOLDERS");
    ASSERT_TRUE (started);

    // Wait until the scan is under way and the window is on the screen.
    const auto shotFile = config.folder.getChildFile ("screen.png");
    juce::Image screen;
    juce::Rectangle<int> window;
    ASSERT_TRUE (TestWait::sleepUntil ([&]
    {
        window = PluginListStore::isScanRunning (PluginListStore::getFile())
                    ? findVettrixWindow (shotFile, screen) : juce::Rectangle<int>();
        return window.getWidth() >= 400;
    }, 30000));
    EXPECT_TRUE (child.isRunning());

    // The button's centre, from the window's top left corner.
    const auto target = window.getTopLeft() + juce::Point<int> (257, 156);
    juce::ChildProcess click;
    ASSERT_TRUE (click.start (juce::StringArray { "python3", CORVANE_SOURCE_DIR "/tests/app/x11_click.py",
                                                  juce::String (target.x), juce::String (target.y) }, 0));
    EXPECT_TRUE (click.waitForProcessToFinish (10000));

    const auto ended = child.waitForProcessToFinish (20000);

    if (! ended)
        child.kill();

    ASSERT_TRUE (ended) << "Cancel did not end the scan";
    EXPECT_EQ (child.getExitCode(), 0u);
    EXPECT_FALSE (PluginListStore::isScanRunning (PluginListStore::getFile()));
    EXPECT_FALSE (getSettingsFile (PluginManager::crashMarkerFileName).loadFileAsString().contains ("Junk"));
}

TEST (Vettrix, OneScanRunsAtATimeAndASecondWaitsForTheFirst)
{
    ScopedConfigHome config ("vettrixlock");
    const auto hangOnly = config.folder.getChildFile ("hang");
    hangOnly.createDirectory();
    const auto hanger = hangOnly.getChildFile ("CorvaneTestHang.so");
    ASSERT_TRUE (juce::File (TestPluginPaths::hangVst).copyFileTo (hanger));

    const auto start = [] (juce::ChildProcess& child, const juce::String& folders)
    {
        ::setenv ("CORVANE_VETTRIX_FOLDERS", folders.toRawUTF8(), 1);
        const auto started = child.start (juce::StringArray { vettrix().getFullPathName(), "scanVST" }, 0);
        ::unsetenv ("CORVANE_VETTRIX_FOLDERS");
        return started;
    };

    // The first run gets stuck in a plug-in, holding the scan.
    juce::ChildProcess first;
    ASSERT_TRUE (start (first, hangOnly.getFullPathName()));
    const auto marker = getSettingsFile (PluginManager::crashMarkerFileName);
    ASSERT_TRUE (TestWait::sleepUntil ([&] { return marker.loadFileAsString().contains ("CorvaneTestHang"); }, 30000));
    EXPECT_TRUE (PluginListStore::isScanRunning (PluginListStore::getFile()));

    // Its window as it stands, stuck on the plug-in, for build/artifacts/: painted
    // before the load began, with the plug-in's name on its line. A loaded X server can
    // show the window a little after the load began; it does not change while stuck.
    {
        const auto artifacts = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
        artifacts.createDirectory();
        const auto file = artifacts.getChildFile ("vettrix-scanning.png");
        file.deleteFile();

        juce::Image screen;
        juce::Rectangle<int> window;
        TestWait::sleepUntil ([&] { window = findVettrixWindow (file, screen); return window.getWidth() >= 400; }, 20000);
        ASSERT_GE (window.getWidth(), 400);
        const auto image = screen.getClippedImage (window.withSizeKeepingCentre (window.getWidth() + 2, window.getHeight() + 2)
                                                         .getIntersection (screen.getBounds()));
        {
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }

        // The plug-in's line (below the bar) holds text: pixels other than the background.
        const auto background = image.getPixelAt (6, image.getHeight() - 6);
        int textPixels = 0;

        for (int y = image.getHeight() - 92; y < image.getHeight() - 68; ++y)
            for (int x = 8; x < image.getWidth() - 8; ++x)
                if (image.getPixelAt (x, y) != background)
                    ++textPixels;

        EXPECT_GT (textPixels, 50);
        EXPECT_NE (background, juce::Colours::black);
    }

    // While a scan runs its marker names the file being loaded, not a crash.
    {
        PluginManager host (nullptr);
        EXPECT_FALSE (host.blacklistCrashedPlugins());
        EXPECT_TRUE (marker.existsAsFile());
    }

    // The second waits and writes nothing meanwhile.
    juce::ChildProcess second;
    ASSERT_TRUE (start (second, TestPluginPaths::vstFolder));
    EXPECT_FALSE (second.waitForProcessToFinish (3000));
    EXPECT_EQ (readListFile()->getNumTypes(), 0);

    // Once the first is gone the second scans, and takes the first's crash over.
    first.kill();
    EXPECT_TRUE (first.waitForProcessToFinish (5000));
    ASSERT_TRUE (second.waitForProcessToFinish (60000));
    EXPECT_EQ (second.getExitCode(), 0u);
    EXPECT_EQ (readListFile()->getNumTypes(), 4);
    EXPECT_TRUE (readListFile()->getBlacklistedFiles().contains (hanger.getFullPathName()));
    EXPECT_FALSE (PluginListStore::isScanRunning (PluginListStore::getFile()));
}

TEST (Vettrix, DebiansPluginsAreScannedOutOfProcess)
{
    if (! juce::File (TestPluginPaths::systemVstFolder).isDirectory())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";

    ScopedConfigHome config ("vettrixdeb");
    int code = -1;
    ASSERT_TRUE (runVettrix ({ "scanVST" }, TestPluginPaths::systemVstFolder, 110000, &code));
    EXPECT_EQ (code, 0);
    EXPECT_GT (readListFile()->getNumTypes(), 5);
}
#endif

TEST (Vettrix, WithoutADisplayItSaysSoAndFails)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "env", "-u", "DISPLAY", vettrix().getFullPathName(), "scanVST" }));
    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (10000));
    EXPECT_NE (child.getExitCode(), 0u);
    EXPECT_TRUE (output.contains ("display")) << output;
}
