#pragma once

#include <juce_events/juce_events.h>

#include "app/ProjectFile.h"
#include "app/StoredState.h"

#include <functional>
#include <memory>
#include <optional>

class QvProject;
class ShowWriter;

/** Writes backup copies of the open project into the folder "AutoBackup" beside the
    project file every "autoSaveInterval" minutes, and keeps the newest
    "autoSaveCount" of them. Backup n of Show.rack2 is AutoBackup/Show_Backup_n.rack2;
    the number of the next one travels in every project file, so the numbering of a
    project's backups only grows from one run to the next.

    A backup is taken only when the project holds something its file does not and
    changed since the last backup, and only when the previous ones can be spared: the
    oldest one goes only after the new one has been written whole, and nothing is
    written while the project is closing, loading or being saved. No backup is deleted
    for the show being found back at what its file holds: each one written since holds
    what the file lacked then.

    Each backup records what it follows: the digest of the project file's bytes as the
    program last read or wrote them. The lookups take a backup as newer than the file
    only when it follows the file as it is, whatever the files' times say: a save makes
    every older backup the file's past. A step still asking when a save starts is dropped;
    one the save found writing deletes its own file once the save is done.

    A step is a pass of the stored state (StoredState): the plug-ins asked in turns, the
    tree copied in parts; the digest, the compare, the encoding and the write are the
    writer's (ShowWriter). A tick that comes while the last step still runs is skipped
    (the next one writes).

    Owned by the QvProject. Message thread.
*/
class AutoSave  : public juce::Timer
{
public:
    AutoSave (QvProject& project, StoredState& storedState, ShowWriter& writer);
    ~AutoSave() override;

    /** Switches the backups on (timer started from the settings) or off. */
    void setEnabled (bool shouldBeEnabled);

    /** Restarts the running timer with the current interval and copy count. */
    void applySettings();

    /** While paused no step starts, and one still asking is dropped; un-pausing restarts
        the interval. A write under way goes on (the project waits for it where it must). */
    void setPaused (bool shouldBePaused);

    bool isEnabled() const noexcept             { return enabled; }
    bool isPaused() const noexcept              { return paused; }
    int getBackupCount() const noexcept         { return backupCount; }

    /** The number of the next backup. */
    int getCounter() const noexcept             { return counter; }
    void setCounter (int newCounter) noexcept   { counter = newCounter; }

    /** Starts one backup step. Nothing while the last step still runs or a save does. */
    void timerCallback() override;

    /** A step is asking the plug-ins or writing. */
    bool isTickRunning() const noexcept;

    /** A step's tree is with the writer. */
    bool isWriting() const noexcept;

    /** The plug-ins asked for their states in the last step that got past its turns. */
    int getNumAskedInLastTick() const noexcept          { return numAskedInLastTick; }

    /** The project's file now holds what the project does (saved, opened, or closed):
        the backups written since follow an older file. */
    void projectStored() noexcept;

    /** A step still asking goes (a close, a quit, the signal's own backup). */
    void dropStepStillAsking();

    /** A save starts: a step still asking goes (its write would be older than the save's),
        and one writing deletes its backup once the save has stored the project's file. */
    void saveStarts();

    /** The save has ended; storedOverTheFile when it wrote the project's own file. */
    void saveEnded (bool storedOverTheFile);

    /** The quit of a termination signal: a backup now, paused or not, when the project
        holds something its file does not; done gets whether one was written, once it
        was or was given up (a write that stopped moving for the writer's bound). */
    void backUpNow (std::function<void (bool written)> done);

    //==============================================================================
    /** The folder "AutoBackup" beside the project file. */
    static juce::File getBackupFolder (const juce::File& projectFile);

    /** The project's name without extension + "_Backup_" + n + ".rack2". */
    static juce::String makeBackupFileName (const juce::File& projectFile, juce::int64 number);

    /** Every numbered backup of this project in its backup folder (those of other
        projects in the same folder are not taken). */
    static juce::Array<juce::File> findBackups (const juce::File& projectFile);

    /** The backups of the project that follow its file as it is (the digest of its
        bytes), newest first. */
    static juce::Array<juce::File> findNewerBackups (const juce::File& projectFile, const ProjectFile::Digest& fileDigest);

    /** The newest of those, or the project file itself when there is none. */
    static juce::File getNewestBackup (const juce::File& projectFile, const ProjectFile::Digest& fileDigest);

    static bool hasNewerBackup (const juce::File& projectFile, const ProjectFile::Digest& fileDigest);

    /** Deletes every backup of the project that follows its file as it is. */
    static void deleteNewerBackups (const juce::File& projectFile, const ProjectFile::Digest& fileDigest);

    /** Puts a backup's record into the "projectSettings" element of its tree. */
    static void recordBackup (juce::ValueTree& settings, const ProjectFile::Digest& fileDigest);

    static constexpr const char* backupFolderName = "AutoBackup";

    /** The interval, copy count and switch while their keys are not in the settings;
        the options page shows the same. */
    static constexpr int defaultIntervalMinutes = 3;
    static constexpr int defaultBackupCount = 3;
    static constexpr bool enabledByDefault = false;

private:
    struct Job;

    void startFromSettings();
    static int readBackupCount();
    void startStep (std::function<void (bool written)> done);
    void handOver();
    void watchWrite();
    void applyOutcome (const Job& job);
    void deleteOnWriter (const juce::File& backup);

    bool enabled = false;
    int backupCount = defaultBackupCount;
    QvProject& project;
    StoredState& storedState;
    ShowWriter& writer;
    int counter = 1;
    bool paused = false;

    // What the last backup written since the project's file was holds.
    std::optional<ProjectFile::Digests> lastWritten;
    // Counts the project's stored states: the outcome of a write begun before one is not
    // the latest backup.
    juce::uint32 storedGeneration = 0;
    bool warnedTooBig = false;
    int numAskedInLastTick = 0;

    std::unique_ptr<StoredState::Pass> pass;
    std::function<void (bool)> stepDone;
    bool watchForStuckWrite = false;
    std::weak_ptr<Job> writing;
    // Written while a save over the file ran: they go once it has stored the file.
    juce::Array<juce::File> savedOverBackups;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoSave)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoSave)
};
