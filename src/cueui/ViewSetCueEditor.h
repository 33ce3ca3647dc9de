#pragma once

#include "cueui/TargetComboCueEditor.h"

/** The "Recall View Set" page of a view set cue: the view sets of the plug-in window manager, the cue's
    set chosen. Without the main content component the combo stays empty.
    Message thread.
*/
class ViewSetCueEditor  : public TargetComboCueEditor
{
public:
    ViewSetCueEditor (Cue* cue, DataModule* dataModule);

protected:
    juce::StringArray readTargets (int& chosenIndex) const override;
    void chooseTarget (int index) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSetCueEditor)
};
