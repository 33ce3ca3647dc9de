#include "ui/ShortcutEditor.h"
#include "ui/ShowThroughBoxes.h"

ShortcutEditor::ShortcutEditor (juce::KeyPressMappingSet& mappings)
    : mapEditor (mappings, true)
{
    setName ("ShortcutEditor");

    mapEditor.setName ("mapEditor");
    addAndMakeVisible (mapEditor);

    btnOk.setName ("btnOk");
    btnOk.setButtonText (juce::translate ("OK"));
    btnOk.addListener (this);
    addAndMakeVisible (btnOk);

    setSize (500, 600);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ShortcutEditor::~ShortcutEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    btnOk.removeListener (this);
}

// The mapping editor's key box records whatever is pressed in it: GO, the steps and the
// panic key are keys to assign there, not to perform.
void ShortcutEditor::globalFocusChanged (juce::Component* focused)
{
    if (auto* box = dynamic_cast<juce::AlertWindow*> (focused);
        box != nullptr && box->isCurrentlyModal() && box->getName() == TRANS ("New key-mapping"))
        ShowThroughBoxes::passEveryKeyTo (*box);
}

void ShortcutEditor::resized()
{
    mapEditor.setBounds (0, 0, getWidth(), getHeight() - 35);
    btnOk.setBounds (getWidth() - 106, getHeight() - 27, 100, 24);
}

void ShortcutEditor::buttonClicked (juce::Button* button)
{
    if (button != &btnOk)
        return;

    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (1);
}
