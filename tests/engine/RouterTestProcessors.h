/*
 * Gives the routing tests a processor whose bus layout, MIDI abilities and output level are fixed
 * when it is built. Each block measures the incoming channels first and then writes the outputs
 * into the same buffer, so one instance can be a signal source, a pass-through and a meter. The
 * peaks are atomics, so a test may read them while another thread processes.
 */
#pragma once

#include "engine/QvProcessorBase.h"

#include <atomic>

namespace RouterTest
{
    /** A processor base for routing tests: any channel counts, MIDI in and out on
        request. With a level, its outputs carry level × (channel + 1); it records the
        peak it received on each input channel. */
    class Processor : public QvProcessorBase
    {
    public:
        Processor (int numIns, int numOuts, bool midiIn = true, bool midiOut = true, float level = 0.0f)
            : QvProcessorBase (nullptr, makeBuses (numIns, numOuts)),
              acceptsMidiIn (midiIn), producesMidiOut (midiOut), sourceLevel (level)
        {
            /* Gives the atomics a defined value, so a peak read before the first block is 0. */
            for (auto& p : inputPeaks)
                p = 0.0f;
        }

        bool hasAudioInputs() override                              { return getTotalNumInputChannels() > 0; }
        bool hasAudioOutputs() override                             { return getTotalNumOutputChannels() > 0; }
        bool canReceiveMidi() override                              { return acceptsMidiIn; }
        bool canSendMidi() override                                 { return producesMidiOut; }
        juce::String getControllableTypeId() override               { return "RouterTestProcessor"; }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            const int ins = getTotalNumInputChannels();

            /* The three limits cover the bus, the peak array and the buffer: with 20 inputs,
               channels 0 to 15 are measured. A new block replaces the old peak. */
            for (int c = 0; c < juce::jmin (ins, maxChannels, buffer.getNumChannels()); ++c)
                inputPeaks[c] = buffer.getMagnitude (c, 0, buffer.getNumSamples());

            for (int c = 0; c < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++c)
            {
                /* With level 0.25, channels 0 and 1 carry 0.25 and 0.5. With level 0 the input
                   passes through, and outputs without an input are cleared: 1 in and 3 out clears
                   channels 1 and 2. */
                if (sourceLevel != 0.0f)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), sourceLevel * (float) (c + 1),
                                                       buffer.getNumSamples());
                else if (c >= ins)
                    buffer.clear (c, 0, buffer.getNumSamples());
            }
        }

        bool acceptsMidi() const override                           { return acceptsMidiIn; }
        bool producesMidi() const override                          { return producesMidiOut; }

        /* The channel must lie in 0 to maxChannels - 1; it is not checked here. */
        float getInputPeak (int channel) const                      { return inputPeaks[channel].load(); }

        /** Takes the note-off request the router leaves, as the audio thread would. */
        bool tookNotesOffRequest()                                  { return getMidiProperties().takeAllNotesOffRequest(); }

        static constexpr int maxChannels = 16;

    private:
        /* Static because it runs for the base class initialiser, before the members exist. A count
           of 0 adds no bus on that side. */
        static BusesProperties makeBuses (int numIns, int numOuts)
        {
            BusesProperties buses;

            if (numIns > 0)
                buses = buses.withInput ("In", juce::AudioChannelSet::discreteChannels (numIns), true);

            if (numOuts > 0)
                buses = buses.withOutput ("Out", juce::AudioChannelSet::discreteChannels (numOuts), true);

            return buses;
        }

        const bool acceptsMidiIn, producesMidiOut;
        const float sourceLevel;
        std::atomic<float> inputPeaks[maxChannels];

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
    };
}
