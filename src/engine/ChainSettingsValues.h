#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What the chain settings dialog edits and what a signal chain hands out and takes
    back through storeSettings() and applySettings(). Bus 0 of each side is the main
    bus; input bus 1 is the side chain and output bus 1 the auxiliary output. The
    node, channel and count fields only matter when new chains are added.
    A plain value, used on the message thread.
*/
struct ChainSettingsValues
{
    juce::uint32 colour = 0;   // ARGB
    juce::AudioProcessor::BusesLayout layout;
    juce::uint32 inputNodeId = 0;        // 0: none
    juce::uint32 outputNodeId = 0;       // 0: none
    int firstInputChannel = -1;          // -1: leave the inputs unpatched
    int firstOutputChannel = -1;         // -1: leave the outputs unpatched
    int chainCount = 1;
    juce::String name;
    int delayMode = 0;
    int adcGroup = 0;
    float manualDelayMs = 0.0f;

    int getMainInputChannels() const     { return channelsOf (layout.inputBuses, 0); }
    int getMainOutputChannels() const    { return channelsOf (layout.outputBuses, 0); }
    int getSideChainChannels() const     { return channelsOf (layout.inputBuses, 1); }
    int getAuxChannels() const           { return channelsOf (layout.outputBuses, 1); }

private:
    static int channelsOf (const juce::Array<juce::AudioChannelSet>& buses, int bus)
    {
        return juce::isPositiveAndBelow (bus, buses.size()) ? buses.getReference (bus).size() : 0;
    }
};
