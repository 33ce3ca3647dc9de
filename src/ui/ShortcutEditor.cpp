#include "ui/ShortcutEditor.h"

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
}

ShortcutEditor::~ShortcutEditor()
{
    btnOk.removeListener (this);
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
