/*
 * Captures the running state of the application, puts it back on request, and converts it to and
 * from a ValueTree. store reads plug-ins, chains, both patches, the active controller map and the
 * transport through DataModule. recall writes them back in the order chains, plug-ins, patches,
 * tempo, layout, controller map, and passes over what the filter excludes. Plug-ins and chains are
 * tied to their entries by id, so an entry whose id no longer resolves is skipped. saveToTree and
 * loadFromTree share their element and property names, so a change to one needs the same change in
 * the other.
 */
#include "snapshots/GlobalSnapshot.h"

#include "app/DataModule.h"
#include "app/Workspace.h"
#include "controllers/ControllerManager.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/GraphProcessor.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "plugins/PluginManager.h"
#include "snapshots/GlobalSnapshotList.h"

#include <set>
#include <tuple>

namespace
{
    /** Everything the snapshot asks of the controller manager goes through here: maps
        are known by their stored id (0: no map active). */
    namespace ControllerMaps
    {
        int activeMapId (DataModule& dataModule)
        {
            auto* manager = dataModule.getControllerManagerObject();
            return manager != nullptr ? manager->getActiveMapId() : 0;
        }

        /** A stored id that names no map leaves the active map as it is. */
        void activateMap (DataModule& dataModule, int mapId)
        {
            // The lookup comes before the switch, so a map deleted since the snapshot was stored
            // does not disturb the active one.
            auto* manager = dataModule.getControllerManagerObject();

            if (manager != nullptr && mapId != 0 && manager->findMapById (mapId) != nullptr)
                manager->setActiveMapById (mapId);
        }
    }

    // Unsigned 32-bit ids are stored as 64-bit integers holding the unsigned value.
    juce::var storedId (juce::uint32 id)            { return (juce::int64) id; }
    // The cast keeps the low 32 bits. The id 0xFFFFFFFF is stored as 4294967295, and both that and
    // a signed -1 read back as 0xFFFFFFFF.
    juce::uint32 readId (const juce::var& value)    { return (juce::uint32) (juce::int64) value; }

    using Wire = std::tuple<juce::uint32, int, juce::uint32, int>;

    /** Every stored connection, from its pin's node and channel. */
    std::set<Wire> wiresOf (const PatchContainer& patch)
    {
        // A set makes the comparison independent of the order of pins and connections, and of
        // repeats. A wire from node 5, channel 0 to node 9, channel 1 becomes {5, 0, 9, 1}.
        std::set<Wire> wires;

        for (int i = 0; i < patch.getNumOutputPins(); ++i)
            if (auto* pin = patch.getOutputPin (i))
                for (auto& c : pin->connections)
                    wires.insert ({ pin->nodeId, pin->channel, c.destNodeId, c.destChannel });

        return wires;
    }

    /** Whether recalling the stored patch would leave the graph as it is: the same
        connections, none of them to or from a plug-in the filter leaves out. Such a
        recall is skipped, so that playing audio is not re-patched (and MIDI not cut)
        for nothing. */
    bool recallChangesNothing (const PatchContainer& stored, const PatchContainer& current, const SnapshotFilter& filter)
    {
        const auto wires = wiresOf (stored);

        // Testing the stored wires is enough: a current wire of an excluded plug-in that is
        // missing from the stored patch makes the two sets differ anyway.
        for (auto& w : wires)
            if (filter.isPluginExcluded (std::get<0> (w)) || filter.isPluginExcluded (std::get<2> (w)))
                return false;

        return wires == wiresOf (current);
    }

    processorSettingsContainer::ExclusionTest flagsOf (const SnapshotFilter& filter)
    {
        // The returned function refers to the filter and does not copy it, so it must not outlive
        // the snapshot. The recall methods use it only within their own call.
        return [&filter] (const juce::Identifier& flag) { return filter.isExcluded (flag); };
    }
}

GlobalSnapshot::GlobalSnapshot (DataModule& dm, UiComponent* uiComponent, GlobalSnapshotList* owningList)
    : dataModule (dm),
      ui (uiComponent),
      id ((juce::uint32) juce::Random::getSystemRandom().nextInt()),
      updateTime (juce::Time::currentTimeMillis()),
      list (owningList),
      keptWorkspace (IDs::Workspace),
      midiPatch (std::make_unique<PatchContainer>()),
      audioPatch (std::make_unique<PatchContainer>())
{
    // The filter is given its way back to this snapshot before anything can change it.
    filter.setOwner (this);

    // Without a user interface there is no Workspace object. A loaded layout is then held unread
    // in keptWorkspace, so that saving writes it out again.
    if (ui != nullptr)
        workspace = std::make_unique<Workspace> (*ui);
}

GlobalSnapshot::~GlobalSnapshot()
{
    // Weak references to this snapshot turn null first, so nobody reaches it through them while
    // its entries are being deleted.
    masterReference.clear();
    pluginEntries.clear();
    chainEntries.clear();
}

//==============================================================================
GlobalSnapshot::ChainSnapshotEntry& GlobalSnapshot::chainEntryFor (juce::uint32 chainId)
{
    // Finds the entry or adds one, so storing again overwrites a chain's entry instead of adding a
    // second. The array holds pointers, so the returned reference stays good when more entries are
    // added.
    for (auto* entry : chainEntries)
        if (entry->chainId == chainId)
            return *entry;

    return *chainEntries.add (new ChainSnapshotEntry (chainId));
}

GlobalSnapshot::PluginSnapshotEntry& GlobalSnapshot::pluginEntryFor (juce::uint32 pluginId)
{
    // Works as chainEntryFor does, with plug-in ids.
    for (auto* entry : pluginEntries)
        if (entry->pluginId == pluginId)
            return *entry;

    return *pluginEntries.add (new PluginSnapshotEntry (pluginId));
}

bool GlobalSnapshot::includesProcessor (juce::uint32 processorId) const
{
    for (auto* entry : pluginEntries)
        if (entry->pluginId == processorId)
            return true;

    // A processor can also be recorded inside a chain's settings without having a plug-in entry of
    // its own.
    for (auto* entry : chainEntries)
        if (entry->settings.containsProcessor (processorId))
            return true;

    return false;
}

//==============================================================================
void GlobalSnapshot::store()
{
    updateTime = juce::Time::currentTimeMillis();

    // The layout is captured only when there is a user interface.
    if (workspace != nullptr)
        workspace->storeCurrentLayout();

    // Entries of chains and plug-ins that have gone stay: a later recall skips them.
    if (auto* plugins = dataModule.getPluginManager())
        for (int i = 0; i < plugins->getNumPlugins(); ++i)
            if (auto* plugin = plugins->getPlugin (i))
                pluginEntryFor (plugin->getId()).settings.captureFrom (*plugin);

    if (auto* core = dataModule.getAudioCore())
    {
        auto& chains = core->getChainManager();

        for (int i = 0; i < chains.getNumChains(); ++i)
            if (auto* chain = chains.getChain (i))
                chainEntryFor (chain->getId()).settings.captureFrom (*chain);

        // The router appends to a patch: each store replaces the whole patch.
        audioPatch->clear();
        // Both patches are emptied before the router fills either of them.
        midiPatch->clear();
        core->getRouter().storeAudioPatch (*audioPatch);
        core->getRouter().storeMidiPatch (*midiPatch);
    }

    // Becomes 0 when there is no manager, and recall then leaves the active map alone.
    controllerMapId = ControllerMaps::activeMapId (dataModule);

    if (auto* core = dataModule.getAudioCore())
    {
        const auto& graph = core->getGraphProcessor();
        midiClockActive = graph.isMidiClockSync();
        playing = graph.isPlaying();
        timeSigDenominator = graph.getTimeSigDenominator();
        timeSigNumerator = graph.getTimeSigNumerator();
        tempo = graph.getTempo();

        // The show's stored state shows what the user set, not what its run moved since.
        if (PluginSnapshot::isMakingStoredTree())
        {
            // Null when there are no such user values, and the graph's own values from above then
            // stand. Only tempo and time signature are replaced; the playing and clock sync flags
            // stay as the graph reports them.
            if (const auto* user = graph.getUserTempoBeforeShow())
            {
                tempo = user->tempo;
                timeSigNumerator = user->numerator;
                timeSigDenominator = user->denominator;
            }
        }
    }

    // Sent last, when every part of the snapshot has been updated.
    sendChangeMessage();
}

//==============================================================================
void GlobalSnapshot::recall()
{
    recallChains();
    recallPlugins();

    auto* core = dataModule.getAudioCore();

    if (core != nullptr)
    {
        auto& router = core->getRouter();
        // Gives the router the filter's verdict on single processors, by id, for both patches.
        const auto leftOut = [this] (juce::uint32 processorId) { return filter.isPluginExcluded (processorId); };

        if (! filter.isExcluded (IDs::audioPatch))
        {
            // The live patch is read into a temporary of its own, to be compared with the stored
            // one before anything is touched.
            PatchContainer current;
            router.storeAudioPatch (current);

            if (! recallChangesNothing (*audioPatch, current, filter))
                router.recallPatch (*audioPatch, leftOut, false, false, false);
        }

        if (! filter.isExcluded (IDs::midiPatch))
        {
            // MIDI is compared separately from audio, so a difference in one patch does not cause
            // the other to be recalled.
            PatchContainer current;
            router.storeMidiPatch (current);

            if (! recallChangesNothing (*midiPatch, current, filter))
                router.recallPatch (*midiPatch, leftOut, false, false, false);
        }
    }

    recallTempoAndSync();
    recallLayout();

    if (! filter.isExcluded (IDs::controllerMap))
        ControllerMaps::activateMap (dataModule, controllerMapId);

    // Sent on each recall while there is an audio core, even when both patches were skipped or
    // excluded.
    if (core != nullptr)
        core->getRouter().sendChangeMessage();
}

void GlobalSnapshot::recallChains()
{
    auto* core = dataModule.getAudioCore();

    if (core == nullptr)
        return;

    auto& chains = core->getChainManager();
    const auto flags = flagsOf (filter);

    // Chains that have gone or are isolated are passed over. For the rest, the flags decide which
    // parts of the settings are applied; unlike a plug-in, a chain is not checked for exclusion by
    // its id here.
    for (auto* entry : chainEntries)
        if (auto* chain = chains.getChainById (entry->chainId))
            if (! chain->isIsolated())
                entry->settings.recallFiltered (*chain, flags);
}

void GlobalSnapshot::recallPlugins()
{
    auto* plugins = dataModule.getPluginManager();

    if (plugins == nullptr)
        return;

    const auto flags = flagsOf (filter);

    for (auto* entry : pluginEntries)
    {
        // A plug-in can be left out as a whole by its id, before the flags pick among its
        // settings.
        if (filter.isPluginExcluded (entry->pluginId))
            continue;

        // The registry compares the signed form of the id.
        auto* plugin = plugins->getPluginById ((int) entry->pluginId);

        // Isolation is read from the live plug-in, not from the snapshot, so isolating one now
        // also shields it from snapshots stored earlier.
        if (plugin != nullptr && ! plugin->isIsolated())
            entry->settings.recallFiltered (*plugin, flags);
    }
}

void GlobalSnapshot::recallTempoAndSync()
{
    auto* core = dataModule.getAudioCore();

    // One flag covers clock sync, transport, time signature and tempo together.
    if (core == nullptr || filter.isExcluded (IDs::tempoSync))
        return;

    auto& graph = core->getGraphProcessor();
    graph.setMidiClockSync (midiClockActive);

    // Unlike the values below, the transport has no "not stored" state: a snapshot loaded without
    // a TempoAndSync element has playing set to false, and recalling it stops the graph.
    if (playing)
        graph.play();
    else
        graph.stop();

    // A snapshot that stored no signature, or no tempo, leaves them as they are.
    if (timeSigDenominator > 0)
        graph.setTimeSigDenominator (timeSigDenominator);

    if (timeSigNumerator > 0)
        graph.setTimeSigNumerator (timeSigNumerator);

    if (tempo > 0.0)
        graph.setTempo (tempo);
}

void GlobalSnapshot::recallLayout()
{
    if (workspace == nullptr)
        return;

    // The two flags give four cases. With neither excluded, the layout is recalled together with
    // its view set; with only the view set excluded, the layout alone; with only the workspace
    // excluded, the view set alone; with both excluded, nothing.
    const bool withViewSet = ! filter.isExcluded (IDs::viewSet);

    if (! filter.isExcluded (IDs::workspace))
        workspace->recall (withViewSet);
    else if (withViewSet)
        workspace->recallStoredViewSet();
}

//==============================================================================
void GlobalSnapshot::notifyFilterChanged()
{
    // Listeners hear of a snapshot only once it was announced to them.
    if (list != nullptr && list->indexOf (this) >= 0)
        list->notifySnapshotsChanged();
}

// Children are appended, not replaced, so the element should come in without any from an earlier
// save: loadFromTree takes the first child of each name. The null arguments mean that nothing here
// is recorded for undo.
void GlobalSnapshot::saveToTree (juce::ValueTree& element) const
{
    element.setProperty (IDs::GSid, storedId (id), nullptr);
    element.setProperty (IDs::GSname, name, nullptr);
    element.setProperty (IDs::GSupdateTime, updateTime, nullptr);
    // Not in the oldest stored form: readers take 0 (no map) when it is missing.
    element.setProperty (IDs::GSControllerMapId, controllerMapId, nullptr);

    juce::ValueTree workspaceElement (IDs::Workspace);

    // keptWorkspace is copied into a new element instead of being appended itself, because a
    // ValueTree can have only one parent and the snapshot has to keep its own for the next save.
    if (workspace != nullptr)
        workspace->saveToValueTree (workspaceElement);
    else
        workspaceElement.copyPropertiesAndChildrenFrom (keptWorkspace, nullptr);

    element.appendChild (workspaceElement, nullptr);

    // loadFromTree looks these elements up by name, so their order among the children does not
    // matter to it.
    juce::ValueTree midi (IDs::MidiPatch), audio (IDs::AudioPatch);
    midiPatch->saveToTree (midi);
    audioPatch->saveToTree (audio);
    element.appendChild (midi, nullptr);
    element.appendChild (audio, nullptr);

    // Zeros are written as they are, and recallTempoAndSync reads a zero tempo or signature as
    // "leave it alone".
    juce::ValueTree tempoAndSync (IDs::TempoAndSync);
    tempoAndSync.setProperty (IDs::Tempo, tempo, nullptr);
    tempoAndSync.setProperty (IDs::Playing, playing, nullptr);
    tempoAndSync.setProperty (IDs::MidiClockActive, midiClockActive, nullptr);
    tempoAndSync.setProperty (IDs::TimeSigNum, timeSigNumerator, nullptr);
    tempoAndSync.setProperty (IDs::TimeSigDenum, timeSigDenominator, nullptr);
    element.appendChild (tempoAndSync, nullptr);

    juce::ValueTree chains (IDs::Chains);

    for (auto* entry : chainEntries)
    {
        juce::ValueTree chain (IDs::Chain);
        // The id goes in beside the properties and children that the settings write into the same
        // element, so their names must not clash with it. The plug-in entries below follow the
        // same pattern.
        chain.setProperty (IDs::ChainId, storedId (entry->chainId), nullptr);
        entry->settings.saveToTree (chain);
        chains.appendChild (chain, nullptr);
    }

    element.appendChild (chains, nullptr);

    juce::ValueTree plugins (IDs::Plugins);

    for (auto* entry : pluginEntries)
    {
        juce::ValueTree plugin (IDs::Plugin);
        plugin.setProperty (IDs::PluginId, storedId (entry->pluginId), nullptr);
        entry->settings.saveToTree (plugin);
        plugins.appendChild (plugin, nullptr);
    }

    element.appendChild (plugins, nullptr);

    juce::ValueTree filterElement (IDs::GlobalSnapshotFilter);
    // The filter is stored with the snapshot, so what it leaves out stays left out after loading.
    filter.saveToTree (filterElement);
    element.appendChild (filterElement, nullptr);
}

void GlobalSnapshot::loadFromTree (const juce::ValueTree& element)
{
    // An invalid tree leaves the snapshot exactly as it was. A valid one replaces all of it, and
    // missing parts take their defaults.
    if (! element.isValid())
        return;

    // The random id from the constructor gives way to the stored one, or to 0 if none was stored.
    id = readId (element.getProperty (IDs::GSid, 0));
    name = element.getProperty (IDs::GSname).toString();
    updateTime = InputChecks::readInt64 (element.getProperty (IDs::GSupdateTime), (juce::int64) 0);
    controllerMapId = InputChecks::readInt (element.getProperty (IDs::GSControllerMapId), 0);

    const auto workspaceElement = element.getChildWithName (IDs::Workspace);

    if (workspace != nullptr)
        workspace->loadFromValueTree (workspaceElement);
    else
        keptWorkspace = workspaceElement.isValid() ? workspaceElement.createCopy() : juce::ValueTree (IDs::Workspace);

    // Each patch is emptied before loading, so a missing element cannot leave old connections
    // behind.
    midiPatch->clear();
    midiPatch->loadFromTree (element.getChildWithName (IDs::MidiPatch));
    audioPatch->clear();
    audioPatch->loadFromTree (element.getChildWithName (IDs::AudioPatch));

    // If the element is missing this tree is invalid, and getProperty then returns the given
    // defaults, so no check is needed.
    const auto tempoAndSync = element.getChildWithName (IDs::TempoAndSync);
    tempo = (double) tempoAndSync.getProperty (IDs::Tempo, 0.0);
    playing = (bool) tempoAndSync.getProperty (IDs::Playing, false);
    midiClockActive = (bool) tempoAndSync.getProperty (IDs::MidiClockActive, false);
    timeSigNumerator = InputChecks::readInt (tempoAndSync.getProperty (IDs::TimeSigNum), 0);
    timeSigDenominator = InputChecks::readInt (tempoAndSync.getProperty (IDs::TimeSigDenum), 0);

    // Every child counts, whatever its type.
    chainEntries.clear();

    // A missing Chains element gives an invalid tree, which has no children to visit, and the list
    // stays empty.
    for (const auto& chain : element.getChildWithName (IDs::Chains))
    {
        // Entries are added directly, not through chainEntryFor, so a repeated id in the tree
        // gives separate entries, which recallChains applies in stored order.
        auto* entry = chainEntries.add (new ChainSnapshotEntry (readId (chain.getProperty (IDs::ChainId, 0))));
        entry->settings.loadFromTree (chain);
    }

    pluginEntries.clear();

    for (const auto& plugin : element.getChildWithName (IDs::Plugins))
    {
        auto* entry = pluginEntries.add (new PluginSnapshotEntry (readId (plugin.getProperty (IDs::PluginId, 0))));
        // Plug-in settings have a loader of their own, while saving goes through the same
        // saveToTree call as for chains.
        entry->settings.loadPluginFromTree (plugin);
    }

    filter.loadFromTree (element.getChildWithName (IDs::GlobalSnapshotFilter));
    // Comes last, so that listeners who look at the snapshot now find it fully loaded.
    notifyFilterChanged();
}
