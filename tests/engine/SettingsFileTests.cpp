/*
 * Checks where settings files live: getSettingsFile puts a relative name under one folder in
 * XDG_CONFIG_HOME, or in .config under HOME, makes the folders it needs but not the file, and
 * gives an empty juce::File for what it refuses. The fixture points both variables into a
 * temporary folder, and tests change them again to choose a case, so the functions have to read
 * the environment on each call. The environment belongs to the whole process, so these tests must
 * not run side by side within one.
 */
#include <gtest/gtest.h>

#include "engine/SettingsFolder.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
    // Points HOME and XDG_CONFIG_HOME at a fresh folder and puts them back afterwards.
    class SettingsFile : public ::testing::Test
    {
    protected:
        // The old values are read before either variable changes, so that TearDown can put them
        // back.
        void SetUp() override
        {
            savedHome = get ("HOME");
            savedXdg = get ("XDG_CONFIG_HOME");
            // TemporaryFile only picks an unused name; the folder itself is made on the next line.
            root = std::make_unique<juce::TemporaryFile>();
            ASSERT_TRUE (root->getFile().createDirectory());
            home = root->getFile().getChildFile ("home");
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            // Named but not created, so a test can see that the code under test makes it.
            config = root->getFile().getChildFile ("xdg");
            ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        }

        // The tree is deleted here because the TemporaryFile's own destructor would not remove a
        // folder that has something in it.
        void TearDown() override
        {
            restore ("HOME", savedHome);
            restore ("XDG_CONFIG_HOME", savedXdg);
            root->getFile().deleteRecursively();
        }

        // The expected folder, spelled out without asking the code under test. It holds only while
        // XDG_CONFIG_HOME still points at config.
        juce::File folder() const    { return config.getChildFile ("orvelle").getChildFile ("Corvane 2"); }

        std::unique_ptr<juce::TemporaryFile> root;
        juce::File home, config;

    private:
        // Copies the text, since a later setenv may invalidate the pointer that getenv gave. An
        // unset variable gives nullopt, which keeps it apart from one that is set but empty.
        static std::optional<std::string> get (const char* name)
        {
            if (auto* v = ::getenv (name))
                return std::string (v);
            return std::nullopt;
        }

        static void restore (const char* name, const std::optional<std::string>& value)
        {
            if (value)
                ::setenv (name, value->c_str(), 1);
            else
                ::unsetenv (name);
        }

        std::optional<std::string> savedHome, savedXdg;
    };
}

TEST_F (SettingsFile, LivesInTheSettingsFolderUnderTheXdgConfigHome)
{
    ASSERT_FALSE (config.exists());

    const auto file = getSettingsFile ("settings.xml");

    EXPECT_EQ (file, folder().getChildFile ("settings.xml"));
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (getSettingsFolder(), folder());
}

TEST_F (SettingsFile, FallsBackToDotConfigInHome)
{
    // An empty value and a relative path both count as if the variable were not set.
    for (const char* xdg : { "", "relative/path" })
    {
        SCOPED_TRACE (xdg);
        ::setenv ("XDG_CONFIG_HOME", xdg, 1);
        EXPECT_EQ (getSettingsFile ("a.xml"), home.getChildFile (".config/orvelle/Corvane 2/a.xml"));
    }

    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (getSettingsFile ("a.xml"), home.getChildFile (".config/orvelle/Corvane 2/a.xml"));
    EXPECT_TRUE (home.getChildFile (".config/orvelle/Corvane 2").isDirectory());
}

TEST_F (SettingsFile, CreatesTheFoldersOfANameButNotTheFile)
{
    const auto file = getSettingsFile ("Thumbnails/Some Plugin.png");

    EXPECT_EQ (file, folder().getChildFile ("Thumbnails").getChildFile ("Some Plugin.png"));
    EXPECT_TRUE (folder().getChildFile ("Thumbnails").isDirectory());
    EXPECT_FALSE (file.exists());

    EXPECT_EQ (getSettingsFile ("CrashLogs/deeper/debuglog.txt").getParentDirectory(), folder().getChildFile ("CrashLogs/deeper"));
    EXPECT_TRUE (folder().getChildFile ("CrashLogs/deeper").isDirectory());

    // dots inside a name are just part of it
    EXPECT_EQ (getSettingsFile ("a..b.xml"), folder().getChildFile ("a..b.xml"));
}

TEST_F (SettingsFile, RefusesNamesThatLeaveTheFolder)
{
    // Some names climb out only after going in: "a/../../../escape/x.xml" enters one folder and
    // leaves three, which would end at "escape/x.xml" right under config. The checks after the
    // loop look at places such names would have reached.
    const char* names[] = { "/etc/passwd", "../escape.xml", "..", "Thumbnails/../../escape.xml",
                            "a/../../../escape/x.xml", "~/escape.xml", "//escape.xml" };

    for (auto* name : names)
    {
        SCOPED_TRACE (name);
        const auto file = getSettingsFile (name);

        EXPECT_EQ (file, juce::File());
        EXPECT_FALSE (file.exists());
        // Even a caller that does not look at the result cannot write, because an empty File does
        // not open.
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.failedToOpen());
    }

    EXPECT_FALSE (config.getChildFile ("orvelle/escape.xml").exists());
    EXPECT_FALSE (config.getChildFile ("escape").exists());
    EXPECT_FALSE (home.getChildFile ("escape.xml").exists());
}

TEST_F (SettingsFile, RefusesANameThatLeavesThroughALink)
{
    const auto outside = root->getFile().getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (getSettingsFolder().isDirectory());
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          folder().getChildFile ("link").getFullPathName().toRawUTF8()), 0);

    // Neither name contains dots, so only following the link on disk shows that it leaves the
    // folder.
    EXPECT_EQ (getSettingsFile ("link/x.xml"), juce::File());
    EXPECT_EQ (getSettingsFile ("link/sub/x.xml"), juce::File());
    // The refusal has to come before any folder is made, or "sub" would now exist on the far side
    // of the link.
    EXPECT_FALSE (outside.getChildFile ("sub").exists());

    // a settings folder that is itself reached through a link is fine
    const auto realConfig = root->getFile().getChildFile ("realxdg");
    ASSERT_TRUE (realConfig.createDirectory());
    const auto linkedConfig = root->getFile().getChildFile ("linkedxdg");
    ASSERT_EQ (::symlink (realConfig.getFullPathName().toRawUTF8(), linkedConfig.getFullPathName().toRawUTF8()), 0);
    ::setenv ("XDG_CONFIG_HOME", linkedConfig.getFullPathName().toRawUTF8(), 1);
    // The returned path keeps the link's own name and is not resolved, while the folders appear in
    // the real place.
    EXPECT_EQ (getSettingsFile ("Thumbnails/x.png"), linkedConfig.getChildFile ("orvelle/Corvane 2/Thumbnails/x.png"));
    EXPECT_TRUE (realConfig.getChildFile ("orvelle/Corvane 2/Thumbnails").isDirectory());
}

TEST_F (SettingsFile, RefusesADanglingLinkThatPointsOutside)
{
    // Never created, so the links to it dangle and a check that looks only at existing targets
    // would miss them.
    const auto outside = root->getFile().getChildFile ("outside-not-yet");
    ASSERT_TRUE (getSettingsFolder().isDirectory());

    struct Case { const char* linkName; juce::String target; bool allowed; };
    // A relative target counts from the link's own folder: three steps up from
    // "xdg/orvelle/Corvane 2" is the root, where "outside-not-yet" would be.
    const Case cases[] = {
        { "dangling-out.xml", outside.getFullPathName(), false },              // absolute, outside
        { "dangling-rel.xml", "../../../outside-not-yet", false },             // relative, outside
        { "dangling-in.xml",  "later.xml", true },                             // stays in the folder
        { "dangling-dir",     outside.getFullPathName(), false },              // a folder outside
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.linkName);
        ASSERT_EQ (::symlink (c.target.toRawUTF8(), folder().getChildFile (c.linkName).getFullPathName().toRawUTF8()), 0);

        const auto file = getSettingsFile (c.linkName);
        EXPECT_EQ (file != juce::File(), c.allowed);
        // The same link is also tried as a folder on the way to a file, and the answer has to be
        // the same.
        EXPECT_EQ (getSettingsFile (juce::String (c.linkName) + "/x.xml") != juce::File(), c.allowed);
    }

    EXPECT_FALSE (outside.exists());
}

TEST_F (SettingsFile, RefusesAFolderPathThatIsNotUtf8)
{
    for (const char* variable : { "XDG_CONFIG_HOME", "HOME" })
    {
        SCOPED_TRACE (variable);
        // The bytes ff and fe occur nowhere in valid UTF-8. "dir" is a separate literal because
        // its d is a hex digit and would be read as part of the escape before it.
        const auto bad = root->getFile().getFullPathName().toStdString() + "/bad\xff\xfe" + "dir";

        // HOME only matters without XDG_CONFIG_HOME, which still holds the bad path from the first
        // round.
        if (juce::String (variable) == "HOME")
            ::unsetenv ("XDG_CONFIG_HOME");

        ::setenv (variable, bad.c_str(), 1);

        EXPECT_TRUE (checkSettingsFolderPath().failed());
        EXPECT_TRUE (checkSettingsFolderPath().getErrorMessage().contains ("UTF-8"));
        EXPECT_EQ (getSettingsFolder(), juce::File());
        EXPECT_EQ (getSettingsFile ("settings.xml"), juce::File());
    }
}

TEST_F (SettingsFile, AcceptsAUtf8FolderPath)
{
    // The last "e" stands in its own literal for the same reason: joined on, it would extend the
    // hex escape.
    const auto path = root->getFile().getChildFile (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e"));
    ::setenv ("XDG_CONFIG_HOME", path.getFullPathName().toRawUTF8(), 1);

    EXPECT_TRUE (checkSettingsFolderPath().wasOk());
    EXPECT_EQ (getSettingsFile ("settings.xml"), path.getChildFile ("orvelle/Corvane 2/settings.xml"));
    EXPECT_TRUE (path.getChildFile ("orvelle/Corvane 2").isDirectory());
}
