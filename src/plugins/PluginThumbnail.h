#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Where a plug-in's menu image lives: "Thumbnails/" + format name + "-" + hash text +
    ".jpg" in the settings folder. The capture, the database client and the chooser all
    name the file this way. Any thread.
*/
namespace PluginThumbnail
{
    /** The 32-bit hash (h = h * 31 + code point, wrapping) in lower-case hexadecimal
        without leading zeros: "abc" gives "17862". */
    juce::String hashText (const juce::String& descriptiveName);

    juce::String fileName (const juce::String& formatName, const juce::String& descriptiveName);

    /** The file in the settings folder; creates "Thumbnails" when it is missing. */
    juce::File getFile (const juce::PluginDescription& description);

    /** "Thumbnails" in the settings folder. */
    juce::File getFolder();
}
