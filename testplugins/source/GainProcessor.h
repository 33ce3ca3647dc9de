#pragma once

#include "TestProcessorBase.h"

/** "Corvane Test Gain": stereo in, stereo out, multiplied by the first parameter.
    It has 300 parameters ("Gain", then "Param 1" to "Param 299") and four programs
    that set them all, so hosts can test parameter lists, programs and state. The gain
    is applied as it stands, without smoothing, so that tests can expect exact samples.
*/
class GainProcessor  : public TestProcessorBase
{
public:
    static constexpr int numParameters = 300;
    static constexpr int numPrograms = 4;

    GainProcessor()
        : TestProcessorBase (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));

        for (int i = 1; i < numParameters; ++i)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "param" + juce::String (i), 1 },
                                                         "Param " + juce::String (i),
                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;
        buffer.applyGain (gain->get());
    }

    int getNumPrograms() override                   { return numPrograms; }
    int getCurrentProgram() override                { return currentProgram; }
    const juce::String getProgramName (int index) override
    {
        return juce::isPositiveAndBelow (index, numPrograms) ? programNames[index] : juce::String();
    }

    void changeProgramName (int index, const juce::String& newName) override
    {
        if (juce::isPositiveAndBelow (index, numPrograms))
            programNames.set (index, newName);
    }

    /** Program p sets the gain to 1, 1/2, 1/4 or 0 and every other parameter to (p + 1) / 5. */
    void setCurrentProgram (int index) override
    {
        if (! juce::isPositiveAndBelow (index, numPrograms))
            return;

        currentProgram = index;
        const auto& params = getParameters();
        params[0]->setValueNotifyingHost (programGains[index]);

        for (int i = 1; i < params.size(); ++i)
            params[i]->setValueNotifyingHost ((float) (index + 1) / 5.0f);
    }

private:
    void restoreProgramFromState (int index) override
    {
        if (juce::isPositiveAndBelow (index, numPrograms))
            currentProgram = index;
    }

    static constexpr float programGains[numPrograms] { 1.0f, 0.5f, 0.25f, 0.0f };

    juce::AudioParameterFloat* gain = nullptr;
    int currentProgram = 0;
    juce::StringArray programNames { "Unity", "Half", "Quarter", "Silent" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainProcessor)
};
