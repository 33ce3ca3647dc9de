#pragma once

#include "TestProcessorBase.h"

/** "Corvane Test Mono": one output channel from a stereo (or mono) input, as a mono
    effect has. "Source" chooses what the output carries: the mean of the inputs, the
    left or the right one; "Level" scales it in steps of a tenth. Both parameters snap
    to their steps, so a value set between two steps reads back as the nearer one, the
    way many plug-ins keep a parameter on its interval or its choices. Channels of the
    host's buffer beyond the output are left as the host handed them over.
*/
class MonoProcessor  : public TestProcessorBase
{
public:
    enum Source { mean = 0, left = 1, right = 2 };

    MonoProcessor()
        : TestProcessorBase (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                              .withOutput ("Output", juce::AudioChannelSet::mono(), true))
    {
        addParameter (source = new juce::AudioParameterChoice (juce::ParameterID { "source", 1 }, "Source",
                                                               juce::StringArray { "Mean", "Left", "Right" }, mean));
        addParameter (level = new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f, 0.1f), 1.0f));
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto in = layout.getMainInputChannelSet();
        return (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo())
            && layout.getMainOutputChannelSet() == juce::AudioChannelSet::mono();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto numSamples = buffer.getNumSamples();
        const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());

        if (numInputs == 0 || buffer.getNumChannels() == 0)
            return;

        const auto gain = level->get();
        const auto* l = buffer.getReadPointer (0);
        const auto* r = buffer.getReadPointer (numInputs > 1 ? 1 : 0);
        auto* out = buffer.getWritePointer (0);
        const auto chosen = source->getIndex();

        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = chosen == left ? l[i] : chosen == right ? r[i] : 0.5f * (l[i] + r[i]);
            out[i] = gain * v;
        }
    }

private:
    juce::AudioParameterChoice* source = nullptr;
    juce::AudioParameterFloat* level = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonoProcessor)
};
