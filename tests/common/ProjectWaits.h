#pragma once

// The project's saves, closes, change checks and backup steps answer over message-loop
// passes (the plug-ins asked in turns, the writing on a thread of its own): these run the
// loop until the answer came, as the program's own loop would, and give it. Each gives up
// after ProjectWaits::timeoutMs, failing the test.

#include <gtest/gtest.h>

#include "app/AutoSave.h"
#include "app/QvProject.h"
#include "common/TestWait.h"

#include <memory>

namespace ProjectWaits
{
    constexpr int timeoutMs = 60000;

    inline bool pumpUntil (const std::function<bool()>& condition)
    {
        const auto answered = TestWait::until (condition, timeoutMs,
                                               [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (2); });
        EXPECT_TRUE (answered) << "the project did not answer";
        return answered;
    }

    /** Whether the show holds what its file does not. */
    inline bool changedNow (QvProject& project)
    {
        auto answer = std::make_shared<int> (-1);
        project.checkForChanges ([answer] (bool changed) { *answer = changed ? 1 : 0; });
        pumpUntil ([answer] { return *answer >= 0; });
        return *answer == 1;
    }

    inline juce::Result saveNow (QvProject& project, const juce::File& file, bool updateProjectState = true,
                                 bool isTemplate = false)
    {
        auto result = std::make_shared<std::optional<juce::Result>>();
        project.doSaveProject (file, updateProjectState, isTemplate, [result] (juce::Result r) { *result = r; });

        if (! pumpUntil ([result] { return result->has_value(); }))
            return juce::Result::fail ("no answer");

        return **result;
    }

    /** saveProject(), its chooser answered by the prompts at once. */
    inline bool saveProjectNow (QvProject& project)
    {
        auto answer = std::make_shared<int> (-1);
        project.saveProject ([answer] (bool saved) { *answer = saved ? 1 : 0; });
        pumpUntil ([answer] { return *answer >= 0; });
        return *answer == 1;
    }

    inline bool saveProjectAsNow (QvProject& project)
    {
        auto answer = std::make_shared<int> (-1);
        project.saveProjectAs ([answer] (bool saved) { *answer = saved ? 1 : 0; });
        pumpUntil ([answer] { return *answer >= 0; });
        return *answer == 1;
    }

    /** A close (opening the file next, if any), its questions answered by the prompts at
        once: whether it closed. */
    inline bool closeNow (QvProject& project, const juce::File& next = {})
    {
        auto answer = std::make_shared<int> (-1);
        project.closeProjectAsync (next, [answer] (bool closed) { *answer = closed ? 1 : 0; });
        pumpUntil ([answer] { return *answer >= 0; });
        return *answer == 1;
    }

    /** The "Close Project" command: whether it closed (and an empty project began). */
    inline bool closeCommandNow (QvProject& project)
    {
        auto answer = std::make_shared<int> (-1);
        project.closeProjectCommand ([answer] (bool closed) { *answer = closed ? 1 : 0; });
        pumpUntil ([answer] { return *answer >= 0; });
        return *answer == 1;
    }

    inline bool openNow (QvProject& project, const juce::File& file)
    {
        auto answer = std::make_shared<int> (-1);
        project.openProject (file, [answer] (bool closed) { *answer = closed ? 1 : 0; });
        pumpUntil ([answer] { return *answer >= 0; });
        return *answer == 1;
    }

    /** Runs the loop until no close, load or save of the project is under way (for a
        command that gives no answer, as New Project). */
    inline void settle (QvProject& project)
    {
        pumpUntil ([&project] { return ! project.isAskingToClose() && ! project.isBusy() && ! project.isSaving(); });
    }

    /** The digest of a file's bytes, as the project records what its backups follow. */
    inline ProjectFile::Digest digestOfFile (const juce::File& file)
    {
        return ProjectFile::read (file).bytesDigest;
    }

    /** Whether the next open of the file offers a backup ("Load From Backup?"). */
    inline bool offersBackup (const juce::File& file)
    {
        return AutoSave::hasNewerBackup (file, digestOfFile (file));
    }

    /** One backup step as the timer starts it, to its end. */
    inline void tickNow (AutoSave& autoSave)
    {
        autoSave.timerCallback();
        pumpUntil ([&autoSave] { return ! autoSave.isTickRunning(); });
    }
}
