#pragma once

#include "cueui/CueEditorContentBase.h"

/** A page that aims its cue at one entry of a list the program keeps (view sets,
    workspaces): a label and a combo box of the entries' names, the cue's entry chosen.
    Item ids are list positions + 1; an entry without a name gets no item but keeps its
    position. The list is read at each refresh; the page does not listen to its owner.
    Message thread.
*/
class TargetComboCueEditor  : public CueEditorContentBase,
                              public juce::ComboBox::Listener
{
public:
    /** Each kind's page calls updateFromCue once it is built. */
    TargetComboCueEditor (Cue* cue, DataModule* dataModule, const juce::String& labelText,
                          juce::Rectangle<int> comboBounds);
    ~TargetComboCueEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateFromCue() override;
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;

    juce::ComboBox& getCombo() noexcept                 { return combo; }

protected:
    /** The entries' names in list order and the index of the cue's own (-1 for none);
        nothing when the list or the cue cannot be reached. */
    virtual juce::StringArray readTargets (int& chosenIndex) const = 0;
    /** Aims the cue at the entry at the index, or at none when there is no such entry. */
    virtual void chooseTarget (int index) = 0;

private:
    juce::ComboBox combo;
    juce::Label label;
    const juce::Rectangle<int> comboBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetComboCueEditor)
};
