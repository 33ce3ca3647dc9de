#include "engine/SettingsFolder.h"

#include <climits>
#include <cstdlib>

namespace
{
    juce::File configHome()
    {
        // JUCE's userApplicationDataDirectory ignores $XDG_CONFIG_HOME on Linux
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

        if (juce::File::isAbsolutePath (xdg) && xdg.startsWithChar ('/'))
            return juce::File (xdg);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    }

    bool namesOnlyChildren (const juce::String& name)
    {
        if (name.startsWithChar ('/') || name.startsWithChar ('~'))
            return false;

        auto parts = juce::StringArray::fromTokens (name, "/", {});

        return ! parts.contains ("..");
    }

    /** The real path of a file's deepest existing ancestor, links resolved. */
    juce::String realPathOfExistingPart (juce::File f)
    {
        while (! f.exists() && f.getParentDirectory() != f)
            f = f.getParentDirectory();

        char resolved[PATH_MAX];

        if (::realpath (f.getFullPathName().toRawUTF8(), resolved) == nullptr)
            return {};

        return juce::String::fromUTF8 (resolved);
    }

    bool staysInside (const juce::File& file, const juce::File& folder)
    {
        if (file != folder && ! file.isAChildOf (folder))
            return false;

        const auto realFolder = realPathOfExistingPart (folder);
        const auto realFile = realPathOfExistingPart (file);

        if (realFolder.isEmpty() || realFile.isEmpty())
            return false;

        return realFile == realFolder || realFile.startsWith (realFolder + "/")
                || juce::File (realFolder).isAChildOf (juce::File (realFile));  // existing part lies above the folder
    }
}

juce::File getSettingsFolder()
{
    auto folder = configHome().getChildFile ("orvelle").getChildFile ("Corvane 2");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File getSettingsFile (const juce::String& name)
{
    if (! namesOnlyChildren (name))
        return {};

    const auto folder = getSettingsFolder();
    const auto file = folder.getChildFile (name);

    if (! staysInside (file, folder))
        return {};

    const auto parent = file.getParentDirectory();

    if (! parent.isDirectory())
        parent.createDirectory();

    // a link created between the check and here could still point out; look again
    if (! staysInside (file, folder))
        return {};

    return file;
}
