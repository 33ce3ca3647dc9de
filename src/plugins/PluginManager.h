#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/PluginContainer.h"
#include "engine/PluginEnvironment.h"
#include "plugins/thumbnailDbAccess.h"

#include <functional>

class UserPrompts;

/** The host's catalogue of plug-ins and its registry of plug-in instances.

    It owns the plug-in formats (VST, then VST3), the known plug-in list and the
    plug-in list file "PluginsX64.xml" that it shares with the scanner program, the
    path of the scanner's crash marker, and the list of recently used plug-ins. Every
    plug-in the host loads is created here and wrapped in a PluginContainer; stored
    plug-in ids are resolved here.

    The list file is shared with scanner runs in other processes: every change of the
    catalogue is written at once, under the list file's lock, onto a fresh reading of
    the file (editCatalogue), so that neither side undoes the other's work.

    The registry never owns a container: chains and the graph do. It holds weak
    references, so a container deleted without being removed first is simply no
    longer found. Message thread only.
*/
namespace juce { class Component; }

class PluginManager : public juce::ChangeListener
{
public:
    // Names in the plug-in list file and the settings folder.
    static constexpr const char* pluginListFileName = "PluginsX64.xml";
    static constexpr const char* crashMarkerFileName = "CrashedPlugs.xml";
    static constexpr const char* knownPluginListKey = "KnownPluginList";
    static constexpr const char* failedPluginListKey = "FailedPluginList";
    static constexpr const char* recentPluginKeyPrefix = "RecentPlugin";

    static constexpr int maxRecentPlugins = 5;

    /** Builds the formats and reads the plug-in list file. The environment (the data
        module) is handed to every container made here. */
    explicit PluginManager (PluginEnvironment* environment);

    /** Writes nothing: every change was saved when it was made, and a scan still
        running in another process may have added to the file since. */
    ~PluginManager() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    /** Opens "PluginsX64.xml" anew, rebuilds the known list from it, drops plug-ins
        whose files are gone, and reads the recent list. */
    void openPluginListFile();

    /** Re-reads the open file from disk, as openPluginListFile() does. A damaged file
        is refused: it is moved aside, the list in memory stays and is written to a new
        file, and the result says what happened. */
    juce::Result reloadKnownPluginList();

    /** Replaces the file's list with the one in memory, under the lock, and saves at
        once. For clearing the list; other changes go through editCatalogue(). */
    bool saveKnownPluginList();

    /** Re-reads the list from the file under its lock, lets the edit change it, and
        writes it back before letting go. False when the file could not be written. */
    bool editCatalogue (const std::function<void (juce::KnownPluginList&)>& edit);

    /** Stores the kept failed list as "FailedPluginList" (removes the key when there
        is none), under the lock, at once. */
    bool storeFailedList();

    /** Re-reads "FailedPluginList" under the lock, lets the edit change it (a
        "FAILEDPLUGINS" element, empty when none was stored) and stores it; the kept
        failed list then holds what was stored. */
    bool editFailedList (const std::function<void (juce::XmlElement&)>& edit);

    /** Takes the known plug-ins whose format is gone or whose file no longer exists out
        of the list, and saves. */
    bool removeMissingPluginsAndSave();

    /** Blacklists every plug-in the crash marker names and saves the list; the marker
        is deleted only once that save succeeded. While a scan runs the marker names the
        file being loaded, not a crash: nothing is done then. False when nothing was
        saved. */
    bool blacklistCrashedPlugins();

    /** The editor's own window as the plug-in's thumbnail, once per plug-in; then, when
        the user allows uploads and a server is set, offers it to the database. */
    void saveEditorThumbnail (PluginContainer* container);

    /** Asks, then empties the "Thumbnails" folder. */
    void clearThumbnails (UserPrompts& prompts);

    /** Fetches images for the known plug-ins lacking one; nothing without a server. */
    void startImageDownload();
    bool isImageExchangeRunning() const         { return imageThread.isThreadRunning(); }
    double& getImageDownloadProgress() noexcept { return imageThread.getProgress(); }
    thumbnailDbAccess& getImageThread() noexcept { return imageThread; }

    /** The database endpoint from the settings; empty when none is set or usable. */
    static juce::URL getDatabaseEndpoint();

    /** Writes the pixels of the component's own window as a JPEG, through a temporary
        file; false, writing nothing, when it is not showing, another window covers it
        or it reaches past the screen. */
    static bool captureComponentToJpeg (juce::Component& component, const juce::File& file);

    /** Creates the plug-in and wraps it in a new container that is then in the
        registry; the recent list gets its identifier first when it lacks it.
        Returns nullptr with the framework's error text when the plug-in's format is
        missing or the instance cannot be made; nothing changes then. */
    std::unique_ptr<PluginContainer> createPluginInstance (const juce::PluginDescription& description,
                                                           double sampleRate, int blockSize,
                                                           juce::String& errorMessage);

    /** The known description with this identifier string, else the first whose
        format, name and unique id match the string's parts, else nullptr. */
    std::unique_ptr<juce::PluginDescription> findPluginDescription (const juce::String& identifierString) const;

    // The registry of loaded containers, in load order.
    PluginContainer* getPluginById (int id);
    int indexOfPlugin (const PluginContainer* plugin);
    int getNumPlugins();
    PluginContainer* getPlugin (int index);
    /** Takes every occurrence out; never deletes the container. */
    void removePlugin (const PluginContainer* plugin);

    /** Identifier strings, newest first. */
    juce::StringArray getRecentPlugins() const      { return recentPlugins; }

    juce::AudioPluginFormatManager& getFormatManager() noexcept    { return formatManager; }
    juce::KnownPluginList& getKnownPluginList() noexcept            { return knownPlugins; }
    juce::File getCrashMarkerFile() const                           { return crashMarkerFile; }
    juce::PropertiesFile* getPluginListFile() const noexcept        { return pluginListFile.get(); }

    /** The last "FailedPluginList" the list window read; may be nullptr. */
    juce::XmlElement* getFailedList() const noexcept                { return failedList.get(); }
    void setFailedList (std::unique_ptr<juce::XmlElement> newList)  { failedList = std::move (newList); }

private:
    void readKnownPluginList();
    juce::Result reloadChecked();
    void removeMissingPlugins();
    static void removeMissingPlugins (juce::KnownPluginList& list, juce::AudioPluginFormatManager& formats);
    void loadRecentPlugins();
    void saveRecentPlugins();
    void purgeDeletedPlugins();

    juce::File crashMarkerFile;
    std::unique_ptr<juce::XmlElement> failedList;
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;
    std::unique_ptr<juce::PropertiesFile> pluginListFile;
    PluginEnvironment* environment;
    juce::Array<juce::WeakReference<PluginContainer>> loadedPlugins;
    juce::StringArray recentPlugins;
    thumbnailDbAccess imageThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginManager)
};
