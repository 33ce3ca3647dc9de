/*
 * Shows a MIDI send cue's bank and program change in sliders and a channel box, and writes it back
 * when one of them changes. setCue stores a weak reference and calls refresh, which decodes the
 * cue's raw bytes into the controls. The slider and combo callbacks both end in writeToCue, which
 * builds the messages anew from all the controls at once, so the controls and not the old bytes
 * decide what is stored. refresh loads the sliders silently, while the channel box may call back
 * later.
 */
#include "cueui/PatchBankEditor.h"

#include "cues/MidiSendCue.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace
{
    // A stored message may be cut short: its missing bytes read as 0.
    int byteAt (const juce::MidiMessage& m, int index)
    {
        return index < m.getRawDataSize() ? m.getRawData()[index] : 0;
    }

    void styleLabel (juce::Label& label)
    {
        label.setText (TRANS (label.getText()), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, ThemeColours::text);
    }

    void styleSlider (juce::Slider& slider, double minimum, double maximum)
    {
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
        slider.setRange (minimum, maximum, 1.0);
    }
}

PatchBankEditor::PatchBankEditor()
{
    styleSlider (bankMsbSlider, 0.0, 127.0);
    styleSlider (bankLsbSlider, 0.0, 127.0);
    styleSlider (programSlider, 1.0, 128.0);

    // Item ids start at 1 because JUCE keeps 0 for no selection; the item index is then the
    // channel's low status nibble, 0 to 15.
    for (int i = 1; i <= 16; ++i)
        channelCombo.addItem (juce::String (i), i);

    channelCombo.setEditableText (false);
    channelCombo.setJustificationType (juce::Justification::centredLeft);
    channelCombo.setTextWhenNothingSelected ({});
    channelCombo.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    channelCombo.setSelectedItemIndex (0, juce::dontSendNotification);

    for (auto* label : { &bankMsbLabel, &bankLsbLabel, &programLabel, &channelLabel })
        styleLabel (*label);

    for (auto* c : std::initializer_list<juce::Component*> { &bankMsbSlider, &bankMsbLabel, &bankLsbSlider, &bankLsbLabel,
                                                             &programSlider, &programLabel, &channelCombo, &channelLabel })
        addAndMakeVisible (c);

    for (auto* slider : { &bankMsbSlider, &bankLsbSlider, &programSlider })
        slider->addListener (this);

    channelCombo.addListener (this);
    setSize (300, 150);
}

PatchBankEditor::~PatchBankEditor()
{
    for (auto* slider : { &bankMsbSlider, &bankLsbSlider, &programSlider })
        slider->removeListener (this);

    channelCombo.removeListener (this);
}

void PatchBankEditor::setCue (MidiSendCue* newCue)
{
    cue = newCue;
    refresh();
}

// Null when no cue is set or the cue has been deleted, so refresh and writeToCue test the result
// before they use it.
MidiSendCue* PatchBankEditor::getCue() const
{
    return dynamic_cast<MidiSendCue*> (cue.get());
}

int PatchBankEditor::programByteForControlValue (double controlValue) noexcept
{
    // Rounds first, then shifts: 1 gives 0, 128 gives 127, and 0 would give -1 but is held at 0.
    return juce::jlimit (0, 127, juce::roundToInt (controlValue) - 1);
}

int PatchBankEditor::controlValueForProgramByte (int programByte) noexcept
{
    return juce::jlimit (0, 127, programByte) + 1;
}

void PatchBankEditor::refresh()
{
    auto* c = getCue();

    if (c == nullptr)
        return;

    const auto& data = c->getMidiData();
    const int status = byteAt (data, 0);

    bankMsbSlider.setValue (data.isController() ? byteAt (data, 2) : 0, juce::dontSendNotification);

    // Below 0xF0 the low nibble is the channel: 0x92 selects index 2, shown as 3. System messages
    // have no channel and select nothing. The notification has to be asynchronous: a synchronous
    // one would run writeToCue here, before the LSB and program sliders are loaded, and store
    // their old values in the cue.
    if (status < 0xF0)
        channelCombo.setSelectedItemIndex (status & 0x0F, juce::sendNotificationAsync);
    else
        channelCombo.setSelectedItemIndex (-1, juce::sendNotificationAsync);

    auto* lsb = c->getExtraMessage (0);
    bankLsbSlider.setValue (lsb != nullptr ? byteAt (*lsb, 2) : 0, juce::dontSendNotification);

    auto* program = c->getNumExtraMessages() >= 2 ? c->getExtraMessage (1) : nullptr;
    programSlider.setValue (program != nullptr ? controlValueForProgramByte (byteAt (*program, 1)) : 1,
                            juce::dontSendNotification);
}

void PatchBankEditor::writeToCue()
{
    auto* c = getCue();

    if (c == nullptr)
        return;

    // No selection gives index -1, which is held at 0 and written as channel 1.
    const int channel = juce::jlimit (0, 15, channelCombo.getSelectedItemIndex()) + 1;
    const auto sevenBits = [] (const juce::Slider& s) { return juce::roundToInt (s.getValue()) & 0x7f; };

    // With channel 3, MSB 1, LSB 2 and program 10 the messages are B2 00 01, B2 20 02 and C2 09.
    // In MIDI a bank select takes effect at the next program change, so the program comes last.
    c->setMidiData (juce::MidiMessage::controllerEvent (channel, 0, sevenBits (bankMsbSlider)));
    c->setExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (channel, 32, sevenBits (bankLsbSlider))), 0);
    c->setExtraMessage (std::make_unique<juce::MidiMessage> (juce::MidiMessage::programChange (channel,
                            programByteForControlValue (programSlider.getValue()))), 1);
    sendChangeMessage();
}

void PatchBankEditor::sliderValueChanged (juce::Slider*)
{
    writeToCue();
}

void PatchBankEditor::comboBoxChanged (juce::ComboBox*)
{
    writeToCue();
}

void PatchBankEditor::resized()
{
    const int w = getWidth();

    programLabel.setBounds (0, 2, 150, 24);
    programSlider.setBounds (6, 24, 150, 24);
    channelLabel.setBounds (169, 0, 128, 24);
    channelCombo.setBounds (177, 24, 83, 24);
    bankMsbLabel.setBounds (3, 71, 150, 24);
    bankMsbSlider.setBounds (7, 95, w - 160, 24);
    bankLsbLabel.setBounds (151, 71, w - 160, 24);
    bankLsbSlider.setBounds (156, 95, w - 160, 24);
}
