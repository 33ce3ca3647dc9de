#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** The plug-in list file "PluginsX64.xml" is shared by the host and every scanner run,
    each a process of its own. Whoever writes it takes the lock below, reads the file
    afresh, changes only what it means to change and writes it back, so that no writer
    undoes another's work with an old copy. Any thread, but one writer per process at a
    time (the lock is not re-entrant).
*/
namespace PluginListStore
{
    /** The properties-file options both programs open the list with. */
    juce::PropertiesFile::Options getOptions();

    /** "PluginsX64.xml" in the settings folder. */
    juce::File getFile();

    /** Holds an exclusive lock on the list file's lock file (beside it) while it lives.
        Waits up to the timeout for another process to let go. */
    class ScopedLock
    {
    public:
        explicit ScopedLock (const juce::File& listFile, int timeoutMs = 10000);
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

    /** Under the lock: reloads the file from disk. */
    bool reload (juce::PropertiesFile& file);
}
