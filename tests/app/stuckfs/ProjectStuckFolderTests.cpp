// A close, a quit and a quit by signal that find the project's save or backup stuck on a
// folder that stopped answering (a hard-mounted share whose server went, stood in for by
// StuckFileSystem in this test program of its own): each waits for the write only until it
// counts as stuck, then the close asks whether to close anyway and the signal's quit gives
// the write up; nothing half written takes the place of the file.

#include "app/AutoSave.h"
#include "app/Corvane2Application.h"
#include "app/ProjectFile.h"
#include "app/QvProjectTestRig.h"
#include "common/ProjectWaits.h"
#include "common/ScopedSetting.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cues/stuckfs/StuckFileSystem.h"
#include "engine/Identifiers.h"
#include "engine/SafeFileWrite.h"

using namespace QvProjectTestRig;

namespace
{
    bool quitBySignal (QvProject& project)
    {
        auto answer = std::make_shared<int> (-1);
        Corvane2Application::closeProjectUnattended (&project, [answer] (bool quits) { *answer = quits ? 1 : 0; });
        ProjectWaits::pumpUntil ([answer] { return *answer >= 0; });
        return *answer == 1;
    }

    /** The files a write leaves beside its target while it runs. */
    bool anyWriteLeftIn (const juce::File& folder)
    {
        return ! folder.findChildFiles (juce::File::findFiles, false, ".*.saving").isEmpty();
    }
}

class ProjectStuckFolderTest : public ProjectTest
{
};

TEST_F (ProjectStuckFolderTest, ACloseOrASignalThatFindsAWriteStuckWaitsOnlyUntilItCountsAsStuckAndSaysSo)
{
    struct Case { const char* name; bool backupStuck; bool viaSignal; bool closeAnyway; };
    const Case cases[] =
    {
        { "a Save stuck, the close kept",    false, false, false },
        { "a Save stuck, closed anyway",     false, false, true },
        { "a Save stuck, a signal's quit",   false, true,  false },
        { "a backup stuck, a signal's quit", true,  true,  false },
    };

    // No save question: its "No" would look for the backups in the folder that does not answer.
    const ScopedSetting noSaveQuestion (IDs::ShowSaveDialogOnClose, false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto showFolder = folder.getChildFile (juce::String (&c - cases));
        const auto file = showFolder.getChildFile ("Show.rack2");
        const auto backups = AutoSave::getBackupFolder (file);
        ASSERT_TRUE (backups.createDirectory());
        std::optional<juce::Result> saved;

        Rig rig;
        ASSERT_TRUE (rig.saveAs (file));
        const auto before = bytesOf (file);
        rig.dm->getCueListManager()->addNewCueList()->setName ("Edited");

        {
            StuckFileSystem share (c.backupStuck ? backups : showFolder);
            share.stopAnswering (StuckFileSystem::opens);

            if (! c.backupStuck)
                rig.project().doSaveProject (file, true, false, [&saved] (juce::Result r) { saved = r; });

            rig.prompts.okAnswer = c.closeAnyway;

            if (c.viaSignal)
            {
                EXPECT_TRUE (quitBySignal (rig.project()));
                EXPECT_TRUE (rig.prompts.questions.isEmpty()) << rig.prompts.questions.joinIntoString ("\n");
            }
            else
            {
                EXPECT_EQ (ProjectWaits::closeNow (rig.project(), {}), c.closeAnyway);
                ASSERT_EQ (rig.prompts.questions.size(), 1);
                EXPECT_TRUE (rig.prompts.questions[0].startsWith ("Folder Not Answering|The folder " + showFolder.getFullPathName()
                                                                  + " does not answer")) << rig.prompts.questions[0];
                EXPECT_EQ (rig.project().getProjectFile(), c.closeAnyway ? juce::File() : file);
            }

            // Given up, the save says why; kept, it waits for the folder.
            if (! c.backupStuck)
            {
                const bool givenUp = c.closeAnyway || c.viaSignal;
                EXPECT_EQ (saved.has_value(), givenUp);
                EXPECT_TRUE (! saved.has_value() || saved->failed());
            }

            share.answerAgain();

            if (c.backupStuck || c.closeAnyway || c.viaSignal)
            {
                // What was given up stops at its first piece once the folder answers.
                ProjectWaits::pumpUntil ([&] { return StuckFileSystem::getNumCallsWaiting() == 0
                                                        && ! anyWriteLeftIn (showFolder) && ! anyWriteLeftIn (backups); });
                EXPECT_EQ (bytesOf (file), before);
                EXPECT_TRUE (AutoSave::findBackups (file).isEmpty());
            }
            else
            {
                ProjectWaits::pumpUntil ([&saved] { return saved.has_value(); });
                EXPECT_TRUE (saved.has_value() && saved->wasOk());
                EXPECT_NE (bytesOf (file), before);
            }
        }

        EXPECT_EQ (ProjectFile::read (file).status, ProjectFile::ReadStatus::ok);
    }
}
