#pragma once

#include "TestProcessorBase.h"

#ifndef CORVANE_TESTPLUGIN_CHANNELS
 #define CORVANE_TESTPLUGIN_CHANNELS 40
#endif

/** "Corvane Test Wide40" and "Corvane Test Wide64": 40 (64) discrete channels on each side,
    each multiplied by a half, for hosts to check that plug-ins of 32 channels and more play
    in wide chains without costing the host an allocation. The channels come in two buses,
    the first of 32: the framework's VST3 speaker arrangements hold about 37 discrete
    channels in one bus at most.
*/
class WideProcessor  : public TestProcessorBase
{
public:
    static constexpr int numChannels = CORVANE_TESTPLUGIN_CHANNELS;
    static constexpr int firstBusChannels = 32;

    WideProcessor()
        : TestProcessorBase (BusesProperties().withInput  ("Input",    juce::AudioChannelSet::discreteChannels (firstBusChannels), true)
                                              .withInput  ("Input 2",  juce::AudioChannelSet::discreteChannels (numChannels - firstBusChannels), true)
                                              .withOutput ("Output",   juce::AudioChannelSet::discreteChannels (firstBusChannels), true)
                                              .withOutput ("Output 2", juce::AudioChannelSet::discreteChannels (numChannels - firstBusChannels), true))
    {
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        auto fits = [] (const juce::Array<juce::AudioChannelSet>& buses)
        {
            return buses.size() == 2 && buses[0].size() == firstBusChannels
                && buses[1].size() == numChannels - firstBusChannels;
        };

        return fits (layout.inputBuses) && fits (layout.outputBuses);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.applyGain (0.5f);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WideProcessor)
};
