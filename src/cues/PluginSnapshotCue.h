#pragma once

#include "cues/PluginCueAction.h"
#include "engine/PluginSnapshot.h"

class PluginContainer;

/** Recalls one stored snapshot of a loaded plug-in. Without a fade time it recalls in
    one tick; with one it moves every parameter in equal 50 ms steps from where it was
    when the fade started to the stored value (step k puts it k steps from its start,
    whatever the plug-in made of the step before), and at the end, when it loads chunks,
    recalls program, chunk and parameters in full (a chunk cannot be faded). Parameters
    marked "Don't Recall" in its filter are left out of both, and any such mark keeps
    program and chunk out too.

    While it recalls or fades the cue names itself as the one driving its plug-in, so a
    second snapshot cue on the same plug-in, or a recall from the plug-in's snapshot
    list, stops it. A snapshot taken from another plug-in type is never applied. Runs
    on the message thread without the message-manager lock.
*/
class PluginSnapshotCue  : public PluginCueAction
{
public:
    PluginSnapshotCue();
    ~PluginSnapshotCue() override;

    bool hasDuration() const override                   { return true; }
    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    void onFire (DataModule* dataModule) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    /** "Recall <snapshot> on <processor>" once both are known; otherwise unchanged. */
    void setDefaultName() override;
    void prepareFade (DataModule* dataModule) override;

    /** The snapshot to recall (its id is stored); none sets id 0. */
    void setSnapshot (PluginSnapshot* snapshot);
    PluginSnapshot* getSnapshot() const                 { return targetSnapshot.get(); }
    int getSnapshotId() const noexcept                  { return snapshotId; }

    bool getLoadChunks() const noexcept                 { return loadChunks; }
    void setLoadChunks (bool shouldLoadChunks);

    //==============================================================================
    // The parameter filter: true = "Don't Recall".
    void clearFilter();
    /** Marks every parameter the chosen snapshot stores; nothing without a chosen
        snapshot (a loaded cue has none until it fires or one is chosen). */
    void filterAllParameters();
    void setParameterFiltered (int parameterIndex, bool shouldBeLeftOut);
    bool isParameterFiltered (int parameterIndex) const;
    const juce::HashMap<int, bool>& getParameterFilter() const noexcept { return parameterFilter; }

    /** The per-parameter steps worked out when the cue last fired. */
    const juce::Array<float>& getFadeSteps() const noexcept { return fadeSteps; }
    /** The parameter values the steps start from, taken at the same moment. */
    const juce::Array<float>& getFadeStartValues() const noexcept { return fadeStartValues; }

private:
    void setFilterEntry (int parameterIndex, bool shouldBeLeftOut);
    const PluginSnapshot::Exclusions* exclusionsOrNone() const;
    void releasePlugin();

    int snapshotId = 0;
    bool loadChunks = true;
    // Kept in the framework's hash map for the order it is stored in; the snapshot's
    // recall and steps read the same entries from the ordered copy beside it.
    juce::HashMap<int, bool> parameterFilter { 101 };
    PluginSnapshot::Exclusions exclusions;
    juce::WeakReference<PluginContainer> targetPlugin;
    juce::WeakReference<PluginSnapshot> targetSnapshot;
    juce::Array<float> fadeSteps;
    juce::Array<float> fadeStartValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSnapshotCue)
};
