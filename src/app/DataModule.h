#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "app/ProcessorAddRemoveListener.h"
#include "engine/PluginEnvironment.h"
#include "engine/PluginLifecycle.h"

#include <functional>
#include <memory>

class AudioCore;
class AudioCueEngine;
class ControllerManager;
class CueListManager;
class GlobalSnapshotList;
class MidiHandler;
class PluginContainer;
class PluginManager;
class ProcessorChain;
class QvProcessorBase;
class QvProject;
class UiComponent;
class UserPrompts;

/** The whole model of the running program. The main window makes it and hands it to
    the main content component; every view fetches the engine objects from it and then
    calls them directly. It owns the engine and the managers, remembers the audio device
    between runs in "AudioMidiSettings.xml", tells its ProcessorAddRemoveListeners when
    plug-ins come and go, and empties the model when a project closes.

    Message thread only.
*/
class DataModule  : public juce::ReferenceCountedObject,
                    public PluginEnvironment,
                    public PluginLifecycle
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DataModule>;

    /** Builds the model in its fixed order. Without prompts every question reads as
        "No" and no file is chosen (see setUserPrompts). */
    DataModule();
    ~DataModule() override;

    /** Called once by the main content component while it is built. */
    void createGlobalSnapshotList (UiComponent* ui);

    /** Empties the model when the project closes; audio stays suspended. */
    void clearModel();

    void addProcessorAddRemoveListener (ProcessorAddRemoveListener* listener);
    void removeProcessorAddRemoveListener (ProcessorAddRemoveListener* listener);

    void restoreAudioDeviceState();
    void saveAudioDeviceState();

    /** A loaded plug-in with that id, else the chain with that id, else none. */
    QvProcessorBase* getProcessorById (juce::uint32 id);
    void selectPlugin (PluginContainer* plugin);
    void moveChainToIndex (ProcessorChain* chain, int index);

    //==============================================================================
    PluginManager* getPluginManager() override      { return pluginManager.get(); }
    AudioCore* getAudioCore() const noexcept         { return audioCore.get(); }
    AudioCueEngine* getAudioCueEngine() const noexcept { return audioCueEngine; }
    GlobalSnapshotList* getGlobalSnapshotList() const noexcept { return globalSnapshotList.get(); }
    QvProject* getProject() const noexcept           { return project.get(); }
    CueListManager* getCueListManager() const noexcept { return cueListManager.get(); }
    ControllerManager* getControllerManagerObject() const noexcept { return controllerManager.get(); }
    UiComponent* getUiComponent() const noexcept     { return uiComponent; }
    juce::AudioThumbnailCache* getThumbnailCache() const noexcept { return thumbnailCache.get(); }
    MidiHandler& getMidiHandler() const;

    /** Who answers the model's questions; the application installs the real boxes. */
    void setUserPrompts (UserPrompts* prompts);
    UserPrompts& getUserPrompts() const;

    /** False, with one line in the debug log, while the project closes, loads or waits
        for the answer to "Save Project?": what the user asked for meanwhile (a removal,
        a replace) would act on a model that is going or not yet whole. */
    bool mayEditProject (const juce::String& request) override;

    /** A removal or replace of a plug-in or chain is under way: a close asked for from
        inside it (by a listener) must not empty the model under it. */
    bool isEditingTheModel() const noexcept;

    /** Where new instance ids start: the framework's approximate millisecond counter
        unless replaced (tests pin it). */
    void setIdCounter (std::function<juce::uint32()> counter);

    //==============================================================================
    // The plug-in lifecycle.

    /** Loads the plug-in and tells the listeners processorAdded. Id 0, or an id a
        loaded plug-in or a graph node already has, takes a new one. With addToGraph
        and no chain the graph owns the container as a node under its id; otherwise
        the caller owns what is returned (a chain inserts it). None after the
        "Error loading plugin" warning. */
    PluginContainer* loadPlugin (const juce::PluginDescription& description, juce::uint32 id,
                                 bool addToGraph, ProcessorChain* chain);
    PluginContainer* loadPluginByUser (const juce::PluginDescription& description, bool addToGraph,
                                       ProcessorChain* chain);
    PluginContainer* duplicatePlugin (PluginContainer& source, bool addToGraph, ProcessorChain* chain) override;
    void duplicateProcessor (PluginContainer* plugin);
    PluginContainer* restorePlugin (const juce::ValueTree& pluginElement, bool addToGraph,
                                    bool keepStoredId, bool takeNewId, ProcessorChain* chain) override;
    bool canRestorePlugin (const juce::ValueTree& pluginElement) override;
    /** "Plugin not found" and the chooser without waiting; the replacement is loaded into
        the chain only while it is still there and wanted. */
    void restoreMissingPluginAsync (const juce::ValueTree& pluginElement, bool keepStoredId, bool takeNewId,
                                    ProcessorChain* chain, std::function<bool()> stillWanted,
                                    std::function<void (PluginContainer*)> take) override;
    /** The same for a plug-in of the graph missing from a loading project: a
        replacement picked takes the stored id and settings and becomes a graph node.
        done gets it, or none after the "Plugin missing" warning; neither is called
        once stillWanted() no longer holds. */
    void restoreMissingGraphPluginAsync (const juce::ValueTree& pluginElement, std::function<bool()> stillWanted,
                                         std::function<void (PluginContainer*)> done);
    void removePlugin (PluginContainer* plugin, bool askUser) override;
    /** Asks first when the settings say so; the question shows without waiting. */
    void replacePlugin (PluginContainer* oldPlugin, const juce::PluginDescription* replacement);
    /** The chooser without waiting; the pick is loaded and put before (or after) the
        target only while the target is still there. */
    void chooseAndInsertPluginAsync (juce::Rectangle<int> screenArea, PluginContainer* target, ProcessorChain* chain,
                                     bool before);
    void insertPluginBefore (PluginContainer* existing, PluginContainer* added, int ignored);
    void insertPluginAfter (PluginContainer* existing, PluginContainer* added, int ignored);
    void applyDefaultPatch (juce::uint32 pluginId);
    /** Reads the keys and mouse buttons held now. */
    void toggleMidiMute (QvProcessorBase* processor);
    /** Ctrl or the pop-up-menu button makes it a MIDI solo of the processor. */
    void toggleMidiMute (QvProcessorBase* processor, juce::ModifierKeys modifiers);
    void midiPanic();

    /** The plug-in chooser in a call-out box pointing at the screen area, run through
        the prompts: 60 % x 70 % of the main window (600 x 600 without one); the
        chosen plug-in or none. The ForComponent forms point at the component. */
    std::unique_ptr<juce::PluginDescription> choosePluginFromMenu (juce::Rectangle<int> screenArea);
    std::unique_ptr<juce::PluginDescription> choosePluginFromMenuForComponent (juce::Component* component);
    /** The chooser at 600 x 600; a pick is loaded by the user into the graph (or the
        chain), with the default patch when it is a graph node. */
    PluginContainer* chooseAndLoadPlugin (juce::Rectangle<int> screenArea, ProcessorChain* chain);
    PluginContainer* chooseAndLoadPluginForComponent (juce::Component* component, ProcessorChain* chain) override;

    /** The same choosers without waiting for the pick (a show may be running): the
        callback gets the plug-in picked, or none. */
    void choosePluginFromMenuAsync (juce::Rectangle<int> screenArea,
                                    std::function<void (std::unique_ptr<juce::PluginDescription>)> picked);
    void choosePluginFromMenuForComponentAsync (juce::Component* component,
                                                std::function<void (std::unique_ptr<juce::PluginDescription>)> picked);
    /** The chooser at 600 x 600; the pick is loaded by the user into the graph, or into
        the chain while it is still there, and handed to the callback. */
    void chooseAndLoadPluginAsync (juce::Rectangle<int> screenArea, ProcessorChain* chain,
                                   std::function<void (PluginContainer*)> loaded);
    void chooseAndLoadPluginForComponentAsync (juce::Component* component, ProcessorChain* chain,
                                               std::function<void (PluginContainer*)> loaded) override;
    void addMidiInputsToMenu (juce::PopupMenu& menu, juce::uint32 processorNodeId);

    //==============================================================================
    // What processors reach of the program.
    QvControllable::Manager* getControllerManager() override;
    ProcessorSelection* getProcessorSelection() override;
    void showPluginMenu (PluginContainer& plugin, juce::Component* anchor) override;
    /** Carries out one item of the plug-in's context menu (PluginContainer::MenuItemId). */
    void performPluginMenuItem (PluginContainer& plugin, int itemId, juce::Component* anchor);

    static constexpr const char* audioMidiSettingsFileName = "AudioMidiSettings.xml";

private:
    void replacePluginNow (PluginContainer* oldPlugin, const juce::PluginDescription& replacement);
    /** A new instance id: the millisecond counter, stepped on while it clashes with a
        loaded plug-in or a graph node. */
    juce::uint32 drawNewId();

    /** Whether a loaded plug-in or a graph node other than those of ignored uses the id. */
    bool isIdInUse (juce::uint32 id, const PluginContainer* ignored = nullptr) const;

    /** The common loader. The container is handed back owned: the caller gives it to
        the graph or a chain. Listeners are not told yet. */
    std::unique_ptr<PluginContainer> createContainer (const juce::PluginDescription& description, juce::uint32 id,
                                                      ProcessorChain* chain, const PluginContainer* replacing);
    /** The tail of every load: ownership to the graph (or the caller), listeners told,
        the log line written. */
    PluginContainer* finishLoad (std::unique_ptr<PluginContainer> container, bool addToGraph,
                                 ProcessorChain* chain);
    void reportLoadFailure (const juce::PluginDescription& description, const juce::String& error);
    /** Loads the plug-in for a saved element with its stored settings; none after the
        load failure was told. */
    PluginContainer* restoreAs (const juce::PluginDescription& description, const juce::ValueTree& pluginElement,
                                juce::uint32 id, bool addToGraph, bool keepStoredId, ProcessorChain* chain);
    juce::uint32 idForRestore (const juce::ValueTree& pluginElement, bool keepStoredId, bool takeNewId);
    static juce::String pluginNotFoundMessage (const juce::ValueTree& pluginElement);
    void warnPluginMissing (const juce::ValueTree& pluginElement);
    void askForMissingPlugin (const juce::ValueTree& pluginElement, bool keepStoredId, bool takeNewId, bool addToGraph,
                              ProcessorChain* chain, std::function<bool()> stillWanted,
                              std::function<void (PluginContainer*)> take);


    template <typename Call>
    void tellListeners (Call&& call);

    std::unique_ptr<PluginManager> pluginManager;
    std::unique_ptr<AudioCore> audioCore;
    AudioCueEngine* audioCueEngine = nullptr;
    std::unique_ptr<GlobalSnapshotList> globalSnapshotList;
    std::unique_ptr<QvProject> project;
    std::unique_ptr<CueListManager> cueListManager;
    std::unique_ptr<ControllerManager> controllerManager;
    UiComponent* uiComponent = nullptr;
    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;
    juce::Array<ProcessorAddRemoveListener*> listeners;

    UserPrompts* userPrompts = nullptr;
    std::unique_ptr<UserPrompts> silentPrompts;
    juce::Array<PluginContainer*> pluginsBeingRemoved;   // compared only, never followed
    bool replacing = false;
    std::function<juce::uint32()> idCounter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DataModule)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataModule)
};
