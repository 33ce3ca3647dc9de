#pragma once

#include "cueui/CueEditorContentBase.h"

/** The "Change Workspace" page of a workspace cue: a combo box of the project's
    workspaces, the cue's workspace chosen. Item ids are list positions + 1. The
    workspaces are read at each refresh; the page does not listen to their manager.
    Without the main content component the combo stays empty. Message thread.
*/
class WorkspaceCueEditor  : public CueEditorContentBase,
                          public juce::ComboBox::Listener
{
public:
    WorkspaceCueEditor (Cue* cue, DataModule* dataModule);
    ~WorkspaceCueEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;

    juce::ComboBox& getCombo() noexcept                 { return combo; }

private:
    juce::ComboBox combo;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceCueEditor)
};
