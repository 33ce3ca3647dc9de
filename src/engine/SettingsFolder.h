#pragma once

#include <juce_core/juce_core.h>

/** The per-user settings folder "orvelle/Corvane 2/" under the XDG config home
    ($XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config).
    Any thread; it only looks at and creates folders.
*/
juce::File getSettingsFolder();

/** Fails, with the message to show, when the settings folder's path is not valid UTF-8:
    the program cannot name such a folder and must not start on it. getSettingsFolder()
    and getSettingsFile() then answer File(). */
juce::Result checkSettingsFolderPath();

/** The file of that name in the settings folder; the name may hold sub-folders
    ("Thumbnails/" and a file name). The file's folder is created when missing, the
    file itself is not.

    A name that could leave the settings folder (one that starts with "/" or "~",
    has a ".." part, or reaches outside through a link, dangling or not) is refused: the result is
    then the empty juce::File(), for which every read and write fails, and no folder
    is created.
*/
juce::File getSettingsFile (const juce::String& name);
