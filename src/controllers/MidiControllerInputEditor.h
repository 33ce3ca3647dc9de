#pragma once

#include "controllers/ControllerInputEditor.h"
#include "cueui/MidiMessageEditor.h"

/** Edits the message a MIDI control reacts to (type, number and channel; the value
    does not matter for recognising it) and switches the control's learning on and off.

    Learning puts a new message into the control, so the message editor is handed the
    control's current message on every change of the control. Message thread.
*/
class MidiControllerInputEditor  : public ControllerInputEditor,
                                   private juce::Button::Listener
{
public:
    MidiControllerInputEditor();
    ~MidiControllerInputEditor() override;

    void controlChanged() override;

    MidiMessageEditor& getMessageEditor() noexcept      { return messageEditor; }
    juce::TextButton& getLearnButton() noexcept         { return learnButton; }

    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    MidiMessageEditor messageEditor;
    juce::TextButton learnButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControllerInputEditor)
};
