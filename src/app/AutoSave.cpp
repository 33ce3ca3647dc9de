#include "app/AutoSave.h"
#include "app/ProjectFile.h"
#include "app/QvProject.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"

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
AutoSave::AutoSave (QvProject& p)
    : backupCount (readBackupCount()),
      project (p)
{
    setEnabled (AppSettings::get().getBoolValue (IDs::autoSaveEnable, enabledByDefault));
}

AutoSave::~AutoSave()
{
    stopTimer();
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
        stopTimer();
    else if (enabled)
        startFromSettings();
}

void AutoSave::timerCallback()
{
    // A project being closed or rebuilt is no state worth a backup, and its file
    // may already be the next project's. One that holds what its file holds needs none:
    // a backup of it would only be offered at the next open as if it held more.
    if (paused || project.isBusy())
        return;

    // Back at what the file holds (a show run whose cues came back to it): what this run
    // backed up since is older than the file's state, and must not be offered as newer.
    if (! project.hasChanged())
    {
        dropBackupsOfThisRun();
        return;
    }

    // Nothing new since the last backup: the older ones are kept rather than rotated out.
    if (! writtenSinceStored.isEmpty() && project.describeContent() == lastWrittenContent)
        return;

    writeBackup();
}

void AutoSave::projectStored() noexcept
{
    writtenSinceStored.clear();
    lastWrittenContent.reset();
}

void AutoSave::dropBackupsOfThisRun()
{
    for (const auto& backup : writtenSinceStored)
        if (backup.existsAsFile())
            backup.deleteFile();

    projectStored();
}

bool AutoSave::writeBackup()
{
    if (project.isBusy())
        return false;

    const auto projectFile = project.getProjectFile();

    if (! isExistingFile (projectFile))
        return false;

    auto folder = getBackupFolder (projectFile);

    if (! folder.isDirectory())
        folder.createDirectory();

    const auto backup = folder.getChildFile (makeBackupFileName (projectFile, counter));

    // The project file writer goes through a temporary file, so a failed write leaves
    // the folder as it was; then the older backups are all still needed, and the
    // number is used again by the next tick so that the rotation stays in step.
    if (project.doSaveProject (backup, false, false).failed())
        return false;

    writtenSinceStored.addIfNotAlreadyThere (backup);
    lastWrittenContent = project.describeContent();

    if (counter < std::numeric_limits<int>::max())
        ++counter;

    const auto oldFile = folder.getChildFile (makeBackupFileName (projectFile, (juce::int64) counter - backupCount - 1));

    if (oldFile != backup && oldFile.existsAsFile())
        oldFile.deleteFile();

    return true;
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
    const auto backupContent = ProjectFile::describeContent (candidate);
    return backupContent.isEmpty() || backupContent != ProjectFile::describeContent (projectFile);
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
