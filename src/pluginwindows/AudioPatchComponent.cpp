/*
 * Stacks two titled pin lists and fits its own height to them. setProcessor() hands the processor
 * to both lists, shows the sides it has, lays them out and then takes the height from the bottom
 * of the output list.
 */
#include "pluginwindows/AudioPatchComponent.h"

#include "engine/QvProcessorBase.h"

AudioPatchComponent::AudioPatchComponent (DataModule& dm)
    : inputList (true, dm),
      outputList (false, dm)
{
    inputBand.setTitle (TRANS ("Inputs"), juce::Colour (IOBandSeperator::inputColour));
    outputBand.setTitle (TRANS ("Outputs"), juce::Colour (IOBandSeperator::outputColour));
    inputList.setName ("inputPatchComponent");
    outputList.setName ("outputPatchComponent");

    addAndMakeVisible (inputBand);
    addAndMakeVisible (inputList);
    addAndMakeVisible (outputBand);
    addAndMakeVisible (outputList);

    setSize (600, 110);
}

AudioPatchComponent::~AudioPatchComponent() = default;

void AudioPatchComponent::setProcessor (QvProcessorBase* processor, PatchContainer* patch)
{
    inputList.setProcessor (processor, patch);
    outputList.setProcessor (processor, patch);

    // The lists have already been given the null processor; the height stays as it was.
    if (processor == nullptr)
    {
        inputBand.setVisible (false);
        inputList.setVisible (false);
        outputBand.setVisible (false);
        outputList.setVisible (false);
        return;
    }

    const bool inputs = processor->hasAudioInputs();
    const bool outputs = processor->hasAudioOutputs();
    inputBand.setVisible (inputs);
    inputList.setVisible (inputs);
    outputBand.setVisible (outputs);
    outputList.setVisible (outputs);

    // Called directly because setSize() lays out only when the size changes, and the new height
    // depends on the lists' new positions.
    resized();
    setSize (getWidth(), outputList.getBottom() + 10);
}

void AudioPatchComponent::resized()
{
    const int w = getWidth();

    inputBand.setBounds (0, 0, w, 16);
    // With 40 pixels of inputs the list spans 19 to 59, the output band 64 to 80, and the outputs
    // start at 85.
    inputList.setBounds (5, inputBand.getBottom() + 3, w - 10, inputList.getContentHeight());
    outputBand.setBounds (0, inputList.getBottom() + 5, w, 16);
    outputList.setBounds (5, outputBand.getBottom() + 5, w - 10, outputList.getContentHeight());
}
