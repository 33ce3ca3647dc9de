#include "app/AutoSave.h"
#include "app/Corvane2Application.h"
#include "app/ProjectFile.h"
#include "app/RecentProjects.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "app/QvProjectTestRig.h"
#include "common/ScopedSetting.h"
#include "common/StatePluginProbe.h"
#include "engine/ChainManager.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "common/ProjectWaits.h"

using namespace QvProjectTestRig;

namespace
{
    int storedCounter (const juce::File& file)
    {
        return ProjectFile::read (file).tree.getChildWithName ("projectSettings")["AutoSaveCounter"];
    }

    void setTime (const juce::File& file, juce::int64 millis)
    {
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (millis)));
    }

    /** What a termination signal's quit does with the project, to its end: whether it
        let the quit go on. */
    bool quitBySignal (QvProject* project)
    {
        auto answer = std::make_shared<int> (-1);
        Corvane2Application::closeProjectUnattended (project, [answer] (bool quits) { *answer = quits ? 1 : 0; });
        ProjectWaits::pumpUntil ([answer] { return *answer >= 0; });
        return *answer == 1;
    }
}

class AutoSaveTest : public ProjectTest
{
protected:
    /** An edit of what the file holds: a backup is written only of a project that has one. */
    static void edit (Rig& rig)
    {
        rig.dm->getCueListManager()->addNewCueList()->setName ("Edited");
    }

    /** A tick after an edit: each writes a backup, as the project changed since the last. */
    static void editAndTick (Rig& rig)
    {
        edit (rig);
        ProjectWaits::tickNow (rig.project().getAutoSave());
    }

    juce::File backupFolder() const         { return folder.getChildFile ("AutoBackup"); }
    juce::File backup (int n) const         { return backupFolder().getChildFile ("Show_Backup_" + juce::String (n) + ".rack2"); }

    /** The names of every file in the backup folder, sorted. */
    std::string backupFolderContents() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (backupFolder(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names.joinIntoString (", ").toStdString();
    }

    static std::string numbered (const std::vector<int>& numbers)
    {
        juce::StringArray names;

        for (auto n : numbers)
            names.add ("Show_Backup_" + juce::String (n) + ".rack2");

        names.sort (false);
        return names.joinIntoString (", ").toStdString();
    }
};

//==============================================================================
TEST_F (AutoSaveTest, BackupNamesAreTheProjectNameBackupAndTheNumber)
{
    struct Case { const char* project; juce::int64 number; const char* name; };

    for (auto c : { Case { "Show.rack2", 1, "Show_Backup_1.rack2" },
                    Case { "Show", 2, "Show_Backup_2.rack2" },
                    Case { "Live Rig.rack2", 12, "Live Rig_Backup_12.rack2" },
                    Case { "Show.rack2", -2, "Show_Backup_-2.rack2" } })
    {
        SCOPED_TRACE (c.project);
        const auto project = folder.getChildFile (c.project);
        EXPECT_EQ (AutoSave::makeBackupFileName (project, c.number), c.name);
        EXPECT_EQ (AutoSave::getBackupFolder (project), backupFolder());
    }
}

TEST_F (AutoSaveTest, TicksWriteNumberedBackupsAndKeepTheSetNumberOfCopies)
{
    struct Case { int setting; int kept; std::vector<std::vector<int>> afterTick; };
    const Case cases[] =
    {
        { 3, 3, { { 1 }, { 1, 2 }, { 1, 2, 3 }, { 2, 3, 4 }, { 3, 4, 5 } } },
        { 1, 1, { { 1 }, { 2 }, { 3 } } },
        // Fewer than one copy would delete the backup just written.
        { 0, 1, { { 1 }, { 2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        backupFolder().deleteRecursively();
        ScopedSetting count (IDs::autoSaveCount, c.setting);
        Rig rig;
        auto& autoSave = rig.project().getAutoSave();
        EXPECT_EQ (autoSave.getBackupCount(), c.kept);

        const auto file = folder.getChildFile ("Show.rack2");
        ASSERT_TRUE (rig.saveAs (file));

        for (size_t tick = 0; tick < c.afterTick.size(); ++tick)
        {
            SCOPED_TRACE ((int) tick + 1);
            editAndTick (rig);
            EXPECT_EQ (backupFolderContents(), numbered (c.afterTick[tick]));
            EXPECT_EQ (autoSave.getCounter(), (int) tick + 2);

            // Each backup is a whole project file carrying its own number.
            const auto written = backup ((int) tick + 1);
            const auto read = ProjectFile::read (written);
            ASSERT_EQ (read.status, ProjectFile::ReadStatus::ok);
            EXPECT_FALSE ((bool) read.tree[IDs::isTemplate]);
            EXPECT_EQ (storedCounter (written), (int) tick + 1);
        }

        EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    }
}

TEST_F (AutoSaveTest, ABackupChangesNothingInTheOpenProject)
{
    for (bool changed : { false, true })
    {
        SCOPED_TRACE (changed ? "changed" : "unchanged");
        Rig rig;
        const auto file = folder.getChildFile ("Show.rack2");
        ASSERT_TRUE (rig.saveAs (file));
        const auto other = folder.getChildFile ("Other.rack2");
        ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), other, true, false).wasOk());
        ASSERT_TRUE (rig.saveAs (file));

        if (changed)
            edit (rig);

        const auto bytes = bytesOf (file);
        const auto recent = rig.project().getRecentProjectNames();
        const auto recentList = bytesOf (rig.project().getRecentProjects().getListFile());

        ProjectWaits::tickNow (rig.project().getAutoSave());

        // Only a project that holds what its file does not needs a backup.
        EXPECT_EQ (backupFolder().getNumberOfChildFiles (juce::File::findFiles) > 0, changed);
        EXPECT_EQ (ProjectWaits::changedNow (rig.project()), changed);
        EXPECT_EQ (rig.project().getProjectFile(), file);
        EXPECT_EQ (rig.project().getRecentProjectNames(), recent);
        EXPECT_EQ (bytesOf (rig.project().getRecentProjects().getListFile()), recentList);
        EXPECT_EQ (bytesOf (file), bytes);
        backupFolder().deleteRecursively();
    }
}

TEST_F (AutoSaveTest, AnUntitledOrVanishedProjectGetsNoBackupAndKeepsItsNumber)
{
    Rig rig;
    auto& autoSave = rig.project().getAutoSave();

    ProjectWaits::tickNow (autoSave);
    EXPECT_EQ (autoSave.getCounter(), 1);

    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));
    ASSERT_TRUE (file.deleteFile());

    ProjectWaits::tickNow (autoSave);
    EXPECT_EQ (autoSave.getCounter(), 1);
    EXPECT_FALSE (backupFolder().exists());
}

TEST_F (AutoSaveTest, AFailedBackupKeepsTheOlderOnesAndItsNumber)
{
    Rig rig;
    auto& autoSave = rig.project().getAutoSave();
    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));

    for (int i = 0; i < 3; ++i)
        editAndTick (rig);

    ASSERT_EQ (backupFolderContents(), numbered ({ 1, 2, 3 }));
    const auto first = bytesOf (backup (1));

    {
        // As a full disk: the backup cannot be written whole.
        ScopedFileSizeLimit limit (64);
        editAndTick (rig);
    }

    EXPECT_EQ (backupFolderContents(), numbered ({ 1, 2, 3 }));
    EXPECT_EQ (bytesOf (backup (1)), first);
    EXPECT_EQ (autoSave.getCounter(), 4);
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());

    // The next good backup takes the number and the rotation goes on in step.
    editAndTick (rig);
    EXPECT_EQ (backupFolderContents(), numbered ({ 2, 3, 4 }));
    EXPECT_EQ (autoSave.getCounter(), 5);
}

TEST_F (AutoSaveTest, ABackupFolderThatCannotBeMadeWritesNothingAndSaysNothing)
{
    Rig rig;
    auto& autoSave = rig.project().getAutoSave();
    ASSERT_TRUE (rig.saveAs (folder.getChildFile ("Show.rack2")));
    ASSERT_TRUE (backupFolder().replaceWithText ("in the way"));

    ProjectWaits::tickNow (autoSave);

    EXPECT_TRUE (backupFolder().existsAsFile());
    EXPECT_EQ (autoSave.getCounter(), 1);
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());
}

TEST_F (AutoSaveTest, NoBackupWhileAProjectIsClosingOrHalfLoaded)
{
    Rig rig;
    auto& autoSave = rig.project().getAutoSave();
    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));

    // A stored buffer size that differs from the running one (512 without a device)
    // makes the load ask in the middle of the rebuild, with the file already taken.
    auto tree = ProjectFile::read (file).tree;
    tree.getChildWithName ("projectSettings").setProperty ("BufferSize", 256, nullptr);
    ASSERT_TRUE (ProjectFile::write (tree, file).wasOk());

    juce::StringArray askedWhile;
    rig.prompts.whileAsking = [&] (const juce::String& title)
    {
        askedWhile.add (title + (autoSave.isPaused() ? " paused" : " running")
                          + " file=" + rig.project().getProjectFile().getFileName());
        ProjectWaits::tickNow (autoSave);
    };

    rig.project().setChanged();
    rig.prompts.yesNoCancelAnswer = 2;
    ProjectWaits::openNow (rig.project(), file);

    EXPECT_EQ (askedWhile, juce::StringArray ({ "Save Project? paused file=Show.rack2",
                                                "Audio Buffer Size Mismatch running file=Show.rack2" }));
    EXPECT_FALSE (backupFolder().exists());
    EXPECT_EQ (autoSave.getCounter(), 1);

    // Once loaded, the ticks write again: after an edit, as the load left it unchanged.
    rig.prompts.whileAsking = nullptr;
    ProjectWaits::tickNow (autoSave);
    EXPECT_FALSE (backupFolder().exists());
    edit (rig);
    ProjectWaits::tickNow (autoSave);
    EXPECT_EQ (backupFolderContents(), numbered ({ 1 }));
}

TEST_F (AutoSaveTest, TheCounterTravelsInTheProjectFile)
{
    const auto file = folder.getChildFile ("Show.rack2");

    {
        Rig rig;
        ASSERT_TRUE (rig.saveAs (file));
        editAndTick (rig);
        editAndTick (rig);
        ASSERT_TRUE (ProjectWaits::saveProjectNow (rig.project()));
        EXPECT_EQ (storedCounter (file), 3);
    }

    // Backups that follow the file as it was before its save: no question, whatever
    // their files' times say.
    setTime (backup (1), file.getLastModificationTime().toMilliseconds() + 60000);
    setTime (backup (2), file.getLastModificationTime().toMilliseconds() + 30000);

    Rig rig;
    EXPECT_EQ (rig.project().getAutoSave().getCounter(), 1);
    // The device's change messages may arrive late on a loaded machine and mark the fresh
    // project changed; this test is about the backups' question only.
    rig.project().setChanged (false);
    ProjectWaits::openNow (rig.project(), file);
    EXPECT_TRUE (rig.prompts.questions.isEmpty()) << rig.prompts.questions.joinIntoString ("\n");
    EXPECT_EQ (rig.project().getAutoSave().getCounter(), 3);

    edit (rig);
    ProjectWaits::tickNow (rig.project().getAutoSave());
    EXPECT_TRUE (backup (3).existsAsFile());
    EXPECT_EQ (storedCounter (backup (3)), 3);
}

//==============================================================================
TEST_F (AutoSaveTest, TheSettingsDriveTheTimer)
{
    {
        Rig rig;
        auto& autoSave = rig.project().getAutoSave();
        EXPECT_FALSE (autoSave.isEnabled());
        EXPECT_FALSE (autoSave.isTimerRunning());
        EXPECT_EQ (autoSave.getBackupCount(), 3);

        autoSave.applySettings();
        EXPECT_FALSE (autoSave.isTimerRunning());

        autoSave.setEnabled (true);
        EXPECT_TRUE (autoSave.isTimerRunning());
        EXPECT_EQ (autoSave.getTimerInterval(), 3 * 60000);
    }

    ScopedSetting enable (IDs::autoSaveEnable, true);
    ScopedSetting interval (IDs::autoSaveInterval, 5);
    ScopedSetting count (IDs::autoSaveCount, 4);
    Rig rig;
    auto& autoSave = rig.project().getAutoSave();
    EXPECT_TRUE (autoSave.isEnabled());
    EXPECT_TRUE (autoSave.isTimerRunning());
    EXPECT_EQ (autoSave.getTimerInterval(), 5 * 60000);
    EXPECT_EQ (autoSave.getBackupCount(), 4);

    {
        ScopedSetting shorter (IDs::autoSaveInterval, 1);
        ScopedSetting fewer (IDs::autoSaveCount, 2);
        autoSave.applySettings();
        EXPECT_EQ (autoSave.getTimerInterval(), 60000);
        EXPECT_EQ (autoSave.getBackupCount(), 2);
    }

    autoSave.setPaused (true);
    EXPECT_FALSE (autoSave.isTimerRunning());

    // Enabling while paused starts the timer, but its ticks write nothing.
    autoSave.setEnabled (false);
    autoSave.setEnabled (true);
    EXPECT_TRUE (autoSave.isTimerRunning());
    ASSERT_TRUE (rig.saveAs (folder.getChildFile ("Show.rack2")));
    ProjectWaits::tickNow (autoSave);
    EXPECT_FALSE (backupFolder().exists());

    autoSave.setPaused (false);
    EXPECT_TRUE (autoSave.isTimerRunning());
    EXPECT_EQ (autoSave.getTimerInterval(), 5 * 60000);

    autoSave.setEnabled (false);
    EXPECT_FALSE (autoSave.isTimerRunning());
}

TEST_F (AutoSaveTest, ACancelledCloseResumesTheBackups)
{
    ScopedSetting enable (IDs::autoSaveEnable, true);
    Rig rig;
    auto& autoSave = rig.project().getAutoSave();
    ASSERT_TRUE (rig.saveAs (folder.getChildFile ("Show.rack2")));
    rig.project().setChanged();

    bool pausedWhileAsking = false;
    rig.prompts.whileAsking = [&] (const juce::String&) { pausedWhileAsking = autoSave.isPaused(); };
    rig.prompts.yesNoCancelAnswer = 0;

    EXPECT_FALSE (ProjectWaits::closeNow (rig.project(), {}));
    EXPECT_TRUE (pausedWhileAsking);
    EXPECT_FALSE (autoSave.isPaused());
    EXPECT_TRUE (autoSave.isTimerRunning());

    rig.prompts.yesNoCancelAnswer = 2;
    ProjectWaits::closeCommandNow (rig.project());
    EXPECT_FALSE (autoSave.isPaused());
    EXPECT_TRUE (autoSave.isTimerRunning());
}

//==============================================================================
TEST_F (AutoSaveTest, TheLookupsTakeOnlyThisProjectsBackupsThatFollowItsFileAsItIsNewestFirst)
{
    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (ProjectFile::write (ProjectFile::createRoot ("the file", false), file).wasOk());
    ASSERT_TRUE (backupFolder().createDirectory());
    const auto digest = ProjectWaits::digestOfFile (file);
    auto older = digest;
    older[0] ^= 1;

    EXPECT_FALSE (AutoSave::hasNewerBackup (file, digest));
    EXPECT_EQ (AutoSave::getNewestBackup (file, digest), file);

    // Each a project file with its record (what it follows, when it was written); the
    // files' own times run the other way, and say nothing. Only a backup an older version
    // wrote, with no record, is judged by its time against the file's.
    struct Entry { const char* name; const ProjectFile::Digest* follows; juce::int64 writtenAt; juce::int64 fileTime; };
    const juce::int64 t0 = juce::Time::currentTimeMillis() - 100000;
    const Entry entries[] =
    {
        { "Show_Backup_1.rack2",          &older,  t0 + 50000, t0 + 90000 },   // follows the file before its last save
        { "Show_Backup_7.rack2",          &digest, t0 + 20000, t0 + 30000 },
        { "Show_Backup_9.rack2",          &digest, t0 + 30000, t0 + 10000 },   // the newest of this project
        { "Show_Backup_8.rack2",          &digest, t0 + 25000, t0 + 20000 },
        { "Show_Backup_5.rack2",          nullptr, t0 + 90000, t0 + 90000 },   // no record, older than the file
        { "Show_Backup_6.rack2",          nullptr, 0,          t0 + 200000 },  // no record, written after the file
        { "Other_Backup_2.rack2",         &digest, t0 + 90000, t0 + 90000 },   // another project
        { "Show_Backup_1_Backup_3.rack2", &digest, t0 + 90000, t0 + 90000 },   // backups of "Show_Backup_1"
        { "Show_Backup_x.rack2",          &digest, t0 + 90000, t0 + 90000 },
        { "Show_Backup_4.txt",            &digest, t0 + 90000, t0 + 90000 },
    };

    for (const auto& e : entries)
    {
        auto tree = ProjectFile::createRoot (e.name, false);
        juce::ValueTree settings (IDs::projectSettings);

        if (e.follows != nullptr)
        {
            AutoSave::recordBackup (settings, *e.follows);
            settings.setProperty (ProjectFile::backupTime, e.writtenAt, nullptr);
        }

        tree.appendChild (juce::ValueTree (IDs::AudioMidiHardware), nullptr);
        tree.appendChild (settings, nullptr);
        auto f = backupFolder().getChildFile (e.name);
        ASSERT_TRUE (ProjectFile::write (tree, f).wasOk());
        setTime (f, e.fileTime);
    }

    EXPECT_EQ (AutoSave::findBackups (file).size(), 6);
    EXPECT_EQ (AutoSave::findNewerBackups (file, digest), juce::Array<juce::File> ({ backup (6), backup (9), backup (8), backup (7) }));
    EXPECT_TRUE (AutoSave::hasNewerBackup (file, digest));
    EXPECT_EQ (AutoSave::getNewestBackup (file, digest), backup (6));
    EXPECT_EQ (AutoSave::getNewestBackup (file, older), backup (6));
    ASSERT_TRUE (backup (6).deleteFile());
    EXPECT_EQ (AutoSave::getNewestBackup (file, digest), backup (9));
    EXPECT_EQ (AutoSave::getNewestBackup (file, older), backup (1));

    // A project file without an extension has the same backups.
    const auto bare = folder.getChildFile ("Show");
    ASSERT_TRUE (file.copyFileTo (bare));
    EXPECT_EQ (AutoSave::getNewestBackup (bare, digest), backup (9));

    AutoSave::deleteNewerBackups (file, digest);
    EXPECT_EQ (backupFolderContents(), "Other_Backup_2.rack2, Show_Backup_1.rack2, Show_Backup_1_Backup_3.rack2, "
                                       "Show_Backup_4.txt, Show_Backup_5.rack2, Show_Backup_x.rack2");
    EXPECT_FALSE (AutoSave::hasNewerBackup (file, digest));

    // Nothing for a file that is not there.
    const auto missing = folder.getChildFile ("Missing.rack2");
    EXPECT_FALSE (AutoSave::hasNewerBackup (missing, digest));
    EXPECT_EQ (AutoSave::getNewestBackup (missing, digest), missing);
}

TEST_F (AutoSaveTest, LoadFromBackupWithEachAnswer)
{
    struct Case { const char* name; bool backupIsNewer; bool answer; bool backupDamaged; bool asked; const char* description; };
    const Case cases[] =
    {
        { "newer, Yes",           true,  true,  false, true,  "in backup" },
        { "newer, No",            true,  false, false, true,  "in file" },
        { "older",                false, true,  false, false, "in file" },
        // The show is closed by the time the backup is read: the file takes its place.
        { "newer, Yes, damaged",  true,  true,  true,  true,  "in file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        backupFolder().deleteRecursively();
        Rig rig;
        const auto file = folder.getChildFile ("Show.rack2");
        rig.project().setDescription ("in file");
        ASSERT_TRUE (rig.saveAs (file));

        // The backup holds a later state with a chain the file does not have.
        rig.project().setDescription ("in backup");
        ASSERT_NE (rig.core().getChainManager().createChain ("Later"), nullptr);
        ProjectWaits::tickNow (rig.project().getAutoSave());
        ASSERT_TRUE (backup (1).existsAsFile());

        if (c.backupDamaged)
        {
            const auto whole = bytesOf (backup (1));
            ASSERT_TRUE (backup (1).replaceWithData (whole.getData(), whole.getSize() / 2));
        }

        // The file written again after the backup (as by a save of another run): the
        // backup follows the file before it. The files' times say the other way round.
        if (! c.backupIsNewer)
        {
            auto tree = ProjectFile::read (file).tree;
            tree.getChildWithName (IDs::projectSettings).setProperty ("AutoSaveCounter", 7, nullptr);
            ASSERT_TRUE (ProjectFile::write (tree, file).wasOk());
        }

        const auto now = juce::Time::getCurrentTime().toMilliseconds();
        setTime (file, c.backupIsNewer ? now : now - 60000);
        setTime (backup (1), c.backupIsNewer ? now - 60000 : now);

        // As after a crash: the next run opens the file.
        rig.project().setChanged (false);
        ProjectWaits::closeCommandNow (rig.project());
        ASSERT_EQ (rig.core().getChainManager().getNumChains(), 0);

        rig.prompts.questions.clear();
        rig.prompts.warnings.clear();
        rig.prompts.okAnswer = c.answer;
        ProjectWaits::openNow (rig.project(), file);

        const juce::String question ("Load From Backup?|A more recent backup project exists then the file you are "
                                     "loading. Do you want to load the backup?|Yes|No");
        EXPECT_EQ (rig.prompts.questions, c.asked ? juce::StringArray (question) : juce::StringArray());
        EXPECT_EQ (rig.prompts.warnings, c.backupDamaged ? juce::StringArray ("Can't load project|The file Show_Backup_1 can not be "
                                                                             "loaded. Not a valid project file")
                                                         : juce::StringArray());

        const bool recovered = c.asked && c.answer && ! c.backupDamaged;
        EXPECT_EQ (rig.project().getDescription(), c.description);
        EXPECT_EQ (rig.core().getChainManager().getNumChains(), recovered ? 1 : 0);
        EXPECT_EQ (rig.project().getProjectFile(), file);
        EXPECT_EQ (rig.project().getRecentProjectFile (0), file);
        EXPECT_TRUE (backup (1).existsAsFile());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

        // A recovered state is not in the file yet, also after the rebuild's messages.
        rig.project().changeListenerCallback (nullptr);
        EXPECT_EQ (ProjectWaits::changedNow (rig.project()), recovered);

        if (recovered)
        {
            ASSERT_TRUE (ProjectWaits::saveProjectNow (rig.project()));
            EXPECT_EQ (ProjectFile::read (file).tree[IDs::description].toString(), "in backup");
        }
    }
}

TEST_F (AutoSaveTest, DroppingTheChangesDeletesOnlyTheNewerBackups)
{
    Rig rig;
    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (rig.saveAs (file));
    editAndTick (rig);
    ASSERT_TRUE (ProjectWaits::saveProjectNow (rig.project()));
    editAndTick (rig);

    // The older backup's file is the newest by its time: the record decides.
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    setTime (backup (1), now);
    setTime (file, now - 60000);
    setTime (backup (2), now - 120000);

    rig.project().setChanged();
    rig.prompts.yesNoCancelAnswer = 2;
    ASSERT_TRUE (ProjectWaits::closeNow (rig.project(), {}));

    EXPECT_EQ (backupFolderContents(), numbered ({ 1 }));
}

TEST_F (AutoSaveTest, AQuitBySignalBacksUpAChangedProjectWithAFileWithoutAsking)
{
    struct Case { const char* what; bool changed; bool hasFile; bool paused; bool backedUp; };
    const Case cases[] = {
        { "changed, with a file",          true,  true,  false, true },
        { "changed, auto-save paused",     true,  true,  true,  true },
        { "unchanged",                     false, true,  false, false },
        { "changed, never saved",          true,  false, false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        const auto file = folder.getChildFile ("Show.rack2");

        if (c.hasFile)
            ASSERT_TRUE (rig.saveAs (file));
        if (c.changed)
            edit (rig);

        rig.project().getAutoSave().setPaused (c.paused);

        EXPECT_TRUE (quitBySignal (&rig.project()));
        EXPECT_TRUE (rig.prompts.questions.isEmpty());
        EXPECT_EQ (ProjectWaits::offersBackup (file), c.backedUp);   // the one the next load offers

        backupFolder().deleteRecursively();
        file.deleteFile();
    }

    EXPECT_TRUE (quitBySignal (nullptr));
}

#if CORVANE_HAVE_TEST_PLUGINS
//==============================================================================
namespace
{
    /** Plug-ins "Corvane Test State" on a running device: two graph nodes and a chain's member. */
    struct StateShow
    {
        explicit StateShow (Rig& r, int stateKb = 1) : rig (r)
        {
            rig.openVirtual (2, 2);
            const auto type = rig.describe ("VST3", TestPluginPaths::stateVst3);
            auto* chain = rig.core().getChainManager().createChain ("Chain");

            for (int i = 0; i < 2; ++i)
                if (auto* p = rig.dm->loadPlugin (type, 0, true, nullptr))
                    plugins.push_back (p);

            if (chain != nullptr)
                if (auto* p = ModelTestRig::loadIntoChain (*rig.dm, type, *chain))
                    plugins.push_back (p);

            for (auto* p : plugins)
                p->getPlugin()->getParameters()[TestPluginPaths::stateKbParameter]
                    ->setValueNotifyingHost ((float) stateKb / (float) TestPluginPaths::stateMaxKb);
        }

        bool isValid() const        { return plugins.size() == 3 && probe.isValid(); }

        std::vector<int> requests() const
        {
            std::vector<int> counts;

            for (auto* p : plugins)
                counts.push_back (probe.requests (StatePluginProbe::instanceOf (*p->getPlugin())));

            return counts;
        }

        int requestsOnProcessingThread() const
        {
            int total = 0;

            for (auto* p : plugins)
                total += probe.requestsOnProcessingThread (StatePluginProbe::instanceOf (*p->getPlugin()));

            return total;
        }

        void editLevel (int index, float value)
        {
            plugins[(size_t) index]->getPlugin()->getParameters()[TestPluginPaths::stateLevelParameter]->setValueNotifyingHost (value);
        }

        Rig& rig;
        StatePluginProbe probe { true };
        std::vector<PluginContainer*> plugins;
    };
}

TEST_F (AutoSaveTest, EachPluginIsAskedForItsStateOnceATickAndNeverOnTheDeviceThread)
{
    Rig rig;
    StateShow show (rig);
    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (show.isValid());
    ASSERT_TRUE (rig.saveAs (file));

    // Blocks go through every plug-in, so the probe knows the processing threads.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    auto& autoSave = rig.project().getAutoSave();

    for (int tick = 0; tick < 2; ++tick)
    {
        SCOPED_TRACE (tick);
        show.editLevel (0, 0.1f + 0.2f * (float) tick);
        const auto before = show.requests();

        ProjectWaits::tickNow (autoSave);

        const auto after = show.requests();

        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ (after[i], before[i] + 1) << "plug-in " << i;

        EXPECT_EQ (AutoSave::findBackups (file).size(), tick + 1);
    }

    EXPECT_EQ (show.requestsOnProcessingThread(), 0);
}

TEST_F (AutoSaveTest, TheClosesCheckAsksEveryPluginOnceAndItsBytesDecide)
{
    Rig rig;
    StateShow show (rig);
    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (show.isValid());
    ASSERT_TRUE (rig.saveAs (file));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    const auto askedOnceMore = [&show] (const std::vector<int>& before)
    {
        const auto after = show.requests();
        bool once = true;

        for (size_t i = 0; i < after.size(); ++i)
            once = once && after[i] == before[i] + 1;

        return once;
    };

    // Untouched: each asked once, and what it gives is what the file holds.
    auto before = show.requests();
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
    EXPECT_TRUE (askedOnceMore (before));

    before = show.requests();
    show.editLevel (1, 0.9f);
    EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));
    EXPECT_TRUE (askedOnceMore (before));

    // Back at what the file holds: the moved plug-in's own bytes decide.
    show.editLevel (1, 0.5f);
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));
}


TEST_F (AutoSaveTest, AShowBackAtWhatItsFileHoldsDeletesNoBackupThatHoldsAnEditAndTheCloseKeepsThemToo)
{
    Rig rig;
    StateShow show (rig);
    const auto file = folder.getChildFile ("Show.rack2");
    ASSERT_TRUE (show.isValid());
    ASSERT_TRUE (rig.saveAs (file));
    auto& autoSave = rig.project().getAutoSave();

    show.editLevel (1, 0.9f);
    ProjectWaits::tickNow (autoSave);
    ASSERT_EQ (backupFolderContents(), numbered ({ 1 }));

    // Back at what the file holds: the tick writes nothing and deletes nothing.
    show.editLevel (1, 0.5f);
    ProjectWaits::tickNow (autoSave);
    EXPECT_EQ (backupFolderContents(), numbered ({ 1 }));
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));

    // Nor does the close that then asks nothing: the next open offers the backup.
    EXPECT_TRUE (ProjectWaits::closeNow (rig.project(), {}));
    EXPECT_TRUE (rig.prompts.questions.isEmpty());
    EXPECT_EQ (backupFolderContents(), numbered ({ 1 }));
    EXPECT_TRUE (ProjectWaits::offersBackup (file));
}

TEST_F (AutoSaveTest, SavesRunOneAfterTheOtherSayingSoAndAnEditAfterItsPluginWasAskedStillCounts)
{
    Rig rig;
    // States big enough that a save's asking and writing take several message-loop passes.
    StateShow show (rig, 1024);
    const auto file = folder.getChildFile ("Show.rack2");
    const auto other = folder.getChildFile ("Other.rack2");
    ASSERT_TRUE (show.isValid());
    ASSERT_TRUE (rig.saveAs (file));
    auto& project = rig.project();

    // Two saves asked for at once: the second waits for the first; the line says "Saving…".
    juce::StringArray ended;
    show.editLevel (0, 0.2f);
    project.doSaveProject (other, false, false, [&ended] (juce::Result r) { ended.add (r.wasOk() ? "other" : "other failed"); });
    project.doSaveProject (file, true, false, [&ended] (juce::Result r) { ended.add (r.wasOk() ? "file" : "file failed"); });
    EXPECT_TRUE (project.isSaving());
    EXPECT_TRUE (project.getActivityText().startsWith (juce::String (juce::CharPointer_UTF8 ("Saving\xe2\x80\xa6"))));
    ProjectWaits::pumpUntil ([&ended] { return ended.size() == 2; });
    EXPECT_EQ (ended, juce::StringArray ({ "other", "file" }));
    EXPECT_FALSE (project.isSaving());
    EXPECT_EQ (project.getActivityText(), juce::String());
    EXPECT_FALSE (ProjectWaits::changedNow (project));

    // An edit the plug-in keeps to itself, made once the save has asked it: the file holds
    // the state it gave, and the show counts as changed after the save.
    const auto instance = StatePluginProbe::instanceOf (*show.plugins[2]->getPlugin());
    const auto asked = show.probe.requests (instance);
    bool saved = false, edited = false, editedWhileSaving = false;
    project.doSaveProject (file, true, false, [&saved] (juce::Result r) { saved = r.wasOk(); });
    ProjectWaits::pumpUntil ([&]
    {
        if (! edited && show.probe.requests (instance) > asked)
        {
            edited = show.probe.silentEdit (instance, 4);
            editedWhileSaving = ! saved;
        }

        return saved;
    });

    ASSERT_TRUE (edited);

    if (! editedWhileSaving)
        std::printf ("the save ended before the edit: an edit during the save was not exercised\n");

    EXPECT_TRUE (ProjectWaits::changedNow (project));
}

// The child of kills_test.sh, run only with CORVANE_KILLS_FOLDER set: first checks what the
// run killed before it left in the folder (the project file and every backup read whole),
// then saves and backs up a changing show there, over and over, until it is killed.
TEST_F (AutoSaveTest, KilledWhileItSavesAndBacksUp)
{
    const auto given = juce::SystemStats::getEnvironmentVariable ("CORVANE_KILLS_FOLDER", {});

    if (given.isEmpty())
        GTEST_SKIP() << "the child of kills_test.sh";

    const juce::File shows (given);
    const auto file = shows.getChildFile ("Show.rack2");

    if (file.existsAsFile())
    {
        int read = 0;
        EXPECT_EQ (ProjectFile::read (file).status, ProjectFile::ReadStatus::ok) << file.getFullPathName();

        for (const auto& backup : AutoSave::findBackups (file))
        {
            EXPECT_EQ (ProjectFile::read (backup).status, ProjectFile::ReadStatus::ok) << backup.getFullPathName();
            ++read;
        }

        // Before the kill: the script reads it once the child says it is ready.
        std::printf ("checked the project file and %d backups%s\n", read, HasFailure() ? ": Failure" : "");
        std::fflush (stdout);
    }

    Rig rig;
    StateShow show (rig, 100);
    ASSERT_TRUE (show.isValid());
    ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), file).wasOk());
    ASSERT_TRUE (shows.getChildFile ("ready").replaceWithText ("ready"));
    auto& autoSave = rig.project().getAutoSave();

    for (int round = 0; round < 2000; ++round)
    {
        show.editLevel (round % 3, (float) (round % 97) / 97.0f);
        ASSERT_TRUE (ProjectWaits::saveNow (rig.project(), file).wasOk());
        show.editLevel (round % 3, (float) (round % 89) / 89.0f);
        ProjectWaits::tickNow (autoSave);
    }
}
#endif

//==============================================================================
TEST_F (AutoSaveTest, ASaveDuringARunningBackupLeavesNoBackupOfferedAsNewer)
{
    // The save comes while the backup still asks, and once it has gone to the writer.
    for (const bool onceWriting : { false, true })
    {
        SCOPED_TRACE (onceWriting ? "the backup writing" : "the backup asking");
        {
            Rig rig;
            const auto file = folder.getChildFile ("Show.rack2");
            // Big enough that the backup is still being written when the save comes.
            rig.project().setDescription (juce::String::repeatedString ("x", 8 * 1024 * 1024));
            ASSERT_TRUE (rig.saveAs (file));
            auto& autoSave = rig.project().getAutoSave();
            edit (rig);

            autoSave.timerCallback();
            ASSERT_TRUE (autoSave.isTickRunning());

            if (onceWriting)
                ProjectWaits::pumpUntil ([&] { return autoSave.isWriting() || ! autoSave.isTickRunning(); });

            // Dropped while it asks; once written, it deletes its own file.
            const bool caught = autoSave.isTickRunning();
            ASSERT_TRUE (ProjectWaits::saveProjectNow (rig.project()));
            ProjectWaits::pumpUntil ([&] { return ! autoSave.isTickRunning(); });

            if (caught)
                EXPECT_TRUE (ProjectWaits::pumpUntil ([&file] { return AutoSave::findBackups (file).isEmpty(); }));
            else
                std::printf ("the backup ended before the save: its deletion was not exercised\n");

            EXPECT_FALSE (ProjectWaits::offersBackup (file));
            EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));

            // Whatever the files' times say.
            for (const auto& b : AutoSave::findBackups (file))
                setTime (b, file.getLastModificationTime().toMilliseconds() + 60000);

            EXPECT_FALSE (ProjectWaits::offersBackup (file));
        }

        backupFolder().deleteRecursively();
        folder.getChildFile ("Show.rack2").deleteFile();
    }
}
