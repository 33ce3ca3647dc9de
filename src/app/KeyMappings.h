#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The user's key mappings in "KeyCommands.xml" of the settings folder, stored in
    the framework's key-mapping form as differences from the default keys.

    The main window restores them once at start, after every command is registered;
    the shortcut editor saves them after the user has changed them. Message thread.
*/
struct KeyMappings
{
    /** "KeyCommands.xml" in the settings folder. */
    static juce::File getFile();

    /** Applies the mappings stored in the file. A missing file, one that is no XML
        or one that holds no key mappings changes nothing and returns false. */
    static bool restoreFromFile (juce::KeyPressMappingSet& mappings, const juce::File& file = getFile());

    /** Writes the differences from the default keys (through a temporary file, so a
        failed write leaves the previous file as it was). */
    static juce::Result saveToFile (const juce::KeyPressMappingSet& mappings, const juce::File& file = getFile());
};
