/*
 * Lets the user switch a cue's MIDI trigger on or off and choose its message, either by learning
 * one from the inputs or by editing it in a call-out. Both ways end in the trigger's setMessage()
 * and then refresh(), which brings the widgets in line with the trigger. The cue may go while the
 * editor is open, so the button, learn and change handlers look it up afresh.
 */
#include "cueui/CueMidiTriggerEditor.h"
#include "ui/ShowThroughBoxes.h"

#include "app/DataModule.h"
#include "cues/CueList.h"
#include "cueui/MidiMessageEditor.h"
#include "engine/MidiHandler.h"
#include "engine/UserPrompts.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace
{
    // Byte of a stored trigger; a short one reads its missing bytes as 0.
    int byteAt (const juce::MidiMessage& m, int index)
    {
        return index < m.getRawDataSize() ? m.getRawData()[index] : 0;
    }

    juce::String describeNote (const juce::String& prefix, int note)
    {
        // The name uses sharps and leaves the octave out, so the 3 for middle C has no effect:
        // note 61 after "Note On " reads "Note On 61 (C#)".
        return prefix + juce::String (note) + " (" + juce::MidiMessage::getMidiNoteName (note, true, false, 3) + ")";
    }
}

bool isPassedOverByLearn (const juce::MidiMessage& message) noexcept
{
    // Status bytes from 0xF8 up are system real-time messages. A device may send clock (0xF8) or
    // active sensing (0xFE) all the time, and learning would catch those before the user plays
    // anything.
    return message.getRawDataSize() > 0 && message.getRawData()[0] >= 0xF8;
}

CueMidiTriggerEditor::CueMidiTriggerEditor (DataModule* dm, Cue* cueToEdit)
    : dataModule (dm), cue (cueToEdit)
{
    triggerToggle.setName ("midiTriggerEnable");
    triggerToggle.setButtonText (TRANS ("Trigger By Midi"));
    triggerToggle.setColour (juce::ToggleButton::textColourId, ThemeColours::text);
    addAndMakeVisible (triggerToggle);

    learnButton.setName ("learnButton");
    learnButton.setButtonText (TRANS ("Learn"));
    addAndMakeVisible (learnButton);

    messageLabel.setName ("messageLabel");
    messageLabel.setText (TRANS ("No Message Set"), juce::dontSendNotification);
    messageLabel.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    messageLabel.setJustificationType (juce::Justification::centredLeft);
    messageLabel.setEditable (false, false, false);
    messageLabel.setColour (juce::Label::textColourId, ThemeColours::text);
    addAndMakeVisible (messageLabel);

    editButton.setName ("editButton");
    editButton.setButtonText (TRANS ("Edit"));
    addAndMakeVisible (editButton);

    triggerToggle.addListener (this);
    learnButton.addListener (this);
    editButton.addListener (this);

    refresh();
    setSize (600, 400);
}

CueMidiTriggerEditor::~CueMidiTriggerEditor()
{
    // acceptsMessage() is ours: no input thread may be in it once we go.
    stopLearning();
    // The call-out's editor points at editedMessage, a member of this object, and must let go of
    // it first.
    closeMessageEditor();
    triggerToggle.removeListener (this);
    learnButton.removeListener (this);
    editButton.removeListener (this);
}

void CueMidiTriggerEditor::refresh()
{
    auto* c = cue.get();

    if (c == nullptr)
        return;

    auto& trigger = c->getMidiTrigger();
    const bool active = trigger.isActive();

    if (active)
    {
        // Without a notification, since a click message from here would reach buttonClicked() and
        // flip the trigger.
        triggerToggle.setToggleState (true, juce::dontSendNotification);
        messageLabel.setText (describeMidiMessage (trigger.getMessage()), juce::dontSendNotification);
    }

    learnButton.setVisible (active);
    editButton.setVisible (active);
    messageLabel.setVisible (active);
}

void CueMidiTriggerEditor::resized()
{
    triggerToggle.setBounds (3, 4, 117, 24);
    learnButton.setBounds (4, 30, 68, 24);
    editButton.setBounds (80, 30, 68, 24);
    messageLabel.setBounds (4, 58, juce::roundToInt (getWidth() * 0.9813), 24);
}

void CueMidiTriggerEditor::buttonClicked (juce::Button* button)
{
    auto* c = cue.get();

    if (c == nullptr)
        return;

    if (button == &triggerToggle)
    {
        auto* list = c->getRootCueList();

        if (list == nullptr)
            return;

        // The input device belongs to the whole list, and id 0 means that none is chosen.
        if (list->getMidiTriggerDeviceId() != 0)
        {
            c->setMidiTriggerActive (! c->getMidiTrigger().isActive());
            refresh();
        }
        else
        {
            if (dataModule != nullptr)
                dataModule->getUserPrompts().showMessageWithButton (noDeviceTitle, noDeviceMessage, noDeviceButton);

            // The click has already flipped the toggle by itself, so it is put back to off here.
            triggerToggle.setToggleState (false, juce::dontSendNotification);
        }
    }
    else if (button == &learnButton)
    {
        startLearn();
    }
    else if (button == &editButton && c->getMidiTrigger().isActive())
    {
        openMessageEditor();
    }
}

void CueMidiTriggerEditor::startLearn()
{
    if (dataModule == nullptr)
        return;

    auto& handler = dataModule->getMidiHandler();
    // The learner gets its target before the inputs are connected, so that the first message to
    // arrive has somewhere to go.
    startLearning (&handler.getLearner(), learnTag, &learnButton);
    handler.connectLearnerToInputs();
}

void CueMidiTriggerEditor::openMessageEditor()
{
    closeMessageEditor();

    // The call-out edits a copy that each change message hands to the trigger, which
    // keeps its list's matching up to date.
    editedMessage = cue->getMidiTrigger().getMessage();

    auto editor = std::make_unique<MidiMessageEditor>();
    editor->setMessage (&editedMessage);
    editor->addChangeListener (this);
    // Noted before the call-out takes ownership. The box deletes the editor when it is dismissed,
    // and this reference then reads as null.
    messageEditor = editor.get();

    ShowThroughBoxes::launchCallOut (std::move (editor), editButton.getScreenBounds(), nullptr);
}

void CueMidiTriggerEditor::closeMessageEditor()
{
    if (auto* editor = messageEditor.getComponent())
    {
        // A call-out box goes away asynchronously, so the editor outlives this call and perhaps
        // this object: it must neither report back nor keep the pointer to editedMessage.
        editor->removeChangeListener (this);
        editor->setMessage (nullptr);

        if (auto* box = editor->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    }

    messageEditor = nullptr;
}

void CueMidiTriggerEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Changes come from two kinds of source: the message editor is handled here, any other is left
    // to the learner base class.
    if (auto* editor = dynamic_cast<MidiMessageEditor*> (source))
    {
        if (auto* c = cue.get())
            if (editor == messageEditor.getComponent())
                c->getMidiTrigger().setMessage (editedMessage);

        refresh();
        return;
    }

    MidiLearnerObject::changeListenerCallback (source);
}

bool CueMidiTriggerEditor::acceptsMessage (const juce::MidiMessage& message)
{
    return ! isPassedOverByLearn (message);
}

void CueMidiTriggerEditor::messageLearned (juce::MidiMessage message, int)
{
    auto* c = cue.get();

    if (c == nullptr)
        return;

    // The warning holds nothing back: the learned message is set below even when another trigger
    // uses it.
    if (auto* list = c->getRootCueList())
        list->warnIfTriggerUsed (c, message);

    c->getMidiTrigger().setMessage (message);
    refresh();
}

juce::String describeMidiMessage (const juce::MidiMessage& message)
{
    const int status = byteAt (message, 0);

    // The high four bits give the kind and the channel is dropped: bytes 93 3D 40 (hex) give 9,
    // note 61 and velocity 64, hence "Note On 61 (C#)".
    switch (status >> 4)
    {
        case 0xC:   return "Program Change " + juce::String (byteAt (message, 1));
        case 0xB:   return "Controller " + juce::String (byteAt (message, 1)) + " - " + juce::String (byteAt (message, 2));
        case 0x8:   return describeNote ("Note Off ", byteAt (message, 1));
        // By MIDI convention a note-on with velocity 0 is a note-off; a message too short to hold
        // a velocity reads as 0 and is shown the same way.
        case 0x9:   return describeNote (byteAt (message, 2) == 0 ? "Note Off " : "Note On ", byteAt (message, 1));
        default:    break;
    }

    // The two bytes taken off are the F0 and F7 around the data. A default-made juce::MidiMessage
    // is just that pair, 2 - 2 = 0, so it reads as not set; six bytes in all are the fewest shown
    // as "Sysex".
    if (status == 0xF0)
        return message.getRawDataSize() - 2 < 4 ? "No Message Set" : "Sysex";

    return "Unknown Midi Message";
}
