#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cues/Cue.h"

class MidiSendCue;

/** Edits a MIDI send cue as an instrument patch and bank change: bank select MSB and
    LSB, program and channel, written as the three messages Bn 00 MSB, Bn 20 LSB and
    Cn program (the cue's message and its first two extra messages). Every change of a
    control writes all three and sends a change message. Once the cue is gone nothing
    is written. Message thread.
*/
class PatchBankEditor  : public juce::Component,
                         public juce::ChangeBroadcaster,
                         public juce::Slider::Listener,
                         public juce::ComboBox::Listener
{
public:
    PatchBankEditor();
    ~PatchBankEditor() override;

    /** Binds the editor to the cue (or none) and shows it. */
    void setCue (MidiSendCue* newCue);
    MidiSendCue* getCue() const;

    /** Sets the controls from the cue. The channel follows the cue's message with an
        asynchronous notification, so a different channel rewrites the cue soon after. */
    void refresh();

    /** Writes the three messages built from the controls into the cue. */
    void writeToCue();

    // The program control shows 1 to 128 for the program bytes 0 to 127; these two are
    // the one rule, both ways.
    static int programByteForControlValue (double controlValue) noexcept;
    static int controlValueForProgramByte (int programByte) noexcept;

    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void resized() override;

private:
    juce::WeakReference<Cue> cue;

    juce::Slider bankMsbSlider { "sliderMSB" };
    juce::Label bankMsbLabel { "lblBank", "Bank (MSB):\n" };
    juce::Slider bankLsbSlider { "sliderLSB" };
    juce::Label bankLsbLabel { "lblBank", "Sub Bank (LSB):\n" };
    juce::Slider programSlider { "sliderPRG" };
    juce::Label programLabel { "lblPrg", "Program Number:" };
    juce::ComboBox channelCombo { "comboCh" };
    juce::Label channelLabel { "lblPrg", "Channel:" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBankEditor)
};
