#include "cues/AudioCueEngine.h"

#include "engine/Router.h"

AudioCueEngine* AudioCueEngine::addToGraph (Router& router, ProcessorEnvironment* environment)
{
    auto engine = std::make_unique<AudioCueEngine> (environment);
    auto* raw = engine.get();

    if (router.addNode (std::move (engine), nodeId) == nullptr)
        return nullptr;

    return raw;
}

AudioCueEngine::AudioCueEngine (ProcessorEnvironment* environment)
    : QvProcessorBase (environment, BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    setId (nodeId);
    setName ("Audio Cues", false);
}

AudioCueEngine::~AudioCueEngine() = default;

void AudioCueEngine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

void AudioCueEngine::stopAll()
{
    // No player plays yet.
}
