/*
 * Shows a list of targets in a combo box and passes the user's pick on as a list index.
 * updateFromCue refills the box from readTargets, and comboBoxChanged turns the selected id back
 * into an index for chooseTarget. Both of these are left to the subclass.
 */
#include "cueui/TargetComboCueEditor.h"

#include "cueui/CuePageWidgets.h"

TargetComboCueEditor::TargetComboCueEditor (Cue* cueToEdit, DataModule* dm, const juce::String& labelText,
                                            juce::Rectangle<int> bounds)
    : CueEditorContentBase (cueToEdit, dm),
      comboBounds (bounds)
{
    combo.setName ("cmbWorkspace");
    combo.setEditableText (false);
    combo.setJustificationType (juce::Justification::centredLeft);
    combo.setTextWhenNothingSelected ({});
    combo.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    combo.addListener (this);
    addAndMakeVisible (combo);

    CuePageWidgets::setUpLabel (label, "new label", labelText, *this);

    setSize (600, 400);
}

TargetComboCueEditor::~TargetComboCueEditor()
{
    combo.removeListener (this);
}

void TargetComboCueEditor::resized()
{
    combo.setBounds (comboBounds);
    label.setBounds (2, 5, 150, 24);
}

void TargetComboCueEditor::updateFromCue()
{
    combo.clear (juce::dontSendNotification);

    int chosen = -1;
    const auto names = readTargets (chosen);

    // JUCE reserves item id 0 for "nothing selected", hence the + 1. The names "A", "", "C" get
    // the ids 1 and 3, so picking "C" gives index 2.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            combo.addItem (names[i], i + 1);

    // An index of -1 selects id 0, which is no item. The silent call keeps a refresh from being
    // written back to the cue.
    combo.setSelectedId (chosen + 1, juce::dontSendNotification);
}

void TargetComboCueEditor::comboBoxChanged (juce::ComboBox* changed)
{
    if (changed == &combo)
        chooseTarget (combo.getSelectedId() - 1);
}
