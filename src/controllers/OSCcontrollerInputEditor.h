#pragma once

#include "controllers/ControllerInputEditor.h"

/** Edits the OSC address of one control of an OSC controller, with "Learn" (the next
    address received teaches the control) and "Learn Name" (the program-wide setting
    "renameOSCLearn": learning renames the control after the address's last part).
    Typing stores the address at once; the control drops slashes at the end and
    wildcards but the field keeps the text as typed until the control changes.
    Message thread.
*/
class OSCcontrollerInputEditor  : public ControllerInputEditor,
                                  private juce::TextEditor::Listener,
                                  private juce::Button::Listener
{
public:
    OSCcontrollerInputEditor();
    ~OSCcontrollerInputEditor() override;

    void controlChanged() override;
    void resized() override;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

    juce::TextEditor editAddress;
    juce::TextButton learnButton;
    juce::Label addressLabel;
    juce::ToggleButton renameButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCcontrollerInputEditor)
};
