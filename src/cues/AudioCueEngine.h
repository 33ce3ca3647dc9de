#pragma once

#include "engine/QvProcessorBase.h"

class Router;

/** The graph node "Audio Cues" (node id 159) through which audio cues play their
    files. The graph node owns it; whoever makes it keeps only a pointer.

    So far it outputs silence on its stereo output; the players and their streaming
    come with the audio cues. processBlock runs on the audio thread and only clears.
*/
class AudioCueEngine  : public QvProcessorBase
{
public:
    static constexpr juce::uint32 nodeId = 159;

    /** Makes the engine and adds it to the graph under its node id; the graph owns it.
        Returns the engine, or none when the graph refused the node. */
    static AudioCueEngine* addToGraph (Router& router, ProcessorEnvironment* environment);

    explicit AudioCueEngine (ProcessorEnvironment* environment);
    ~AudioCueEngine() override;

    bool hasAudioInputs() override                  { return false; }
    bool hasAudioOutputs() override                 { return true; }
    bool canReceiveMidi() override                  { return false; }
    bool canSendMidi() override                     { return false; }
    juce::String getControllableTypeId() override   { return "AudioCueEngine"; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** Stops every player ("Stop All Audio Cues"). Message thread. */
    void stopAll();


private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueEngine)
};
