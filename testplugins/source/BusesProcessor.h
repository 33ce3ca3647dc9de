#pragma once

#include "TestProcessorBase.h"

/** "Corvane Test Buses": a main bus of 1 to 12 channels on each side, a "Side Chain"
    input and an "Aux" output (each off, mono or stereo). The main output carries the
    main input channel for channel (extra output channels are silent); the aux output
    carries the side chain, so hosts can check where each bus's audio goes.
*/
class BusesProcessor  : public TestProcessorBase
{
public:
    static constexpr int maxMainChannels = 12;

    BusesProcessor()
        : TestProcessorBase (BusesProperties().withInput  ("Input",      juce::AudioChannelSet::stereo(), true)
                                              .withInput  ("Side Chain", juce::AudioChannelSet::stereo(), true)
                                              .withOutput ("Output",     juce::AudioChannelSet::stereo(), true)
                                              .withOutput ("Aux",        juce::AudioChannelSet::stereo(), true))
    {
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        auto mainFits = [] (const juce::AudioChannelSet& set)
        {
            return set.size() >= 1 && set.size() <= maxMainChannels;
        };

        auto extraFits = [] (const juce::Array<juce::AudioChannelSet>& buses)
        {
            return buses.size() < 2 || buses[1].size() <= 2;
        };

        return layout.inputBuses.size() == 2 && layout.outputBuses.size() == 2
            && mainFits (layout.getMainInputChannelSet()) && mainFits (layout.getMainOutputChannelSet())
            && extraFits (layout.inputBuses) && extraFits (layout.outputBuses);
    }

    void prepareToPlay (double, int maximumExpectedSamplesPerBlock) override
    {
        sideChain.setSize (2, juce::jmax (1, maximumExpectedSamplesPerBlock));
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto numSamples = buffer.getNumSamples();

        if (sideChain.getNumSamples() < numSamples)   // a host that sends more than it announced
            sideChain.setSize (2, numSamples, false, false, true);

        // The side chain's channels may be the same buffer channels as the main outputs,
        // so keep them before anything is written.
        const auto sideChainChannels = getChannelCountOfBus (true, 1);

        for (int ch = 0; ch < sideChain.getNumChannels(); ++ch)
        {
            if (ch < sideChainChannels)
                sideChain.copyFrom (ch, 0, buffer, getChannelIndexInProcessBlockBuffer (true, 1, ch), 0, numSamples);
            else
                sideChain.clear (ch, 0, numSamples);
        }

        const auto mainIn = getChannelCountOfBus (true, 0);
        const auto mainOut = getChannelCountOfBus (false, 0);

        for (int ch = mainIn; ch < mainOut; ++ch)
            buffer.clear (getChannelIndexInProcessBlockBuffer (false, 0, ch), 0, numSamples);

        for (int ch = 0; ch < getChannelCountOfBus (false, 1); ++ch)
            buffer.copyFrom (getChannelIndexInProcessBlockBuffer (false, 1, ch), 0, sideChain, ch, 0, numSamples);
    }

private:
    juce::AudioBuffer<float> sideChain { 2, 512 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusesProcessor)
};
