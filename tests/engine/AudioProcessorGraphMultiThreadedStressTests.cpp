#include <gtest/gtest.h>

#include "engine/AudioGraphIOProcessor.h"
#include "engine/AudioProcessorGraphMultiThreaded.h"

#include "engine/GraphTestProcessors.h"

#include <chrono>
#include <fstream>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

using Graph = AudioProcessorGraphMultiThreaded;
using IOProcessor = Graph::AudioGraphIOProcessor;
using namespace GraphTest;

namespace
{
    constexpr int blockSize = 64;
    constexpr double sampleRate = 48000.0;
    constexpr int midi = Graph::midiChannelIndex;

    /** Plays the audio device: renders blocks until told to stop (or a block limit) and
        checks each one with the given test. */
    class DeviceThread  : public juce::Thread
    {
    public:
        DeviceThread (Graph& g, std::function<bool (const juce::AudioBuffer<float>&)> isGood)
            : juce::Thread ("device"), graph (g), check (std::move (isGood))
        {
            startThread (Priority::high);
        }

        ~DeviceThread() override    { stopThread (10000); }

        void run() override
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer m;
            m.ensureSize (2048);

            while (! threadShouldExit() && blocks.load() < 2000000)
            {
                buffer.clear();
                buffer.applyGain (0.0f);
                juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, blockSize);
                m.clear();

                graph.processBlock (buffer, m);

                if (! check (buffer))
                    badBlocks.fetch_add (1);

                blocks.fetch_add (1);
                std::this_thread::yield();   // give the message thread a chance at the render lock
            }
        }

        /** Waits (bounded) until the device has rendered n more blocks. */
        bool waitForBlocks (int n) const
        {
            const auto target = blocks.load() + n;

            for (int i = 0; i < 20000000 && blocks.load() < target; ++i)
                std::this_thread::yield();

            return blocks.load() >= target;
        }

        Graph& graph;
        std::function<bool (const juce::AudioBuffer<float>&)> check;
        std::atomic<int> blocks { 0 }, badBlocks { 0 };
    };

    bool channelIs (const juce::AudioBuffer<float>& b, int channel, float value)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (channel, i) != value)
                return false;

        return true;
    }

    // Enough work in every block for the graph to wake its workers: without it the device
    // thread renders these small graphs alone.
    constexpr int busyMicroseconds = 300;

    std::unique_ptr<Graph> makeGraph()
    {
        auto graph = std::make_unique<Graph>();
        graph->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), 1);
        graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), 2);
        graph->addNode (std::make_unique<Busy> (busyMicroseconds), 11);
        graph->addNode (std::make_unique<ConstantSource> (0.25f), 10);
        graph->addConnection (10, 0, 2, 0);
        graph->prepareToPlay (sampleRate, blockSize);
        graph->startWorkerThreads();
        return graph;
    }
}

TEST (GraphStress, EditsOnTheMessageThreadWhileTheDeviceRendersWithWorkers)
{
    ScopedThreadSettings settings (true, 7);
    auto graph = makeGraph();

    // Channel 0 carries the one fixed path; every edit happens around it.
    DeviceThread device (*graph, [] (auto& b) { return channelIs (b, 0, 0.25f); });

    juce::Random random (1234);
    std::vector<juce::uint32> transient;

    for (int i = 0; i < 400; ++i)
    {
        switch (random.nextInt (6))
        {
            case 0:
            case 1:
            {
                auto id = graph->addNode (std::make_unique<Affine> (2, 0.5f, 0.0f))->nodeId;
                graph->addConnection (1, 1, id, random.nextInt (2));
                graph->addConnection (id, random.nextInt (2), 2, 1);
                transient.push_back (id);
                break;
            }

            case 2:
                if (! transient.empty())
                {
                    const auto index = (size_t) random.nextInt ((int) transient.size());
                    EXPECT_TRUE (graph->removeNode (transient[index]));
                    transient.erase (transient.begin() + (long) index);
                }
                break;

            case 3:
                if (transient.size() > 1)
                {
                    const auto a = transient[(size_t) random.nextInt ((int) transient.size())];
                    const auto b = transient[(size_t) random.nextInt ((int) transient.size())];

                    if (! graph->isAnInputTo (b, a))
                        graph->addConnection (a, random.nextInt (2), b, random.nextInt (2));
                }
                break;

            case 4:
                if (graph->getNumConnections() > 1)
                {
                    const auto c = *graph->getConnection (random.nextInt (graph->getNumConnections()));

                    if (c.sourceNodeId != 10)
                        graph->removeConnection (c.sourceNodeId, c.sourceChannelIndex, c.destNodeId, c.destChannelIndex);
                }
                break;

            default:
                if (! transient.empty())
                    graph->disconnectNode (transient[(size_t) random.nextInt ((int) transient.size())]);
                break;
        }

        if (random.nextInt (3) == 0)
            graph->buildRenderingSequence();

        if (i % 50 == 0)
            graph->removeIllegalConnections();
    }

    EXPECT_TRUE (device.waitForBlocks (10));
    device.stopThread (10000);

    EXPECT_GT (device.blocks.load(), 0);
    EXPECT_EQ (device.badBlocks.load(), 0);
}

TEST (GraphStress, MidiPushedFromAnotherThreadReachesItsNodeInOrder)
{
    ScopedThreadSettings settings (true, 7);
    auto graph = makeGraph();
    auto recorderOwner = std::make_unique<MidiRecorder>();
    auto& recorder = *recorderOwner;
    Graph::Node::Ptr node = graph->addNode (std::move (recorderOwner));
    graph->buildRenderingSequence();

    DeviceThread device (*graph, [] (auto& b) { return channelIs (b, 0, 0.25f); });

    constexpr int numMessages = 4000;
    std::atomic<bool> pusherDone { false };

    std::thread pusher ([&]
    {
        // In batches that never fill the ring, so that nothing is dropped.
        for (int sent = 0; sent < numMessages;)
        {
            for (int i = 0; i < 300 && sent < numMessages; ++i, ++sent)
            {
                const auto m = juce::MidiMessage::noteOn (1, sent % 128, (juce::uint8) 100);
                node->addMidiMessage (&m);
            }

            for (int spin = 0; spin < 50000000 && recorder.total.load() < sent; ++spin)
                std::this_thread::yield();
        }

        pusherDone = true;
    });

    // Meanwhile nodes come and go, so the recorder moves from one worker's queue to another.
    std::vector<juce::uint32> others;

    for (int i = 0; ! pusherDone.load() && i < 2000; ++i)
    {
        if (others.size() < 5 || (i % 3) != 0)
        {
            others.push_back (graph->addNode (std::make_unique<MidiNoteSource> (std::initializer_list<MidiNoteSource::Note> {}))->nodeId);
        }
        else
        {
            graph->removeNode (others.front());
            others.erase (others.begin());
        }

        graph->buildRenderingSequence();
    }

    pusher.join();
    EXPECT_TRUE (device.waitForBlocks (5));
    device.stopThread (10000);

    EXPECT_EQ (recorder.total.load(), numMessages);
    EXPECT_EQ (recorder.outOfOrder.load(), 0);
    EXPECT_EQ (device.badBlocks.load(), 0);
}

TEST (GraphStress, StartStopAndPrepareWhileTheDeviceRenders)
{
    ScopedThreadSettings settings (true, 3);
    auto graph = makeGraph();
    graph->addNode (std::make_unique<Affine> (1, 2.0f, 0.0f), 20);
    graph->addConnection (1, 1, 20, 0);
    graph->addConnection (20, 0, 2, 1);
    graph->buildRenderingSequence();

    // A block is whole or silent, never anything in between.
    DeviceThread device (*graph, [] (auto& b)
    {
        return (channelIs (b, 0, 0.25f) && channelIs (b, 1, 1.0f)) || (channelIs (b, 0, 0.0f) && channelIs (b, 1, 0.0f));
    });

    for (int i = 0; i < 60; ++i)
    {
        switch (i % 4)
        {
            case 0:
                graph->stopWorkerThreads();
                graph->startWorkerThreads();
                break;

            case 1:
                graph->releaseResources();
                graph->prepareToPlay (sampleRate, blockSize);
                graph->startWorkerThreads();
                break;

            case 2:
            {
                // Over to the device thread and back: a rebuild, then a restart.
                ScopedThreadSettings ownQueue (false, 0);
                graph->buildRenderingSequence();
                graph->suspendProcessing (true);
                graph->suspendProcessing (false);
                break;
            }

            default:
                graph->buildRenderingSequence();
                graph->stopWorkerThreads();
                graph->deleteWorkerThreads();
                graph->startWorkerThreads();
                break;
        }
    }

    EXPECT_TRUE (device.waitForBlocks (10));
    device.stopThread (10000);

    EXPECT_TRUE (graph->isStarted());
    EXPECT_EQ (device.badBlocks.load(), 0);
}

TEST (GraphStress, WorkersServeEveryBlockWhateverTheCallbackSpacing)
{
    // Callbacks back to back, a little apart, about a period apart and far apart, and now
    // and then a long one rendered in pieces: workers that spin, sleep until a block is
    // due or sleep until woken must all be there for every block.
    for (auto numberOfThreads : { 1, 2, 3, 7 })
    {
        SCOPED_TRACE (numberOfThreads);
        ScopedThreadSettings settings (true, numberOfThreads);
        auto graph = makeGraph();   // 0.25 on channel 0
        std::vector<Affine*> ends;

        for (juce::uint32 chain = 0; chain < 5; ++chain)
        {
            const auto head = 100 + 10 * chain;
            graph->addNode (std::make_unique<ConstantSource> (0.5f), head);

            for (juce::uint32 i = 1; i <= 3; ++i)
            {
                auto gain = std::make_unique<Affine> (1, 1.0f, 1.0f);
                ends.push_back (gain.get());
                graph->addNode (std::move (gain), head + i);
                graph->addConnection (head + i - 1, 0, head + i, 0);
            }

            graph->addConnection (head + 3, 0, 2, 1);
        }

        graph->buildRenderingSequence();

        juce::AudioBuffer<float> buffer (2, blockSize * 3);
        juce::MidiBuffer m;
        int badBlocks = 0;
        constexpr int numBlocks = 160;

        for (int block = 0; block < numBlocks; ++block)
        {
            switch (block % 8)
            {
                case 1:  std::this_thread::yield(); break;
                case 2:  std::this_thread::sleep_for (std::chrono::microseconds (300)); break;
                case 3:
                case 4:
                case 5:  std::this_thread::sleep_for (std::chrono::microseconds (1300)); break;
                case 6:  std::this_thread::sleep_for (std::chrono::milliseconds (6)); break;
                default: break;
            }

            const auto numSamples = block % 16 == 7 ? blockSize * 3 : blockSize;
            buffer.setSize (2, numSamples, false, false, true);
            buffer.clear();
            m.clear();
            graph->processBlock (buffer, m);

            if (! channelIs (buffer, 0, 0.25f) || ! channelIs (buffer, 1, 5 * 3.5f))
                ++badBlocks;
        }

        EXPECT_EQ (badBlocks, 0);

        for (auto* e : ends)
            EXPECT_EQ (e->blocks.load(), numBlocks + 2 * (numBlocks / 16));
    }
}

namespace
{
    /** The calling thread's voluntary context switches: each a wait in the kernel. */
    long voluntarySwitches()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }

    /** The time the graph's workers have stood ready to run without a processor, summed. */
    long long workersWaitedForAProcessorNs()
    {
        long long total = 0;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (! task.getChildFile ("comm").loadFileAsString().startsWith ("AudioProc"))
                continue;

            std::ifstream stat (task.getChildFile ("schedstat").getFullPathName().toStdString());
            long long running = 0, waiting = 0;

            if (stat >> running >> waiting)
                total += waiting;
        }

        return total;
    }
}

TEST (GraphStress, WakingWorkersAsTheyFallAsleepNeverHoldsTheDeviceThread)
{
    // Each callback comes a little later than the one before against what the workers
    // expect, through the moment their spin for it runs out and they fall asleep: the
    // device thread arms them and wakes one just then. No wake may be lost, and the device
    // thread's side of a wake never waits for a worker, so that it never waits in the
    // kernel at all: its own long series it renders, the workers' small ones are done by
    // them or left to it.
    ScopedThreadSettings settings (true, 3);
    constexpr int samples = 256, numCallbacks = 240;
    const auto periodUs = (int) (1.0e6 * samples / sampleRate);

    auto graph = std::make_unique<Graph>();
    graph->setPlayConfigDetails (2, 2, sampleRate, samples);
    graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), 1);
    graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), 2);

    // The device thread's own series, two thirds of the period: the workers, who get
    // little, are not let go while it has no room alone.
    graph->addNode (std::make_unique<Busy> (periodUs * 2 / 3), 10);
    graph->addNode (std::make_unique<Affine> (1, 1.0f, 1.0f), 11);
    graph->addNode (std::make_unique<Affine> (1, 1.0f, 1.0f), 12);
    graph->addConnection (10, 0, 11, 0);
    graph->addConnection (11, 0, 12, 0);
    graph->addConnection (12, 0, 2, 0);

    for (juce::uint32 id = 100; id < 112; id += 2)
    {
        graph->addNode (std::make_unique<ConstantSource> (0.5f), id);
        graph->addNode (std::make_unique<Affine> (1, 1.0f, 1.0f), id + 1);
        graph->addConnection (id, 0, id + 1, 0);
        graph->addConnection (id + 1, 0, 2, 1);
    }

    graph->prepareToPlay (sampleRate, samples);
    graph->startWorkerThreads();

    int badCallbacks = 0, judged = 0, engaged = 0;
    long switches = 0;

    std::thread ([&]
    {
        sched_param param {};
        param.sched_priority = 10;
        pthread_setschedparam (pthread_self(), SCHED_RR, &param);

        juce::AudioBuffer<float> buffer (2, samples);
        juce::MidiBuffer m;
        auto next = std::chrono::steady_clock::now();

        for (int callback = 0; callback < 30 + numCallbacks; ++callback)
        {
            // Late by 150 to 330 us against the period, a step more each time.
            next += std::chrono::microseconds (periodUs + 150 + (callback * 7) % 180);
            std::this_thread::sleep_until (next);

            buffer.clear();
            m.clear();
            const auto waitedBefore = workersWaitedForAProcessorNs();
            const auto wasEngaged = graph->areWorkersEngaged();
            const auto switchesBefore = voluntarySwitches();
            graph->processBlock (buffer, m);
            const auto switched = voluntarySwitches() - switchesBefore;

            if (! channelIs (buffer, 0, 2.0f) || ! channelIs (buffer, 1, 6 * 1.5f))
                ++badCallbacks;

            // A worker held off its processor with a series in hand keeps the device
            // thread waiting, whatever the wake: such callbacks are not judged.
            if (callback >= 30 && wasEngaged)
            {
                ++engaged;

                if (workersWaitedForAProcessorNs() - waitedBefore < 50'000)
                {
                    ++judged;
                    switches += switched;
                }
            }
        }
    }).join();

    EXPECT_EQ (badCallbacks, 0);
    ASSERT_GE (engaged, numCallbacks * 9 / 10);

    if (judged < numCallbacks / 10)
        GTEST_SKIP() << "every callback was judged for its output, but the device thread's waits not: other threads held "
                        "the processors from a worker with a series in hand in " << engaged - judged << " of " << engaged << " callbacks";

    EXPECT_EQ (switches, 0) << "voluntary context switches of the device thread in " << judged << " callbacks";
}

TEST (GraphStress, SeriesRenderedInPlaceStayIntactWhileEditsMakeAndBreakThem)
{
    // A stereo series 10 → 20 → 21 → 22 → output whose links the edits turn from
    // one-to-one into shared, summed or fanned out and back, rebuilding each time.
    for (const auto useWorkers : { false, true })
    {
        SCOPED_TRACE (useWorkers ? "7 workers" : "own queue");
        ScopedThreadSettings settings (useWorkers, 7);
        auto graph = std::make_unique<Graph>();
        graph->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), 1);
        graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), 2);
        graph->addNode (std::make_unique<ConstantSource> (0.25f, 2), 10);
        graph->addNode (std::make_unique<Probe> (2), 30);
        graph->addNode (std::make_unique<Busy> (busyMicroseconds), 11);

        for (juce::uint32 id : { 20u, 21u, 22u })
            graph->addNode (std::make_unique<Affine> (2, 1.0f, 0.0f), id);

        for (int c = 0; c < 2; ++c)
        {
            graph->addConnection (10, c, 20, c);
            graph->addConnection (20, c, 21, c);
            graph->addConnection (21, c, 22, c);
        }

        graph->addConnection (22, 0, 2, 0);
        graph->prepareToPlay (sampleRate, blockSize);
        graph->startWorkerThreads();

        DeviceThread device (*graph, [] (auto& b) { return channelIs (b, 0, 0.25f); });
        juce::Random random (99);

        for (int i = 0; i < 300; ++i)
        {
            const auto add = random.nextBool();
            const auto c = random.nextInt (2);

            const auto toggle = [&] (juce::uint32 s, int sc, juce::uint32 d, int dc)
            {
                if (add)
                    graph->addConnection (s, sc, d, dc);
                else
                    graph->removeConnection (s, sc, d, dc);
            };

            switch (random.nextInt (3))
            {
                case 0:  toggle (21, c, 30, c); break;   // a fan-out from the middle of the series
                case 1:  toggle (1, 0, 21, 1); break;    // a second source summed into channel 1 only
                default: toggle (22, 1, 2, 1); break;    // the tail also feeding the output's channel 1
            }

            graph->buildRenderingSequence();

            if (i % 30 == 0)
            {
                EXPECT_TRUE (device.waitForBlocks (2));
            }
        }

        EXPECT_TRUE (device.waitForBlocks (10));
        device.stopThread (10000);

        EXPECT_GT (device.blocks.load(), 0);
        EXPECT_EQ (device.badBlocks.load(), 0);
    }
}

namespace
{
    constexpr int numWriters = 5;

    /** A message that carries its writer and its number: a controller for even numbers,
        a system-exclusive message longer than a message holds inline for odd ones. */
    juce::MidiMessage writerMessage (int writer, int number)
    {
        const auto hi = (juce::uint8) ((number >> 7) & 0x7f), lo = (juce::uint8) (number & 0x7f);

        if (number % 2 == 0)
            return juce::MidiMessage (0xb0 | writer, hi, lo);

        std::array<juce::uint8, 32> data {};
        data[0] = 0x7d;
        data[1] = (juce::uint8) writer;
        data[2] = hi;
        data[3] = lo;
        return juce::MidiMessage::createSysExMessage (data.data(), (int) data.size());
    }

    /** Counts each writer's messages and how many came out of that writer's order,
        reading the raw bytes so that nothing is allocated on the rendering thread. */
    class WriterRecorder  : public TestProcessor
    {
    public:
        WriterRecorder() : TestProcessor (0, 0, true, false) {}

        void render (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
        {
            for (const auto m : midi)
            {
                const auto* d = m.data;
                int writer = -1, number = 0;

                if (m.numBytes == 3 && (d[0] & 0xf0) == 0xb0)
                {
                    writer = d[0] & 0x0f;
                    number = (d[1] << 7) | d[2];
                }
                else if (m.numBytes == 34 && d[0] == 0xf0 && d[1] == 0x7d)
                {
                    writer = d[2];
                    number = (d[3] << 7) | d[4];
                }

                if (! juce::isPositiveAndBelow (writer, numWriters))
                {
                    strangers.fetch_add (1);
                    continue;
                }

                auto& w = writers[(size_t) writer];

                if (number != w.expected)
                    w.outOfOrder.fetch_add (1);

                w.expected = number + 1;
                w.received.fetch_add (1);
            }
        }

        struct Writer
        {
            int expected = 0;
            std::atomic<int> received { 0 }, outOfOrder { 0 };
        };

        std::array<Writer, numWriters> writers;
        std::atomic<int> strangers { 0 };
    };
}

TEST (GraphStress, MidiFromSeveralWriterThreadsArrivesWholeInEachWritersOrderWithoutAllocating)
{
    ScopedThreadSettings settings (true, 3);
    auto graph = makeGraph();
    auto recorderOwner = std::make_unique<WriterRecorder>();
    auto& recorder = *recorderOwner;
    Graph::Node::Ptr node = graph->addNode (std::move (recorderOwner));
    graph->buildRenderingSequence();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    countAllocations = true;

    std::thread device ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer m;
        m.ensureSize (2048);
        const AllocationCounter::ScopedCounting counting;

        while (! stop.load())
        {
            buffer.clear();
            m.clear();
            graph->processBlock (buffer, m);
            blocks.fetch_add (1);
            std::this_thread::yield();
        }
    });

    // Storage settles in the first blocks; from then on nothing may allocate.
    for (int i = 0; i < 20000000 && blocks.load() < 50; ++i)
        std::this_thread::yield();

    AllocationCounter::reset();

    constexpr int perWriter = 3000;
    std::vector<std::thread> writers;

    for (int w = 0; w < numWriters; ++w)
    {
        writers.emplace_back ([&, w]
        {
            // Batches that together never fill the ring, so nothing is dropped.
            for (int sent = 0; sent < perWriter;)
            {
                for (int i = 0; i < 150 && sent < perWriter; ++i, ++sent)
                {
                    const auto m = writerMessage (w, sent);
                    node->addMidiMessage (&m);
                }

                for (int spin = 0; spin < 50000000 && recorder.writers[(size_t) w].received.load() < sent; ++spin)
                    std::this_thread::yield();
            }
        });
    }

    for (auto& t : writers)
        t.join();

    const auto allocations = AllocationCounter::getCount();
    stop = true;
    device.join();
    countAllocations = false;

    for (int w = 0; w < numWriters; ++w)
    {
        SCOPED_TRACE (w);
        EXPECT_EQ (recorder.writers[(size_t) w].received.load(), perWriter);
        EXPECT_EQ (recorder.writers[(size_t) w].outOfOrder.load(), 0);
    }

    EXPECT_EQ (recorder.strangers.load(), 0);
    EXPECT_EQ (allocations, 0);
}
