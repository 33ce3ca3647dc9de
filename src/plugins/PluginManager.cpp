/*
 * Keeps the catalogue of known plug-ins in step with a settings file on disk, and makes plug-in
 * instances that it then tracks by weak reference. List changes are written by a lambda passed to
 * PluginListStore::update(): the edit functions parse the stored value again inside it, while the
 * save functions write what memory holds. A new instance passes from the format manager into a
 * PluginContainer, is noted in loadedPlugins and in the recent list, and goes to the caller, who
 * owns it. Editor pictures are captured to a file first and then, if allowed, queued on
 * imageThread, which also runs the downloads.
 */
#include "plugins/PluginManager.h"
#include "engine/AppSettings.h"
#include "engine/InputChecks.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"
#include "plugins/PluginListStore.h"
#include "plugins/PluginThumbnail.h"
#include "ui/ScreenCapture.h"

#include <juce_gui_basics/juce_gui_basics.h>

PluginManager::PluginManager (PluginEnvironment* environmentToUse)
    : crashMarkerFile (getSettingsFile (crashMarkerFileName)),
      environment (environmentToUse)
{
    // The formats go in before the file is read: reading ends by dropping each entry whose format
    // is not registered, so with an empty format manager the whole list in memory would be lost.
    formatManager.addFormat (new juce::VSTPluginFormat());
    formatManager.addFormat (new juce::VST3PluginFormat());

    openPluginListFile();
}

PluginManager::~PluginManager()
{
    // The thread was handed knownPlugins by startImageDownload(), so it stops before anything else
    // is let go. Clearing loadedPlugins drops weak references only; the containers live on with
    // their owners.
    imageThread.stop();
    loadedPlugins.clear();
    recentPlugins.clear();
    pluginListFile.reset();
}

//==============================================================================
void PluginManager::openPluginListFile()
{
    // The framework reads the file as it opens it: the shape check goes first.
    pluginListFile = InputChecks::openSettingsFile (getSettingsFile (pluginListFileName), PluginListStore::getOptions());
    // The outcome is dropped here; reloadKnownPluginList() runs the same steps and hands it to its
    // caller.
    reloadChecked();
}

juce::Result PluginManager::reloadKnownPluginList()
{
    // Having no open file counts as success: there is nothing to read, and the list in memory
    // stays.
    if (pluginListFile == nullptr)
        return juce::Result::ok();

    return reloadChecked();
}

// Shared by opening and reloading, and needs pluginListFile to be set. On success memory follows
// the file; on failure the file may have to follow memory.
juce::Result PluginManager::reloadChecked()
{
    const auto result = PluginListStore::reload (*pluginListFile);

    if (result.failed())
    {
        // A damaged file has been moved aside: what we hold in memory becomes the new
        // file, so that neither the catalogue nor the recent list goes with it. When the
        // file was only locked, or could not be moved, we keep what we have.
        if (! pluginListFile->getFile().exists())
        {
            // Pruned before saving, so that the new file does not start with plug-ins that are
            // gone. loadRecentPlugins() must not run on this path, since it begins by emptying the
            // very list that is to be saved.
            removeMissingPlugins();
            saveKnownPluginList();
            saveRecentPlugins();
        }

        return result;
    }

    // The list must be read before it is pruned. The pruning changes memory only: the file keeps
    // the dropped entries, and editCatalogue() reads them back in, until
    // removeMissingPluginsAndSave() or saveKnownPluginList() writes the list without them.
    readKnownPluginList();
    removeMissingPlugins();
    loadRecentPlugins();
    return result;
}

// This replaces rather than merges: recreateFromXml() empties the list and its blacklist before
// filling them, so changes held only in memory are lost once a stored value is found.
void PluginManager::readKnownPluginList()
{
    // A missing or unreadable value leaves the list as it is.
    if (auto xml = InputChecks::parseXmlValue (*pluginListFile, knownPluginListKey))
        knownPlugins.recreateFromXml (*xml);
}

bool PluginManager::saveKnownPluginList()
{
    if (pluginListFile == nullptr)
        return false;

    // No reading comes before this write. After the list was cleared, a fresh reading would bring
    // the cleared entries straight back.
    return PluginListStore::update (*pluginListFile, [this]
    {
        if (auto xml = knownPlugins.createXml())
            pluginListFile->setValue (knownPluginListKey, xml->toString());   // with the UTF-8 header
    });
}

bool PluginManager::editCatalogue (const std::function<void (juce::KnownPluginList&)>& edit)
{
    if (pluginListFile == nullptr)
        return false;

    // The edit works on knownPlugins itself, not on a copy, so memory keeps the change even when
    // the write then fails. The edit is captured by reference, so the lambda has to run before
    // this function returns.
    return PluginListStore::update (*pluginListFile, [this, &edit]
    {
        readKnownPluginList();
        edit (knownPlugins);

        if (auto xml = knownPlugins.createXml())
            pluginListFile->setValue (knownPluginListKey, xml->toString());
    });
}

bool PluginManager::storeFailedList()
{
    if (pluginListFile == nullptr)
        return false;

    return PluginListStore::update (*pluginListFile, [this]
    {
        // Writes the kept list as it stands, replacing whatever the file has gained since it was
        // read; editFailedList() is the one that reads first.
        if (failedList != nullptr)
            pluginListFile->setValue (failedPluginListKey, failedList.get());
        else
            pluginListFile->removeValue (failedPluginListKey);
    });
}

bool PluginManager::editFailedList (const std::function<void (juce::XmlElement&)>& edit)
{
    if (pluginListFile == nullptr)
        return false;

    return PluginListStore::update (*pluginListFile, [this, &edit]
    {
        auto list = InputChecks::parseXmlValue (*pluginListFile, failedPluginListKey);

        // A missing, unparsable or differently named value is replaced by an empty element, so the
        // edit can rely on the tag name.
        if (list == nullptr || ! list->hasTagName ("FAILEDPLUGINS"))
            list = std::make_unique<juce::XmlElement> ("FAILEDPLUGINS");

        edit (*list);
        // The value is set before the move, because the move leaves the local pointer null.
        pluginListFile->setValue (failedPluginListKey, list.get());
        failedList = std::move (list);
    });
}

bool PluginManager::removeMissingPluginsAndSave()
{
    // The static overload prunes the list it is given, here the one just read from the file, so
    // entries added by a scan in another process are checked too.
    return editCatalogue ([this] (juce::KnownPluginList& list) { removeMissingPlugins (list, formatManager); });
}

bool PluginManager::blacklistCrashedPlugins()
{
    if (! crashMarkerFile.existsAsFile() || pluginListFile == nullptr)
        return false;

    if (PluginListStore::isScanRunning (PluginListStore::getFile()))
        return false;

    // The marker holds one entry per line; blank lines are dropped, so a marker with nothing else
    // in it counts as empty.
    juce::StringArray crashed;
    crashed.addLines (crashMarkerFile.loadFileAsString());
    crashed.removeEmptyStrings();

    // An empty marker counts as saved without touching the list: it is deleted, yet the function
    // returns false. With two entries, both are blacklisted in one update, and the function
    // returns true if that was written.
    const auto saved = crashed.isEmpty()
                     || editCatalogue ([&crashed] (juce::KnownPluginList& list)
                                       {
                                           for (const auto& file : crashed)
                                               list.addToBlacklist (file);
                                       });

    // Until the blacklist is on disk the marker is the only record of the crash.
    if (saved)
        crashMarkerFile.deleteFile();

    return saved && ! crashed.isEmpty();
}

void PluginManager::removeMissingPlugins()
{
    removeMissingPlugins (knownPlugins, formatManager);
}

void PluginManager::removeMissingPlugins (juce::KnownPluginList& list, juce::AudioPluginFormatManager& formats)
{
    // Looping over a copy lets removeType() change the list without upsetting the indices.
    const auto types = list.getTypes();

    for (int i = types.size(); --i >= 0;)
    {
        const auto& type = types.getReference (i);
        juce::AudioPluginFormat* format = nullptr;

        // The first format registered under the name wins; the null test keeps a later one from
        // replacing it.
        for (auto* f : formats.getFormats())
            if (format == nullptr && f->getName() == type.pluginFormatName)
                format = f;

        // The null test has to come first, as there is no format to ask otherwise. With only the
        // constructor's two formats registered, an entry naming any other format is dropped here.
        if (format == nullptr || ! format->doesPluginStillExist (type))
            list.removeType (type);
    }
}

//==============================================================================
void PluginManager::loadRecentPlugins()
{
    recentPlugins.clear();

    if (pluginListFile == nullptr)
        return;

    // The keys run from RecentPlugin0 to RecentPlugin4, newest first. Empty ones are skipped and
    // the rest close up: values under 0 and 2 alone become entries 0 and 1.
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

    PluginListStore::update (*pluginListFile, [this]
    {
        for (int n = 0; n < recentPlugins.size(); ++n)
            pluginListFile->setValue (recentPluginKeyPrefix + juce::String (n), recentPlugins[n]);
    });
}

//==============================================================================
std::unique_ptr<PluginContainer> PluginManager::createPluginInstance (const juce::PluginDescription& description,
                                                                      double sampleRate, int blockSize,
                                                                      juce::String& errorMessage)
{
    // The format manager picks the first format of the description's name that
    // accepts its file, and leaves its own message when there is none.
    auto instance = formatManager.createPluginInstance (description, sampleRate, blockSize, errorMessage);

    // The general text is used only when the format manager left none, so a more exact message
    // survives. The format name goes in after translation, which keeps the text to be looked up
    // the same for all formats.
    if (instance == nullptr)
    {
        if (errorMessage.isEmpty())
            errorMessage = juce::translate ("Unable to load XXX plug-in file").replace ("XXX", description.pluginFormatName);

        return {};
    }

    auto container = std::make_unique<PluginContainer> (std::move (instance), environment);
    // Only a weak reference is kept. Ownership leaves with the return value, and deleting the
    // container later turns this entry null without a call to the manager.
    loadedPlugins.add (container.get());

    const auto identifier = description.createIdentifierString();

    // A plug-in already in the list keeps its place, so loading the third one again does not move
    // it to the front. A sixth goes in at index 0 and pushes the last one out. The file is written
    // only when the list changed.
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

    // The exact search covers the whole list before the looser one starts, so a mere look-alike
    // earlier in the list cannot win over the exact entry.
    for (const auto& type : types)
        if (type.createIdentifierString() == identifierString)
            return std::make_unique<juce::PluginDescription> (type);

    // A plug-in whose file moved keeps its format, name and unique id; the file hash
    // (the third part) is not compared. Names holding "-" shift the parts.
    const auto tokens = juce::StringArray::fromTokens (identifierString, "-", {});

    // "VST3-Reverb-1a2b3c-5f" gives four parts: format, name, file hash and unique id. With fewer
    // than four there is no id to compare.
    if (tokens.size() < 4)
        return {};

    for (const auto& type : types)
    {
        // A description without a uniqueId is compared by its older id. The comparison is made on
        // hex text, as in the identifier: an id of 95 matches "5f".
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
    // The reference to a deleted container reads as null. Sweeping these out before counting or
    // indexing makes both cover live containers only.
    loadedPlugins.removeIf ([] (const juce::WeakReference<PluginContainer>& p) { return p.get() == nullptr; });
}

PluginContainer* PluginManager::getPluginById (int id)
{
    // Dead entries are skipped here, not removed. The id is compared as unsigned, so -1 would
    // match 0xffffffff.
    for (auto& p : loadedPlugins)
        if (auto* container = p.get())
            if (container->getId() == (juce::uint32) id)
                return container;

    return nullptr;
}

int PluginManager::indexOfPlugin (const PluginContainer* plugin)
{
    // Purging first makes the index agree with getPlugin(), and means that a null argument finds
    // no dead entry and gives -1.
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
    // The purge can shift indices: once the second of three containers is deleted, the third
    // answers to index 1. An index is therefore good only until a container is deleted or removed.
    purgeDeletedPlugins();
    return juce::isPositiveAndBelow (index, loadedPlugins.size()) ? loadedPlugins.getReference (index).get()
                                                                  : nullptr;
}

void PluginManager::removePlugin (const PluginContainer* plugin)
{
    // Dead entries go in the same pass, so a null argument removes just those.
    loadedPlugins.removeIf ([plugin] (const juce::WeakReference<PluginContainer>& p)
                            {
                                return p.get() == plugin || p.get() == nullptr;
                            });
}

//==============================================================================
juce::URL PluginManager::getDatabaseEndpoint()
{
    return thumbnailDbAccess::makeEndpoint (AppSettings::get().getValue (thumbnailDbAccess::serverAddressKey));
}

bool PluginManager::captureComponentToJpeg (juce::Component& component, const juce::File& file)
{
    if (file == juce::File() || component.getWidth() <= 0 || component.getHeight() <= 0)
        return false;

    // A plug-in's editor is mostly the plug-in's own native window, which its
    // component's painting never shows: only the window's pixels picture it. Covered,
    // hidden or reaching past the screen there is no true picture, and nothing is kept.
    const auto image = ScreenCapture::grabComponentWindow (component);

    // The picture is encoded in memory, so a failed grab or encoding leaves the disk untouched.
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat format;

    if (! image.isValid() || ! format.writeImageToStream (image, jpeg))
        return false;

    // The target is replaced only once all bytes are in the temporary file. A half-written JPEG
    // would otherwise stay for good, because saveEditorThumbnail() takes any existing file as
    // done.
    juce::TemporaryFile temp (file);
    return temp.getFile().replaceWithData (jpeg.getData(), jpeg.getDataSize())
        && temp.overwriteTargetFileWithTemporary();
}

void PluginManager::saveEditorThumbnail (PluginContainer* container)
{
    if (container == nullptr || container->getPlugin() == nullptr)
        return;

    // This asks for the editor that is already open and creates none, so the call has to come
    // while the editor is showing.
    auto* editor = container->getPlugin()->getActiveEditor();

    if (editor == nullptr)
        return;

    const auto description = container->getPluginDescription();
    const auto file = PluginThumbnail::getFile (description);

    // An existing picture ends the matter before the upload too: a picture is offered only right
    // after its capture, and allowing uploads later does not send the older ones from here.
    if (file == juce::File() || file.existsAsFile())
        return;

    if (! captureComponentToJpeg (*editor, file))
        return;

    // Nothing leaves the machine unless the user has allowed it.
    if (! AppSettings::get().getBoolValue (thumbnailDbAccess::uploadThumbnailsKey, false))
        return;

    imageThread.queueUpload (getDatabaseEndpoint(), file, container->getPluginIdentifierString(),
                             description.descriptiveName, description.pluginFormatName,
                             description.manufacturerName);
}

void PluginManager::clearThumbnails (UserPrompts& prompts)
{
    // Only files are touched: nothing here can be gone by the answer.
    prompts.askOkCancelAsync ("Clear Plugin Thumbnails", "Do you want to clear the plugin images in the plugin menu?", {}, {},
                              [] (bool yes)
                              {
                                  const auto folder = PluginThumbnail::getFolder();

                                  if (! yes || folder == juce::File())
                                      return;

                                  // The folder itself is deleted along with its files, so it is
                                  // made again for later captures to write into.
                                  folder.deleteRecursively();
                                  folder.createDirectory();
                              });
}

void PluginManager::startImageDownload()
{
    const auto endpoint = getDatabaseEndpoint();

    // An empty endpoint also stops an exchange already under way, for example after the server
    // address was cleared in the settings.
    if (endpoint.isEmpty())
    {
        imageThread.stop();
        return;
    }

    imageThread.startDownload (endpoint, knownPlugins);
}
