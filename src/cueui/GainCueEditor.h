#pragma once

#include "cueui/PluginCueEditorContentBase.h"
#include "ui/IconButton.h"

class GainChangeCue;

/** The "Change Gain" page of a gain change cue: the target processor, the input and
    output gain the cue sets (linear factors 0 to 4 on knobs with unity in the middle)
    and its audio mute. Choosing a processor starts the cue from that processor's
    present gains. Message thread.
*/
class GainCueEditor  : public PluginCueEditorContentBase,
                       public juce::Button::Listener,
                       public juce::ComboBox::Listener,
                       public juce::Slider::Listener
{
public:
    GainCueEditor (Cue* cue, DataModule* dataModule);
    ~GainCueEditor() override;

    /** "0.00dB" style text of a linear gain, two decimals rounded half away from
        zero (just under unity reads "-0.00dB"); "-oodB" for none. */
    static juce::String gainToText (float linearGain);

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;
    void processorSelectionChanged() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;

    juce::ComboBox& getProcessorCombo() noexcept        { return comboPlugin; }
    juce::Slider& getInputGainSlider() noexcept         { return inputGainSlider; }
    juce::Slider& getOutputGainSlider() noexcept        { return outputGainSlider; }
    juce::Label& getInputGainValueLabel() noexcept      { return labelInputGainValue; }
    juce::Label& getOutputGainValueLabel() noexcept     { return labelOutputGainValue; }
    IconButton& getAudioMuteButton() noexcept           { return audioMuteButton; }

private:
    GainChangeCue* getGainCue() const;
    void setUpKnob (juce::Slider& knob, const juce::String& componentName, juce::Colour fill);

    juce::ComboBox comboPlugin;
    juce::Label processorLabel;
    juce::Slider inputGainSlider, outputGainSlider;
    juce::Label labelInputGain, labelOutputGain, labelInputGainValue, labelOutputGainValue;
    IconButton audioMuteButton { "audioMuteButton", {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainCueEditor)
};
