#pragma once

#include "cues/CueAction.h"

class ViewSet;

/** Recalls one view set of plug-in windows, by its id, at its first action tick,
    through the main content component's plug-in window manager; without that
    component (start-up, shutdown) it changes nothing. Message thread.
*/
class ViewSetCue  : public CueAction
{
public:
    ViewSetCue();
    ~ViewSetCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void setDefaultName() override;

    /** Takes the set's id and names the cue after it; none sets id 0 and keeps the name. */
    void setViewSet (ViewSet* viewSet);
    int getViewSetId() const noexcept                   { return viewSetId; }

private:
    int viewSetId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSetCue)
};
