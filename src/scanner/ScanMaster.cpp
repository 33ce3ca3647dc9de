/*
 * Drives a plug-in scan from a timer and merges what it finds into a settings file shared with
 * other processes. The given paths become a queue of jobs, or a chosen format's folders are kept
 * for a directory scanner; both routes lead to tryToBegin, which retries until it holds the scan
 * lock, rereads the known list and calls startScan. From then on timerCallback spends two ticks on
 * a file, one to announce it and one to load it, and mergeFile writes the list after each load.
 * When nothing is left, scanFinished saves the failures, releases the lock and calls onFinished.
 * knownList is this run's own copy; values in the shared file are set inside
 * PluginListStore::update.
 */
#include "scanner/ScanMaster.h"
#include "engine/InputChecks.h"
#include "engine/SettingsFolder.h"
#include "plugins/PluginListStore.h"
#include "plugins/PluginManager.h"

#include <cstdlib>
#include <limits.h>
#include <stdlib.h>

ScanMaster::ScanMaster (int formatIndex)
{
    setUp();

    // A negative index leaves the object idle, with the known list read but no lock taken; scanFor
    // can still start a scan later.
    if (formatIndex >= 0)
        scanFor (formatIndex);
}

ScanMaster::ScanMaster (const juce::StringArray& files, bool recordFailures)
    : fileMode (true), recordFileFailures (recordFailures)
{
    setUp();

    for (const auto& path : files)
    {
        const juce::File f (path);
        bool anyFormatTakesIt = false;

        // The path is offered to the formats as it stands before it is treated as a folder. A
        // plug-in bundle that is itself a directory is therefore queued whole and not opened.
        for (auto* format : formats.getFormats())
            anyFormatTakesIt = anyFormatTakesIt || format->fileMightContainThisPluginType (path);

        juce::StringArray candidates (path);

        // a folder no format takes is looked into, one level deep
        if (! anyFormatTakesIt && f.isDirectory())
        {
            candidates.clear();

            for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false))
                candidates.add (child.getFullPathName());
        }

        for (const auto& candidate : candidates)
        {
            bool taken = false;

            // There is no early exit: a file that both formats accept becomes two jobs, one for
            // each format.
            for (auto* format : formats.getFormats())
            {
                if (format->fileMightContainThisPluginType (candidate))
                {
                    jobs.add ({ format, candidate });
                    taken = true;
                }
            }

            if (! taken && recordFileFailures)
                failedFiles.addIfNotAlreadyThere (candidate);
        }
    }

    // Called even when no job was queued. The run then still takes the lock, saves the rejected
    // files if they are recorded, and reports that it has finished.
    tryToBegin();
}

void ScanMaster::setUp()
{
    crashMarkerFile = getSettingsFile (PluginManager::crashMarkerFileName);
    // The order of these two calls fixes the index that scanFor takes, so a new format belongs
    // after them.
    formats.addFormat (new juce::VSTPluginFormat());
    formats.addFormat (new juce::VST3PluginFormat());

    pluginListFile = InputChecks::openSettingsFile (PluginListStore::getFile(), PluginListStore::getOptions());
    readKnownList();
}

void ScanMaster::readKnownList()
{
    // Reloading comes first so that the parse below sees what other processes have written. If no
    // list can be parsed, knownList keeps what it has.
    PluginListStore::reload (*pluginListFile);

    if (auto xml = InputChecks::parseXmlValue (*pluginListFile, PluginManager::knownPluginListKey))
        knownList.recreateFromXml (*xml);
}

bool ScanMaster::tryToBegin()
{
    scanLock = std::make_unique<PluginListStore::ScopedLock> (PluginListStore::getScanLockFile (PluginListStore::getFile()), 0);

    // A failed attempt does not hold up the message thread: the lock object is dropped and the
    // timer comes back here through timerCallback every 250 ms.
    if (! scanLock->isLocked())
    {
        scanLock.reset();

        // Only the first failed attempt is broadcast, so the polling does not repaint the window
        // four times a second.
        if (! waitingForLock)
        {
            waitingForLock = true;
            sendChangeMessage();
        }

        startTimer (250);
        return false;
    }

    // Cleared before the scan starts, since timerCallback turns back to tryToBegin for as long as
    // this flag is set.
    waitingForLock = false;
    stopTimer();

    // What another run found while we waited, and its crash marker, are ours now.
    readKnownList();

    if (scanFormat != nullptr)
    {
        // Copied before the scanner exists, because the scanner's constructor blacklists the files
        // named in the crash marker. The difference between the two lists is what mergeFile later
        // adds to the file.
        const auto blacklistedBefore = knownList.getBlacklistedFiles();
        scanner = std::make_unique<juce::PluginDirectoryScanner> (knownList, *scanFormat, scanPath, true, crashMarkerFile, false);
        // Replaces the file list the scanner collected by itself with one that holds each linked
        // file once.
        scanner->setFilesOrIdentifiersToScan (withoutLinkedDuplicates (scanFormat->searchPathsForPlugins (scanPath, true, false)));

        // what the crash marker made the scanner blacklist must reach the shared file too
        for (const auto& file : knownList.getBlacklistedFiles())
            if (! blacklistedBefore.contains (file))
                newlyBlacklisted.add (file);
    }

    startScan();
    return true;
}

juce::StringArray ScanMaster::withoutLinkedDuplicates (const juce::StringArray& files)
{
    juce::StringArray kept, keys;

    for (const auto& file : files)
    {
        juce::String key = file;

        // With a null buffer realpath allocates the result, which has to be freed here. It returns
        // null for a path that does not resolve, and the unchanged string then serves as the key.
        if (char* resolved = ::realpath (file.toRawUTF8(), nullptr))
        {
            key = juce::String::fromUTF8 (resolved);
            std::free (resolved);
        }

        // keys and kept run in parallel, so an index in one fits the other. Example:
        // "/a/link.vst3" points to "/b/x.vst3" and comes first, so the link is kept under the key
        // "/b/x.vst3". When "/b/x.vst3" itself follows, it is found at index 0, equals its key and
        // replaces the link.
        const auto index = keys.indexOf (key);

        if (index < 0)
        {
            keys.add (key);
            kept.add (file);
        }
        else if (file == key)
        {
            kept.set (index, file);   // the path without a link in it is the one to list
        }
    }

    return kept;
}

ScanMaster::~ScanMaster()
{
    // The timer stops first so that no tick meets a half-dismantled scan. The scanner refers to
    // knownList and to a format, so it goes before them. scanLock, if still held, is released
    // after this body, when the list file is already closed.
    stopTimer();
    scanner.reset();
    pluginListFile.reset();
}

//==============================================================================
bool ScanMaster::askForFolders (juce::AudioPluginFormat& format, juce::FileSearchPath& path)
{
    // The folders are remembered per format, and the format's default locations are used until
    // some have been saved.
    const auto key = "lastPluginScanPath_" + format.getName();
    path = juce::FileSearchPath (pluginListFile->getValue (key, format.getDefaultLocationsToSearch().toString()));

    // The variable counts as soon as it is set, even to an empty string, and its folders are saved
    // just like those from the dialog.
    if (const char* preset = std::getenv (presetFoldersVariable))
    {
        path = juce::FileSearchPath (juce::String::fromUTF8 (preset));
    }
    else
    {
        // The editor is declared before the dialog, which does not own it, so that it outlives the
        // dialog that shows it.
        juce::FileSearchPathListComponent editor;
        editor.setPath (path);
        editor.setSize (500, 300);

        juce::AlertWindow dialog ("Select folders to scan...", {}, juce::MessageBoxIconType::NoIcon);
        dialog.addCustomComponent (&editor);
        dialog.addButton ("Scan", 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        dialog.setAlwaysOnTop (true);
        dialog.toFront (true);

        // Cancel and Escape both give 0; the saved folders then stay as they were.
        if (dialog.runModalLoop() == 0)
            return false;

        path = editor.getPath();
    }

    const auto text = path.toString();
    PluginListStore::update (*pluginListFile, [this, &key, &text] { pluginListFile->setValue (key, text); });
    return true;
}

void ScanMaster::scanFor (int formatIndex)
{
    if (formatIndex >= formats.getNumFormats())
        return;

    auto* format = formats.getFormat (formatIndex);
    juce::FileSearchPath path;

    // A format without default locations gets no dialog and is scanned with an empty path.
    // Cancelling the dialog returns before any member changes, so no scan begins and onFinished is
    // not called.
    if (format->getDefaultLocationsToSearch().getNumPaths() > 0 && ! askForFolders (*format, path))
        return;

    // Kept in members because the lock may be granted many ticks later, and tryToBegin builds the
    // scanner from them only then.
    scanFormat = format;
    scanPath = path;
    scanner.reset();
    tryToBegin();
}

void ScanMaster::startScan()
{
    if (scanning || (scanner == nullptr && ! fileMode))
        return;

    inTimer = false;
    scanning = true;
    finished = false;

    // In file mode the constructor has already put rejected files in here, and clearing would lose
    // them.
    if (! fileMode)
        failedFiles.clear();

    // The first file is handled from the message loop, not from this call, so a constructor that
    // started the scan can return first.
    startTimer (1);
}

void ScanMaster::timerCallback()
{
    if (waitingForLock)
    {
        tryToBegin();
        return;
    }

    // Loading a plug-in may run a nested message loop that fires this timer again. inTimer turns
    // such a tick away, and the setter below restores the flag on every return.
    if (inTimer || ! scanning)
        return;

    const juce::ScopedValueSetter<bool> guard (inTimer, true);

    // With an empty queue the index is out of range, for which juce::Array gives a default Job
    // with a null format; the name is then empty.
    if (fileMode)
        pluginBeingScanned = jobs[nextJob].format != nullptr
                               ? jobs[nextJob].format->getNameOfPluginFromIdentifier (jobs[nextJob].file) : juce::String();
    else
        pluginBeingScanned = scanFormat->getNameOfPluginFromIdentifier (scanner->getNextPluginFileThatWillBeScanned());

    // Announce the file and let the window paint it now, before the plug-in can block
    // the thread: a plug-in that hangs is then named on the screen. The 50 ms pause lets
    // the window system finish the previous picture. A nested message loop would do the
    // same, but the framework's Linux loop loses events when one runs inside a timer
    // callback.
    if (! announced)
    {
        announced = true;
        sendSynchronousChangeMessage();
        startTimer (50);
        return;
    }

    // Second tick for this file. Clearing the flag makes the next file go through its own
    // announcement.
    announced = false;
    sendSynchronousChangeMessage();
    startTimer (1);

    bool more = false;

    if (fileMode)
    {
        if (nextJob < jobs.size())
            scanOneJob (jobs.getReference (nextJob++));

        more = nextJob < jobs.size();
    }
    else
    {
        // The first argument makes the scanner pass over files whose list entries are up to date.
        // The empty name given to mergeFile merges the whole list.
        more = scanner->scanNextFile (true, pluginBeingScanned);
        mergeFile ({});
    }

    if (! more)
    {
        stopTimer();

        // The scanner owns its list of failures, so they are copied out before it is deleted.
        if (scanner != nullptr)
            failedFiles.addArray (scanner->getFailedFiles());

        scanner.reset();
        scanFinished();
    }
}

void ScanMaster::scanOneJob (const Job& job)
{
    // The marker holds one path per line. This job's path is moved to the end before loading and
    // taken out afterwards, while paths from earlier crashes stay. Example: with A and B in the
    // file, a job for A writes B, A; once A has loaded, only B is left. If the process dies in
    // between, A is still there for the next scan.
    auto crashed = juce::StringArray::fromLines (crashMarkerFile.loadFileAsString());
    crashed.removeEmptyStrings();
    crashed.removeString (job.file);
    crashed.add (job.file);
    crashMarkerFile.replaceWithText (crashed.joinIntoString ("\n"), true, true, "\n");

    // the user asked for this file: whatever the list says, load it again, and list
    // only what it holds now
    knownList.removeFromBlacklist (job.file);

    // getTypes returns a copy, so removing inside the loop is fine. The format is compared too, so
    // that entries another format found in the same file survive.
    for (const auto& type : knownList.getTypes())
        if (type.fileOrIdentifier == job.file && type.pluginFormatName == job.format->getName())
            knownList.removeType (type);

    juce::OwnedArray<juce::PluginDescription> found;
    knownList.scanAndAddFile (job.file, false, found, *job.format);

    crashed.removeString (job.file);
    crashMarkerFile.replaceWithText (crashed.joinIntoString ("\n"), true, true, "\n");

    // An empty result counts as a failure, whether the file did not load or held no plug-in.
    if (found.isEmpty() && recordFileFailures)
        failedFiles.addIfNotAlreadyThere (job.file);

    mergeFile (job.file);
}

void ScanMaster::mergeFile (const juce::String& file)
{
    // Our whole list goes on top of what is on disk now: descriptions are replaced by
    // identity, nothing another writer added is lost. The file scanned in file mode
    // loses its old entries first, so a plug-in that changed leaves no stale row.
    const auto ours = knownList.getTypes();

    PluginListStore::update (*pluginListFile, [&]
    {
        juce::KnownPluginList onDisk;

        if (auto xml = InputChecks::parseXmlValue (*pluginListFile, PluginManager::knownPluginListKey))
            onDisk.recreateFromXml (*xml);

        // The match is on the file alone, across formats. Nothing is lost when a file has two
        // jobs, because the finds of the first are still in ours and are added again below.
        if (file.isNotEmpty())
        {
            for (const auto& type : onDisk.getTypes())
                if (type.fileOrIdentifier == file)
                    onDisk.removeType (type);

            onDisk.removeFromBlacklist (file);
        }

        for (const auto& type : ours)
            if (file.isEmpty() || type.fileOrIdentifier == file)
                onDisk.addType (type);

        for (const auto& bad : newlyBlacklisted)
            onDisk.addToBlacklist (bad);

        if (auto xml = onDisk.createXml())
            pluginListFile->setValue (PluginManager::knownPluginListKey, xml->toString());
    });
}

void ScanMaster::saveFailures()
{
    failedFiles.removeEmptyStrings();

    // A run without failures leaves the stored list untouched.
    if (failedFiles.isEmpty())
        return;

    PluginListStore::update (*pluginListFile, [this]
    {
        auto failed = InputChecks::parseXmlValue (*pluginListFile, PluginManager::failedPluginListKey);

        // A folder scan starts a new list of failures; a file scan adds to the stored one and
        // starts anew only if that cannot be parsed.
        if (failed == nullptr || ! fileMode)
            failed = std::make_unique<juce::XmlElement> ("FAILEDPLUGINS");

        for (const auto& path : failedFiles)
        {
            if (fileMode)
                for (auto* old = failed->getFirstChildElement(); old != nullptr;)
                {
                    // Fetched before the removal, which deletes the element and with it the link
                    // to its neighbour.
                    auto* next = old->getNextElement();

                    if (old->getStringAttribute ("file") == path)
                        failed->removeChildElement (old, true);

                    old = next;
                }

            auto* entry = failed->createNewChildElement ("PLUGIN");
            entry->setAttribute ("name", juce::File (path).getFileName());
            entry->setAttribute ("file", path);
        }

        pluginListFile->setValue (PluginManager::failedPluginListKey, failed.get());
    });
}

void ScanMaster::scanFinished()
{
    // The flags change first, so listeners that ask for the status get the final text. The lock
    // goes only after the failures are saved, so a waiting run reads complete results. onFinished
    // comes last and must not delete this object directly: timerCallback's guard still writes to
    // inTimer after it returns.
    scanning = false;
    finished = true;
    sendChangeMessage();
    saveFailures();
    scanLock.reset();

    if (onFinished)
        onFinished();
}

//==============================================================================
juce::String ScanMaster::getStatusText() const
{
    if (finished)
        return "Scan Complete";

    if (waitingForLock)
        return "Waiting for another scan to end...";

    if (scanning)
        return pluginBeingScanned;

    return "-";
}

double ScanMaster::getProgress() const
{
    if (finished)
        return 1.0;

    if (scanning)
    {
        // nextJob moves on only after both broadcasts for a file. While the third of four jobs is
        // announced it is 2, which gives 0.5.
        if (fileMode)
            return jobs.isEmpty() ? 1.0 : (double) nextJob / (double) jobs.size();

        if (scanner != nullptr)
            return (double) scanner->getProgress();
    }

    return 0.0;
}
