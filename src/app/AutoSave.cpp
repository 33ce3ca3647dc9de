#include "app/AutoSave.h"
#include "app/ProjectFile.h"
#include "app/QvProject.h"
#include "engine/AppSettings.h"
#include "engine/DebugLog.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginManager.h"
#include "app/DataModule.h"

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
}

//==============================================================================
/** One backup step as the writer's thread gets it: the tree made in one pass, and
    what it is compared with. */
struct AutoSave::Job
{
    juce::ValueTree root;
    std::vector<ProjectFile::Digests> stored;
    QvProject::StateStandIns standIns;
    bool untitled = false;
    std::optional<ProjectFile::Digests> lastWritten;
    juce::Array<juce::File> writtenSinceStored;
    juce::File projectFile, backup, oldFile;
    bool force = false;
    juce::uint32 generation = 0;

    enum class Outcome { none, backAtTheFile, written, tooBig, failed };
    Outcome outcome = Outcome::none;
    ProjectFile::Digests digests;
    juce::int64 size = 0;

    /** Any thread; touches nothing of the model, only the tree it was given. */
    void run()
    {
        if (! force)
        {
            digests = QvProject::digestsOf (root, standIns);

            if (QvProject::matchesStoredState (digests, stored, untitled))
            {
                // Back at what the file holds: what was backed up since is older.
                for (const auto& file : writtenSinceStored)
                    if (file.existsAsFile())
                        file.deleteFile();

                outcome = Outcome::backAtTheFile;
                root = {};
                return;
            }

            if (lastWritten.has_value() && ! writtenSinceStored.isEmpty() && *lastWritten == digests)
            {
                root = {};
                return;
            }
        }

        if (! isExistingFile (projectFile))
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
        const auto result = ProjectFile::write (root, backup);
        root = {};

        if (result.failed())
        {
            outcome = Outcome::failed;
            return;
        }

        if (force)
            digests = {};

        if (oldFile != backup && oldFile.existsAsFile())
            oldFile.deleteFile();

        outcome = Outcome::written;
    }
};

/** The thread "ShowBackup": runs one job at a time and tells the message thread when
    it is done. */
class AutoSave::Writer  : private juce::Thread
{
public:
    explicit Writer (AutoSave& owner)
        : juce::Thread ("ShowBackup"),
          autoSave (&owner)
    {
    }

    ~Writer() override
    {
        signalThreadShouldExit();
        wake.signal();
        stopThread (-1);
    }

    bool isRunning() const noexcept     { return running.load(); }

    void start (std::unique_ptr<Job> newJob)
    {
        {
            const juce::ScopedLock sl (lock);
            job = std::move (newJob);
            done.reset();
            running = true;
        }

        if (! isThreadRunning())
            startThread();

        wake.signal();
    }

    void waitUntilDone()
    {
        while (running.load())
            done.wait (100);
    }

    /** The finished job, once; null while one runs or when it was taken. */
    std::unique_ptr<Job> takeFinished()
    {
        const juce::ScopedLock sl (lock);

        if (running.load())
            return {};

        return std::move (finished);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            wake.wait (-1);

            std::unique_ptr<Job> current;

            {
                const juce::ScopedLock sl (lock);
                current = std::move (job);
            }

            if (current == nullptr)
                continue;

            current->run();

            {
                const juce::ScopedLock sl (lock);
                finished = std::move (current);
                running = false;
            }

            done.signal();

            juce::MessageManager::callAsync ([target = autoSave]
            {
                if (auto* a = target.get())
                    a->takeOutcome();
            });
        }
    }

    juce::WeakReference<AutoSave> autoSave;
    juce::CriticalSection lock;
    std::unique_ptr<Job> job, finished;
    std::atomic<bool> running { false };
    juce::WaitableEvent wake, done { true };
};

/** The plug-ins of one step still to be asked, a few each message-loop pass. */
struct AutoSave::Turns  : private juce::AsyncUpdater
{
    explicit Turns (AutoSave& owner) : autoSave (owner) {}
    ~Turns() override      { cancelPendingUpdate(); }

    void next()            { triggerAsyncUpdate(); }

    PluginSnapshot::StatePass pass;
    juce::Array<juce::WeakReference<PluginContainer>> toAsk;
    int nextToAsk = 0;
    // Then the tree, an element or more a pass.
    juce::ValueTree root;
    int nextElement = 0;

private:
    void handleAsyncUpdate() override   { autoSave.askInTurns(); }

    AutoSave& autoSave;
};

//==============================================================================
AutoSave::AutoSave (QvProject& p)
    : backupCount (readBackupCount()),
      project (p)
{
    setEnabled (AppSettings::get().getBoolValue (IDs::autoSaveEnable, enabledByDefault));
}

AutoSave::~AutoSave()
{
    masterReference.clear();
    stopTimer();
    turns.reset();

    // A running write ends before the program goes on: its file is then whole.
    if (writer != nullptr)
        writer->waitUntilDone();

    writer.reset();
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
        // A step still asking is dropped; a write under way ends first (a close or a
        // quit must not take the file from under it).
        turns.reset();
        waitForWrite();
    }
    else if (enabled)
    {
        startFromSettings();
    }
}

bool AutoSave::isTickRunning() const noexcept
{
    return turns != nullptr || (writer != nullptr && writer->isRunning());
}

bool AutoSave::isWriting() const noexcept
{
    return writer != nullptr && writer->isRunning();
}

void AutoSave::timerCallback()
{
    // A project being closed or rebuilt is no state worth a backup, and its file
    // may already be the next project's.
    if (paused || project.isBusy() || isTickRunning())
        return;

    // The outcome of the last write, when its message has not come yet.
    takeOutcome();

    // A project never saved has no backup folder (its file is checked on the writer's
    // thread: a stat may wait for the disk).
    if (project.getProjectFile().getFullPathName().isEmpty())
        return;

    turns = std::make_unique<Turns> (*this);

    if (auto* plugins = project.getDataModule().getPluginManager())
        for (int i = 0; i < plugins->getNumPlugins(); ++i)
            if (auto* plugin = plugins->getPlugin (i))
                turns->toAsk.add (plugin);

    askInTurns();
}

void AutoSave::askInTurns()
{
    if (turns == nullptr)
        return;

    // A close or a load began between two turns: its model is no state to back up.
    if (paused || project.isBusy())
    {
        turns.reset();
        return;
    }

    // Each plug-in's answer, and each element of the tree, costs what it costs; the turn
    // ends after the one that passed the time, and the messages that came meanwhile go
    // first. A plug-in added meanwhile is asked when its element is made.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto timeIsUp = [start] { return juce::Time::getMillisecondCounterHiRes() - start >= turnMilliseconds; };

    while (turns->nextToAsk < turns->toAsk.size())
    {
        if (auto* plugin = turns->toAsk.getReference (turns->nextToAsk++).get())
            turns->pass.capture (*plugin);

        if (timeIsUp())
        {
            turns->next();
            return;
        }
    }

    if (! turns->root.isValid())
        turns->root = project.createStoredRoot();

    while (turns->nextElement < QvProject::numStoredElements)
    {
        project.addStoredElements (turns->pass, turns->root, turns->nextElement++, 1);

        if (timeIsUp() && turns->nextElement < QvProject::numStoredElements)
        {
            turns->next();
            return;
        }
    }

    handOver();
}

std::unique_ptr<AutoSave::Job> AutoSave::makeJob (bool onlyWhenChanged, bool force)
{
    const auto projectFile = project.getProjectFile();
    const auto folder = getBackupFolder (projectFile);

    auto job = std::make_unique<Job>();
    job->stored = project.getStoredStates();
    job->standIns = project.getUnmovedStates();
    job->untitled = projectFile.getFullPathName().isEmpty();
    job->lastWritten = lastWritten;
    job->writtenSinceStored = writtenSinceStored;
    job->projectFile = projectFile;
    job->backup = folder.getChildFile (makeBackupFileName (projectFile, counter));
    job->oldFile = folder.getChildFile (makeBackupFileName (projectFile, (juce::int64) counter + 1 - backupCount - 1));
    job->force = force && ! onlyWhenChanged;
    job->generation = storedGeneration;
    return job;
}

void AutoSave::handOver()
{
    // The turns made the tree from what they captured; the states are shared with it,
    // not copied.
    auto pass = std::move (turns);

    if (paused || project.isBusy())
        return;

    auto job = makeJob (false, false);
    job->root = pass->root;
    numAskedInLastTick = pass->pass.getNumAsked();
    pass.reset();

    if (writer == nullptr)
        writer = std::make_unique<Writer> (*this);

    writer->start (std::move (job));
}

void AutoSave::finishTick()
{
    if (turns != nullptr)
    {
        // The rest at once.
        while (turns->nextToAsk < turns->toAsk.size())
            if (auto* plugin = turns->toAsk.getReference (turns->nextToAsk++).get())
                turns->pass.capture (*plugin);

        if (! turns->root.isValid())
            turns->root = project.createStoredRoot();

        project.addStoredElements (turns->pass, turns->root, turns->nextElement,
                                   QvProject::numStoredElements - turns->nextElement);
        turns->nextElement = QvProject::numStoredElements;
        handOver();
    }

    waitForWrite();
}

void AutoSave::waitForWrite()
{
    if (writer != nullptr)
        writer->waitUntilDone();

    takeOutcome();
}

void AutoSave::takeOutcome()
{
    if (writer == nullptr)
        return;

    const auto job = writer->takeFinished();

    if (job == nullptr)
        return;

    applyOutcome (*job);
}

void AutoSave::applyOutcome (const Job& job)
{
    const bool current = job.generation == storedGeneration;

    switch (job.outcome)
    {
        case Job::Outcome::backAtTheFile:
            if (current)
                projectStored();
            break;

        case Job::Outcome::written:
            if (current)
            {
                writtenSinceStored.addIfNotAlreadyThere (job.backup);

                if (job.force)
                    lastWritten.reset();
                else
                    lastWritten = job.digests;
            }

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

        case Job::Outcome::failed:
        case Job::Outcome::none:
            break;
    }
}

void AutoSave::projectStored() noexcept
{
    writtenSinceStored.clear();
    lastWritten.reset();
    ++storedGeneration;
}

void AutoSave::dropBackupsOfThisRun()
{
    for (const auto& backup : writtenSinceStored)
        if (backup.existsAsFile())
            backup.deleteFile();

    projectStored();
}

bool AutoSave::writeBackup (bool onlyWhenChanged)
{
    if (project.isBusy())
        return false;

    turns.reset();
    waitForWrite();

    if (! isExistingFile (project.getProjectFile()))
        return false;

    PluginSnapshot::StatePass pass;
    auto job = makeJob (onlyWhenChanged, true);
    job->root = project.makeStoredTree (pass);
    job->run();
    applyOutcome (*job);
    return job->outcome == Job::Outcome::written;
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

juce::File AutoSave::getNewestBackup (const juce::File& projectFile)
{
    if (! isExistingFile (projectFile))
        return projectFile;

    const auto prefix = projectFile.getFileNameWithoutExtension() + "_Backup_";
    auto newest = projectFile;
    auto newestTime = projectFile.getLastModificationTime().toMilliseconds();
    juce::int64 newestNumber = 0;

    for (const auto& backup : findBackups (projectFile))
    {
        const auto time = backup.getLastModificationTime().toMilliseconds();
        juce::int64 number = 0;
        parseBackupNumber (backup.getFileName(), prefix, number);

        // Same time: the higher number was written later.
        if (time > newestTime || (time == newestTime && newest != projectFile && number > newestNumber))
        {
            newest = backup;
            newestTime = time;
            newestNumber = number;
        }
    }

    return newest;
}

bool AutoSave::hasNewerBackup (const juce::File& projectFile)
{
    if (! isExistingFile (projectFile))
        return false;

    const auto candidate = getNewestBackup (projectFile);

    if (candidate == projectFile || ! candidate.existsAsFile()
         || candidate.getLastModificationTime().toMilliseconds() <= projectFile.getLastModificationTime().toMilliseconds())
        return false;

    // Only one that holds something the file does not is worth the question (a backup
    // written by an older program, or before the show got back to what was saved).
    const auto backupContent = ProjectFile::digestsOf (candidate);
    const auto fileContent = ProjectFile::digestsOf (projectFile);
    return ! backupContent.has_value() || ! fileContent.has_value() || backupContent->whole != fileContent->whole;
}

void AutoSave::deleteNewerBackups (const juce::File& projectFile)
{
    if (! isExistingFile (projectFile))
        return;

    const auto t0 = projectFile.getLastModificationTime().toMilliseconds();

    for (const auto& backup : findBackups (projectFile))
        if (backup.getLastModificationTime().toMilliseconds() > t0)
            backup.deleteFile();
}
