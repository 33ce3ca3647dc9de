/*
 * Exercises a multi-threaded audio graph from three sides: which connections and node ids it
 * accepts, how many worker threads it runs, and what it renders. Most tests build a small graph in
 * a TestGraph, add processors, wire them, call prepareAndStart and then compare the buffer that
 * comes back from render with exact sample values. Other results are read from members of the
 * processors themselves, many of them atomics, because a worker thread may have run them.
 * Rendering tests that loop over allModes expect the same samples whether the calling thread does
 * all the work or shares it with workers. The thread settings must be in force before a Graph is
 * constructed, and a graph must be prepared and then started before it gives sound.
 */
#include <gtest/gtest.h>

#include "engine/AudioGraphIOProcessor.h"
#include "engine/AudioProcessorGraphMultiThreaded.h"

#include "engine/GraphTestProcessors.h"

#include <thread>

using Graph = AudioProcessorGraphMultiThreaded;
using IOProcessor = Graph::AudioGraphIOProcessor;
using namespace GraphTest;

namespace
{
    // Used as the channel index at both ends of a connection to mean MIDI instead of audio. The
    // graph refuses a connection that has it at one end only.
    constexpr int midi = Graph::midiChannelIndex;
    // The size graphs are prepared for unless a test passes another one. Callbacks may be shorter
    // or longer than this.
    constexpr int blockSize = 64;
    constexpr double sampleRate = 48000.0;

    // One threading set-up to run a test under. With useMoreThreads false there are no workers and
    // numberOfThreads has no effect.
    struct Mode
    {
        const char* name;
        bool useMoreThreads;
        int numberOfThreads;
    };

    // Some tests pick entries by index, 0 for no workers and 2 for three workers, so the order
    // matters. The names give the number asked for, not the number obtained: with two usable
    // processors the last two modes both end up with one worker.
    const Mode allModes[] = { { "own queue", false, 0 },
                              { "1 worker", true, 1 },
                              { "3 workers", true, 3 },
                              { "7 workers", true, 7 } };

    // Takes the machine's own processor count into account, so tests that compare against this
    // pass on small machines too.
    int expectedWorkers (const Mode& m)
    {
        return m.useMoreThreads ? Graph::getNumWorkerThreadsFor (m.numberOfThreads, Graph::getNumUsableProcessors()) : 0;
    }

    /** A graph in the given threading mode with the device nodes 1 (input) and 2 (output),
        two channels each, not yet prepared. */
    struct TestGraph
    {
        // The graph is created in the body, after the settings member has been initialised, so
        // that it sees the mode's settings from the start. The two device nodes get the fixed ids
        // 1 and 2, which connectFromInput and connectToOutput rely on.
        explicit TestGraph (const Mode& m, int numChannels = 2)
            : settings (m.useMoreThreads, m.numberOfThreads)
        {
            graph = std::make_unique<Graph>();
            graph->setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
            input = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), 1).get();
            output = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), 2).get();
            // The device processors are registered as well, so that idOf also works for them, as
            // when a test wires the device input straight to the output.
            ids[input->getProcessor()] = 1;
            ids[output->getProcessor()] = 2;
        }

        // Starting comes after preparing. A test that needs a prepared graph which is not yet
        // running calls prepareToPlay on its own. The size may differ from the one given to
        // setPlayConfigDetails.
        void prepareAndStart (int size = blockSize)
        {
            graph->prepareToPlay (sampleRate, size);
            graph->startWorkerThreads();
        }

        // Hands the processor to the graph and returns a reference for wiring and for reading
        // results. The reference is taken before the move, because p is empty afterwards. It must
        // not be used once the graph has deleted the node. An id of 0 lets the graph choose, which
        // gives the highest id in use plus one.
        template <typename P>
        P& add (std::unique_ptr<P> p, juce::uint32 id = 0)
        {
            auto& ref = *p;
            ids[&ref] = graph->addNode (std::move (p), id)->nodeId;
            return ref;
        }

        // A processor that was never added yields 0, since the map inserts a zero for an unknown
        // key. The graph refuses 0 as a source, so such a mistake shows up as a failed connection.
        juce::uint32 idOf (const juce::AudioProcessor& p)     { return ids[&p]; }

        // A failed ASSERT returns from this helper only. The test is marked as failed but carries
        // on without the connection, so later failures may just be its consequence.
        void connect (const juce::AudioProcessor& s, int sc, const juce::AudioProcessor& d, int dc)
        {
            ASSERT_TRUE (graph->addConnection (idOf (s), sc, idOf (d), dc));
        }

        void connectFromInput (int sc, const juce::AudioProcessor& d, int dc)   { ASSERT_TRUE (graph->addConnection (1, sc, idOf (d), dc)); }
        void connectToOutput (const juce::AudioProcessor& s, int sc, int dc)    { ASSERT_TRUE (graph->addConnection (idOf (s), sc, 2, dc)); }

        /** One callback: the device input carries inputValue × (channel + 1) on every sample. */
        juce::AudioBuffer<float> render (int numSamples = blockSize, float inputValue = 0.0f, int numChannels = 2)
        {
            // A buffer created with a size has undefined contents, so the fill below is needed
            // even for an input of 0. With an inputValue of 0.5, channel 0 carries 0.5 and channel
            // 1 carries 1.0.
            juce::AudioBuffer<float> buffer (numChannels, numSamples);

            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), inputValue * (float) (c + 1), numSamples);

            // Starts empty and is thrown away. Tests that care about device MIDI call processBlock
            // themselves.
            juce::MidiBuffer midiBuffer;
            graph->processBlock (buffer, midiBuffer);
            return buffer;
        }

        // Declared before the graph on purpose: members are destroyed in reverse order, so the
        // graph is gone before the previous settings come back.
        ScopedThreadSettings settings;
        std::unique_ptr<Graph> graph;
        Graph::Node* input = nullptr;
        Graph::Node* output = nullptr;
        std::map<const juce::AudioProcessor*, juce::uint32> ids;
    };

    // Compares exactly, without a tolerance, so expected values should be ones that float
    // arithmetic reaches without rounding, such as 0.125 + 0.25. It stops at the first wrong
    // sample, so that a bad block gives one message instead of one per sample. A buffer without
    // samples passes.
    void expectChannelIs (const juce::AudioBuffer<float>& b, int channel, float value)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (channel, i) != value)
            {
                ADD_FAILURE() << "channel " << channel << " sample " << i << " is " << b.getSample (channel, i)
                              << ", expected " << value;
                return;
            }
    }

    void expectStereoIs (const juce::AudioBuffer<float>& b, float left, float right)
    {
        expectChannelIs (b, 0, left);
        expectChannelIs (b, 1, right);
    }
}

//==============================================================================
TEST (GraphConnections, CanConnectRefusesEveryBadRequest)
{
    TestGraph t (allModes[0]);
    auto& stereoOut = t.add (std::make_unique<ConstantSource> (1.0f, 2));
    auto& stereoIn = t.add (std::make_unique<Probe> (2));
    auto& midiOut = t.add (std::make_unique<MidiNoteSource> (std::initializer_list<MidiNoteSource::Note> {}));
    auto& midiIn = t.add (std::make_unique<MidiRecorder>());

    // Each of the four covers one role: audio source, audio destination, MIDI source and MIDI
    // destination.
    const auto s = t.idOf (stereoOut), d = t.idOf (stereoIn), ms = t.idOf (midiOut), md = t.idOf (midiIn);
    const auto missing = 9999u;

    // The one valid connection. It makes the last case of the table a duplicate, and it is the
    // single connection that must remain after every refusal.
    ASSERT_TRUE (t.graph->addConnection (s, 0, d, 0));

    struct Case { const char* what; juce::uint32 s; int sc; juce::uint32 d; int dc; };

    // Two-channel processors have the channels 0 and 1, so 2 is the first index out of range. The
    // case with the largest int shows that the range check copes with extreme values too.
    for (auto c : { Case { "negative source channel", s, -1, d, 0 },
                    Case { "negative destination channel", s, 0, d, -1 },
                    Case { "node to itself", s, 0, s, 0 },
                    Case { "audio into MIDI", s, 0, md, midi },
                    Case { "MIDI into audio", ms, midi, d, 0 },
                    Case { "missing source", missing, 0, d, 0 },
                    Case { "missing destination", s, 0, missing, 0 },
                    Case { "no-source id 0", 0, 0, d, 0 },
                    Case { "source channel beyond outputs", s, 2, d, 0 },
                    Case { "destination channel beyond inputs", s, 0, d, 2 },
                    Case { "huge channels", s, std::numeric_limits<int>::max(), d, std::numeric_limits<int>::max() },
                    Case { "MIDI from a processor that produces none", s, midi, md, midi },
                    Case { "MIDI into a processor that accepts none", ms, midi, d, midi },
                    Case { "duplicate", s, 0, d, 0 } })
    {
        SCOPED_TRACE (c.what);
        // The query and the actual attempt have to agree, and the count shows that a refused
        // attempt leaves nothing behind.
        EXPECT_FALSE (t.graph->canConnect (c.s, c.sc, c.d, c.dc));
        EXPECT_FALSE (t.graph->addConnection (c.s, c.sc, c.d, c.dc));
        EXPECT_EQ (t.graph->getNumConnections(), 1);
    }

    // Destination channel 0 already has a source. A second one is legal, because a channel sums
    // whatever is connected to it; only the identical connection is refused.
    EXPECT_TRUE (t.graph->addConnection (s, 1, d, 0));
    EXPECT_TRUE (t.graph->addConnection (ms, midi, md, midi));
    EXPECT_EQ (t.graph->getNumConnections(), 3);
}

TEST (GraphConnections, LoopsAreLeftToIsAnInputTo)
{
    TestGraph t (allModes[0]);
    // A gain of 1 and an offset of 0 pass audio through unchanged. Nothing is rendered here, only
    // the shape a to b to c matters.
    auto& a = t.add (std::make_unique<Affine> (1, 1.0f, 0.0f));
    auto& b = t.add (std::make_unique<Affine> (1, 1.0f, 0.0f));
    auto& c = t.add (std::make_unique<Affine> (1, 1.0f, 0.0f));
    t.connect (a, 0, b, 0);
    t.connect (b, 0, c, 0);

    // The relation holds for direct neighbours and through nodes in between, but only in the
    // direction of the signal.
    EXPECT_TRUE (t.graph->isAnInputTo (t.idOf (a), t.idOf (b)));
    EXPECT_TRUE (t.graph->isAnInputTo (t.idOf (a), t.idOf (c)));
    EXPECT_FALSE (t.graph->isAnInputTo (t.idOf (b), t.idOf (a)));
    EXPECT_FALSE (t.graph->isAnInputTo (t.idOf (c), t.idOf (a)));
    EXPECT_FALSE (t.graph->isAnInputToRecursive (t.idOf (a), t.idOf (c), 1));   // the budget is one hop

    // canConnect does not look for loops: callers ask isAnInputTo first.
    EXPECT_TRUE (t.graph->canConnect (t.idOf (c), 0, t.idOf (a), 0));
}

TEST (GraphConnections, IsAnInputToStaysQuickOnDeepStereoChains)
{
    // Four connections per hop: an unremembered search would try 4^80 paths.
    TestGraph t (allModes[0]);
    std::vector<Affine*> chain;

    for (int i = 0; i < 80; ++i)
        chain.push_back (&t.add (std::make_unique<Affine> (2, 1.0f, 0.0f)));

    // Wires both outputs of each node to both inputs of the next, which makes 79 hops with 316
    // connections.
    for (size_t i = 1; i < chain.size(); ++i)
        for (int sc = 0; sc < 2; ++sc)
            for (int dc = 0; dc < 2; ++dc)
                t.connect (*chain[i - 1], sc, *chain[i], dc);

    // No time limit is checked. A search that walked every path would show itself by never
    // finishing.
    EXPECT_TRUE (t.graph->isAnInputTo (t.idOf (*chain.front()), t.idOf (*chain.back())));
    EXPECT_FALSE (t.graph->isAnInputTo (t.idOf (*chain.back()), t.idOf (*chain.front())));
}

TEST (GraphConnections, NodeIdsFollowTheHighestIdAndReplaceTheirHolder)
{
    TestGraph t (allModes[0]);
    // Leaves a gap after the device ids 1 and 2. The next automatic id must be 160, where counting
    // the nodes would give 4.
    t.add (std::make_unique<ConstantSource> (1.0f), 159);

    auto& next = t.add (std::make_unique<ConstantSource> (1.0f));
    EXPECT_EQ (t.idOf (next), 160u);

    // An id in use replaces its node: disconnected, out of the list, deleted with its processor.
    bool oldDeleted = false;
    auto old = std::make_unique<ConstantSource> (0.5f);
    // The flag lives in the test, so it can still be read after the processor has gone.
    old->deletedFlag = &oldDeleted;
    t.add (std::move (old), 500);
    t.connectToOutput (*dynamic_cast<ConstantSource*> (t.graph->getNodeForId (500)->getProcessor()), 0, 0);
    // Building the sequence here means that the old node is part of one when it is replaced. Its
    // deletion is therefore checked only after the second build below.
    t.graph->buildRenderingSequence();

    auto& replacement = t.add (std::make_unique<ConstantSource> (0.25f), 500);
    t.graph->buildRenderingSequence();

    EXPECT_TRUE (oldDeleted);
    EXPECT_EQ (t.graph->getNodeForId (500)->getProcessor(), &replacement);
    // The replacement has the same id but does not inherit the connection that its predecessor had
    // to the device output.
    EXPECT_EQ (t.graph->getConnectionBetween (500, 0, 2, 0), nullptr);
    // The nodes 1, 2, 159, 160 and 500. The replaced node is no longer counted.
    EXPECT_EQ (t.graph->getNumNodes(), 5);
    EXPECT_EQ (t.idOf (t.add (std::make_unique<ConstantSource> (1.0f))), 501u);
    // A null processor and an unknown id are turned down through the return value, without any
    // other effect being expected.
    EXPECT_EQ (t.graph->addNode (nullptr), nullptr);
    EXPECT_FALSE (t.graph->removeNode (12345));
}

TEST (GraphConnections, ConnectionsAreSortedUnsignedAndFoundAboveTwoToThe31)
{
    TestGraph t (allModes[0]);
    // Both ids would be negative as signed ints and would then sort before 3 and 7. They are also
    // added in descending order, so neither the order of addition nor a signed comparison gives
    // the expected list.
    const juce::uint32 high = 0x80000001u, higher = 0xFFFFFFF0u;
    t.add (std::make_unique<ConstantSource> (1.0f, 2), higher);
    t.add (std::make_unique<ConstantSource> (1.0f, 2), high);
    t.add (std::make_unique<Probe> (2), 7);
    t.add (std::make_unique<Affine> (2, 1.0f, 0.0f), 3);

    ASSERT_TRUE (t.graph->addConnection (higher, 1, 7, 1));
    ASSERT_TRUE (t.graph->addConnection (high, 0, 7, 0));
    ASSERT_TRUE (t.graph->addConnection (high, 0, 3, 1));
    ASSERT_TRUE (t.graph->addConnection (3, 0, 7, 0));
    ASSERT_TRUE (t.graph->addConnection (high, 1, 3, 0));

    // The order is by source id, then destination id, then source channel. That is why high
    // channel 1 into node 3 comes before high channel 0 into node 7, although its source channel
    // is larger.
    const std::vector<Graph::Connection> expected { { 3, 0, 7, 0 }, { high, 0, 3, 1 }, { high, 1, 3, 0 },
                                                    { high, 0, 7, 0 }, { higher, 1, 7, 1 } };
    ASSERT_EQ (t.graph->getNumConnections(), (int) expected.size());

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (*t.graph->getConnection (i), expected[(size_t) i]);
        EXPECT_NE (t.graph->getConnectionBetween (expected[(size_t) i].sourceNodeId, expected[(size_t) i].sourceChannelIndex,
                                                  expected[(size_t) i].destNodeId, expected[(size_t) i].destChannelIndex), nullptr);
    }

    // Differs from an existing connection in the source channel alone, so a lookup that compared
    // only the node ids would wrongly find it.
    EXPECT_EQ (t.graph->getConnectionBetween (higher, 0, 7, 1), nullptr);
    // Five connections have the indices 0 to 4, so this is the first index past the end.
    EXPECT_EQ (t.graph->getConnection (5), nullptr);
    EXPECT_EQ (t.graph->getConnection (-1), nullptr);
}

TEST (GraphConnections, RemovalsAndLegalityChecks)
{
    TestGraph t (allModes[0]);
    auto& a = t.add (std::make_unique<ConstantSource> (1.0f, 2));
    auto& r = t.add (std::make_unique<MidiRecorder>());
    auto& m = t.add (std::make_unique<MidiNoteSource> (std::initializer_list<MidiNoteSource::Note> {}));
    t.connectToOutput (a, 0, 0);
    t.connectToOutput (a, 1, 1);
    t.connect (m, midi, r, midi);

    // The return value tells whether something was removed, so the same call gives false the
    // second time.
    EXPECT_TRUE (t.graph->removeConnection (t.idOf (a), 1, 2, 1));
    EXPECT_FALSE (t.graph->removeConnection (t.idOf (a), 1, 2, 1));
    t.graph->removeConnectionAt (99);   // out of range: nothing
    t.graph->removeConnectionAt (-1);
    EXPECT_EQ (t.graph->getNumConnections(), 2);

    // Takes away the last connection of the recorder, so a repeated call has nothing left to do
    // and returns false.
    EXPECT_TRUE (t.graph->disconnectNode (t.idOf (r)));   // MIDI included
    EXPECT_FALSE (t.graph->disconnectNode (t.idOf (r)));
    EXPECT_EQ (t.graph->getNumConnections(), 1);

    // Legality is checked on a connection description alone: the first one exists, the second
    // names an output that a two-channel source does not have, and the third a node that is not in
    // the graph.
    EXPECT_TRUE (t.graph->isConnectionLegal ({ t.idOf (a), 0, 2, 0 }));
    EXPECT_FALSE (t.graph->isConnectionLegal ({ t.idOf (a), 2, 2, 0 }));
    EXPECT_FALSE (t.graph->isConnectionLegal ({ 4242, 0, 2, 0 }));
    EXPECT_FALSE (t.graph->removeIllegalConnections());

    // The device output follows the graph's channel count: channel 1 is gone with one channel.
    t.connectToOutput (a, 1, 1);
    // Turns an accepted connection into an illegal one without touching it. The true result below
    // shows that it was still in the list after prepareToPlay and goes only when
    // removeIllegalConnections is called.
    t.graph->setPlayConfigDetails (1, 1, sampleRate, blockSize);
    t.graph->prepareToPlay (sampleRate, blockSize);
    EXPECT_TRUE (t.graph->removeIllegalConnections());
    EXPECT_EQ (t.graph->getNumConnections(), 1);
    EXPECT_EQ (t.output->getBufferNumChannels(), 1);

    // Removes the device nodes as well, so the fixture's input and output pointers must not be
    // used after this.
    t.graph->clear();
    EXPECT_EQ (t.graph->getNumNodes(), 0);
    EXPECT_EQ (t.graph->getNumConnections(), 0);
}

TEST (GraphConnections, ProcessorWithoutChannelsGetsABufferOfOneChannel)
{
    TestGraph t (allModes[0]);
    t.add (std::make_unique<MidiRecorder>(), 20);
    t.prepareAndStart();

    EXPECT_TRUE (t.graph->getNodeForId (20)->isPrepared());
    // The buffer has one channel more than the processor asks for, so code that works on a node's
    // buffer can count on at least one channel.
    EXPECT_EQ (t.graph->getNodeForId (20)->getBufferNumChannels(), 1);
    EXPECT_EQ (t.graph->getNodeForId (20)->getPreparedBlockSize(), blockSize);
}

//==============================================================================
TEST (GraphWorkers, NumberOfThreadsIsCappedBelowTheProcessorCount)
{
    struct Case { int setting, cpus, workers; };

    // At least one worker, and at most one fewer than there are processors. Asking for 12 on 8
    // processors gives 7; on a single processor the lower limit wins and gives 1.
    for (auto c : { Case { 0, 8, 1 }, Case { 1, 8, 1 }, Case { 3, 8, 3 }, Case { 7, 8, 7 }, Case { 12, 8, 7 },
                    Case { 2, 2, 1 }, Case { 5, 1, 1 }, Case { -3, 4, 1 } })
    {
        SCOPED_TRACE (juce::String (c.setting) + " on " + juce::String (c.cpus));
        EXPECT_EQ (Graph::getNumWorkerThreadsFor (c.setting, c.cpus), c.workers);
    }

    const auto cpus = Graph::getNumUsableProcessors();

    struct SettingCase { bool use; int number; int workers; };

    // These go through the settings instead of calling the function directly. There, -1 asks for
    // as many workers as the cap allows, for example 7 on eight processors, while a negative
    // number passed straight to getNumWorkerThreadsFor gives 1.
    for (auto c : { SettingCase { false, 4, 0 }, SettingCase { true, 0, 1 }, SettingCase { true, 1, 1 },
                    SettingCase { true, -1, juce::jmax (1, cpus - 1) }, SettingCase { true, 1000, juce::jmax (1, cpus - 1) } })
    {
        SCOPED_TRACE (juce::String ((int) c.use) + " " + juce::String (c.number));
        // Must come before the graph, which is asked for its number of workers without being
        // prepared or started.
        ScopedThreadSettings settings (c.use, c.number);
        Graph graph;
        EXPECT_EQ (graph.getNumWorkerThreads(), c.workers);
    }
}

TEST (GraphWorkers, AChangedSettingTakesEffectOverARebuildAndARestart)
{
    TestGraph t (allModes[0]);
    auto& a = t.add (std::make_unique<ConstantSource> (0.25f));
    t.connectToOutput (a, 0, 0);
    t.prepareAndStart();
    EXPECT_TRUE (t.graph->isOwnQueueMode());
    expectChannelIs (t.render(), 0, 0.25f);

    {
        // Overrides the fixture's settings until the closing brace, where the earlier ones return.
        ScopedThreadSettings workersOn (true, 3);
        t.graph->buildRenderingSequence();   // workers wanted: processing stops until restarted
        EXPECT_FALSE (t.graph->isStarted());
        // Until the restart the graph gives silence, not a block rendered in the old mode.
        expectChannelIs (t.render(), 0, 0.0f);

        t.graph->startWorkerThreads();
        EXPECT_FALSE (t.graph->isOwnQueueMode());
        EXPECT_EQ (t.graph->getNumWorkerThreads(), Graph::getNumWorkerThreadsFor (3, Graph::getNumUsableProcessors()));
        expectChannelIs (t.render(), 0, 0.25f);
    }

    // The inner settings ended with their scope, so this rebuild finds no workers wanted. Unlike
    // switching workers on, switching them off needs no call to startWorkerThreads.
    t.graph->buildRenderingSequence();   // back to the device thread at once
    EXPECT_TRUE (t.graph->isOwnQueueMode());
    EXPECT_TRUE (t.graph->isStarted());
    expectChannelIs (t.render(), 0, 0.25f);
}

//==============================================================================
TEST (GraphRendering, SumsFanOutAndDeviceChannelsInEveryMode)
{
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);
        auto& a = t.add (std::make_unique<ConstantSource> (0.25f));
        auto& b = t.add (std::make_unique<ConstantSource> (0.5f));
        auto& probe = t.add (std::make_unique<Probe> (2));

        t.connectFromInput (0, *t.output->getProcessor(), 0);
        t.connectToOutput (a, 0, 0);           // device input 0 + a
        t.connectToOutput (a, 0, 1);           // a + b
        t.connectToOutput (b, 0, 1);
        t.connectFromInput (1, probe, 0);      // one source channel into two channels
        t.connectFromInput (1, probe, 1);
        t.prepareAndStart();
        EXPECT_EQ (t.graph->getNumWorkerThreads(), expectedWorkers (mode));

        for (int block = 0; block < 5; ++block)
        {
            const auto out = t.render (blockSize, 0.125f);
            // The device input gives 0.125 on channel 0, so the left output is 0.125 + 0.25 =
            // 0.375. The right one is 0.25 + 0.5 = 0.75, with no input connected to it.
            expectStereoIs (out, 0.125f + 0.25f, 0.75f);
            // Device channel 1 carries 0.125 x 2 = 0.25, and the probe has to receive it on both
            // of its channels.
            EXPECT_EQ (probe.first[0].load(), 0.25f);
            EXPECT_EQ (probe.last[1].load(), 0.25f);
        }

        // The probe leads nowhere, yet it is rendered exactly once per callback like any other
        // node.
        EXPECT_EQ (probe.blocks.load(), 5);
    }
}

TEST (GraphRendering, ChainDealtInReverseDependencyOrderRendersInOneBlock)
{
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);

        // Added last to first: with three workers the chain's end goes to worker 0, its
        // middle to worker 1 and its start to worker 2.
        ScopedThreadSettings settings (mode.useMoreThreads, mode.numberOfThreads);
        // No device nodes are added here, so the three processors below are all there is to deal
        // out.
        Graph graph;
        graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        auto end = std::make_unique<Affine> (1, 3.0f, 0.0f);
        // Taken before the unique_ptr is moved into the graph, as the result is read from this
        // processor.
        auto* times3 = end.get();
        graph.addNode (std::move (end), 30);
        // Multiplies by 1 and adds 10, so the chain gives (1 + 10) x 3 = 33. If this node ran on
        // silence, before its source, the end would show 30 instead.
        graph.addNode (std::make_unique<Affine> (1, 1.0f, 10.0f), 20);
        graph.addNode (std::make_unique<ConstantSource> (1.0f), 10);
        ASSERT_TRUE (graph.addConnection (10, 0, 20, 0));
        ASSERT_TRUE (graph.addConnection (20, 0, 30, 0));
        graph.prepareToPlay (sampleRate, blockSize);
        graph.startWorkerThreads();

        for (int block = 0; block < 20; ++block)
        {
            // There are no audio outputs to look at, so a buffer without channels is enough.
            juce::AudioBuffer<float> buffer (0, blockSize);
            juce::MidiBuffer m;
            graph.processBlock (buffer, m);
            ASSERT_EQ (times3->firstOut[0].load(), 33.0f) << "block " << block;
        }

        EXPECT_EQ (times3->blocks.load(), 20);
    }
}

namespace
{
    /** An Affine that remembers the thread that ran it last. */
    class ThreadRecordingAffine  : public Affine
    {
    public:
        using Affine::Affine;

        // Runs on whichever thread the graph chose for this node in this block. The id is atomic
        // because the test reads it from its own thread.
        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& m) override
        {
            thread.store (juce::Thread::getCurrentThreadId());
            Affine::render (buffer, m);
        }

        std::atomic<juce::Thread::ThreadID> thread { nullptr };
    };
}

TEST (GraphRendering, EachSeriesRunsOnOneThreadAndBranchesStillMeet)
{
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);

        // One source into two series of six (+1 each, x2 each), summed by a node that
        // starts a third series of three (+0.5 each) into both device outputs. Added last
        // to first, so that the order of addition is the reverse of the dependencies.
        std::vector<ThreadRecordingAffine*> tail, plusOne, timesTwo;

        // Inserting at the front keeps each vector in signal order although the nodes are added
        // back to front, so front() is where a series begins and back() where it ends.
        for (int i = 0; i < 3; ++i)
            tail.insert (tail.begin(), &t.add (std::make_unique<ThreadRecordingAffine> (1, 1.0f, 0.5f)));

        auto& sum = t.add (std::make_unique<ThreadRecordingAffine> (1, 1.0f, 0.0f));

        for (int i = 0; i < 6; ++i)
        {
            plusOne.insert (plusOne.begin(), &t.add (std::make_unique<ThreadRecordingAffine> (1, 1.0f, 1.0f)));
            timesTwo.insert (timesTwo.begin(), &t.add (std::make_unique<ThreadRecordingAffine> (1, 2.0f, 0.0f)));
        }

        auto& source = t.add (std::make_unique<ConstantSource> (1.0f));

        // Both series start from the same output and end at the same input, which makes sum wait
        // for two branches that may run on different threads.
        for (auto* series : { &plusOne, &timesTwo })
        {
            t.connect (source, 0, *series->front(), 0);

            for (size_t i = 1; i < series->size(); ++i)
                t.connect (*(*series)[i - 1], 0, *(*series)[i], 0);

            t.connect (*series->back(), 0, sum, 0);
        }

        t.connect (sum, 0, *tail.front(), 0);

        for (size_t i = 1; i < tail.size(); ++i)
            t.connect (*tail[i - 1], 0, *tail[i], 0);

        t.connectToOutput (*tail.back(), 0, 0);
        t.connectToOutput (*tail.back(), 0, 1);
        t.prepareAndStart();

        // The test calls processBlock itself, so it plays the part of the device thread.
        const auto deviceThread = juce::Thread::getCurrentThreadId();

        for (int block = 0; block < 30; ++block)
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            const auto out = t.render();
            // Starting from 1, six times +1 gives 7 and six doublings give 64. The sum of 71 then
            // gains three times 0.5, which makes 72.5.
            expectStereoIs (out, 7.0f + 64.0f + 1.5f, 7.0f + 64.0f + 1.5f);
            int onDeviceThread = 0;

            for (auto* series : { &plusOne, &timesTwo, &tail })
            {
                // The first node's thread stands for the whole series. It is read again for every
                // block, since a series may move to another thread between blocks but not within
                // one.
                const auto thread = series->front()->thread.load();

                for (auto* node : *series)
                    EXPECT_EQ (node->thread.load(), thread);

                // Counts series, not nodes, so the value lies between 0 and 3.
                onDeviceThread += thread == deviceThread ? 1 : 0;
            }

            // The device thread renders a share of its own beside the workers (the longest
            // series), and everything without them.
            if (mode.useMoreThreads)
                EXPECT_GE (onDeviceThread, 1);
            else
                EXPECT_EQ (onDeviceThread, 3);
        }

        // Two branches feed this node, but it must run once per block and not once per branch.
        EXPECT_EQ (sum.blocks.load(), 30);
    }
}

TEST (GraphRendering, IsSilentAndLeavesNodesAloneWhileNotStartedOrSuspended)
{
    for (auto& mode : { allModes[0], allModes[2] })
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);
        auto& a = t.add (std::make_unique<ConstantSource> (0.25f));
        t.connectToOutput (a, 0, 0);
        t.connectFromInput (1, *t.output->getProcessor(), 1);
        t.graph->prepareToPlay (sampleRate, blockSize);

        // Not started: silence, and MIDI left as it is.
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.applyGain (0.0f);
        // One sample that is not zero, so that the silence checked below can only come from
        // processBlock clearing the buffer.
        buffer.setSample (1, 3, 0.5f);
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 2);
        t.graph->processBlock (buffer, m);
        EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
        EXPECT_EQ (buffer.getMagnitude (1, blockSize), 0.0f);
        EXPECT_EQ (m.getNumEvents(), 1);
        EXPECT_EQ (a.blocks.load(), 0);

        t.graph->startWorkerThreads();
        // Channel 1 of the device input carries 0.5 x 2 = 1.0 and is wired straight through.
        expectChannelIs (t.render (blockSize, 0.5f), 1, 1.0f);
        EXPECT_EQ (a.blocks.load(), 1);

        t.graph->suspendProcessing (true);
        expectChannelIs (t.render (blockSize, 0.5f), 1, 0.0f);
        // Still 1: a suspended graph does not run its nodes and then mute them, it leaves them out
        // altogether.
        EXPECT_EQ (a.blocks.load(), 1);

        t.graph->suspendProcessing (false);
        expectChannelIs (t.render (blockSize, 0.5f), 0, 0.25f);

        t.graph->stopWorkerThreads();
        expectChannelIs (t.render (blockSize, 0.5f), 1, 0.0f);
        // One block before the suspension and one after it. The silent callbacks did not reach the
        // source.
        EXPECT_EQ (a.blocks.load(), 2);

        t.graph->startWorkerThreads();   // resumes at once, with the next block
        expectChannelIs (t.render (blockSize, 0.5f), 0, 0.25f);
    }
}

TEST (GraphRendering, OnlyTheDeviceNodesGiveSilenceAndCompleteInEveryMode)
{
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);
        t.prepareAndStart();

        for (int block = 0; block < 3; ++block)
        {
            // The input is loud but connected to nothing. As the callback's buffer serves for both
            // input and output, the graph has to clear it, or the input would come out again. With
            // workers, the block must also finish although there is nothing else to render.
            const auto out = t.render (blockSize, 1.0f);
            expectStereoIs (out, 0.0f, 0.0f);
        }
    }
}

TEST (GraphRendering, ARemovedSourceIsGoneInTheVeryNextBlock)
{
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);
        bool deleted = false;
        auto source = std::make_unique<ConstantSource> (0.25f);
        source->deletedFlag = &deleted;
        auto& a = t.add (std::move (source));
        auto& b = t.add (std::make_unique<ConstantSource> (0.5f));
        t.connectToOutput (a, 0, 0);
        t.connectToOutput (b, 0, 0);
        t.prepareAndStart();
        expectChannelIs (t.render(), 0, 0.75f);

        // No rebuild follows before the next render, so the source has to drop out of the block at
        // once: 0.25 + 0.5 becomes 0.5.
        ASSERT_TRUE (t.graph->removeNode (t.idOf (a)));
        expectChannelIs (t.render(), 0, 0.5f);

        t.graph->buildRenderingSequence();   // the scheduled rebuild lets it go
        EXPECT_TRUE (deleted);
        expectChannelIs (t.render(), 0, 0.5f);
    }
}

TEST (GraphRendering, AConnectionThatClosesALoopCannotHangTheBlock)
{
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);
        auto& source = t.add (std::make_unique<ConstantSource> (0.25f));
        auto& x = t.add (std::make_unique<Affine> (1, 1.0f, 0.0f));
        auto& y = t.add (std::make_unique<Affine> (1, 1.0f, 0.0f));
        t.connect (source, 0, x, 0);
        t.connect (x, 0, y, 0);
        t.connect (y, 0, x, 0);   // closes the loop; callers normally refuse it
        t.connectToOutput (y, 0, 0);
        t.prepareAndStart();

        // The value stays at 0.25 in every block. If the connection from y back to x carried
        // signal, the level would grow from block to block.
        for (int block = 0; block < 5; ++block)
            expectChannelIs (t.render(), 0, 0.25f);
    }
}

TEST (GraphRendering, RingMidiPlaysAtSampleZeroAfterTheSourcesMidi)
{
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);
        // Each pair is a note number and a sample position. They are listed out of time order, so
        // the recorder's order below is by position and not by listing.
        auto& notes = t.add (std::make_unique<MidiNoteSource> (std::initializer_list<MidiNoteSource::Note> { { 60, 5 }, { 61, 0 } }));
        auto& recorder = t.add (std::make_unique<MidiRecorder>());
        t.connect (notes, midi, recorder, midi);
        t.prepareAndStart();

        auto* node = t.graph->getNodeForId (t.idOf (recorder));
        // Pushes from a thread that is neither the test's nor a worker. The join makes sure that
        // the message is in the ring before the block is rendered.
        std::thread pusher ([node]
        {
            const auto m = juce::MidiMessage::noteOn (1, 70, 1.0f);
            node->addMidiMessage (&m);
            // A null message is ignored, so it does not add to the count of three.
            node->addMidiMessage (nullptr);
        });
        pusher.join();

        t.render();
        // An ASSERT, because the lines below read three entries. Note 61 from the source and note
        // 70 from the ring share sample 0, where the source's note comes first.
        ASSERT_EQ (recorder.count, 3);
        EXPECT_EQ (recorder.numbers[0], 61); EXPECT_EQ (recorder.positions[0], 0);
        EXPECT_EQ (recorder.numbers[1], 70); EXPECT_EQ (recorder.positions[1], 0);
        EXPECT_EQ (recorder.numbers[2], 60); EXPECT_EQ (recorder.positions[2], 5);

        t.render();   // the ring was drained
        EXPECT_EQ (recorder.count, 2);
    }
}

namespace
{
    /** Counts the MIDI events of its last block, reading them in place. */
    class EventCounter  : public TestProcessor
    {
    public:
        EventCounter() : TestProcessor (0, 0, true, false) {}

        void render (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
        {
            lastCount = midi.getNumEvents();
        }

        std::atomic<int> lastCount { 0 };
    };

    // createSysExMessage adds the start and end bytes itself, so the data is two bytes shorter
    // than the total: 6000 bytes come from 5998. The total must be at least 2, and the filler is
    // below 0x80 as sysex data bytes have to be.
    juce::MidiMessage sysexOfSize (int totalBytes)
    {
        std::vector<juce::uint8> data ((size_t) (totalBytes - 2), 0x11);
        return juce::MidiMessage::createSysExMessage (data.data(), (int) data.size());
    }
}

TEST (GraphRendering, RingMidiBeyondTheNodesReservedStorageWaitsAndOverlongSysexIsDropped)
{
    TestGraph t (allModes[0]);
    auto& counter = t.add (std::make_unique<EventCounter>());
    t.prepareAndStart();
    auto* node = t.graph->getNodeForId (t.idOf (counter));
    t.render();

    // Four of 6000 bytes do not fit one block's storage; 9000 bytes never would.
    const auto big = sysexOfSize (6000);
    const auto tooLong = sysexOfSize (9000);

    for (int i = 0; i < 4; ++i)
        node->addMidiMessage (&big);

    // Queued behind the four others, so dropping it must show as an empty block after they have
    // all been delivered.
    node->addMidiMessage (&tooLong);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer m;
    m.ensureSize (1024);
    std::vector<int> counts;

    AllocationCounter::reset();

    for (int block = 0; block < 3; ++block)
    {
        m.clear();
        const AllocationCounter::ScopedCounting counting;
        t.graph->processBlock (buffer, m);
        counts.push_back (counter.lastCount.load());
    }

    // Three messages, 18000 bytes in all, arrive in the first block and the fourth waits for the
    // second. Nothing arrives in the third, so the overlong one was not kept for later.
    EXPECT_EQ (counts, (std::vector<int> { 3, 1, 0 }));
    EXPECT_EQ (AllocationCounter::getCount(), 0);
}

TEST (GraphRendering, DeviceMidiPassesThroughTheMidiIONodes)
{
    TestGraph t (allModes[0]);
    auto& in = t.add (std::make_unique<IOProcessor> (IOProcessor::midiInputNode));
    auto& out = t.add (std::make_unique<IOProcessor> (IOProcessor::midiOutputNode));
    t.connect (in, midi, out, midi);
    t.prepareAndStart();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // The last sample of the block, to catch an event lost at its end.
    m.addEvent (juce::MidiMessage::noteOn (1, 61, 1.0f), blockSize - 1);
    t.graph->processBlock (buffer, m);

    // The same buffer brings the events in and takes them out. Two and not four means that the
    // output replaces the input and is not appended to it.
    ASSERT_EQ (m.getNumEvents(), 2);
    EXPECT_EQ ((*m.begin()).getMessage().getNoteNumber(), 60);
    EXPECT_EQ (m.getLastEventTime(), blockSize - 1);
}

TEST (GraphRendering, CallbacksOfOtherLengthsAreRenderedInPiecesOfTheBlockSize)
{
    for (auto& mode : { allModes[0], allModes[2] })
    {
        // Lengths on both sides of the block size and its multiples. 128 splits into two full
        // pieces, 200 into three and a rest of 8, and 0 must simply return.
        for (int length : { 0, 1, 17, 63, 64, 65, 128, 200, 1000 })
        {
            SCOPED_TRACE (juce::String (mode.name) + ", " + juce::String (length) + " samples");
            TestGraph t (mode);
            auto& ramp = t.add (std::make_unique<RampSource>());
            auto& midiIn = t.add (std::make_unique<IOProcessor> (IOProcessor::midiInputNode));
            auto& midiOut = t.add (std::make_unique<IOProcessor> (IOProcessor::midiOutputNode));
            t.connectFromInput (0, *t.output->getProcessor(), 0);
            t.connectToOutput (ramp, 0, 1);
            t.connect (midiIn, midi, midiOut, midi);
            t.prepareAndStart();

            // The second round shows that a source carries on where the previous callback ended.
            for (int round = 0; round < 2; ++round)
            {
                juce::AudioBuffer<float> buffer (2, length);
                juce::MidiBuffer m;

                for (int i = 0; i < length; ++i)
                    buffer.setSample (0, i, (float) i);

                // A step of 7 puts events at changing offsets within the pieces, and the note
                // number encodes the position, so a swapped or shifted event is noticed.
                for (int i = 0; i < length; i += 7)
                    m.addEvent (juce::MidiMessage::noteOn (1, i % 128, 1.0f), i);

                const auto numEvents = m.getNumEvents();
                t.graph->processBlock (buffer, m);

                for (int i = 0; i < length; ++i)
                {
                    ASSERT_EQ (buffer.getSample (0, i), (float) i) << "sample " << i;
                    // The ramp counts samples across pieces and callbacks. With a length of 200,
                    // the second round starts at 200, so a piece that was skipped or rendered
                    // twice would shift the values.
                    ASSERT_EQ (buffer.getSample (1, i), (float) (round * length + i)) << "sample " << i;
                }

                ASSERT_EQ (m.getNumEvents(), numEvents);
                // Positions are counted from the start of the callback. An event at sample 70 is
                // sample 6 of the second piece and has to come back as 70.
                int expected = 0;

                for (const auto e : m)
                {
                    EXPECT_EQ (e.samplePosition, expected);
                    EXPECT_EQ (e.getMessage().getNoteNumber(), expected % 128);
                    expected += 7;
                }
            }

            // However long the callback is, no processor may be handed more samples than it was
            // prepared for.
            EXPECT_LE (ramp.maxNumSamples.load(), blockSize);
        }
    }
}

TEST (GraphRendering, PreparingAgainForALargerBlockResizesEveryNode)
{
    TestGraph t (allModes[2]);
    auto& ramp = t.add (std::make_unique<RampSource>());
    t.connectToOutput (ramp, 0, 0);
    t.prepareAndStart (32);
    t.render (32);

    // Without releasing first: every node must still be prepared for the new size.
    t.graph->prepareToPlay (sampleRate, 256);
    EXPECT_EQ (t.graph->getNodeForId (t.idOf (ramp))->getPreparedBlockSize(), 256);
    EXPECT_EQ (ramp.prepareCount.load(), 2);

    const auto out = t.render (256);
    // The ramp had produced 32 samples before, so the last of the next 256 is 32 + 255 = 287. Its
    // counter outlived the second preparation, and the graph kept running without another call to
    // startWorkerThreads.
    EXPECT_EQ (out.getSample (0, 255), (float) (32 + 255));
    EXPECT_EQ (ramp.lastNumSamples.load(), 256);

    t.graph->releaseResources();
    // releaseResources was called on the graph once, but the count is 2, because preparing for
    // another size released the processor first.
    EXPECT_EQ (ramp.releaseCount.load(), 2);
    EXPECT_FALSE (t.graph->getNodeForId (t.idOf (ramp))->isPrepared());
    expectChannelIs (t.render (256), 0, 0.0f);

    t.prepareAndStart (128);
    t.render (256);
    // The callback of 256 samples is split into two pieces of 128, the newly prepared size.
    EXPECT_EQ (ramp.lastNumSamples.load(), 128);
}

//==============================================================================
TEST (GraphRendering, RenderStepAllocatesNothingInTheSteadyState)
{
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);
        std::vector<Affine*> gains;

        // Twelve pairs give several workers something to do. Input 0 of each gain sums two sources
        // and each device output sums twelve, so mixing is part of what is measured.
        for (int i = 0; i < 12; ++i)
        {
            auto& src = t.add (std::make_unique<ConstantSource> (0.01f * (float) i, 2));
            auto& gain = t.add (std::make_unique<Affine> (2, 0.5f, 0.0f));
            t.connect (src, 0, gain, 0);
            t.connect (src, 1, gain, 1);
            t.connectFromInput (0, gain, 0);
            t.connectToOutput (gain, 0, 0);
            t.connectToOutput (gain, 1, 1);
            gains.push_back (&gain);
        }

        auto& notes = t.add (std::make_unique<MidiNoteSource> (std::initializer_list<MidiNoteSource::Note> { { 60, 0 }, { 62, 30 } }));
        auto& recorder = t.add (std::make_unique<MidiRecorder>());
        t.connect (notes, midi, recorder, midi);
        auto* recorderNode = t.graph->getNodeForId (t.idOf (recorder));
        t.prepareAndStart();

        // Allocated at the longest length used, so that shortening and lengthening it later needs
        // no new memory.
        juce::AudioBuffer<float> buffer (2, 1000);
        juce::MidiBuffer m;
        m.ensureSize (4096);
        const int lengths[] = { blockSize, 100, 30, blockSize, 1000, 1 };
        const auto ringMessage = juce::MidiMessage::noteOn (2, 1, 1.0f);

        // One round runs through every length with a device event and a ring message each time.
        // Preparing the buffers stays outside the counting scope, so that on this thread only
        // processBlock is measured.
        const auto renderRound = [&]
        {
            for (auto length : lengths)
            {
                // The last argument asks the buffer to keep its storage when it is large enough.
                buffer.setSize (2, length, false, false, true);
                m.clear();
                m.addEvent (ringMessage, 0);
                recorderNode->addMidiMessage (&ringMessage);

                const AllocationCounter::ScopedCounting counting;
                t.graph->processBlock (buffer, m);
            }
        };

        // Warms up with 120 callbacks, so that storage which grows on first use has reached its
        // size before anything is counted.
        for (int round = 0; round < 20; ++round)
            renderRound();

        // Addresses are noted after the warm-up and compared at the end. They reveal a buffer that
        // was moved even if the allocation count missed it.
        const auto* gainData = gains.front()->firstChannelData.load();
        const auto* midiData = recorder.midiData.load();

        AllocationCounter::reset();
        countAllocations = true;

        for (int round = 0; round < 100; ++round)
            renderRound();

        // Read before the flag is cleared and before the extra round, so neither can influence the
        // result.
        const auto allocations = AllocationCounter::getCount();
        countAllocations = false;
        renderRound();   // the workers switch counting off again

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (gains.front()->firstChannelData.load(), gainData);   // node buffers kept their storage
        EXPECT_EQ (recorder.midiData.load(), midiData);                 // and so did the MIDI buffers
    }
}

namespace
{
    /** Clears its buffer and writes nothing, so the buffer stays flagged clear. */
    class Silencer  : public TestProcessor
    {
    public:
        explicit Silencer (int numChannels) : TestProcessor (numChannels, numChannels) {}

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override   { buffer.clear(); }
    };
}

TEST (GraphRendering, ASeriesStartsFromItsOwnInputEveryBlockAndPiece)
{
    // Series rendered in place share memory: nothing of one block may leak into the next,
    // whatever the clear flags of the buffers that share it say.
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);
        // The head outputs silence, so this series gives (0 + 1) x 3 = 3. If the 3 left over from
        // the block before were taken as input, the result would be (3 + 1) x 3 = 12.
        auto& head = t.add (std::make_unique<Silencer> (2));
        auto& plusOne = t.add (std::make_unique<Affine> (2, 1.0f, 1.0f));
        auto& times3 = t.add (std::make_unique<Affine> (2, 3.0f, 0.0f));
        auto& tail = t.add (std::make_unique<Silencer> (2));
        auto& plusTwo = t.add (std::make_unique<Affine> (2, 1.0f, 2.0f));

        for (int c = 0; c < 2; ++c)
        {
            t.connect (head, c, plusOne, c);
            t.connect (plusOne, c, times3, c);
            t.connectToOutput (times3, c, c);
            t.connect (tail, c, plusTwo, c);   // a head that writes nothing after a series
        }

        t.prepareAndStart();

        for (int length : { 64, 64, 100, 17, 64 })
        {
            SCOPED_TRACE (length);
            // The device input is loud but not connected, so it must not appear in the result
            // either. The length of 100 is rendered as 64 and 36 samples, which tests the step
            // from piece to piece.
            const auto out = t.render (length, 0.5f);
            expectStereoIs (out, 3.0f, 3.0f);
            EXPECT_EQ (plusTwo.firstOut[1].load(), 2.0f);
        }

        // The same address at both ends shows that the series really was rendered in place.
        // Without that, the values above would prove little.
        EXPECT_EQ (head.firstChannelData.load(), times3.firstChannelData.load());
    }
}

TEST (GraphRendering, OnlyASourcesSoleOneToOneDestinationRendersInItsMemory)
{
    for (auto& mode : allModes)
    {
        SCOPED_TRACE (mode.name);
        TestGraph t (mode);
        // Channel 0 carries 0.25 and channel 1 carries 0.5, as this source scales its value by the
        // channel number plus one.
        auto& fannedOut = t.add (std::make_unique<ConstantSource> (0.25f, 2));
        auto& doubled = t.add (std::make_unique<Affine> (2, 2.0f, 0.0f));
        auto& probe = t.add (std::make_unique<Probe> (2));
        auto& swappedSource = t.add (std::make_unique<ConstantSource> (1.0f, 2));
        auto& swapped = t.add (std::make_unique<Affine> (2, 1.0f, 0.0f));
        auto& swappedProbe = t.add (std::make_unique<Probe> (2));

        for (int c = 0; c < 2; ++c)
        {
            t.connect (fannedOut, c, doubled, c);
            t.connect (fannedOut, c, probe, c);
            t.connectToOutput (doubled, c, c);
            // Crosses the channels, so the source's 1.0 and 2.0 arrive as 2.0 and 1.0. Sharing
            // memory would need the two channels to trade places, so this connection is not one to
            // one.
            t.connect (swappedSource, c, swapped, 1 - c);
            t.connect (swapped, c, swappedProbe, c);
        }

        t.prepareAndStart();

        for (int block = 0; block < 3; ++block)
        {
            const auto out = t.render();
            expectStereoIs (out, 0.5f, 1.0f);
            EXPECT_EQ (probe.first[0].load(), 0.25f);   // the fan-out's other branch is untouched
            EXPECT_EQ (probe.last[1].load(), 0.5f);
            EXPECT_EQ (swappedProbe.first[0].load(), 2.0f);
            EXPECT_EQ (swappedProbe.last[1].load(), 1.0f);
        }

        // The source has two destinations. Doubling in its memory would let the probe see 0.5 in
        // place of 0.25.
        EXPECT_NE (fannedOut.firstChannelData.load(), doubled.firstChannelData.load());
        EXPECT_NE (swappedSource.firstChannelData.load(), swapped.firstChannelData.load());
        // Here the destination is the only one and its channels run straight through, so the
        // memory is shared.
        EXPECT_EQ (swapped.firstChannelData.load(), swappedProbe.firstChannelData.load());
    }
}
