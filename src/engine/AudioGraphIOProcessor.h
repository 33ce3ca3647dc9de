#pragma once

#include "engine/AudioProcessorGraphMultiThreaded.h"

/** A graph node's processor that connects the graph to the audio device: during a render
    step it copies from the device's audio or MIDI input, or adds into the graph's output
    collectors, which are copied to the device at the end of the block.
    processBlock() runs on whichever thread runs its node; everything else on the message
    thread.
*/
class AudioProcessorGraphMultiThreaded::AudioGraphIOProcessor  : public juce::AudioPluginInstance
{
public:
    enum IODeviceType
    {
        audioInputNode = 0,
        audioOutputNode = 1,
        midiInputNode = 2,
        midiOutputNode = 3
    };

    explicit AudioGraphIOProcessor (IODeviceType type);
    ~AudioGraphIOProcessor() override;

    IODeviceType getType() const noexcept                       { return type; }
    AudioProcessorGraphMultiThreaded* getParentGraph() const noexcept   { return graph; }

    /** Takes the graph's channel counts (outputs as inputs for the audio output kind,
        inputs as outputs for the audio input kind) and tells the listeners. */
    void setParentGraph (AudioProcessorGraphMultiThreaded* graph);

    const juce::String getName() const override;
    void prepareToPlay (double, int) override                   {}
    void releaseResources() override                            {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return type == midiOutputNode; }
    bool producesMidi() const override                          { return type == midiInputNode; }
    juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
    bool hasEditor() const override                             { return false; }
    int getNumPrograms() override                               { return 0; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock&) override      {}
    void setStateInformation (const void*, int) override        {}
    void fillInPluginDescription (juce::PluginDescription&) const override;

private:
    const IODeviceType type;
    AudioProcessorGraphMultiThreaded* graph = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioGraphIOProcessor)
};
