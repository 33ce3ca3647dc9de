#pragma once

#include "cues/CueAction.h"

/** Drives a cue list when it runs: GO on the list, firing one of its top-level cues,
    moving its next-cue marker, or arming it. The list may be the one that holds this
    cue; the effect then lands in the same tick of that list. The list and the cue are
    kept by uid and looked up at every run. Message thread.
*/
class CueControlCue  : public CueAction
{
public:
    enum ControlAction
    {
        goNext = 0,
        fireCue = 1,
        setNextCue = 2,
        armList = 3
    };

    CueControlCue();
    ~CueControlCue() override;

    bool acceptsCueDrops() const override               { return false; }
    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    /** Keeps the stored default name. */
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    /** Named after the action; an unknown action keeps the name it has. */
    void setDefaultName() override;

    int getControlAction() const noexcept               { return controlAction; }
    void setControlAction (int action);
    juce::uint32 getExternalListId() const noexcept     { return externalListId; }
    void setExternalListId (juce::uint32 listUid);
    /** A top-level cue of the list; 0 is none. */
    juce::uint32 getExternalCueId() const noexcept      { return externalCueId; }
    void setExternalCueId (juce::uint32 cueUid);

private:
    int controlAction = goNext;
    juce::uint32 externalListId = 0, externalCueId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueControlCue)
};
