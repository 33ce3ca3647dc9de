#pragma once

#include "cueui/CueEditorContentBase.h"

/** The "Recall View Set" page of a view set cue: a combo box of the view sets of the
    plug-in window manager, the cue's set chosen. Item ids are list positions + 1. The
    sets are read at each refresh; the page does not listen to the window manager.
    Without the main content component the combo stays empty. Message thread.
*/
class ViewSetCueEditor  : public CueEditorContentBase,
                          public juce::ComboBox::Listener
{
public:
    ViewSetCueEditor (Cue* cue, DataModule* dataModule);
    ~ViewSetCueEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;

    juce::ComboBox& getCombo() noexcept                 { return combo; }

private:
    juce::ComboBox combo;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSetCueEditor)
};
