/*
 * Moves audio and MIDI between a graph and its device side, one direction per node kind.
 * setParentGraph() stores the graph and sizes the node's channels from it; processBlock() then
 * uses the graph's current input pointers and output collectors, and leaves its buffers untouched
 * while no graph is set. Input nodes read without a lock, while output nodes, which may run on
 * different threads, add to the shared collectors under the graph's outputLock.
 */
#include "engine/AudioGraphIOProcessor.h"

using IOProcessor = AudioProcessorGraphMultiThreaded::AudioGraphIOProcessor;

IOProcessor::AudioGraphIOProcessor (IODeviceType t)
    : type (t)
{
}

IOProcessor::~AudioGraphIOProcessor() = default;

const juce::String IOProcessor::getName() const
{
    switch (type)
    {
        case audioInputNode:    return "Audio Inputs";
        case audioOutputNode:   return "Audio Outputs";
        case midiInputNode:     return "Midi Inputs";
        case midiOutputNode:    return "Midi Outputs";
        default:                break;
    }

    return {};
}

void IOProcessor::setParentGraph (AudioProcessorGraphMultiThreaded* newGraph)
{
    graph = newGraph;

    // A null graph only detaches the node: its channel counts stay as they were.
    if (graph == nullptr)
        return;

    // With a graph of 2 inputs and 4 outputs, the audio output node gets 4 inputs and no outputs,
    // the audio input node no inputs and 2 outputs, and the MIDI kinds no audio channels.
    setPlayConfigDetails (type == audioOutputNode ? graph->getTotalNumOutputChannels() : 0,
                          type == audioInputNode ? graph->getTotalNumInputChannels() : 0,
                          getSampleRate(),
                          getBlockSize());
    updateHostDisplay();
}

void IOProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (graph == nullptr)
        return;

    const auto numSamples = buffer.getNumSamples();

    switch (type)
    {
        case audioInputNode:
            if (auto* in = graph->currentAudioInput)
            {
                // The graph renders long callbacks in pieces: read this piece's part only.
                const auto start = graph->currentInputStart;
                // Stops at the end of the device's block: with 1000 samples there, a start of 768
                // and a piece of 256, 232 are copied and the last 24 of the buffer stay as they
                // were. A start at or past the end gives no positive count, hence the test below.
                const auto count = juce::jmin (numSamples, in->getNumSamples() - start);

                if (count > 0)
                    for (int c = juce::jmin (buffer.getNumChannels(), in->getNumChannels()); --c >= 0;)
                        buffer.copyFrom (c, 0, *in, c, start, count);
            }
            break;

        case audioOutputNode:
        {
            auto& out = graph->outputBuffer;
            const auto count = juce::jmin (numSamples, out.getNumSamples());
            // Held across all channels because addFrom() reads and rewrites the collector: two
            // output nodes adding at once could lose one's samples. Adding, not copying, mixes
            // several output nodes.
            const juce::SpinLock::ScopedLockType sl (graph->outputLock);

            for (int c = juce::jmin (buffer.getNumChannels(), out.getNumChannels()); --c >= 0;)
                out.addFrom (c, 0, buffer, c, 0, count);

            break;
        }

        case midiInputNode:
            if (auto* in = graph->currentMidiInput)
                midi.addEvents (*in, 0, numSamples, 0);
            break;

        case midiOutputNode:
        {
            // The same lock as for audio, since adding events can reallocate the shared MIDI
            // collector.
            const juce::SpinLock::ScopedLockType sl (graph->outputLock);
            graph->midiOutput.addEvents (midi, 0, numSamples, 0);
            break;
        }

        default:
            break;
    }
}

void IOProcessor::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = getName();
    // Derived from the name, so nodes of one kind share an id, and changing a string in getName()
    // changes it.
    d.uniqueId = d.name.hashCode();
    d.deprecatedUid = d.uniqueId;
    d.category = "I/O devices";
    d.pluginFormatName = "Internal";
    d.manufacturerName = "Orvelle";
    d.version = "1.0";
    d.isInstrument = false;

    d.numInputChannels = getTotalNumInputChannels();

    if (type == audioOutputNode && graph != nullptr)
        d.numInputChannels = graph->getTotalNumInputChannels();

    d.numOutputChannels = getTotalNumOutputChannels();

    if (type == audioInputNode && graph != nullptr)
        d.numOutputChannels = graph->getTotalNumOutputChannels();
}
