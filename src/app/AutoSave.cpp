#include "app/AutoSave.h"
#include "app/ProjectFile.h"
#include "app/QvProject.h"
#include "app/ShowWriter.h"
#include "engine/AppSettings.h"
#include "engine/DebugLog.h"
#include "engine/Identifiers.h"
#include "engine/UserPrompts.h"

#include <algorithm>

namespace
{
    bool isExistingFile (const juce::File& file)
    {
        return file.getFullPathName().isNotEmpty() && file.existsAsFile();
    }

    // The longest interval whose milliseconds still fit the timer's int.
    constexpr int maxIntervalMinutes = std::numeric_limits<int>::max() / 60000;

    int readIntervalMinutes()
    {
        return juce::jlimit (1, maxIntervalMinutes, AppSettings::get().getIntValue (IDs::autoSaveInterval, AutoSave::defaultIntervalMinutes));
    }

    /** The number in name when it is prefix + decimal number + ".rack2". */
    bool parseBackupNumber (const juce::String& name, const juce::String& prefix, juce::int64& number)
    {
        const juce::String suffix (ProjectFile::fileExtension);

        if (! name.startsWith (prefix) || ! name.endsWith (suffix) || name.length() <= prefix.length() + suffix.length())
            return false;

        auto digits = name.substring (prefix.length(), name.length() - suffix.length());
        const bool negative = digits.startsWithChar ('-');

        if (negative)
            digits = digits.substring (1);

        if (digits.isEmpty() || digits.length() > 11 || ! digits.containsOnly ("0123456789"))
            return false;

        number = negative ? -digits.getLargeIntValue() : digits.getLargeIntValue();
        return true;
    }

    juce::String hexOf (const ProjectFile::Digest& digest)
    {
        return juce::String::toHexString (digest.data(), (int) digest.size(), 0);
    }
}

//==============================================================================
/** One backup step as the writer gets it: the tree made in one pass, and what it is
    compared with. */
struct AutoSave::Job  : ShowWriter::Job
{
    enum class Outcome { none, backAtTheFile, written, tooBig, failed, givenUp };

    juce::WeakReference<AutoSave> owner;
    juce::ValueTree root;
    StoredState::StandIns standIns;
    std::vector<ProjectFile::Digests> stored;
    bool untitled = false;
    std::optional<ProjectFile::Digests> lastWritten;
    juce::File projectFile, backup, oldFile;
    juce::uint32 generation = 0;
    std::function<void (bool written)> done;
    // A save of the project's file started while it ran (message thread).
    bool savedOver = false;

    Outcome outcome = Outcome::none;
    ProjectFile::Digests digests;
    juce::int64 size = 0;

    /** The writer's thread; touches nothing of the model, only the tree it was given. */
    void run (ShowWriter::Progress& progress) override
    {
        digests = StoredState::digestsOf (root, standIns);
        progress.moved();

        // Back at what the file holds, or at what the last backup holds: nothing to write.
        if (StoredState::matches (digests, stored, untitled))
            outcome = Outcome::backAtTheFile;

        if (outcome == Outcome::backAtTheFile || (lastWritten.has_value() && *lastWritten == digests)
             || ! isExistingFile (projectFile))
        {
            root = {};
            return;
        }

        auto folder = backup.getParentDirectory();

        if (! folder.isDirectory())
            folder.createDirectory();

        size = ProjectFile::encodedSize (root);

        if (size > ProjectFile::maxBytes())
        {
            outcome = Outcome::tooBig;
            root = {};
            return;
        }

        // The project file writer goes through a temporary file, so a failed write leaves
        // the folder as it was; then the older backups are all still needed, and the
        // number is used again by the next step so that the rotation stays in step.
        const auto result = ProjectFile::write (root, backup, ProjectFile::maxBytes(),
                                                [&progress] (juce::int64) { progress.moved(); return ! progress.shouldStop(); });
        root = {};

        if (result.failed())
        {
            outcome = Outcome::failed;
            return;
        }

        if (oldFile != backup && oldFile.existsAsFile())
            oldFile.deleteFile();

        outcome = Outcome::written;
    }

    void finished() override
    {
        if (auto* autoSave = owner.get())
            autoSave->applyOutcome (*this);
        else if (done != nullptr)
            done (outcome == Outcome::written);
    }

    void givenUp() override
    {
        // The thread may still be in the job: only what was set before it ran is read.
        Job left;
        left.generation = generation;
        left.backup = backup;
        left.done = std::move (done);
        left.outcome = Outcome::givenUp;
        finishedAs (left);
    }

    juce::File getFolder() const override      { return backup.getParentDirectory(); }

private:
    void finishedAs (Job& left)
    {
        if (auto* autoSave = owner.get())
            autoSave->applyOutcome (left);
        else if (left.done != nullptr)
            left.done (false);
    }
};

//==============================================================================
AutoSave::AutoSave (QvProject& p, StoredState& s, ShowWriter& w)
    : backupCount (readBackupCount()),
      project (p),
      storedState (s),
      writer (w)
{
    setEnabled (AppSettings::get().getBoolValue (IDs::autoSaveEnable, enabledByDefault));
}

AutoSave::~AutoSave()
{
    masterReference.clear();
    stopTimer();
    pass.reset();

    if (stepDone != nullptr)
        stepDone (false);
}

int AutoSave::readBackupCount()
{
    // Fewer than one copy would delete the backup just written.
    return juce::jmax (1, AppSettings::get().getIntValue (IDs::autoSaveCount, defaultBackupCount));
}

void AutoSave::startFromSettings()
{
    backupCount = readBackupCount();
    startTimer (readIntervalMinutes() * 60000);
}

void AutoSave::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;

    if (enabled)
        startFromSettings();
    else
        stopTimer();
}

void AutoSave::applySettings()
{
    if (! enabled)
        return;

    stopTimer();
    startFromSettings();
}

void AutoSave::setPaused (bool shouldBePaused)
{
    paused = shouldBePaused;

    if (paused)
    {
        stopTimer();
        dropStepStillAsking();
    }
    else if (enabled)
    {
        startFromSettings();
    }
}

bool AutoSave::isTickRunning() const noexcept
{
    return pass != nullptr || isWriting();
}

bool AutoSave::isWriting() const noexcept
{
    return ! writing.expired();
}

void AutoSave::timerCallback()
{
    // A project being closed, rebuilt or saved is no state worth a backup, and its file
    // may already be the next project's.
    if (paused || project.isBusy() || project.isSaving() || isTickRunning())
        return;

    // A project never saved has no backup folder (its file is checked on the writer's
    // thread: a stat may wait for the disk).
    if (project.getProjectFile().getFullPathName().isEmpty())
        return;

    startStep ({});
}

void AutoSave::startStep (std::function<void (bool)> done)
{
    stepDone = std::move (done);
    pass = storedState.startPass (StoredState::Purpose::backup, project.storedTreeParts (QvProject::TreeFor::backup),
                                  [this] (StoredState::Pass&) { handOver(); });
}

void AutoSave::handOver()
{
    // The pass made the tree from what it asked; the states are shared with it, not copied.
    auto made = std::move (pass);
    auto done = std::move (stepDone);
    stepDone = nullptr;

    // A close or a load began meanwhile: its model is no state to back up.
    if (project.isBusy())
    {
        if (done != nullptr)
            done (false);

        return;
    }

    const auto projectFile = project.getProjectFile();
    const auto folder = getBackupFolder (projectFile);

    auto job = std::make_shared<Job>();
    job->owner = this;
    job->root = made->getTree();
    job->standIns = made->getStandIns();
    job->stored = project.getStoredDigests();
    job->untitled = projectFile.getFullPathName().isEmpty();
    job->lastWritten = lastWritten;
    job->projectFile = projectFile;
    job->backup = folder.getChildFile (makeBackupFileName (projectFile, counter));
    job->oldFile = folder.getChildFile (makeBackupFileName (projectFile, (juce::int64) counter + 1 - backupCount - 1));
    job->generation = storedGeneration;
    job->done = std::move (done);
    numAskedInLastTick = made->getNumAsked();

    writing = job;
    writer.add (job);

    if (std::exchange (watchForStuckWrite, false))
        watchWrite();
}

void AutoSave::applyOutcome (const Job& job)
{
    const bool current = job.generation == storedGeneration;

    if (writing.lock().get() == &job || job.outcome == Job::Outcome::givenUp)
        writing.reset();

    switch (job.outcome)
    {
        case Job::Outcome::written:
            if (current)
                lastWritten = job.digests;

            // A save over the file started while it was written: it goes once that save
            // is done (at once when it is).
            if (job.savedOver && ! current)
                deleteOnWriter (job.backup);
            else if (job.savedOver && project.isSaving())
                savedOverBackups.add (job.backup);

            if (counter < std::numeric_limits<int>::max())
                ++counter;
            break;

        case Job::Outcome::tooBig:
            writeToDebugLog ("AutoSave - backup refused: " + ProjectFile::tooBigMessage (job.size));

            // Said once a run, without taking the keyboard: the show goes on.
            if (! warnedTooBig)
            {
                warnedTooBig = true;
                project.getPrompts().showWarning (ProjectFile::cantSaveTitle(), ProjectFile::tooBigMessage (job.size));
            }
            break;

        case Job::Outcome::givenUp:
            writeToDebugLog ("AutoSave - backup given up: " + job.backup.getParentDirectory().getFullPathName()
                               + " does not answer");
            break;

        case Job::Outcome::backAtTheFile:
        case Job::Outcome::failed:
        case Job::Outcome::none:
            break;
    }

    if (job.done != nullptr)
        job.done (job.outcome == Job::Outcome::written);
}

void AutoSave::saveStarts()
{
    dropStepStillAsking();

    if (auto job = writing.lock())
        job->savedOver = true;
}

void AutoSave::saveEnded (bool storedOverTheFile)
{
    if (storedOverTheFile)
    {
        projectStored();

        for (const auto& backup : savedOverBackups)
            deleteOnWriter (backup);
    }

    savedOverBackups.clear();
}

void AutoSave::deleteOnWriter (const juce::File& backup)
{
    // A save ended while the backup was written: the file holds all of it and more (the
    // save's tree was made after the backup's), so the backup goes, on the writer's thread
    // as a stat or an unlink may wait for the folder.
    struct Deletion  : ShowWriter::Job
    {
        explicit Deletion (juce::File f) : file (std::move (f)) {}
        void run (ShowWriter::Progress&) override   { file.deleteFile(); }
        void finished() override                    {}
        juce::File getFolder() const override       { return file.getParentDirectory(); }
        juce::File file;
    };

    writer.add (std::make_shared<Deletion> (backup));
}

void AutoSave::projectStored() noexcept
{
    lastWritten.reset();
    ++storedGeneration;
}

void AutoSave::dropStepStillAsking()
{
    pass.reset();
    watchForStuckWrite = false;

    if (auto done = std::move (stepDone); done != nullptr)
    {
        stepDone = nullptr;
        done (false);
    }
}

void AutoSave::backUpNow (std::function<void (bool)> done)
{
    if (project.isBusy() || ! isExistingFile (project.getProjectFile()))
    {
        done (false);
        return;
    }

    // A step of the timer still asking gives way; one writing is followed by this one,
    // which compares with what it wrote.
    dropStepStillAsking();

    startStep (std::move (done));
    watchForStuckWrite = true;
}

void AutoSave::watchWrite()
{
    // A write that stopped moving is given up: the quit does not wait for a folder that
    // does not answer. One before it that is stuck goes the same way.
    writer.whenIdle ([self = juce::WeakReference<AutoSave> (this)] (bool stuck)
    {
        if (self == nullptr || ! self->isWriting())
            return;

        if (stuck)
            self->writer.giveUpRunningJob();

        if (self->isWriting())
            self->watchWrite();
    });
}

//==============================================================================
juce::File AutoSave::getBackupFolder (const juce::File& projectFile)
{
    return projectFile.getParentDirectory().getChildFile (backupFolderName);
}

juce::String AutoSave::makeBackupFileName (const juce::File& projectFile, juce::int64 number)
{
    return projectFile.getFileNameWithoutExtension() + "_Backup_" + juce::String (number) + ProjectFile::fileExtension;
}

juce::Array<juce::File> AutoSave::findBackups (const juce::File& projectFile)
{
    juce::Array<juce::File> result;

    if (projectFile.getFullPathName().isEmpty())
        return result;

    const auto folder = getBackupFolder (projectFile);

    if (! folder.isDirectory())
        return result;

    const auto prefix = projectFile.getFileNameWithoutExtension() + "_Backup_";

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        juce::int64 number = 0;

        if (parseBackupNumber (entry.getFile().getFileName(), prefix, number))
            result.add (entry.getFile());
    }

    return result;
}

juce::Array<juce::File> AutoSave::findNewerBackups (const juce::File& projectFile, const ProjectFile::Digest& fileDigest)
{
    struct Found { juce::File file; juce::int64 time, number; };
    std::vector<Found> found;

    if (! isExistingFile (projectFile))
        return {};

    const auto prefix = projectFile.getFileNameWithoutExtension() + "_Backup_";
    const auto follows = hexOf (fileDigest);

    for (const auto& backup : findBackups (projectFile))
    {
        const auto settings = ProjectFile::readSettings (backup);
        juce::int64 time = 0;

        if (settings.hasProperty (ProjectFile::backupOf))
        {
            if (settings[ProjectFile::backupOf].toString() != follows)
                continue;

            time = (juce::int64) settings[ProjectFile::backupTime];
        }
        else
        {
            // Written by an older version, which kept no record: only its time can tell.
            time = backup.getLastModificationTime().toMilliseconds();

            if (time <= projectFile.getLastModificationTime().toMilliseconds())
                continue;
        }

        juce::int64 number = 0;
        parseBackupNumber (backup.getFileName(), prefix, number);
        found.push_back ({ backup, time, number });
    }

    // Newest first; of two written in the same millisecond, the higher number was later.
    std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b)
    {
        return a.time != b.time ? a.time > b.time : a.number > b.number;
    });

    juce::Array<juce::File> result;

    for (const auto& f : found)
        result.add (f.file);

    return result;
}

juce::File AutoSave::getNewestBackup (const juce::File& projectFile, const ProjectFile::Digest& fileDigest)
{
    const auto newer = findNewerBackups (projectFile, fileDigest);
    return newer.isEmpty() ? projectFile : newer.getFirst();
}

bool AutoSave::hasNewerBackup (const juce::File& projectFile, const ProjectFile::Digest& fileDigest)
{
    // Each was written because the show held what the file did not (a damaged one too:
    // the loader refuses it and says so).
    return ! findNewerBackups (projectFile, fileDigest).isEmpty();
}

void AutoSave::deleteNewerBackups (const juce::File& projectFile, const ProjectFile::Digest& fileDigest)
{
    for (const auto& backup : findNewerBackups (projectFile, fileDigest))
        backup.deleteFile();
}

void AutoSave::recordBackup (juce::ValueTree& settings, const ProjectFile::Digest& fileDigest)
{
    settings.setProperty (ProjectFile::backupOf, hexOf (fileDigest), nullptr);
    settings.setProperty (ProjectFile::backupTime, juce::Time::currentTimeMillis(), nullptr);
}
