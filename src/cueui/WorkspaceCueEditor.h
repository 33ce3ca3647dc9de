#pragma once

#include "cueui/TargetComboCueEditor.h"

/** The "Change Workspace" page of a workspace cue: the workspaces of the project, the cue's
    workspace chosen. Without the main content component the combo stays empty.
    Message thread.
*/
class WorkspaceCueEditor  : public TargetComboCueEditor
{
public:
    WorkspaceCueEditor (Cue* cue, DataModule* dataModule);

protected:
    juce::StringArray readTargets (int& chosenIndex) const override;
    void chooseTarget (int index) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceCueEditor)
};
