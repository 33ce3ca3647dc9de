#pragma once

#include "engine/AudioGraphIOProcessor.h"
#include "engine/MeterSource.h"

class AudioCore;

/** The processor of a device node: node 1 (the device inputs, kind 0) or node 2 (the
    device outputs, kind 1). The device-input node also feeds its output-side meters with
    each block's channel peaks. Both name their channels with the labels the audio core
    keeps for the active device channels.
    processBlock() runs on whichever thread runs the node; the labels are read on the
    message thread.
*/
class AudioHardwareProcessor  : public AudioProcessorGraphMultiThreaded::AudioGraphIOProcessor,
                                public MeterSource
{
public:
    /** Kind 0 is the device input, any other the device output. The audio core may be
        none (then every label is empty). */
    AudioHardwareProcessor (AudioCore* audioCore, int kind);
    ~AudioHardwareProcessor() override;

    /** The audio core hands over its label lists for the active input and output
        channels; they are read in place, on the message thread. None clears them. */
    void setChannelLabels (const juce::StringArray* inputLabels, const juce::StringArray* outputLabels) noexcept;

    AudioCore* getAudioCore() const noexcept    { return audioCore; }
    int getHardwareKind() const noexcept        { return hardwareKind; }

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioGraphIOProcessor::processBlock;

    /** Device input: the label of input channel c (empty past the list's end);
        device output: the number c + 1. */
    juce::String getInputChannelLabel (int channel) const;

    /** Device output: the label of output channel c (empty past the list's end);
        device input: the number c + 1. */
    juce::String getOutputChannelLabel (int channel) const;

private:
    static juce::String labelAt (const juce::StringArray* labels, int channel);

    AudioCore* const audioCore;
    const int hardwareKind;
    const juce::StringArray* inputChannelLabels = nullptr;
    const juce::StringArray* outputChannelLabels = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioHardwareProcessor)
};
