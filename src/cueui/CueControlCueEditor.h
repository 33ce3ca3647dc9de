#pragma once

#include "cueui/CueEditorContentBase.h"

class CueControlCue;

/** The "Control Cues" page of a cue control cue: what it does (GO, fire a cue, set the
    next cue, arm), on which cue list, and for the two actions that need one, which of
    that list's top-level cues. The cue's own group cannot be its target. Message thread.
*/
class CueControlCueEditor  : public CueEditorContentBase,
                             public juce::ComboBox::Listener
{
public:
    CueControlCueEditor (Cue* cue, DataModule* dataModule);
    ~CueControlCueEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateFromCue() override;
    void comboBoxChanged (juce::ComboBox*) override;

    void fillListCombo();
    void fillCueCombo();

    juce::ComboBox& getCommandCombo() noexcept          { return cmbCommand; }
    juce::ComboBox& getListCombo() noexcept             { return cmbList; }
    juce::ComboBox& getCueCombo() noexcept              { return cmbCue; }
    juce::Label& getCueLabel() noexcept                 { return cueLabel; }

private:
    CueControlCue* getControlCue() const;

    juce::ComboBox cmbCommand;
    juce::Label commandLabel;
    juce::ComboBox cmbList;
    juce::Label listLabel;
    juce::ComboBox cmbCue;
    juce::Label cueLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueControlCueEditor)
};
