#pragma once

#include "cues/CueAction.h"

/** Makes one controller map the active map of the controller manager at its first
    action tick, so the hardware controls drive what that map assigns. Firing it for
    the map that is already active attaches that map's assignments again. Keeps the
    map's id only. Message thread.
*/
class ControllerMapCue  : public CueAction
{
public:
    ControllerMapCue();
    ~ControllerMapCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void setDefaultName() override;

    /** The map is not named in the cue's default name. */
    void setMapId (int newMapId);
    int getMapId() const noexcept                       { return mapId; }

private:
    int mapId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapCue)
};
