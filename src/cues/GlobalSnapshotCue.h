#pragma once

#include "cues/CueAction.h"

class GlobalSnapshot;

/** Recalls one global snapshot of the whole rig, by its id, at its first action tick.
    What the recall changes is the snapshot's own filter's business; the cue only
    chooses which snapshot and when. It keeps the id alone and looks the snapshot up
    each time it runs, so a deleted snapshot leaves it inert. Message thread.
*/
class GlobalSnapshotCue  : public CueAction
{
public:
    GlobalSnapshotCue();
    ~GlobalSnapshotCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;

    /** Takes the snapshot's id and name; none sets id 0 and keeps the name. */
    void setGlobalSnapshot (GlobalSnapshot* snapshot);
    juce::uint32 getGlobalSnapshotId() const noexcept   { return globalSnapshotId; }

private:
    juce::uint32 globalSnapshotId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapshotCue)
};
