#pragma once

#include "pluginwindows/AudioPatchComponent.h"
#include "pluginwindows/PluginEditorBase.h"
#include "ui/PropertiesPanelBase.h"

/** "0.00dB" style text of a linear gain; "-oodB" for silence. */
juce::String gainToDecibelText (float gain);

/** The linear gain of a typed decibel value (the number at the start of the text;
    none reads 0 dB); -100 dB and below is silence. */
float decibelTextToGain (const juce::String& text);

/** The content of the "Audio" dock panel: input and output gain of the current
    processor (chains too) and its audio pins. A plug-in inside a chain keeps its own
    gains, while its pins are the chain's, since the chain is what the graph routes.
    Message thread only.
*/
class edPluginAudioRouting : public PropertiesPanelBase,
                             public PluginEditorBase,
                             public juce::Slider::Listener,
                             public juce::Label::Listener
{
public:
    edPluginAudioRouting (PluginWindowManager& windowManager, DataModule& dataModule);
    ~edPluginAudioRouting() override;

    juce::Slider& getInputGainSlider() noexcept         { return inputGainSlider; }
    juce::Slider& getOutputGainSlider() noexcept        { return outputGainSlider; }
    juce::Label& getInputGainValueLabel() noexcept      { return labelInputGainValue; }
    juce::Label& getOutputGainValueLabel() noexcept     { return labelOutputGainValue; }
    AudioPatchComponent& getPatchView() noexcept        { return patchView; }

    /** The processor whose pins are shown: the chain of a chain member, else itself. */
    static QvProcessorBase* getRoutingOwner (QvProcessorBase* processor);

    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void labelTextChanged (juce::Label*) override;

    void processorChanged (QvProcessorBase*) override;
    void channelsChanged (QvProcessorBase*) override;

protected:
    void showProcessor() override;
    void showNoProcessor() override;
    void attachToProcessor() override       {}
    void detachFromProcessor() override     {}

private:
    void setSlidersFrom (QvProcessorBase* processor);
    void setupSlider (juce::Slider& slider, const char* name, juce::Colour fill);
    void setupLabel (juce::Label& label, const char* name, const char* text, bool editable);

    AudioPatchComponent patchView;
    juce::Slider inputGainSlider, outputGainSlider;
    juce::Label labelInputGain, labelOutputGain, labelInputGainValue, labelOutputGainValue;
    juce::Viewport viewport { "viewport" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (edPluginAudioRouting)
};
