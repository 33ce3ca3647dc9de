#pragma once

#include <juce_events/juce_events.h>

#include "app/ProjectFile.h"

#include <memory>
#include <optional>

class QvProject;

/** Writes backup copies of the open project into the folder "AutoBackup" beside the
    project file every "autoSaveInterval" minutes, and keeps the newest
    "autoSaveCount" of them. Backup n of Show.rack2 is AutoBackup/Show_Backup_n.rack2;
    the number of the next one travels in every project file, so the numbering of a
    project's backups only grows from one run to the next.

    A backup is taken only when the project holds something its file does not, and
    only when the previous ones can be spared: the oldest one goes
    only after the new one has been written whole, and nothing is written while the
    project is closing or loading.

    The lookups find the backups of a project that are newer than its file, for the
    loader's "Load From Backup?" question and for a close that drops the changes.

    A tick costs the message thread only what must be on it: the plug-ins are asked
    for their states a few at a time, over several message-loop passes, and then the show
    is copied into a tree an element or more a pass; the digest, the compare, the
    encoding and the write run on the thread "ShowBackup". A tick that comes while the
    last one still runs is skipped (the next one writes). Pausing (a close, a quit) and
    the destructor wait for a running write to end.

    Owned by the QvProject. Message thread, but for the writer's thread; tests call
    timerCallback() and then finishTick() instead of waiting for the timer.
*/
class AutoSave  : public juce::Timer
{
public:
    explicit AutoSave (QvProject& project);
    ~AutoSave() override;

    /** Switches the backups on (timer started from the settings) or off. */
    void setEnabled (bool shouldBeEnabled);

    /** Restarts the running timer with the current interval and copy count. */
    void applySettings();

    /** While paused no backup is written; un-pausing restarts the interval. */
    void setPaused (bool shouldBePaused);

    bool isEnabled() const noexcept             { return enabled; }
    bool isPaused() const noexcept              { return paused; }
    int getBackupCount() const noexcept         { return backupCount; }

    /** The number of the next backup. */
    int getCounter() const noexcept             { return counter; }
    void setCounter (int newCounter) noexcept   { counter = newCounter; }

    /** Starts one backup step: a backup when the project holds something its file does
        not and changed since the last backup; back at what the file holds, the backups
        written since the file was go. Nothing while the last step still runs. */
    void timerCallback() override;

    /** Takes a started step to its end now: the plug-ins not yet asked are asked at
        once, and the write is waited for. */
    void finishTick();

    /** A step is asking the plug-ins or writing. */
    bool isTickRunning() const noexcept;

    /** A step's tree is with the writer's thread. */
    bool isWriting() const noexcept;

    /** The plug-ins asked for their states in the last step that got past its turns. */
    int getNumAskedInLastTick() const noexcept          { return numAskedInLastTick; }

    /** The project's file now holds what the project does (saved, opened, or closed
        without a change): the backups written since are the file's past. */
    void projectStored() noexcept;

    /** Deletes the backups written since the project's file was: the project closes
        holding what the file does, so they are older states that nobody asked to keep
        and must not be offered as newer at the next open. */
    void dropBackupsOfThisRun();

    /** Writes the next backup now, paused or not (the quit of a termination signal),
        on the calling thread; with onlyWhenChanged only when the project holds
        something its file does not. False when none was written or the project is busy. */
    bool writeBackup (bool onlyWhenChanged = false);

    //==============================================================================
    /** The folder "AutoBackup" beside the project file. */
    static juce::File getBackupFolder (const juce::File& projectFile);

    /** The project's name without extension + "_Backup_" + n + ".rack2". */
    static juce::String makeBackupFileName (const juce::File& projectFile, juce::int64 number);

    /** Every numbered backup of this project in its backup folder (those of other
        projects in the same folder are not taken). */
    static juce::Array<juce::File> findBackups (const juce::File& projectFile);

    /** The most recently modified backup that is newer than the project file, or the
        project file itself when there is none. */
    static juce::File getNewestBackup (const juce::File& projectFile);

    /** A backup newer than the file that holds something the file does not (an
        unreadable one counts, for the loader to refuse and say so). */
    static bool hasNewerBackup (const juce::File& projectFile);

    /** Deletes every backup of the project that is newer than its file. */
    static void deleteNewerBackups (const juce::File& projectFile);

    static constexpr const char* backupFolderName = "AutoBackup";

    /** The interval, copy count and switch while their keys are not in the settings;
        the options page shows the same. */
    static constexpr int defaultIntervalMinutes = 3;
    static constexpr int defaultBackupCount = 3;
    static constexpr bool enabledByDefault = false;

    /** Plug-ins are asked in turns of about this long, each its own message-loop pass. */
    static constexpr double turnMilliseconds = 4.0;

private:
    struct Job;
    class Writer;
    struct Turns;

    void startFromSettings();
    static int readBackupCount();
    void askInTurns();
    void handOver();
    std::unique_ptr<Job> makeJob (bool onlyWhenChanged, bool force);
    /** Takes the outcome of a finished write, once; message thread. */
    void takeOutcome();
    void applyOutcome (const Job& job);
    void waitForWrite();

    bool enabled = false;
    int backupCount = defaultBackupCount;
    QvProject& project;
    int counter = 1;
    bool paused = false;

    // Written since the project's file was, and what the last of them holds.
    juce::Array<juce::File> writtenSinceStored;
    std::optional<ProjectFile::Digests> lastWritten;
    // Counts the project's stored states: a write's outcome relative to an older one
    // adds no backup to those written since.
    juce::uint32 storedGeneration = 0;
    bool warnedTooBig = false;
    int numAskedInLastTick = 0;

    std::unique_ptr<Turns> turns;
    std::unique_ptr<Writer> writer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoSave)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoSave)
};
