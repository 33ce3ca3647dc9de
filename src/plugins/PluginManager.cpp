#include "plugins/PluginManager.h"
#include "engine/SettingsFolder.h"

namespace
{
    juce::PropertiesFile::Options pluginListFileOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        return options;
    }
}

PluginManager::PluginManager (PluginEnvironment* environmentToUse)
    : crashMarkerFile (getSettingsFile (crashMarkerFileName)),
      environment (environmentToUse)
{
    formatManager.addFormat (new juce::VSTPluginFormat());
    formatManager.addFormat (new juce::VST3PluginFormat());

    openPluginListFile();
}

PluginManager::~PluginManager()
{
    saveKnownPluginList();
    loadedPlugins.clear();
    recentPlugins.clear();
    pluginListFile.reset();
}

//==============================================================================
void PluginManager::openPluginListFile()
{
    pluginListFile = std::make_unique<juce::PropertiesFile> (getSettingsFile (pluginListFileName),
                                                             pluginListFileOptions());
    readKnownPluginList();
    removeMissingPlugins();
    loadRecentPlugins();
}

void PluginManager::reloadKnownPluginList()
{
    if (pluginListFile == nullptr)
        return;

    pluginListFile->reload();
    readKnownPluginList();
    removeMissingPlugins();
    loadRecentPlugins();
}

void PluginManager::readKnownPluginList()
{
    // A missing or unreadable value leaves the list as it is.
    if (auto xml = pluginListFile->getXmlValue (knownPluginListKey))
        knownPlugins.recreateFromXml (*xml);
}

void PluginManager::saveKnownPluginList()
{
    if (pluginListFile == nullptr)
        return;

    if (auto xml = knownPlugins.createXml())
        pluginListFile->setValue (knownPluginListKey, xml->toString());   // with the UTF-8 header

    pluginListFile->saveIfNeeded();
}

juce::AudioPluginFormat* PluginManager::findFormat (const juce::String& formatName) const
{
    for (auto* format : formatManager.getFormats())
        if (format->getName() == formatName)
            return format;

    return nullptr;
}

void PluginManager::removeMissingPlugins()
{
    const auto types = knownPlugins.getTypes();

    for (int i = types.size(); --i >= 0;)
    {
        const auto& type = types.getReference (i);
        auto* format = findFormat (type.pluginFormatName);

        if (format == nullptr || ! format->doesPluginStillExist (type))
            knownPlugins.removeType (type);
    }
}

//==============================================================================
void PluginManager::loadRecentPlugins()
{
    recentPlugins.clear();

    if (pluginListFile == nullptr)
        return;

    for (int n = 0; n < maxRecentPlugins; ++n)
    {
        const auto value = pluginListFile->getValue (recentPluginKeyPrefix + juce::String (n));

        if (value.isNotEmpty())
            recentPlugins.add (value);
    }
}

void PluginManager::saveRecentPlugins()
{
    if (pluginListFile == nullptr)
        return;

    for (int n = 0; n < recentPlugins.size(); ++n)
        pluginListFile->setValue (recentPluginKeyPrefix + juce::String (n), recentPlugins[n]);

    pluginListFile->saveIfNeeded();
}

//==============================================================================
std::unique_ptr<PluginContainer> PluginManager::createPluginInstance (const juce::PluginDescription& description,
                                                                      double sampleRate, int blockSize,
                                                                      juce::String& errorMessage)
{
    // The format manager picks the first format of the description's name that
    // accepts its file, and leaves its own message when there is none.
    auto instance = formatManager.createPluginInstance (description, sampleRate, blockSize, errorMessage);

    if (instance == nullptr)
    {
        if (errorMessage.isEmpty())
            errorMessage = juce::translate ("Unable to load XXX plug-in file").replace ("XXX", description.pluginFormatName);

        return {};
    }

    auto container = std::make_unique<PluginContainer> (std::move (instance), environment);
    loadedPlugins.add (container.get());

    const auto identifier = description.createIdentifierString();

    if (! recentPlugins.contains (identifier))
    {
        recentPlugins.insert (0, identifier);

        while (recentPlugins.size() > maxRecentPlugins)
            recentPlugins.remove (recentPlugins.size() - 1);

        saveRecentPlugins();
    }

    return container;
}

std::unique_ptr<juce::PluginDescription> PluginManager::findPluginDescription (const juce::String& identifierString) const
{
    const auto types = knownPlugins.getTypes();

    for (const auto& type : types)
        if (type.createIdentifierString() == identifierString)
            return std::make_unique<juce::PluginDescription> (type);

    // A plug-in whose file moved keeps its format, name and unique id; the file hash
    // (the third part) is not compared. Names holding "-" shift the parts.
    const auto tokens = juce::StringArray::fromTokens (identifierString, "-", {});

    if (tokens.size() < 4)
        return {};

    for (const auto& type : types)
    {
        const auto uid = type.uniqueId != 0 ? type.uniqueId : type.deprecatedUid;

        if (tokens[0] == type.pluginFormatName && tokens[1] == type.name
             && tokens[3] == juce::String::toHexString (uid))
            return std::make_unique<juce::PluginDescription> (type);
    }

    return {};
}

//==============================================================================
void PluginManager::purgeDeletedPlugins()
{
    loadedPlugins.removeIf ([] (const juce::WeakReference<PluginContainer>& p) { return p.get() == nullptr; });
}

PluginContainer* PluginManager::getPluginById (int id)
{
    for (auto& p : loadedPlugins)
        if (auto* container = p.get())
            if (container->getId() == (juce::uint32) id)
                return container;

    return nullptr;
}

int PluginManager::indexOfPlugin (const PluginContainer* plugin)
{
    purgeDeletedPlugins();

    for (int i = 0; i < loadedPlugins.size(); ++i)
        if (loadedPlugins.getReference (i).get() == plugin)
            return i;

    return -1;
}

int PluginManager::getNumPlugins()
{
    purgeDeletedPlugins();
    return loadedPlugins.size();
}

PluginContainer* PluginManager::getPlugin (int index)
{
    purgeDeletedPlugins();
    return juce::isPositiveAndBelow (index, loadedPlugins.size()) ? loadedPlugins.getReference (index).get()
                                                                  : nullptr;
}

void PluginManager::removePlugin (const PluginContainer* plugin)
{
    loadedPlugins.removeIf ([plugin] (const juce::WeakReference<PluginContainer>& p)
                            {
                                return p.get() == plugin || p.get() == nullptr;
                            });
}
