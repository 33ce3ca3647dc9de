#pragma once

#include <juce_events/juce_events.h>

#include "engine/ChainSettingsContainer.h"
#include "engine/PatchContainer.h"
#include "engine/PluginSettingsContainer.h"
#include "snapshots/SnapshotFilter.h"

#include <memory>

class DataModule;
class GlobalSnapshotList;
class UiComponent;
class Workspace;

/** One stored state of the whole rig: every chain's and plug-in's settings, the audio
    and MIDI patch, the window layout, tempo and transport, and the active controller
    map. A recall applies it through the snapshot's own filter, so that chosen parts of
    the rig stay as they are; processors in Isolate are never touched.

    The list makes, recalls and deletes snapshots; the project also uses one without a
    list to carry the rig's current state. Entries for chains and plug-ins that have
    gone stay and are skipped. A store sends a change message (the panel's row
    flashes). Message thread only (a cue recalls under the message-manager lock).
*/
class GlobalSnapshot  : public juce::ChangeBroadcaster,
                        public SnapshotFilter::Owner
{
public:
    /** What was stored of one chain. */
    struct ChainSnapshotEntry
    {
        explicit ChainSnapshotEntry (juce::uint32 id) : chainId (id) {}

        juce::uint32 chainId;
        ChainSettingsContainer settings;
    };

    /** What was stored of one plug-in. */
    struct PluginSnapshotEntry
    {
        explicit PluginSnapshotEntry (juce::uint32 id) : pluginId (id) {}

        juce::uint32 pluginId;
        PluginSettingsContainer settings;
    };

    /** A snapshot with a random id, stamped now, holding nothing yet; store or load it
        before it is recalled. Without a main content component there is no workspace
        to capture or recall; a stored one is kept and written back as read. */
    GlobalSnapshot (DataModule& dataModule, UiComponent* ui, GlobalSnapshotList* owningList);
    ~GlobalSnapshot() override;

    /** Captures the current state, then sends a change message. */
    void store();

    /** Applies the snapshot through its filter: chains, plug-ins, audio patch, MIDI
        patch, tempo and sync, workspace or view set, controller map; then the router
        broadcasts. The list calls this (and the project for its current state). */
    void recall();

    juce::uint32 getId() const noexcept                 { return id; }
    const juce::String& getName() const noexcept        { return name; }
    /** Sends nothing. */
    void setName (const juce::String& newName)          { name = newName; }
    juce::int64 getUpdateTime() const noexcept          { return updateTime; }

    /** Set only by the list. */
    bool isActive() const noexcept                      { return active; }
    void setActive (bool shouldBeActive) noexcept       { active = shouldBeActive; }

    GlobalSnapshotList* getList() const noexcept        { return list; }
    SnapshotFilter& getFilter() noexcept                { return filter; }
    const SnapshotFilter& getFilter() const noexcept    { return filter; }

    /** Tells the list's listeners that snapshots changed; nothing without a list. */
    void notifyFilterChanged() override;

    /** Fills a "GlobalSnapshot" element. */
    void saveToTree (juce::ValueTree& element) const;
    /** Reads what saveToTree writes; an invalid element changes nothing. */
    void loadFromTree (const juce::ValueTree& element);

    //==============================================================================
    int getNumChainEntries() const noexcept             { return chainEntries.size(); }
    const ChainSnapshotEntry* getChainEntry (int index) const noexcept   { return chainEntries[index]; }
    int getNumPluginEntries() const noexcept            { return pluginEntries.size(); }
    const PluginSnapshotEntry* getPluginEntry (int index) const noexcept { return pluginEntries[index]; }

    /** Whether the processor has a plug-in entry or is in some chain entry's stored
        member order. */
    bool includesProcessor (juce::uint32 processorId) const;

    const PatchContainer& getAudioPatch() const noexcept    { return *audioPatch; }
    const PatchContainer& getMidiPatch() const noexcept     { return *midiPatch; }
    double getTempo() const noexcept                        { return tempo; }
    int getTimeSigNumerator() const noexcept                { return timeSigNumerator; }
    int getTimeSigDenominator() const noexcept              { return timeSigDenominator; }
    bool isPlaying() const noexcept                         { return playing; }
    bool isMidiClockActive() const noexcept                 { return midiClockActive; }
    int getControllerMapId() const noexcept                 { return controllerMapId; }
    /** None without a main content component. */
    Workspace* getWorkspace() const noexcept                { return workspace.get(); }

private:
    ChainSnapshotEntry& chainEntryFor (juce::uint32 chainId);
    PluginSnapshotEntry& pluginEntryFor (juce::uint32 pluginId);

    void recallChains();
    void recallPlugins();
    void recallTempoAndSync();
    void recallLayout();

    DataModule& dataModule;
    UiComponent* ui;
    SnapshotFilter filter;
    juce::uint32 id;
    juce::String name;
    juce::int64 updateTime;
    bool active = false;
    GlobalSnapshotList* list;
    std::unique_ptr<Workspace> workspace;
    juce::ValueTree keptWorkspace;      // the stored workspace when there is none to read it
    std::unique_ptr<PatchContainer> midiPatch;
    std::unique_ptr<PatchContainer> audioPatch;
    bool playing = false;
    bool midiClockActive = false;
    double tempo = 0.0;
    int timeSigNumerator = 0;
    int timeSigDenominator = 0;
    juce::OwnedArray<ChainSnapshotEntry> chainEntries;
    juce::OwnedArray<PluginSnapshotEntry> pluginEntries;
    int controllerMapId = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalSnapshot)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapshot)
};
