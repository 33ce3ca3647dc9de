/*
 * Lets the user edit a MIDI control's message and toggle its learn mode. controlChanged() is the
 * single place that binds the editor to the current control; it runs once from the constructor to
 * set the empty state and again on a change of control. buttonClicked() flips learning in the
 * control and then copies the control's answer back to the button.
 */
#include "controllers/MidiControllerInputEditor.h"

#include "controllers/MidiController.h"

MidiControllerInputEditor::MidiControllerInputEditor()
{
    messageEditor.setName ("midiMessageEditor");
    messageEditor.hideValue();
    addAndMakeVisible (messageEditor);

    learnButton.setName ("learnButton");
    learnButton.setButtonText (TRANS ("Learn"));
    learnButton.addListener (this);
    addAndMakeVisible (learnButton);

    setSize (600, 160);
    controlChanged();
}

MidiControllerInputEditor::~MidiControllerInputEditor()
{
    learnButton.removeListener (this);
}

void MidiControllerInputEditor::controlChanged()
{
    auto* control = getControl();

    if (auto* midiControl = dynamic_cast<MidiControl*> (control))
    {
        // The message lives in the control, which may be deleted while this is shown.
        juce::WeakReference<QvControl> owner (control);
        messageEditor.setMessage (&midiControl->getMidiDataForEditing(),
                                  [owner] { return owner.get() != nullptr; });
    }
    else
    {
        messageEditor.setMessage (nullptr);
    }

    // The button mirrors the control's state. Sending no notification keeps this refresh from
    // counting as a click, which would toggle learning again.
    learnButton.setToggleState (control != nullptr && control->isLearning(), juce::dontSendNotification);
    setEnabled (control != nullptr);
}

void MidiControllerInputEditor::buttonClicked (juce::Button* button)
{
    if (button != &learnButton)
        return;

    if (auto* control = getControl())
    {
        control->toggleLearning();
        learnButton.setToggleState (control->isLearning(), juce::dontSendNotification);
    }
}

void MidiControllerInputEditor::resized()
{
    messageEditor.setBounds (0, 0, 300, 150);
    learnButton.setBounds (305, 124, 87, 24);
}
