/*
 * Checks the nodes that link a graph to its device: how they describe themselves, how many
 * channels they take on, how they label and meter channels, and what they write to the callback's
 * buffer. Tests that render share a fixture holding an input node with id 1 and an output node
 * with id 2. They add connections or meters first, then start the graph, then call processBlock on
 * the test's own thread. One buffer carries the device input in and the graph's output back, so
 * each test fills it before the call and reads it afterwards.
 */
#include <gtest/gtest.h>

#include "engine/AudioHardwareProcessor.h"

#include "engine/GraphTestProcessors.h"

using Graph = AudioProcessorGraphMultiThreaded;
using IOProcessor = Graph::AudioGraphIOProcessor;
using namespace GraphTest;

namespace
{
    constexpr int blockSize = 32;

    /** A graph on the device thread with the two device nodes of a 2-in, 2-out device. */
    struct DeviceGraph
    {
        // The raw pointers are taken before the moves empty the unique_ptrs. The graph owns both
        // processors from then on, so the pointers are good only while it keeps nodes 1 and 2.
        DeviceGraph()
        {
            graph.setPlayConfigDetails (2, 2, 48000.0, blockSize);
            auto in = std::make_unique<AudioHardwareProcessor> (nullptr, 0);
            auto out = std::make_unique<AudioHardwareProcessor> (nullptr, 1);
            input = in.get();
            output = out.get();
            graph.addNode (std::move (in), 1);
            graph.addNode (std::move (out), 2);
        }

        // Kept apart from construction so that a test can change the layout, connections and
        // meters before the graph is prepared.
        void start()
        {
            graph.prepareToPlay (48000.0, blockSize);
            graph.startWorkerThreads();
        }

        // Declared before the graph, so the settings are in force when it is constructed and are
        // restored only after it is destroyed.
        ScopedThreadSettings settings { false, 0 };
        Graph graph;
        AudioHardwareProcessor* input = nullptr;
        AudioHardwareProcessor* output = nullptr;
    };
}

TEST (GraphIOProcessors, NamesAndDescriptionsFollowTheKind)
{
    // MIDI flags are seen from inside the graph: the MIDI input node produces events for other
    // nodes, and the MIDI output node accepts them.
    struct Case { IOProcessor::IODeviceType type; const char* name; bool acceptsMidi, producesMidi; };

    for (auto c : { Case { IOProcessor::audioInputNode, "Audio Inputs", false, false },
                    Case { IOProcessor::audioOutputNode, "Audio Outputs", false, false },
                    Case { IOProcessor::midiInputNode, "Midi Inputs", false, true },
                    Case { IOProcessor::midiOutputNode, "Midi Outputs", true, false } })
    {
        SCOPED_TRACE (c.name);
        IOProcessor p (c.type);
        EXPECT_EQ (p.getName(), c.name);
        EXPECT_EQ (p.acceptsMidi(), c.acceptsMidi);
        EXPECT_EQ (p.producesMidi(), c.producesMidi);

        juce::PluginDescription d;
        p.fillInPluginDescription (d);
        EXPECT_EQ (d.name, c.name);
        EXPECT_EQ (d.uniqueId, juce::String (c.name).hashCode());
        EXPECT_EQ (d.category, "I/O devices");
        EXPECT_EQ (d.pluginFormatName, "Internal");
        EXPECT_EQ (d.version, "1.0");
    }
}

TEST (GraphIOProcessors, DeviceNodesTakeTheGraphsChannelCounts)
{
    DeviceGraph g;
    // Replaces the fixture's 2 and 2 with unequal counts, so that swapped sides would show.
    g.graph.setPlayConfigDetails (3, 5, 48000.0, blockSize);
    g.start();

    // Directions flip inside the graph: its 3 inputs leave the input node as outputs, and its 5
    // outputs enter the output node as inputs.
    EXPECT_EQ (g.input->getTotalNumInputChannels(), 0);
    EXPECT_EQ (g.input->getTotalNumOutputChannels(), 3);
    EXPECT_EQ (g.output->getTotalNumInputChannels(), 5);
    EXPECT_EQ (g.output->getTotalNumOutputChannels(), 0);

    juce::PluginDescription d;
    g.output->fillInPluginDescription (d);
    // The description differs from the node's own layout: the output node takes 5 channels but
    // reports the graph's 3 inputs, and the input node gives 3 but reports the graph's 5 outputs.
    EXPECT_EQ (d.numInputChannels, 3);
    g.input->fillInPluginDescription (d);
    EXPECT_EQ (d.numOutputChannels, 5);
}

TEST (GraphIOProcessors, ChannelLabelsComeFromTheLabelListsOrAreNumbers)
{
    AudioHardwareProcessor in (nullptr, 0), out (nullptr, 1);
    EXPECT_EQ (in.getInputChannelLabel (0), juce::String());   // no lists yet

    const juce::StringArray inputLabels { "Kick", "Snare", "", "Vox" }, outputLabels { "Mains L", "Mains R" };
    // Both nodes get both lists, but each reads only the one for its own device side.
    in.setChannelLabels (&inputLabels, &outputLabels);
    out.setChannelLabels (&inputLabels, &outputLabels);

    EXPECT_EQ (in.getInputChannelLabel (1), "Snare");
    // An index outside the list, past the end or negative, gives an empty label, not a number.
    EXPECT_EQ (in.getInputChannelLabel (5), juce::String());
    EXPECT_EQ (in.getInputChannelLabel (-1), juce::String());
    // The side without a list is numbered from one, so index 5 becomes "6".
    EXPECT_EQ (in.getOutputChannelLabel (5), "6");
    EXPECT_EQ (out.getInputChannelLabel (5), "6");
    EXPECT_EQ (out.getOutputChannelLabel (1), "Mains R");
    EXPECT_EQ (out.getOutputChannelLabel (2), juce::String());
}

TEST (GraphIOProcessors, DeviceInputMetersEachChannelsPeak)
{
    DeviceGraph g;
    MeterSource::Meter left, right, silent;
    left.setChannel (0);
    right.setChannel (1);
    silent.setChannel (1);
    g.input->addOutputMeter (&left);
    g.input->addOutputMeter (&right);
    g.start();

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    // One negative sample is enough: the meter reports the largest magnitude in the block, so -0.8
    // reads as 0.8.
    buffer.setSample (0, 3, -0.8f);
    buffer.setSample (1, 9, 0.3f);
    juce::MidiBuffer m;
    g.graph.processBlock (buffer, m);

    EXPECT_FLOAT_EQ (left.getLevel(), 0.8f);
    EXPECT_FLOAT_EQ (right.getLevel(), 0.3f);

    g.input->removeMeter (&right);
    // A fresh meter holds no earlier peak, so its zero does not depend on how a level falls back.
    g.input->addOutputMeter (&silent);
    buffer.clear();
    g.graph.processBlock (buffer, m);
    EXPECT_EQ (silent.getLevel(), 0.0f);

    // The meters are declared after the graph and so destroyed before it; the node must let go of
    // its pointers first.
    g.input->clearMeters();
}

TEST (GraphIOProcessors, DeviceOutputAddsAndFewerDeviceChannelsLeaveTheRestSilent)
{
    DeviceGraph g;
    auto source = std::make_unique<ConstantSource> (0.25f);
    const auto sourceId = g.graph.addNode (std::move (source))->nodeId;
    ASSERT_TRUE (g.graph.addConnection (1, 0, 2, 0));
    ASSERT_TRUE (g.graph.addConnection (sourceId, 0, 2, 0));
    ASSERT_TRUE (g.graph.addConnection (1, 1, 2, 1));
    g.start();

    juce::AudioBuffer<float> two (2, blockSize);
    juce::FloatVectorOperations::fill (two.getWritePointer (0), 0.5f, blockSize);
    juce::FloatVectorOperations::fill (two.getWritePointer (1), 0.125f, blockSize);
    juce::MidiBuffer m;
    g.graph.processBlock (two, m);
    // Channel 0 sums both connections, 0.5 + 0.25. These values are exact in binary, so plain
    // equality holds.
    EXPECT_EQ (two.getSample (0, 7), 0.75f);
    EXPECT_EQ (two.getSample (1, 7), 0.125f);

    // A one-channel callback: input channel 1 has nothing to copy and stays silent.
    juce::AudioBuffer<float> one (1, blockSize);
    juce::FloatVectorOperations::fill (one.getWritePointer (0), 0.5f, blockSize);
    g.graph.processBlock (one, m);
    EXPECT_EQ (one.getSample (0, 7), 0.75f);

    juce::AudioBuffer<float> three (3, blockSize);
    // Channel 2 is filled too, so the zero expected there shows that device input does not leak
    // through to the output.
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (three.getWritePointer (c), 0.5f, blockSize);
    g.graph.processBlock (three, m);
    EXPECT_EQ (three.getSample (0, 7), 0.75f);
    EXPECT_EQ (three.getSample (1, 7), 0.5f);
    EXPECT_EQ (three.getSample (2, 7), 0.0f);   // no graph channel feeds it
}
