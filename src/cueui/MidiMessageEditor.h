#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Edits one MIDI message that lives elsewhere, in place: its type (note on, note off,
    controller, program change), its number, its value and its channel. Every edit
    writes the whole message anew over the bound one and sends a change message.

    The owner keeps the bound message alive while it is bound, or binds another (or
    none) first. A message inside an object that may go away while the editor is shown
    is bound together with a check the editor asks before every read and write; once
    the check fails the editor lets go of the message and shows nothing.

    Message thread only.
*/
class MidiMessageEditor  : public juce::Component,
                           public juce::ChangeBroadcaster,
                           private juce::Button::Listener,
                           private juce::Slider::Listener,
                           private juce::ComboBox::Listener
{
public:
    MidiMessageEditor();
    ~MidiMessageEditor() override;

    /** Binds the editor to the message (or none) and shows it. */
    void setMessage (juce::MidiMessage* newMessage);
    /** The same for a message whose owner can disappear: isOwnerAlive is asked each time. */
    void setMessage (juce::MidiMessage* newMessage, std::function<bool()> isOwnerAlive);

    /** The bound message, or none (also once its owner has gone). */
    juce::MidiMessage* getMessage();

    /** Sets the controls from the bound message; without one only keeps the value
        hidden when asked to. */
    void updateFromMessage();

    /** Hides the value slider for good (an editor of the type, number and channel). */
    void hideValue();
    bool isValueHidden() const noexcept                 { return valueHidden; }

    // Each writes the message built from the controls over the bound one and sends a
    // change message; nothing without a message.
    void makeNoteOn();
    void makeNoteOff();
    void makeController();
    void makeProgramChange();

    /** The selected channel, 1 to 16 (1 when none is selected). */
    int getChannel() const;
    /** The value slider, rounded. */
    int getVelocity() const;

    void resized() override;

private:
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void showValue (bool shouldShow);
    int getChannelNibble() const;
    int getNumber() const;
    void writeMessage (const juce::MidiMessage& m);

    juce::MidiMessage* message = nullptr;
    std::function<bool()> ownerAlive;
    bool valueHidden = false;

    juce::Label typeLabel;
    juce::ToggleButton noteOnToggle, noteOffToggle, controllerToggle, programChangeToggle;
    juce::Slider numberSlider, valueSlider;
    juce::Label numberLabel, channelLabel;
    juce::ComboBox channelCombo;
    juce::Label valueLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMessageEditor)
};
