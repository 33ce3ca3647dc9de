#include "plugins/PluginListStore.h"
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

PluginListStore::ScopedLock::ScopedLock (const juce::File& listFile, int timeoutMs)
{
    if (listFile == juce::File())
        return;

    const auto lockFile = listFile.getSiblingFile (listFile.getFileName() + ".lock");
    handle = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (handle < 0)
        return;

    // flock goes with the process: a scanner that crashes while holding it frees it.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (::flock (handle, LOCK_EX | LOCK_NB) != 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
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

bool PluginListStore::update (juce::PropertiesFile& file, const std::function<void()>& edit)
{
    const ScopedLock lock (file.getFile());

    if (! lock.isLocked())
        return false;

    file.reload();
    edit();
    return file.save();
}

bool PluginListStore::reload (juce::PropertiesFile& file)
{
    const ScopedLock lock (file.getFile());

    if (! lock.isLocked())
        return false;

    return file.reload();
}
