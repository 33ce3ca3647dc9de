#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points XDG_CONFIG_HOME (and so the settings folder) at a fresh temporary folder
    while it lives; puts the old value back and deletes the folder afterwards. Tests
    run as parallel processes, so each needs settings files of its own.
*/
struct ScopedConfigHome
{
    explicit ScopedConfigHome (const juce::String& prefix = "config")
    {
        const char* old = std::getenv ("XDG_CONFIG_HOME");
        hadPrevious = old != nullptr;
        previous = hadPrevious ? juce::String (old) : juce::String();

        folder = juce::File::createTempFile (prefix);
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (hadPrevious)
            ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        folder.deleteRecursively();
    }

    ScopedConfigHome (const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator= (const ScopedConfigHome&) = delete;

    juce::File folder;
    bool hadPrevious = false;
    juce::String previous;
};
