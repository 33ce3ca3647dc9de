/*
 * Maps a plug-in to its image file by name alone, so no index of stored images is kept.
 */
#include "plugins/PluginThumbnail.h"
#include "engine/SettingsFolder.h"

juce::String PluginThumbnail::hashText (const juce::String& descriptiveName)
{
    // Unsigned, so overflow wraps as defined: "ab" gives 97 * 31 + 98 = 3105, written "c21".
    juce::uint32 hash = 0;

    for (auto t = descriptiveName.getCharPointer(); ! t.isEmpty();)
        hash = hash * 31u + (juce::uint32) t.getAndAdvance();

    return juce::String::toHexString ((juce::int64) hash);
}

juce::String PluginThumbnail::fileName (const juce::String& formatName, const juce::String& descriptiveName)
{
    return formatName + "-" + hashText (descriptiveName) + ".jpg";
}

juce::File PluginThumbnail::getFile (const juce::PluginDescription& description)
{
    return getSettingsFile ("Thumbnails/" + fileName (description.pluginFormatName, description.descriptiveName));
}

juce::File PluginThumbnail::getFolder()
{
    // Only the parent is used; "x" is never created here.
    return getSettingsFile ("Thumbnails/x").getParentDirectory();
}
