#include "plugins/PluginListStore.h"
#include "engine/InputChecks.h"
#include "engine/SettingsFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

juce::PropertiesFile::Options PluginListStore::getOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    return options;
}

juce::File PluginListStore::getFile()
{
    return getSettingsFile ("PluginsX64.xml");
}

juce::File PluginListStore::getLockFile (const juce::File& listFile)
{
    return listFile.getSiblingFile (listFile.getFileName() + ".lock");
}

juce::File PluginListStore::getScanLockFile (const juce::File& listFile)
{
    return listFile.getSiblingFile (listFile.getFileName() + ".scan.lock");
}

PluginListStore::ScopedLock::ScopedLock (const juce::File& lockFile, int timeoutMs)
{
    if (lockFile == juce::File())
        return;

    lockFile.getParentDirectory().createDirectory();
    handle = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (handle < 0)
        return;

    // flock goes with the process: a scanner that crashes while holding it frees it.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (::flock (handle, LOCK_EX | LOCK_NB) != 0)
    {
        if (timeoutMs <= 0 || juce::Time::getMillisecondCounter() > end)
        {
            ::close (handle);
            handle = -1;
            return;
        }

        juce::Thread::sleep (5);
    }
}

PluginListStore::ScopedLock::~ScopedLock()
{
    if (handle >= 0)
    {
        ::flock (handle, LOCK_UN);
        ::close (handle);
    }
}

namespace
{
    // The framework's reader must never see a damaged file: it is moved aside and the
    // reading goes on without it.
    juce::Result reloadChecked (juce::PropertiesFile& file)
    {
        const auto check = InputChecks::checkSettingsFile (file.getFile());

        if (check.failed())
        {
            const InputChecks::DamagedFile damaged { file.getFile(), InputChecks::setAside (file.getFile()),
                                                     check.getErrorMessage() };
            InputChecks::noteDamagedFile (damaged);

            if (damaged.setAsideAs == juce::File())
            {
                // Could not be moved: keep what is in memory rather than read it.
                return juce::Result::fail (damaged.original.getFileName() + " (" + damaged.reason + ")");
            }

            file.reload();   // nothing on disk now: empty
            return juce::Result::fail (damaged.original.getFileName() + " (" + damaged.reason + "), kept as "
                                         + damaged.setAsideAs.getFileName());
        }

        file.reload();
        return juce::Result::ok();
    }
}

bool PluginListStore::update (juce::PropertiesFile& file, const std::function<void()>& edit)
{
    if (file.getFile() == juce::File())   // a damaged file that could not be moved aside
        return false;

    const ScopedLock lock (getLockFile (file.getFile()));

    if (! lock.isLocked())
        return false;

    // A damaged file is set aside and the edit starts from an empty one; one that
    // could not be moved is never overwritten.
    if (reloadChecked (file).failed() && file.getFile().exists())
        return false;

    edit();
    return file.save();
}

juce::Result PluginListStore::reload (juce::PropertiesFile& file)
{
    if (file.getFile() == juce::File())
        return juce::Result::fail ("the plug-in list is damaged and could not be set aside");

    const ScopedLock lock (getLockFile (file.getFile()));

    if (! lock.isLocked())
        return juce::Result::fail ("the plug-in list is locked by another program");

    return reloadChecked (file);
}

bool PluginListStore::isScanRunning (const juce::File& listFile)
{
    const ScopedLock lock (getScanLockFile (listFile), 0);
    return ! lock.isLocked();
}
