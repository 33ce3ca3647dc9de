/*
 * Loads and saves the key mappings as XML in the settings folder; loading reports by bool, saving
 * by a Result.
 */
#include "app/KeyMappings.h"

#include "engine/InputChecks.h"
#include "engine/SettingsFolder.h"

juce::File KeyMappings::getFile()
{
    return getSettingsFile ("KeyCommands.xml");
}

bool KeyMappings::restoreFromFile (juce::KeyPressMappingSet& mappings, const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    if (auto xml = InputChecks::readSettingsXmlFile (file))
        return mappings.restoreFromXml (*xml);

    return false;
}

juce::Result KeyMappings::saveToFile (const juce::KeyPressMappingSet& mappings, const juce::File& file)
{
    // An empty File gets a message of its own, before any XML is built.
    if (file == juce::File())
        return juce::Result::fail ("No settings folder for the key mappings");

    // True stores only the differences from the default keys.
    auto xml = mappings.createXml (true);

    if (xml == nullptr || ! xml->writeTo (file))
        return juce::Result::fail ("Could not write " + file.getFullPathName());

    return juce::Result::ok();
}
