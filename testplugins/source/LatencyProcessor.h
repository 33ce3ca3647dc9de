/*
 * Delays stereo audio through a ring buffer whose read point trails its write point. A parameter
 * change arrives through the listener callback, and applyLatency stores the new delay in an atomic
 * and passes it to the host. processBlock picks that value up at its next block. The ring and
 * writePosition have no lock, so prepareToPlay must not overlap processBlock.
 */
#pragma once

#include "TestProcessorBase.h"

/** "Corvane Test Latency": stereo in, stereo out, delayed by as many samples as it
    reports as latency. The "Latency" parameter sets both (0 to 4096 samples, 64 at
    start); a change is reported to the host at once, from the thread that set it.
*/
class LatencyProcessor  : public TestProcessorBase,
                          private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int defaultLatency = 64;
    static constexpr int maxLatency = 4096;

    LatencyProcessor()
        : TestProcessorBase (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (latency = new juce::AudioParameterInt (juce::ParameterID { "latency", 1 }, "Latency",
                                                             0, maxLatency, defaultLatency));
        latency->addListener (this);
        // A new AudioBuffer's samples are uninitialised, and the first blocks read ring slots not
        // yet written.
        delayLine.clear();
        // Adding a listener does not call it, so the starting latency is set here.
        applyLatency();
    }

    ~LatencyProcessor() override
    {
        // The base class deletes the parameter after this destructor, so it is still valid here.
        latency->removeListener (this);
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    void prepareToPlay (double, int) override
    {
        delayLine.clear();
        writePosition = 0;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Loaded once, so both channels use the same delay if the parameter changes mid-block.
        const auto delay = delaySamples.load();
        const auto numSamples = buffer.getNumSamples();
        const auto numChannels = juce::jmin (buffer.getNumChannels(), delayLine.getNumChannels());
        auto position = writePosition;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* io = buffer.getWritePointer (ch);
            auto* ring = delayLine.getWritePointer (ch);
            // Each channel starts at the same slot; writePosition moves on only after the last
            // one.
            position = writePosition;

            for (int i = 0; i < numSamples; ++i)
            {
                ring[position] = io[i];
                // Reading after the write makes a delay of 0 return the current sample. The mask
                // wraps negative indices: position 10 with delay 64 gives -54, which becomes slot
                // 8138.
                io[i] = ring[(position - delay) & (ringSize - 1)];
                position = (position + 1) & (ringSize - 1);
            }
        }

        writePosition = position;
    }

private:
    static constexpr int ringSize = 8192;   // a power of two above maxLatency plus one
    static_assert (ringSize > maxLatency, "the ring must hold the longest delay");

    void applyLatency()
    {
        delaySamples = latency->get();
        setLatencySamples (latency->get());
    }

    void parameterValueChanged (int, float) override     { applyLatency(); }
    void parameterGestureChanged (int, bool) override    {}

    juce::AudioParameterInt* latency = nullptr;
    std::atomic<int> delaySamples { defaultLatency };
    juce::AudioBuffer<float> delayLine { 2, ringSize };
    int writePosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatencyProcessor)
};
