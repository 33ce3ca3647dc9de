/*
 * Owns the parts of the running show (audio core with its graph, plug-in registry, controllers,
 * cues, project, snapshots) and carries out the plug-in lifecycle across them. A load passes
 * through createContainer(), which makes the instance and settles its id, and finishLoad(), which
 * hands over ownership and tells the listeners; user loads, duplicates and restores build on that.
 * Removal and replacement run the other way and guard against listeners that call back in.
 * Questions go through the current UserPrompts, and answers that arrive later check weak
 * references before they touch anything.
 */
#include "app/DataModule.h"

#include "app/QvProject.h"
#include "app/UiComponent.h"
#include "controllers/ControllerManager.h"
#include "cues/AudioCueEngine.h"
#include "cues/CueListManager.h"
#include "engine/AppSettings.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/DebugLog.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/PatchContainer.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSettingsContainer.h"
#include "engine/ProcessorSelection.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "engine/SettingsFolder.h"
#include "engine/UserPrompts.h"
#include "engine/processorSettingsContainer.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "pluginwindows/ViewSetItem.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginMenuComponent.h"
#include "snapshots/GlobalSnapshotList.h"
#include "ui/ShowThroughBoxes.h"
#include "views/ChainViewComp.h"

namespace
{
    const juce::String audioMidiSettingsKey { "AudioMidiSettings" };
    const juce::Identifier audioDeviceStateTag { "AudioDeviceState" };

    // Null without a user interface, and also while the interface has no window manager yet, so
    // callers have to check the result.
    PluginWindowManager* windowManagerOf (UiComponent* ui)
    {
        return ui != nullptr ? ui->getPluginWindowManager() : nullptr;
    }

    /** Answers every question with "No" and chooses nothing. */
    struct SilentPrompts  : UserPrompts
    {
        bool askRemoveChain (const juce::String&) override                  { return false; }
        bool editChainSettings (ChainSettingsValues&, bool) override        { return false; }
    };

    // Null means the plug-in is treated as a graph plug-in. The cast also gives null when the
    // parent is some other kind of chain, so isInChain() can be true while this returns null.
    ProcessorChain* chainOf (const PluginContainer& plugin)
    {
        return plugin.isInChain() ? dynamic_cast<ProcessorChain*> (plugin.getParentChain()) : nullptr;
    }
}

//==============================================================================
DataModule::DataModule()
    : silentPrompts (std::make_unique<SilentPrompts>())
{
    // The order matters from here on: the chains and the router come from audioCore, and the cue
    // engine is added to that router. The destructor takes things down in an order of its own.
    controllerManager = std::make_unique<ControllerManager> (this);
    controllerManager->resetToDefaultMap();

    // the plug-in list is a settings file too: a damaged one goes aside before it is read
    InputChecks::checkOrSetAsideSettingsFile (getSettingsFile (PluginManager::pluginListFileName));
    pluginManager = std::make_unique<PluginManager> (this);
    audioCore = std::make_unique<AudioCore> (this);

    auto& chains = audioCore->getChainManager();
    chains.setProcessorEnvironment (this);
    // No prompts have been set at this point, so this hands over silentPrompts, which the
    // initialiser list made for that reason. setUserPrompts() later replaces the address here and
    // in the cue engine.
    chains.setUserPrompts (&getUserPrompts());
    chains.setPluginLifecycle (this);

    // The graph owns the engine and this module only refers to it. The result can be null, which
    // is why each later use checks it.
    audioCueEngine = AudioCueEngine::addToGraph (audioCore->getRouter(), this);

    if (audioCueEngine != nullptr)
        audioCueEngine->setUserPrompts (&getUserPrompts());

    cueListManager = std::make_unique<CueListManager> (this);
    cueListManager->startRunning();

    project = std::make_unique<QvProject> (*this);
    thumbnailCache = std::make_unique<juce::AudioThumbnailCache> (50);

    restoreAudioDeviceState();

    audioCore->addChangeListener (project.get());
    audioCore->getRouter().addChangeListener (project.get());
    chains.addChangeListener (project.get());
    cueListManager->addChangeListener (project.get());
    // tellListeners() runs from the last entry to the first and other listeners are appended, so
    // index 0 makes the project the last to be told.
    listeners.insert (0, project.get());
}

DataModule::~DataModule()
{
    // The last reference goes while the main content component is being deleted.
    uiComponent = nullptr;

    // Written before closeAudioDevice() below, so the state is taken while the device is still
    // open.
    saveAudioDeviceState();

    // The device thread must not run the graph while the model goes.
    audioCore->closeAudioDevice();

    // The project goes before the broadcasters it listens to.
    audioCore->removeChangeListener (project.get());
    audioCore->getRouter().removeChangeListener (project.get());
    audioCore->getChainManager().removeChangeListener (project.get());
    cueListManager->removeChangeListener (project.get());

    // Chains deleted with the graph must not call back into a model half gone.
    auto& chains = audioCore->getChainManager();
    chains.setUserPrompts (nullptr);
    chains.setPluginLifecycle (nullptr);

    if (audioCueEngine != nullptr)
        audioCueEngine->setUserPrompts (nullptr);

    // From here tellListeners() reaches nobody, so a removal during the teardown cannot call a
    // listener that has gone.
    listeners.clear();

    thumbnailCache.reset();
    controllerManager.reset();
    cueListManager.reset();
    project.reset();
    globalSnapshotList.reset();

    // Deletes the graph and with it every node, the audio-cue engine included.
    audioCueEngine = nullptr;
    audioCore.reset();

    // Saves the known plug-in list.
    pluginManager.reset();
}

//==============================================================================
void DataModule::createGlobalSnapshotList (UiComponent* ui)
{
    // Until this has run with a user interface, the window manager, the selection and the chain
    // view are all reported as absent. The list is built before uiComponent is set, so on the
    // first call a query made during its construction still finds no interface.
    globalSnapshotList = std::make_unique<GlobalSnapshotList> (*this, ui);
    uiComponent = ui;
}

void DataModule::clearModel()
{
    // Chains and plug-ins go while the audio is suspended. No resume call follows in this method,
    // so that is left to the caller.
    audioCore->suspendAudio();

    auto& chains = audioCore->getChainManager();

    // Takes the first chain each time, because the indices shift with every removal. If the count
    // does not drop, say from 3 to 2, the chain was not removed and the loop ends instead of
    // trying it for ever.
    while (chains.getNumChains() > 0)
    {
        const auto before = chains.getNumChains();
        chains.removeChain (chains.getChain (0), false);

        if (chains.getNumChains() >= before)
            break;
    }

    // Plug-ins still registered after the chains went. They leave through removePlugin(), so the
    // listeners hear of each one and its graph node goes too; false skips the question.
    while (auto* first = pluginManager->getPlugin (0))
    {
        removePlugin (first, false);

        if (pluginManager->getPlugin (0) == first)   // never loop on one that stays
            break;
    }

    audioCore->getRouter().disconnectDeviceOutputs();

    if (globalSnapshotList != nullptr)
        globalSnapshotList->clear();

    cueListManager->clear();
    // Back to the map the constructor sets up, so a cleared model starts with the same controller
    // assignments as a new one.
    controllerManager->resetToDefaultMap();
}

//==============================================================================
void DataModule::addProcessorAddRemoveListener (ProcessorAddRemoveListener* listener)
{
    // Null is ignored and a listener added twice is kept once, so it is not told twice of the same
    // plug-in and one removal is enough.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void DataModule::removeProcessorAddRemoveListener (ProcessorAddRemoveListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void DataModule::tellListeners (Call&& call)
{
    // Last first; the index is clamped each time, so a listener may remove itself
    // (or another) while it is being told.
    for (int i = listeners.size() - 1; i >= 0; --i)
    {
        // With five listeners, the call at index 4 may remove three of them. The loop then steps
        // to 3, and the clamp brings it to 1, the last valid index. With none left the clamp gives
        // -1 and the loop ends.
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        call (*listeners.getUnchecked (i));
    }
}

//==============================================================================
void DataModule::restoreAudioDeviceState()
{
    auto file = AudioCore::openSettingsPropertiesFile (audioMidiSettingsFileName);

    // If the value cannot be parsed or lacks the device element, as on a first run,
    // readDeviceState() is not called and the core keeps the device state it has.
    if (auto settings = InputChecks::parseXmlValue (*file, audioMidiSettingsKey))
        if (settings->getChildByName (audioDeviceStateTag) != nullptr)
            audioCore->readDeviceState (*settings);   // the default device when the saved one fails
}

void DataModule::saveAudioDeviceState()
{
    // The key serves twice: as the tag name of this element and as the name of the property that
    // holds its text. restoreAudioDeviceState() looks it up by the same constant.
    juce::XmlElement settings (audioMidiSettingsKey);
    audioCore->writeDeviceState (settings);

    auto file = AudioCore::openSettingsPropertiesFile (audioMidiSettingsFileName);
    file->setValue (audioMidiSettingsKey, &settings);
    file->saveIfNeeded();
}

//==============================================================================
QvProcessorBase* DataModule::getProcessorById (juce::uint32 id)
{
    // Plug-ins are looked up before chains. The registry takes a signed id while the graph uses
    // unsigned ones; the cast keeps the 32 bits, so 3000000000 is looked up as -1294967296. Null
    // when neither knows the id.
    if (auto* plugin = pluginManager->getPluginById ((int) id))
        return plugin;

    return audioCore->getChainManager().getChainById (id);
}

void DataModule::selectPlugin (PluginContainer* plugin)
{
    if (plugin == nullptr)
        return;

    if (auto* selection = getProcessorSelection())
        selection->selectOnly (plugin);
}

void DataModule::moveChainToIndex (ProcessorChain* chain, int index)
{
    // The move is made through the chain view, so without a user interface this does nothing.
    if (uiComponent != nullptr)
        if (auto* view = uiComponent->getChainView())
            view->moveChainToIndex (chain, index);
}

MidiHandler& DataModule::getMidiHandler() const
{
    return audioCore->getMidiHandler();
}

//==============================================================================
void DataModule::setUserPrompts (UserPrompts* prompts)
{
    // Null goes back to the silent prompts. The chain manager and the cue engine are given the
    // bare address, so the owner of the prompts has to call this with null before deleting them.
    userPrompts = prompts;
    audioCore->getChainManager().setUserPrompts (&getUserPrompts());

    if (audioCueEngine != nullptr)
        audioCueEngine->setUserPrompts (&getUserPrompts());
}

UserPrompts& DataModule::getUserPrompts() const
{
    return userPrompts != nullptr ? *userPrompts : *silentPrompts;
}

bool DataModule::isEditingTheModel() const noexcept
{
    // True while a plug-in removal, a replace or the removal of a chain is still on the call
    // stack. Code that a listener reaches from inside one of these can use it to hold back edits
    // of its own.
    return ! pluginsBeingRemoved.isEmpty() || replacing || audioCore->getChainManager().isRemovingAChain();
}

bool DataModule::mayEditProject (const juce::String& request)
{
    // Late answers to questions ask this first, because the project may have started to close or
    // load while the question was open. With no project there is nothing to protect and the edit
    // is allowed. The request text only goes into the log line.
    if (project == nullptr || ! project->refusesEdits())
        return true;

    writeToDebugLog (request + " refused: the project is closing or loading");
    return false;
}

// Replaces the clock as the source of new ids, and an empty function brings the clock back. The
// counter need not be unique, since drawNewId() steps over 0 and over ids already taken.
void DataModule::setIdCounter (std::function<juce::uint32()> counter)
{
    idCounter = std::move (counter);
}

//==============================================================================
QvControllable::Manager* DataModule::getControllerManager()
{
    return controllerManager.get();
}

ProcessorSelection* DataModule::getProcessorSelection()
{
    // The plug-in window manager holds the selection; none without a user interface
    // or while the main content component is still making its managers.
    return windowManagerOf (uiComponent);
}

//==============================================================================
// The plug-in lifecycle.

bool DataModule::isIdInUse (juce::uint32 id, const PluginContainer* ignored) const
{
    // The registry is asked as well as the graph because chain members have no graph node of their
    // own. The ignored plug-in does not count, which lets a replacement take over the id of the
    // one it replaces.
    if (auto* plugin = pluginManager->getPluginById ((int) id))
        if (plugin != ignored)
            return true;

    // The core is made after the plug-in manager and destroyed before it. In between there is no
    // graph, and the registry alone decides.
    if (audioCore == nullptr)
        return false;

    auto& router = audioCore->getRouter();

    // The graph also holds nodes that are not plug-ins. Without an ignored plug-in any node with
    // this id counts; otherwise only a node that holds a different processor does.
    if (router.hasNode (id))
        return ignored == nullptr || router.getProcessorForId (id) != ignored;

    return false;
}

juce::uint32 DataModule::drawNewId()
{
    // With the counter at 5000 and both 5000 and 5001 taken, the loop below ends at 5002. Zero is
    // stepped over because createContainer() reads it as a request for a new id; this also covers
    // the counter wrapping round.
    auto id = idCounter ? idCounter() : juce::Time::getApproximateMillisecondCounter();

    // Two loads within one counter step, or a node that took the same number, would
    // otherwise share an id.
    while (id == 0 || isIdInUse (id))
        ++id;

    return id;
}

// Makes the instance and settles its id, but adds no node and tells no listener, so the caller can
// still drop the result without a trace in the graph. The parameter replacing is the plug-in whose
// id may be reused, not the flag of the same name that replacePluginNow() sets.
std::unique_ptr<PluginContainer> DataModule::createContainer (const juce::PluginDescription& description,
                                                              juce::uint32 id, ProcessorChain* chain,
                                                              const PluginContainer* replacing)
{
    writeToDebugLog ("Loading plugin..");

    const auto blockSize = audioCore->getCurrentBufferSize();
    const auto sampleRate = audioCore->getCurrentSampleRate();

    juce::String error;
    auto container = pluginManager->createPluginInstance (description, sampleRate, blockSize, error);

    if (container == nullptr)
    {
        reportLoadFailure (description, error);
        writeToDebugLog ("Plugin Loaded " + description.descriptiveName);
        return {};
    }

    // A stored id that a live plug-in or node already has would replace that node in
    // the graph and make lookups ambiguous: such a load gets a fresh id.
    if (id == 0 || isIdInUse (id, replacing))
        id = drawNewId();

    // The id is final before anyone else sees the container: finishLoad() uses it as the node id.
    container->setId (id);

    // Set before finishLoad() tells the listeners, so they find the plug-in with its chain already
    // known.
    if (chain != nullptr)
        container->setParentChain (chain);

    return container;
}

// Turns the owned container into a plain pointer. With addToGraph and no chain the graph owns it
// afterwards. In the other cases, a chain given or addToGraph false, the caller must take
// ownership of the returned pointer, or it leaks.
PluginContainer* DataModule::finishLoad (std::unique_ptr<PluginContainer> owned, bool addToGraph, ProcessorChain* chain)
{
    // Taken before the move below, which empties owned.
    auto* container = owned.get();

    // A chain member belongs to its chain alone; the graph never owns it as well.
    if (addToGraph && chain == nullptr)
        audioCore->getRouter().addNode (std::move (owned), container->getId());
    else
        owned.release();   // the caller (the chain) takes it in

    // The node is already in the graph at this point, so a listener can look it up or connect it.
    tellListeners ([container] (ProcessorAddRemoveListener& l) { l.processorAdded (container); });
    writeToDebugLog ("Plugin Loaded " + container->getPluginDescription().descriptiveName);
    return container;
}

void DataModule::reportLoadFailure (const juce::PluginDescription& description, const juce::String& error)
{
    getUserPrompts().showWarning (juce::translate ("Error loading plugin"),
                                  juce::translate ("The plugin ") + description.descriptiveName
                                      + juce::translate (" could not be loaded.") + error);
}

// An id of 0 asks for a new one. Any other id is a wish: createContainer() swaps it for a fresh
// one when it is taken, so callers have to read the id back from the result.
PluginContainer* DataModule::loadPlugin (const juce::PluginDescription& description, juce::uint32 id,
                                         bool addToGraph, ProcessorChain* chain)
{
    auto container = createContainer (description, id, chain, nullptr);

    if (container == nullptr)
        return nullptr;

    return finishLoad (std::move (container), addToGraph, chain);
}

PluginContainer* DataModule::loadPluginByUser (const juce::PluginDescription& description, bool addToGraph,
                                               ProcessorChain* chain)
{
    auto* container = loadPlugin (description, 0, addToGraph, chain);

    if (container == nullptr)
        return nullptr;

    // Only a plug-in with its own graph node can be patched; a chain member is skipped. The patch
    // is made before the second notification, so listeners to processorAddedByUser() find the
    // connections in place, while processorAdded() came before them.
    if (chain == nullptr && addToGraph)
        applyDefaultPatch (container->getId());

    tellListeners ([container] (ProcessorAddRemoveListener& l) { l.processorAddedByUser (container); });
    return container;
}

void DataModule::applyDefaultPatch (juce::uint32 pluginId)
{
    auto& settings = AppSettings::get();
    // The value -1 stands for no default. The audio settings are zero-based first channels, so 0
    // is valid there, whereas the MIDI setting is used below as the id of the source node and has
    // to be above 0.
    const auto firstInput = settings.getIntValue (IDs::defaultInputPatchCh, -1);
    const auto firstOutput = settings.getIntValue (IDs::defaultOutputPatchCh, -1);
    const auto midiInput = settings.getIntValue (IDs::defaultMidiPatchCh, -1);

    auto* plugin = pluginManager->getPluginById ((int) pluginId);

    if (plugin == nullptr)
        return;

    auto& router = audioCore->getRouter();
    bool changed = false;

    // setConnection refuses missing nodes and loops.
    if (firstInput >= 0)
    {
        const auto available = audioCore->getNumActiveInputChannels();

        // Consecutive device channels go to consecutive plug-in channels. With a first input of 2,
        // a stereo plug-in and 4 active inputs, 2 goes to 0 and 3 to 1; with only 3 active inputs
        // the second connection is left out. Node 1 is the source of the device inputs here, and
        // node 2 below is the destination for the outputs.
        for (int i = 0; i < plugin->getChannelCountOfBus (true, 0); ++i)
            if (firstInput + i < available)
                changed |= router.setConnection (1, pluginId, firstInput + i, i, false);
    }

    if (firstOutput >= 0)
    {
        const auto available = audioCore->getNumActiveOutputChannels();

        for (int i = 0; i < plugin->getChannelCountOfBus (false, 0); ++i)
            if (firstOutput + i < available)
                changed |= router.setConnection (pluginId, 2, i, firstOutput + i, false);
    }

    if (midiInput > 0)
    {
        // Existing MIDI sources go first, so the plug-in listens to the chosen device alone. The
        // change flag is set whatever setConnection() answers, because this step may already have
        // altered the graph.
        router.disconnectMidiInput (pluginId, false);
        router.setConnection ((juce::uint32) midiInput, pluginId, Router::midiChannel, Router::midiChannel, false);
        changed = true;
    }

    // One change message covers the whole patch, instead of one for every connection.
    if (changed)
        router.sendChangeMessage();
}

PluginContainer* DataModule::duplicatePlugin (PluginContainer& source, bool addToGraph, ProcessorChain* chain)
{
    const auto description = source.getPluginDescription();
    writeToDebugLog ("duplicatePlugin");

    // An id of 0 gives the copy a fresh one, since the source is still using its own.
    auto* copy = loadPlugin (description, 0, addToGraph, chain);

    if (copy == nullptr)
        return nullptr;

    if (chain == nullptr && addToGraph)
        applyDefaultPatch (copy->getId());

    tellListeners ([copy] (ProcessorAddRemoveListener& l) { l.processorAddedByUser (copy); });

    // The copy keeps its own id and name and does not take over Isolate.
    PluginSettingsContainer settings (source);
    settings.restoreTo (*copy, false);
    return copy;
}

void DataModule::duplicateProcessor (PluginContainer* plugin)
{
    if (plugin == nullptr)
        return;

    // The chain asks for the copy (duplicatePlugin for that chain) and takes it in last.
    if (auto* chain = chainOf (*plugin))
    {
        chain->moveProcessor (chain->getNumProcessors(), plugin, true);
        return;
    }

    // Outside a chain the copy gets its own node and the user's default patch; the connections of
    // the source are not copied.
    duplicatePlugin (*plugin, true, nullptr);
}

juce::uint32 DataModule::idForRestore (const juce::ValueTree& element, bool keepStoredId, bool takeNewId)
{
    // keepStoredId wins over takeNewId. A stored id that is missing comes out as 0, as does the
    // case where neither flag is set, and createContainer() then draws a new id.
    if (keepStoredId)
        return (juce::uint32) InputChecks::readInt64 (element.getProperty (IDs::pluginUid), 0);

    return takeNewId ? drawNewId() : 0;
}

juce::String DataModule::pluginNotFoundMessage (const juce::ValueTree& element)
{
    return juce::translate ("The plugin ") + element.getProperty (IDs::pluginTypeName).toString()
             + "(" + element.getProperty (IDs::pluginName).toString() + ")"
             + juce::translate (" could not be found on this system. Do you want to select a different plugin to replace it with?");
}

void DataModule::warnPluginMissing (const juce::ValueTree& element)
{
    getUserPrompts().showWarning (juce::translate ("Plugin missing"),
                                  juce::translate ("The plugin ") + element.getProperty (IDs::pluginName).toString()
                                      + " (" + element.getProperty (IDs::pluginTypeName).toString() + ") "
                                      + juce::translate ("can not be found on this system and will not be loaded"));
}

bool DataModule::canRestorePlugin (const juce::ValueTree& element)
{
    // Uses the same lookup as restorePlugin(), so a caller can find out beforehand whether a
    // restore would have to ask the user.
    return pluginManager->findPluginDescription (element.getProperty (IDs::pluginTypeId).toString()) != nullptr;
}

PluginContainer* DataModule::restorePlugin (const juce::ValueTree& element, bool addToGraph,
                                            bool keepStoredId, bool takeNewId, ProcessorChain* chain)
{
    // A freshly drawn id is not reserved while the questions below are open. That does no harm,
    // because createContainer() checks it again and draws another if it has been taken.
    const auto id = idForRestore (element, keepStoredId, takeNewId);
    auto description = pluginManager->findPluginDescription (element.getProperty (IDs::pluginTypeId).toString());

    if (description == nullptr)
    {
        // This variant waits for the answers. Declining the question and closing the chooser
        // without a pick both lead to the warning and a null result.
        if (getUserPrompts().askOkCancel (juce::translate ("Plugin not found"), pluginNotFoundMessage (element), {}, {}))
        {
            description = uiComponent != nullptr ? choosePluginFromMenu (uiComponent->getScreenBounds())
                                                 : choosePluginFromMenu ({});
        }

        if (description == nullptr)
        {
            warnPluginMissing (element);
            return nullptr;
        }
    }

    // A substitute picked by the user is restored from the same stored element, and with the same
    // id, as the missing plug-in would have been.
    return restoreAs (*description, element, id, addToGraph, keepStoredId, chain);
}

void DataModule::restoreMissingPluginAsync (const juce::ValueTree& element, bool keepStoredId, bool takeNewId,
                                            ProcessorChain* chain, std::function<bool()> stillWanted,
                                            std::function<void (PluginContainer*)> take)
{
    // Returns before the user has answered. The container reaches take outside the graph, so take
    // has to assume ownership of it, normally by putting it into the chain.
    askForMissingPlugin (element, keepStoredId, takeNewId, false, chain, std::move (stillWanted), std::move (take));
}

void DataModule::restoreMissingGraphPluginAsync (const juce::ValueTree& element, std::function<bool()> stillWanted,
                                                 std::function<void (PluginContainer*)> done)
{
    // The graph variant: the stored id is kept and the graph owns the result, so done is told of
    // the plug-in but must not delete it.
    askForMissingPlugin (element, true, false, true, nullptr, std::move (stillWanted), std::move (done));
}

// Runs up to two questions in a row, first whether to replace and then with what. The callback
// take gets the plug-in, or null when the user declines, picks nothing or the load fails. It is
// not called at all once the restore is no longer wanted, so a caller must not count on an answer.
void DataModule::askForMissingPlugin (const juce::ValueTree& element, bool keepStoredId, bool takeNewId, bool addToGraph,
                                      ProcessorChain* chain, std::function<bool()> stillWanted,
                                      std::function<void (PluginContainer*)> take)
{
    // Every answer finds out first whether this module, the chain and the chain's wish
    // for the member are still there: the show may have moved on meanwhile.
    auto wanted = [self = juce::WeakReference<DataModule> (this), chain, chainRef = juce::WeakReference<ProcessorChain> (chain),
                   stillWanted = std::move (stillWanted)]
    {
        // A null weak reference cannot tell a chain that was deleted from one that was never
        // given. The plain pointer settles that: it is only compared with null and never followed.
        return self != nullptr && (chain == nullptr || chainRef != nullptr) && (stillWanted == nullptr || stillWanted());
    };

    // Uses self without a check, so it may only be called directly after wanted() has returned
    // true.
    auto give = [self = juce::WeakReference<DataModule> (this), chainRef = juce::WeakReference<ProcessorChain> (chain),
                 element, keepStoredId, takeNewId, addToGraph, take = std::move (take)] (std::unique_ptr<juce::PluginDescription> description)
    {
        if (description == nullptr)
        {
            self->warnPluginMissing (element);

            if (take != nullptr)
                take (nullptr);

            return;
        }

        // Drawn once the user has answered, so ids handed out while the question was open are
        // taken into account.
        const auto id = self->idForRestore (element, keepStoredId, takeNewId);
        auto* container = self->restoreAs (*description, element, id, addToGraph, keepStoredId, chainRef.get());

        if (take != nullptr)
            take (container);
    };

    getUserPrompts().askOkCancelAsync (juce::translate ("Plugin not found"), pluginNotFoundMessage (element), {}, {},
                                       [self = juce::WeakReference<DataModule> (this), wanted, give] (bool confirmed)
    {
        if (! wanted())
            return;

        if (! confirmed)
        {
            give (nullptr);
            return;
        }

        // Read now and not when the question was put, since the user interface may have changed in
        // between.
        auto* ui = self->uiComponent;
        self->choosePluginFromMenuAsync (ui != nullptr ? ui->getScreenBounds() : juce::Rectangle<int>(),
                                         [wanted, give] (std::unique_ptr<juce::PluginDescription> description)
        {
            // The chooser was a second wait, so everything is checked once more before the load.
            if (wanted())
                give (std::move (description));
        });
    });
}

PluginContainer* DataModule::restoreAs (const juce::PluginDescription& description, const juce::ValueTree& element,
                                        juce::uint32 id, bool addToGraph, bool keepStoredId, ProcessorChain* chain)
{
    // The listeners are told inside this call, before the stored settings go in. In
    // processorAdded() they therefore see the plug-in as it was freshly loaded.
    auto* container = loadPlugin (description, id, addToGraph, chain);

    if (container == nullptr)
        return nullptr;

    // The id the load gave it (a fresh one when the stored one was taken) is the one
    // its graph node and the registry know; the stored settings must not undo it.
    const auto actualId = container->getId();

    PluginSettingsContainer settings;
    settings.loadPluginFromTree (element);
    settings.restoreTo (*container, keepStoredId);
    container->setId (actualId);

    return container;
}

// With askUser this only puts the question and returns, so the plug-in is still there afterwards.
// Without it the plug-in leaves in a fixed order: listeners, registry, then the graph or chain
// that owns it. The pointer must be treated as dead once that has happened.
void DataModule::removePlugin (PluginContainer* plugin, bool askUser)
{
    if (plugin == nullptr)
        return;

    if (askUser)
    {
        // The question shows without waiting: the plug-in may be gone by the answer.
        getUserPrompts().askOkCancelAsync (juce::translate ("Remove plugin?"),
                                           juce::translate ("Do you want to remove ") + plugin->getName()
                                               + juce::translate (" from the project?"),
                                           juce::translate ("Yes"), juce::translate ("No"),
                                           [self = juce::WeakReference<DataModule> (this),
                                            target = juce::WeakReference<PluginContainer> (plugin)] (bool yes)
                                           {
                                               // Only this late answer asks whether the project may
                                               // be edited. A direct call with false skips the
                                               // check, which lets clearModel() empty a project
                                               // that is closing or loading.
                                               if (yes && self != nullptr && target != nullptr
                                                    && self->mayEditProject ("Remove plugin"))
                                                   self->removePlugin (target.get(), false);
                                           });
        return;
    }

    // One removal of a plug-in at a time: a listener told below that removes it again
    // finds it already on its way out.
    if (pluginsBeingRemoved.contains (plugin))
        return;

    pluginsBeingRemoved.add (plugin);
    // Takes the mark off on every way out. By then the plug-in may be deleted, but its address is
    // only compared and never followed.
    const juce::ScopeGuard unmark { [this, plugin] { pluginsBeingRemoved.removeAllInstancesOf (plugin); } };
    juce::WeakReference<PluginContainer> target (plugin);

    // Nothing is dispatched before the removal: queued window and repaint messages that
    // refer to the plug-in hold weak references, and the audio thread is kept off it by
    // the graph's node lock or the chain's removal lock.
    tellListeners ([plugin] (ProcessorAddRemoveListener& l) { l.processorAboutToBeRemoved (plugin); });

    if (target == nullptr)   // gone meanwhile
        return;

    // Takes the plug-in off the list, so lookups by id no longer find it. The object itself is
    // still used below and goes with its node or its chain.
    pluginManager->removePlugin (plugin);

    if (! plugin->isInChain())
    {
        // Only the node that holds this very plug-in: another node may have the id.
        auto& router = audioCore->getRouter();

        // The pointer is compared as well as the id. If the id leads to another processor, the
        // loop below looks for the plug-in itself and stops after the first removal, since that
        // changes the node list. A plug-in without a node is only taken off the registry.
        if (router.getProcessorForId (plugin->getId()) == plugin)
        {
            router.removeNode (plugin->getId());
        }
        else
        {
            for (int i = 0; i < router.getNumNodes(); ++i)
            {
                if (auto* node = router.getNode (i); node != nullptr && node->getProcessor() == plugin)
                {
                    router.removeNode (node->nodeId);
                    break;
                }
            }
        }

        return;
    }

    // The chain owns its members, so it is the chain that lets go of the plug-in here.
    if (auto* chain = chainOf (*plugin))
        chain->removeProcessor (plugin);   // under the chain's removalLock
}

void DataModule::replacePlugin (PluginContainer* oldPlugin, const juce::PluginDescription* replacement)
{
    writeToDebugLog ("Replacing plugin");

    // A chooser closed without a pick arrives here as a null replacement, and the request ends
    // without a question.
    if (replacement == nullptr || oldPlugin == nullptr)
        return;

    // Asks unless the setting has been turned off. The lambda below holds its own copy of the
    // description, because the one passed in may be gone before the user answers.
    if (AppSettings::get().getBoolValue (IDs::PluginReplacementConfirm, true))
    {
        // The question shows without waiting: the plug-in may be gone by the answer.
        const auto question = juce::translate ("Do you want to replace the selected plugin?");
        getUserPrompts().askOkCancelAsync (question, question, juce::translate ("Yes"), juce::translate ("No"),
                                           [self = juce::WeakReference<DataModule> (this), target = juce::WeakReference<PluginContainer> (oldPlugin),
                                            description = *replacement] (bool yes)
                                           {
                                               if (yes && self != nullptr && target != nullptr
                                                    && self->mayEditProject ("Replace plugin"))
                                                   self->replacePluginNow (target.get(), description);
                                           });
        return;
    }

    if (mayEditProject ("Replace plugin"))
        replacePluginNow (oldPlugin, *replacement);
}

// Makes the new plug-in before letting go of the old one, so a failed load leaves the old one in
// the model. Then the settings move over, the view sets are switched, and the old plug-in is
// swapped out in its chain or in the graph, where its connections are made again.
void DataModule::replacePluginNow (PluginContainer* oldPlugin, const juce::PluginDescription& description)
{
    // One replace at a time; the listeners told of the new and the old plug-in may ask
    // for another, which does nothing.
    if (replacing)
    {
        writeToDebugLog ("Replacing plugin refused: a replace is under way");
        return;
    }

    // Goes back to its former value on every return. While it is set, isEditingTheModel() answers
    // true.
    const juce::ScopedValueSetter<bool> inReplace (replacing, true);
    const auto* replacement = &description;
    auto* windows = windowManagerOf (uiComponent);
    bool windowWasOpen = false;

    if (windows != nullptr)
    {
        if (auto* set = windows->getCurrentViewSet())
        {
            if (auto* item = set->findItemFor (oldPlugin); item != nullptr && item->isWindowOpen())
            {
                windowWasOpen = true;
                item->setHidden (true);
                item->hideWindow();
            }
        }

        windows->sendChangeMessage();
    }

    // Nothing is dispatched here; the load below is the one step that could (a plug-in
    // may run messages while it starts), so what it follows is looked up again after it.
    const juce::WeakReference<PluginContainer> oldRef (oldPlugin);
    // Kept as a number because the stored connections still name it after the old plug-in has been
    // removed.
    const auto id = oldPlugin->getId();
    // Passing oldPlugin as the one being replaced lets the new plug-in have the same id although
    // the old one still holds it. The chain is left out here and set once the old member has gone.
    auto owned = createContainer (*replacement, id, nullptr, oldPlugin);

    if (owned == nullptr)
        return;   // the old plug-in stays

    if (oldRef == nullptr)
    {
        writeToDebugLog ("Replacing plugin - the plugin went meanwhile");
        return;   // the new one is dropped unseen
    }

    auto* newPlugin = owned.get();
    // Unlike in finishLoad(), the new plug-in has neither a node nor a parent chain when the
    // listeners hear of it. The old one is still in place, usually with the same id, so a lookup
    // by id is ambiguous at this moment.
    tellListeners ([newPlugin] (ProcessorAddRemoveListener& l) { l.processorAdded (newPlugin); });
    writeToDebugLog ("Plugin Loaded " + replacement->descriptiveName);

    // Name, Isolate, processing, gains and MIDI; not the plug-in's own state. The id
    // stays the one the load gave it.
    const auto newId = newPlugin->getId();
    processorSettingsContainer settings;
    settings.captureFrom (*oldPlugin);
    settings.restoreTo (*newPlugin, true);
    newPlugin->setId (newId);

    // Done before the removal, while both pointers are still valid, so the place in the view sets
    // passes from the old plug-in to the new one.
    if (windows != nullptr)
        windows->replacePluginInViewSets (oldPlugin, newPlugin);

    if (auto* chain = chainOf (*oldPlugin))
    {
        // Read before the removal, after which the old plug-in has no index. Replacing B in A, B,
        // C gives 1; the removal leaves A, C, and inserting at 1 puts the new plug-in between
        // them.
        const auto index = chain->indexOfProcessor (oldPlugin);
        removePlugin (oldPlugin, false);
        newPlugin->setParentChain (chain);
        chain->insertProcessor (std::move (owned), index);
    }
    else
    {
        auto& router = audioCore->getRouter();

        // Both patches are gathered into one container while the old node still exists.
        PatchContainer patch;
        router.storeNodeAudioPatch (oldPlugin, patch);
        router.storeNodeMidiPatch (oldPlugin, patch);

        removePlugin (oldPlugin, false);
        // Only possible after the removal, as both plug-ins usually have the same id. The graph
        // owns the new one from here on, and newPlugin stays usable as a plain pointer.
        router.addNode (std::move (owned), newPlugin->getId());

        // Removing the old node took its connections; the stored ones are made again.
        // Pins of other nodes keep the connections they have elsewhere.
        for (int p = 0; p < patch.getNumOutputPins(); ++p)
        {
            auto* pin = patch.getOutputPin (p);

            // Clears the outputs of the new node first, so it ends up with the stored connections
            // alone. The pin carries the old id, so this applies when the new plug-in kept it.
            if (pin->nodeId == newPlugin->getId())
                router.disconnectOutput (pin->nodeId, pin->channel, true, false);

            for (auto& c : pin->connections)
            {
                // Puts the new id wherever a stored connection names the old one. If 70 was
                // replaced by 71, a connection from 70 to 5 is made from 71 to 5; with the id
                // kept, nothing changes.
                const auto source = c.sourceNodeId == id ? newPlugin->getId() : c.sourceNodeId;
                const auto dest = c.destNodeId == id ? newPlugin->getId() : c.destNodeId;
                router.setConnection (source, dest, c.sourceChannel, c.destChannel, false);
            }
        }

        router.sendChangeMessage();
    }

    // Waits until the new plug-in has its place in the chain or graph, and only happens if the
    // window of the old one was open.
    if (windowWasOpen && windows != nullptr)
        windows->showPluginWindow (newPlugin);

    writeToDebugLog ("Replacing plugin - DONE!");
}

void DataModule::chooseAndInsertPluginAsync (juce::Rectangle<int> screenArea, PluginContainer* target,
                                             ProcessorChain* chain, bool before)
{
    if (target == nullptr)
        return;

    auto chooser = std::make_unique<PluginMenuComponent> (*this, *pluginManager);
    chooser->setSize (PluginMenuComponent::preferredWidth, PluginMenuComponent::preferredHeight);

    // Nothing is loaded once the plug-in the pick was to go beside, or its chain, went
    // while the chooser was open.
    getUserPrompts().choosePluginAsync (std::move (chooser), screenArea,
                                        [self = juce::WeakReference<DataModule> (this), targetRef = juce::WeakReference<PluginContainer> (target),
                                         chain, chainRef = juce::WeakReference<ProcessorChain> (chain), before]
                                        (std::unique_ptr<juce::PluginDescription> description)
    {
        if (description == nullptr || self == nullptr || targetRef == nullptr || (chain != nullptr && chainRef == nullptr))
            return;

        auto* added = self->loadPluginByUser (*description, true, chainRef.get());

        // Looked at again because loading a plug-in may run messages, and the target can go during
        // that time. The new plug-in then stays loaded but is not wired beside anything.
        if (added == nullptr || targetRef == nullptr)
            return;

        if (before)
            self->insertPluginBefore (targetRef.get(), added, 0);
        else
            self->insertPluginAfter (targetRef.get(), added, 0);
    });
}

// Turns a path from S to E into S, added, E. The sources are moved to the added plug-in, what is
// left on the inputs of the existing one is cut, and then the two are joined. Joining has to come
// last, because the loop would cut that connection as well.
void DataModule::insertPluginBefore (PluginContainer* existing, PluginContainer* added, int)
{
    if (existing == nullptr || added == nullptr)
        return;

    auto& router = audioCore->getRouter();
    router.moveInputConnections (existing, added);

    for (int i = 0; i < existing->getTotalNumInputChannels(); ++i)
        router.disconnectInput (existing->getId(), i, false);

    router.connectProcessors (added, existing);
    router.sendChangeMessage();
}

// The mirror image of insertPluginBefore(): a path from E to D becomes E, added, D. Here too the
// loop has to run before the two are joined, or it would cut the new connection.
void DataModule::insertPluginAfter (PluginContainer* existing, PluginContainer* added, int)
{
    if (existing == nullptr || added == nullptr)
        return;

    auto& router = audioCore->getRouter();
    router.moveOutputConnections (existing, added);

    for (int i = 0; i < existing->getTotalNumOutputChannels(); ++i)
        router.disconnectOutput (existing->getId(), i, true, false);

    router.connectProcessors (existing, added);
    router.sendChangeMessage();
}

void DataModule::toggleMidiMute (QvProcessorBase* processor)
{
    // Reads the keys held at this moment; callers that already have the modifiers of a mouse event
    // use the other overload.
    toggleMidiMute (processor, juce::ModifierKeys::getCurrentModifiersRealtime());
}

void DataModule::toggleMidiMute (QvProcessorBase* processor, juce::ModifierKeys modifiers)
{
    if (processor == nullptr)
        return;

    // A plain click flips the mute of this processor alone. Ctrl or a right-click goes on to the
    // solo below, which does not remember the earlier mutes, so it cannot be undone by a second
    // click.
    if (! modifiers.isCtrlDown() && ! modifiers.isPopupMenu())
    {
        processor->setMidiMuted (! processor->isMidiMuted(), true);
        return;
    }

    // A MIDI solo of this processor.
    auto& chains = audioCore->getChainManager();

    if (auto* chain = dynamic_cast<ProcessorChain*> (processor))
    {
        // Members of the chosen chain are unmuted and all other plug-ins are muted. Those in the
        // graph have no chain, so chainOf() gives null, which differs from the chosen chain, and
        // they are muted too.
        for (int i = 0; i < pluginManager->getNumPlugins(); ++i)
            if (auto* p = pluginManager->getPlugin (i))
                p->setMidiMuted (chainOf (*p) != chain, true);

        for (int i = 0; i < chains.getNumChains(); ++i)
            if (auto* other = chains.getChain (i); other != nullptr && other != chain)
                other->setMidiMuted (true, true);
    }
    else if (auto* plugin = dynamic_cast<PluginContainer*> (processor))
    {
        for (int i = 0; i < pluginManager->getNumPlugins(); ++i)
            if (auto* p = pluginManager->getPlugin (i); p != nullptr && p != plugin)
                p->setMidiMuted (true, true);

        // A muted parent chain would keep MIDI from the soloed plug-in, so it is opened as well.
        if (auto* parent = chainOf (*plugin))
            parent->setMidiMuted (false, true);
    }

    // The soloed processor may have been muted before, and the branches above do not unmute it
    // themselves.
    processor->setMidiMuted (false, true);
}

void DataModule::midiPanic()
{
    // Goes by the registry and not by the graph, so members of chains are reached as well.
    for (int i = 0; i < pluginManager->getNumPlugins(); ++i)
        if (auto* p = pluginManager->getPlugin (i))
            p->requestAllNotesOff();
}

//==============================================================================
// Choosers and menus.

std::unique_ptr<juce::PluginDescription> DataModule::choosePluginFromMenu (juce::Rectangle<int> screenArea)
{
    // The chooser lives on the stack, so the prompt has to be finished with it when choosePlugin()
    // returns. The asynchronous variant hands over an owned one instead.
    PluginMenuComponent chooser (*this, *pluginManager);

    // The main window is the main content component's top-level window. Without a
    // user interface there is none to take a share of: the chooser's own size then.
    if (auto* mainWindow = uiComponent != nullptr ? uiComponent->getTopLevelComponent() : nullptr)
    {
        // A share of the main window: 1000 by 800 gives a chooser of 600 by 560.
        chooser.setSize ((int) (mainWindow->getWidth() * 0.6), (int) (mainWindow->getHeight() * 0.7));
    }
    else
    {
        int width = 0, height = 0;
        chooser.getPreferredSize (width, height);
        chooser.setSize (width, height);
    }

    return getUserPrompts().choosePlugin (chooser, screenArea);
}

std::unique_ptr<juce::PluginDescription> DataModule::choosePluginFromMenuForComponent (juce::Component* component)
{
    if (component == nullptr)
        return {};

    // Converted to screen coordinates, which is what choosePluginFromMenu() expects for its area.
    return choosePluginFromMenu (component->localAreaToGlobal (component->getLocalBounds()));
}

void DataModule::choosePluginFromMenuAsync (juce::Rectangle<int> screenArea,
                                            std::function<void (std::unique_ptr<juce::PluginDescription>)> picked)
{
    // Made on the heap and handed over, because the chooser has to outlive this call.
    auto chooser = std::make_unique<PluginMenuComponent> (*this, *pluginManager);

    if (auto* mainWindow = uiComponent != nullptr ? uiComponent->getTopLevelComponent() : nullptr)
    {
        chooser->setSize ((int) (mainWindow->getWidth() * 0.6), (int) (mainWindow->getHeight() * 0.7));
    }
    else
    {
        int width = 0, height = 0;
        chooser->getPreferredSize (width, height);
        chooser->setSize (width, height);
    }

    getUserPrompts().choosePluginAsync (std::move (chooser), screenArea, std::move (picked));
}

void DataModule::choosePluginFromMenuForComponentAsync (juce::Component* component,
                                                        std::function<void (std::unique_ptr<juce::PluginDescription>)> picked)
{
    if (component == nullptr)
    {
        // Without a component the callback is still answered, with null, so a caller waiting for a
        // pick is not left hanging. An empty function is checked for because calling one throws.
        if (picked != nullptr)
            picked (nullptr);

        return;
    }

    choosePluginFromMenuAsync (component->localAreaToGlobal (component->getLocalBounds()), std::move (picked));
}

void DataModule::chooseAndLoadPluginAsync (juce::Rectangle<int> screenArea, ProcessorChain* chain,
                                           std::function<void (PluginContainer*)> loaded)
{
    auto chooser = std::make_unique<PluginMenuComponent> (*this, *pluginManager);
    chooser->setSize (PluginMenuComponent::preferredWidth, PluginMenuComponent::preferredHeight);

    // The chain, or this data module, may be gone by the pick: nothing is loaded then.
    getUserPrompts().choosePluginAsync (std::move (chooser), screenArea,
                                        [self = juce::WeakReference<DataModule> (this), chain,
                                         chainRef = juce::WeakReference<ProcessorChain> (chain), loaded] (std::unique_ptr<juce::PluginDescription> description)
    {
        // The callback loaded runs in every case, with null when nothing was picked, the load
        // failed, or the chain or this module went meanwhile. With a chain the plug-in has no
        // owner yet, so the callback has to put it into that chain.
        PluginContainer* plugin = nullptr;

        if (description != nullptr && self != nullptr && (chain == nullptr || chainRef != nullptr))
            plugin = self->loadPluginByUser (*description, true, chainRef.get());

        if (loaded != nullptr)
            loaded (plugin);
    });
}

void DataModule::chooseAndLoadPluginForComponentAsync (juce::Component* component, ProcessorChain* chain,
                                                       std::function<void (PluginContainer*)> loaded)
{
    if (component == nullptr)
    {
        if (loaded != nullptr)
            loaded (nullptr);

        return;
    }

    chooseAndLoadPluginAsync (component->localAreaToGlobal (component->getLocalBounds()), chain, std::move (loaded));
}

PluginContainer* DataModule::chooseAndLoadPlugin (juce::Rectangle<int> screenArea, ProcessorChain* chain)
{
    std::unique_ptr<juce::PluginDescription> description;

    {
        // The inner scope destroys the chooser before the picked plug-in is loaded; only the
        // description outlives it.
        PluginMenuComponent chooser (*this, *pluginManager);
        chooser.setSize (PluginMenuComponent::preferredWidth, PluginMenuComponent::preferredHeight);
        description = getUserPrompts().choosePlugin (chooser, screenArea);
    }

    if (description == nullptr)
        return nullptr;

    // With a chain given, the returned plug-in is not yet a member of it: the caller has to insert
    // it and so take ownership.
    return loadPluginByUser (*description, true, chain);
}

PluginContainer* DataModule::chooseAndLoadPluginForComponent (juce::Component* component, ProcessorChain* chain)
{
    if (component == nullptr)
        return nullptr;

    return chooseAndLoadPlugin (component->localAreaToGlobal (component->getLocalBounds()), chain);
}

void DataModule::addMidiInputsToMenu (juce::PopupMenu& menu, juce::uint32 processorNodeId)
{
    // The value -1 is used because a popup menu reports 0 when it is dismissed, and so the two can
    // be told apart.
    menu.addItem (-1, juce::translate ("Not Connected"), true, false);

    auto& router = audioCore->getRouter();

    for (auto* device : getMidiHandler().getInputDeviceList().getDevices())
    {
        // A disabled device is left out even if it is still connected to the processor.
        if (device == nullptr || ! device->isEnabled())
            continue;

        const auto connected = router.getConnectionBetween (device->getId(), Router::midiChannel,
                                                            processorNodeId, Router::midiChannel) != nullptr;
        // The item id is the node id of the device, so the caller can use the result directly as
        // the source of a connection. Every connected device gets a tick, so there may be more
        // than one.
        menu.addItem ((int) device->getId(), device->getLabel(), true, connected);
    }
}

void DataModule::showPluginMenu (PluginContainer& plugin, juce::Component* anchor)
{
    juce::PopupMenu menu;

    for (auto& item : plugin.getPluginMenuItems())
        menu.addItem (item.id, item.text);

    // The menu shows without waiting: the plug-in, the box it was opened from or the
    // data module may be gone by the answer.
    ShowThroughBoxes::showMenuAsync (menu, juce::PopupMenu::Options().withMaximumNumColumns (1),
                                     [self = juce::WeakReference<DataModule> (this), target = juce::WeakReference<PluginContainer> (&plugin),
                                      safeAnchor = juce::Component::SafePointer<juce::Component> (anchor)] (int chosen)
                                     {
                                         // Zero means the menu was dismissed. An anchor that has
                                         // gone arrives as null, which performPluginMenuItem()
                                         // copes with item by item.
                                         if (chosen != 0 && self != nullptr && target != nullptr)
                                             self->performPluginMenuItem (*target, chosen, safeAnchor.getComponent());
                                     });
}

void DataModule::performPluginMenuItem (PluginContainer& plugin, int itemId, juce::Component* anchor)
{
    switch (itemId)
    {
        case PluginContainer::renamePluginItem:
        {
            // The box shows without waiting: the plug-in may be gone by the answer.
            getUserPrompts().askForTextAsync (juce::translate ("Rename plugin"), juce::translate ("New name:"), plugin.getName(),
                                              [target = juce::WeakReference<PluginContainer> (&plugin)] (bool accepted, const juce::String& name)
                                              {
                                                  if (auto* p = target.get(); p != nullptr && accepted)
                                                      p->setName (name, true);
                                              });
            break;
        }

        // The chooser shows without waiting: the plug-in may be gone by the pick.
        case PluginContainer::insertBeforeItem:
        case PluginContainer::insertAfterItem:
            // Without the anchor there is no place to open the chooser, so nothing happens. The
            // null chain makes the pick a graph plug-in, and the last argument tells the two items
            // apart.
            if (anchor != nullptr)
                chooseAndInsertPluginAsync (anchor->localAreaToGlobal (anchor->getLocalBounds()), &plugin, nullptr,
                                            itemId == PluginContainer::insertBeforeItem);
            break;

        case PluginContainer::replacePluginItem:
            // If the anchor is gone, the callback gets null at once and replacePlugin() returns on
            // the null description. A chooser closed without a pick ends the same way.
            choosePluginFromMenuForComponentAsync (anchor, [self = juce::WeakReference<DataModule> (this),
                                                            target = juce::WeakReference<PluginContainer> (&plugin)] (std::unique_ptr<juce::PluginDescription> description)
                                                   {
                                                       if (self != nullptr && target != nullptr)
                                                           self->replacePlugin (target.get(), description.get());
                                                   });
            break;

        case PluginContainer::duplicatePluginItem:
            duplicateProcessor (&plugin);
            break;

        case PluginContainer::removePluginItem:
            // Asks first, so the plug-in is still there when this returns.
            removePlugin (&plugin, true);
            break;

        default:
            break;
    }
}
