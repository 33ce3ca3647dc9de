/*
 * Lets the base class move a device node's audio, then, for the input kind alone, publishes one
 * peak per channel to the meters. Channel names come from borrowed label lists on the side facing
 * the device and are plain numbers on the other.
 */
#include "engine/AudioHardwareProcessor.h"

// Any non-zero kind is stored as 1, which the == 1 test in getOutputChannelLabel() relies on.
AudioHardwareProcessor::AudioHardwareProcessor (AudioCore* core, int kind)
    : AudioGraphIOProcessor (kind == 0 ? audioInputNode : audioOutputNode),
      audioCore (core),
      hardwareKind (kind == 0 ? 0 : 1)
{
}

AudioHardwareProcessor::~AudioHardwareProcessor() = default;

void AudioHardwareProcessor::setChannelLabels (const juce::StringArray* inputLabels,
                                               const juce::StringArray* outputLabels) noexcept
{
    // Only the pointers are kept, so the lists must outlive their use here or be replaced by null
    // first.
    inputChannelLabels = inputLabels;
    outputChannelLabels = outputLabels;
}

void AudioHardwareProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    AudioGraphIOProcessor::processBlock (buffer, midi);

    if (hardwareKind != 0)
        return;

    // A node's buffer has at least one channel even when its processor has no outputs; the smaller
    // count then meters nothing.
    const auto numChannels = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
    {
        const auto level = buffer.hasBeenCleared() ? 0.0f
                                                   : buffer.getMagnitude (c, 0, buffer.getNumSamples());
        setOutputLevel (c, level);
    }
}

juce::String AudioHardwareProcessor::labelAt (const juce::StringArray* labels, int channel)
{
    // The cast turns -1 into 4294967295, so one comparison rejects negative channels too.
    if (labels == nullptr || (unsigned) channel >= (unsigned) labels->size())
        return {};

    return (*labels)[channel];
}

juce::String AudioHardwareProcessor::getInputChannelLabel (int channel) const
{
    if (hardwareKind == 0)
        return labelAt (inputChannelLabels, channel);

    return juce::String (channel + 1);
}

juce::String AudioHardwareProcessor::getOutputChannelLabel (int channel) const
{
    if (hardwareKind == 1)
        return labelAt (outputChannelLabels, channel);

    return juce::String (channel + 1);
}
