#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** The plug-in list file "PluginsX64.xml" is shared by the host and every scanner run,
    each a process of its own. Whoever writes it takes the lock below, reads the file
    afresh, changes only what it means to change and writes it back, so that no writer
    undoes another's work with an old copy. Any thread, but one writer per process at a
    time (the lock is not re-entrant).

    Every reading checks the file's shape first: a damaged file is moved aside and noted
    (never handed to the framework's reader), and the reading goes on as if it were missing.

    A second lock, the scan lock, is held by a scanner run for its whole scan, so that
    only one scan runs at a time, and so that the crash marker (which names the file being
    loaded) is only read as a record of a crash while no scan holds it.
*/
namespace PluginListStore
{
    /** The properties-file options both programs open the list with. */
    juce::PropertiesFile::Options getOptions();

    /** "PluginsX64.xml" in the settings folder. */
    juce::File getFile();

    /** The list file's write lock ("PluginsX64.xml.lock") and scan lock
        ("PluginsX64.xml.scan.lock"), beside it. */
    juce::File getLockFile (const juce::File& listFile);
    juce::File getScanLockFile (const juce::File& listFile);

    /** Holds an exclusive lock on a lock file while it lives. Waits up to the timeout
        for another process to let go (0: one try). The kernel lets go of it when the
        process ends, crashed or not. */
    class ScopedLock
    {
    public:
        explicit ScopedLock (const juce::File& lockFile, int timeoutMs = 10000);
        ~ScopedLock();

        bool isLocked() const noexcept   { return handle >= 0; }

    private:
        int handle = -1;
        JUCE_DECLARE_NON_COPYABLE (ScopedLock)
    };

    /** Under the lock: reloads the file from disk, runs the edit on it and saves it.
        False (and nothing written) when the lock could not be had, false too when the
        save failed. */
    bool update (juce::PropertiesFile& file, const std::function<void()>& edit);

    /** Under the lock: reloads the file from disk. Fails when the lock could not be had
        (the file is left as it was in memory), and when the file on disk was damaged:
        it has then been moved aside, the message says where, and the file in memory is
        empty. */
    juce::Result reload (juce::PropertiesFile& file);

    /** True while some scanner run holds the scan lock. */
    bool isScanRunning (const juce::File& listFile);
}
