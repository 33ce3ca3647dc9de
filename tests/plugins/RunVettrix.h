#pragma once

// Runs the real scanner program of the build on folders or files and reads what it wrote,
// so that tests take their plug-in descriptions from an out-of-process scan.

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugins/PluginListStore.h"
#include "plugins/PluginManager.h"

#include <cstdlib>

namespace RunVettrix
{
    inline juce::File program()    { return juce::File (CORVANE_BUILD_DIR "/bin/Vettrix"); }

    /** Runs Vettrix with the arguments and the folders preset (its folder dialog would
        wait for a click); false when it had to be killed after the timeout. */
    inline bool run (const juce::StringArray& args, const juce::String& folders, int timeoutMs)
    {
        ::setenv ("CORVANE_VETTRIX_FOLDERS", folders.toRawUTF8(), 1);
        juce::ChildProcess child;
        juce::StringArray all (program().getFullPathName());
        all.addArray (args);
        const auto started = child.start (all, 0);
        ::unsetenv ("CORVANE_VETTRIX_FOLDERS");

        if (! started)
            return false;

        if (child.waitForProcessToFinish (timeoutMs))
            return true;

        child.kill();
        return false;
    }

    /** The known plug-ins of the shared list file in the settings folder. */
    inline juce::Array<juce::PluginDescription> readList()
    {
        juce::PropertiesFile file (PluginListStore::getFile(), PluginListStore::getOptions());
        juce::KnownPluginList list;

        if (auto xml = file.getXmlValue (PluginManager::knownPluginListKey))
            list.recreateFromXml (*xml);

        return list.getTypes();
    }
}
