/*
 * Shows a MIDI message held elsewhere and rewrites it from a few controls. A click or a slider
 * move goes to a listener callback, which builds a new message from the controls or changes the
 * bound one in place, sends a change message and then sets the controls again from the bytes that
 * resulted. The message is reached through getMessage, which first asks the owner check and drops
 * the pointer when the owner has gone. The status byte decides which controls apply: its high
 * nibble is the type, its low nibble the channel counted from 0.
 */
#include "cueui/MidiMessageEditor.h"

#include "cueui/CuePageWidgets.h"
#include "ui/ThemeColours.h"

namespace
{
    // MIDI data bytes have seven bits, hence whole steps from 0 to 127.
    void setUpSlider (juce::Slider& slider, const juce::String& name)
    {
        slider.setName (name);
        slider.setRange (0.0, 127.0, 1.0);
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 20);
    }

    // The first raw byte, or 0 for an empty message; 0 lies below 0x80, so the callers treat it as
    // a message without a channel.
    int statusOf (const juce::MidiMessage& m)
    {
        return m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
    }

    // A byte the message does not have reads as 0, so a short message can be shown without reading
    // past its end.
    int dataByte (const juce::MidiMessage& m, int index)
    {
        return index < m.getRawDataSize() ? (m.getRawData()[index] & 0x7F) : 0;
    }
}

MidiMessageEditor::MidiMessageEditor()
{
    CuePageWidgets::setUpLabel (typeLabel, "typeLabel", "Message Type", *this);

    auto setUpToggle = [this] (juce::ToggleButton& toggle, const juce::String& name, const juce::String& text)
    {
        toggle.setName (name);
        toggle.setButtonText (TRANS (text));
        toggle.setColour (juce::ToggleButton::textColourId, ThemeColours::text);
        toggle.addListener (this);
        addAndMakeVisible (toggle);
    };

    setUpToggle (noteOnToggle, "msgTypeNoteOn", "Note On");
    setUpToggle (noteOffToggle, "msgTypeNoteOff", "Note Off");
    setUpToggle (controllerToggle, "msgTypeController", "Controller");
    setUpToggle (programChangeToggle, "msgTypeProgramChange", "Program Change");

    setUpSlider (numberSlider, "msgNumberSlider");
    numberSlider.addListener (this);
    addAndMakeVisible (numberSlider);

    setUpSlider (valueSlider, "msgValueSlider");
    valueSlider.addListener (this);
    addAndMakeVisible (valueSlider);

    CuePageWidgets::setUpLabel (numberLabel, "numberLabel", "Message number", *this);
    CuePageWidgets::setUpLabel (channelLabel, "channelLabel", "Channel:", *this);

    channelCombo.setName ("comboCh");
    channelCombo.setEditableText (false);
    channelCombo.setJustificationType (juce::Justification::centredLeft);
    channelCombo.setTextWhenNothingSelected ({});
    channelCombo.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));

    // Item ids are the channels 1 to 16, while item indexes run from 0 to 15 and so equal the
    // channel nibble of the status byte.
    for (int channel = 1; channel <= 16; ++channel)
        channelCombo.addItem (juce::String (channel), channel);

    channelCombo.setSelectedItemIndex (0, juce::dontSendNotification);
    channelCombo.addListener (this);
    addAndMakeVisible (channelCombo);

    CuePageWidgets::setUpLabel (valueLabel, "valueLabel", "Message Value:", *this);

    setSize (300, 150);
}

MidiMessageEditor::~MidiMessageEditor()
{
    for (auto* toggle : { &noteOnToggle, &noteOffToggle, &controllerToggle, &programChangeToggle })
        toggle->removeListener (this);

    numberSlider.removeListener (this);
    valueSlider.removeListener (this);
    channelCombo.removeListener (this);
}

void MidiMessageEditor::setMessage (juce::MidiMessage* newMessage)
{
    setMessage (newMessage, nullptr);
}

void MidiMessageEditor::setMessage (juce::MidiMessage* newMessage, std::function<bool()> isOwnerAlive)
{
    // The pointer and its check are replaced together, before the refresh reads through them. The
    // form with one argument passes an empty check, so that the check of an earlier message is not
    // asked about the new one.
    message = newMessage;
    ownerAlive = std::move (isOwnerAlive);
    updateFromMessage();
}

juce::MidiMessage* MidiMessageEditor::getMessage()
{
    // The check runs before the pointer is handed out, as it may already point into a destroyed
    // object. Once it fails both are cleared, and later calls return none without asking again.
    if (message != nullptr && ownerAlive != nullptr && ! ownerAlive())
    {
        message = nullptr;
        ownerAlive = nullptr;
    }

    return message;
}

void MidiMessageEditor::hideValue()
{
    // The flag has to be kept: updateFromMessage shows the value again for notes and controllers,
    // and hides it at its end when the flag is set.
    valueHidden = true;
    showValue (false);
}

void MidiMessageEditor::showValue (bool shouldShow)
{
    // The heading goes with its slider: a heading over nothing reads as a fault.
    valueSlider.setVisible (shouldShow);
    valueLabel.setVisible (shouldShow);
}

void MidiMessageEditor::updateFromMessage()
{
    if (auto* m = getMessage())
    {
        // Example: status 0x93 gives kind 0x9, so Note On is ticked, and low nibble 3, so the item
        // at index 3, channel 4, is selected. The kind is read from the status alone, so a note on
        // with velocity 0 still shows as Note On.
        const int status = statusOf (*m);
        const int kind = status >> 4;

        noteOnToggle.setToggleState (kind == 0x9, juce::dontSendNotification);
        noteOffToggle.setToggleState (kind == 0x8, juce::dontSendNotification);
        controllerToggle.setToggleState (kind == 0xB, juce::dontSendNotification);
        programChangeToggle.setToggleState (kind == 0xC, juce::dontSendNotification);

        // The number is the first data byte and the value the second. Kinds without a branch here,
        // pitch bend (0xE) for one, leave both sliders as they stand.
        if (kind == 0xB || kind == 0x8 || kind == 0x9)
        {
            showValue (true);
            numberSlider.setValue (dataByte (*m, 1), juce::dontSendNotification);
            valueSlider.setValue (dataByte (*m, 2), juce::dontSendNotification);
        }
        else if (kind == 0xC)
        {
            // A program change has a single data byte, so there is no value to show.
            numberSlider.setValue (dataByte (*m, 1), juce::dontSendNotification);
            showValue (false);
        }
        else if (status == 0xF0)
        {
            numberSlider.setValue (0, juce::dontSendNotification);
            valueSlider.setValue (0, juce::dontSendNotification);
        }

        // System messages and an empty message carry no channel, and id 0 clears the selection.
        // Unlike the other controls the combo notifies, later: a selection changed here comes back
        // through comboBoxChanged.
        if (status >= 0xF0 || status < 0x80)
            channelCombo.setSelectedId (0, juce::sendNotificationAsync);
        else
            channelCombo.setSelectedItemIndex (status & 0x0F, juce::sendNotificationAsync);
    }

    if (valueHidden)
        showValue (false);
}

int MidiMessageEditor::getChannel() const
{
    // With nothing selected the index is -1, which would give channel 0; the lower limit makes it
    // 1.
    return juce::jmax (1, channelCombo.getSelectedItemIndex() + 1);
}

int MidiMessageEditor::getVelocity() const
{
    return juce::roundToInt (valueSlider.getValue());
}

int MidiMessageEditor::getChannelNibble() const
{
    // The channel as the status byte holds it, 0 to 15; no selection (-1) becomes 0, so that the
    // bits of the type are not disturbed.
    return juce::jlimit (0, 15, channelCombo.getSelectedItemIndex());
}

int MidiMessageEditor::getNumber() const
{
    return juce::roundToInt (numberSlider.getValue()) & 0x7F;
}

void MidiMessageEditor::writeMessage (const juce::MidiMessage& m)
{
    // The new bytes are copied over the bound message, so the owner's object stays where it is and
    // sees the edit at once. Without a message nothing is written and no change message goes out.
    if (auto* bound = getMessage())
    {
        *bound = m;
        bound->setTimeStamp (0.0);
        sendChangeMessage();
    }
}

void MidiMessageEditor::makeNoteOn()
{
    // Example: channel 3 is index 2, so the status becomes 0x92, followed by the number and the
    // value.
    writeMessage (juce::MidiMessage (0x90 | getChannelNibble(), getNumber(), juce::jlimit (0, 127, getVelocity())));
}

void MidiMessageEditor::makeNoteOff()
{
    writeMessage (juce::MidiMessage (0x80 | getChannelNibble(), getNumber(), juce::jlimit (0, 127, getVelocity())));
}

void MidiMessageEditor::makeController()
{
    writeMessage (juce::MidiMessage (0xB0 | getChannelNibble(), getNumber(), getVelocity() & 0x7F));
}

void MidiMessageEditor::makeProgramChange()
{
    // Two bytes are built; the value slider plays no part.
    writeMessage (juce::MidiMessage (0xC0 | getChannelNibble(), getNumber()));
}

void MidiMessageEditor::buttonClicked (juce::Button* button)
{
    if (getMessage() != nullptr)
    {
        if (button == &noteOnToggle)                 makeNoteOn();
        else if (button == &noteOffToggle)           makeNoteOff();
        else if (button == &controllerToggle)        makeController();
        else if (button == &programChangeToggle)     makeProgramChange();
    }

    // A toggle button flips itself when clicked, and the four are not a radio group. Setting them
    // from the message unticks the type left behind and ticks again a type that was clicked while
    // already on.
    updateFromMessage();
}

void MidiMessageEditor::sliderValueChanged (juce::Slider* slider)
{
    if (auto* m = getMessage())
    {
        // Controllers and program changes are built anew from all the controls. A note is changed
        // in place, so moving a slider does not turn a note off into a note on.
        if (m->isController())
        {
            makeController();
        }
        else if (m->isNoteOnOrOff())
        {
            // The status, and so the channel, stays as it is.
            if (slider == &numberSlider)
                m->setNoteNumber (getNumber());
            else if (slider == &valueSlider)
                m->setVelocity ((float) juce::jlimit (0, 127, getVelocity()) / 127.0f);

            sendChangeMessage();
        }
        else if (m->isProgramChange())
        {
            makeProgramChange();
        }
    }

    updateFromMessage();
}

void MidiMessageEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &channelCombo)
        return;

    if (auto* m = getMessage())
    {
        const int status = statusOf (*m);

        // The low nibble is a channel only from 0x80 to 0xEF; in a system message such as 0xF8 it
        // is part of the type. setChannel counts from 1, so index 5 becomes channel 6, and no
        // selection becomes channel 1.
        if (status >= 0x80 && status < 0xF0)
            m->setChannel (juce::jmax (0, channelCombo.getSelectedItemIndex()) + 1);

        sendChangeMessage();
    }
}

void MidiMessageEditor::resized()
{
    // Places are fixed for the 300 by 150 set in the constructor: types on the left, number, value
    // and channel on the right. Nothing stretches with the size.
    typeLabel.setBounds (0, 0, 150, 24);
    noteOnToggle.setBounds (1, 27, 150, 20);
    noteOffToggle.setBounds (1, 55, 150, 20);
    controllerToggle.setBounds (1, 83, 150, 20);
    programChangeToggle.setBounds (1, 111, 150, 20);
    numberLabel.setBounds (152, 0, 120, 24);
    numberSlider.setBounds (158, 21, 88, 24);
    valueLabel.setBounds (152, 43, 114, 24);
    valueSlider.setBounds (158, 65, 88, 24);
    channelLabel.setBounds (153, 86, 82, 24);
    channelCombo.setBounds (158, 108, 83, 24);
}
