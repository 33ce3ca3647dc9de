#include <gtest/gtest.h>

#include "engine/AudioGraphIOProcessor.h"
#include "engine/AudioProcessorGraphMultiThreaded.h"

#include "engine/GraphTestProcessors.h"
#include "engine/SchedulingRights.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <thread>

using Graph = AudioProcessorGraphMultiThreaded;
using IOProcessor = Graph::AudioGraphIOProcessor;
using namespace GraphTest;

namespace
{
    constexpr int blockSize = 64;
    constexpr double sampleRate = 48000.0;

    /** An Affine that remembers the thread that ran it last, and counts its runs. */
    class ThreadRecordingAffine  : public Affine
    {
    public:
        using Affine::Affine;

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& m) override
        {
            thread.store (juce::Thread::getCurrentThreadId());
            runs.fetch_add (1);
            Affine::render (buffer, m);
        }

        std::atomic<juce::Thread::ThreadID> thread { nullptr };
        std::atomic<int> runs { 0 };
    };

    /** Varies over time, so that every block's samples differ. */
    class Ramp  : public TestProcessor
    {
    public:
        explicit Ramp (float s) : TestProcessor (0, 2), step (s) {}

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                value = value * 0.999f + step;

                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, value * (c == 0 ? 1.0f : -0.7f));
            }
        }

        const float step;
        float value = 0.0f;
    };

    /** Runs the blocks on a thread of the device's kind: real-time where the rights allow
        it, as a device's own thread is. Workers take that thread's scheduling, and on a
        loaded machine of two processors an ordinary one waits behind the other programs.
        Answers whether it ran in real time. */
    bool renderAsADeviceWould (const std::function<void()>& blocks)
    {
        bool realtime = false;

        std::thread device ([&]
        {
            sched_param param {};
            param.sched_priority = 10;
            realtime = pthread_setschedparam (pthread_self(), SCHED_RR, &param) == 0;
            blocks();
        });

        device.join();
        return realtime;
    }

    /** A graph of its own threading mode: the device nodes 1 and 2, then whatever the test adds. */
    struct ModeGraph
    {
        ModeGraph (bool useMoreThreads, int numberOfThreads)
            : settings (useMoreThreads, numberOfThreads)
        {
            graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), 1);
            graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), 2);
        }

        ~ModeGraph()        { graph.releaseResources(); }

        void start (int samplesPerBlock = blockSize)
        {
            graph.prepareToPlay (sampleRate, samplesPerBlock);
            graph.startWorkerThreads();
        }

        juce::AudioBuffer<float> render (int numSamples)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);
            buffer.clear();
            juce::MidiBuffer m;
            graph.processBlock (buffer, m);
            return buffer;
        }

        /** A stereo source of 1 and 2, then numNodes affines (x1, +offset) in series, into
            the device output; ids from nextId on. Returns the affines, or none if a
            connection was refused. */
        std::vector<ThreadRecordingAffine*> addSeriesToOutput (juce::uint32& nextId, int numNodes, float offset)
        {
            std::vector<ThreadRecordingAffine*> series;
            auto previous = nextId;
            graph.addNode (std::make_unique<ConstantSource> (1.0f, 2), nextId++);

            for (int k = 0; k < numNodes; ++k)
            {
                auto node = std::make_unique<ThreadRecordingAffine> (2, 1.0f, offset);
                series.push_back (node.get());
                graph.addNode (std::move (node), nextId);

                for (int ch = 0; ch < 2; ++ch)
                    if (! graph.addConnection (previous, ch, nextId, ch))
                        return {};

                previous = nextId++;
            }

            for (int ch = 0; ch < 2; ++ch)
                if (! graph.addConnection (previous, ch, 2, ch))
                    return {};

            return series;
        }

        ScopedThreadSettings settings;
        Graph graph;
    };

    /** 24 ramps in series of one to four factors whose float products round, summed in
        overlapping groups by three buses (whose sums round again), and both buses and
        two series straight into the output. Ids are dealt so that the order of addition
        has nothing to do with the order of the dependencies. */
    void buildRoundingGraph (Graph& graph)
    {
        constexpr juce::uint32 busIds[] = { 900, 901, 902 };

        for (auto id : busIds)
            graph.addNode (std::make_unique<Affine> (2, 0.3f, 0.0f), id);

        for (int chain = 0; chain < 24; ++chain)
        {
            const auto head = (juce::uint32) (100 + chain * 10);
            graph.addNode (std::make_unique<Ramp> (0.0013f * (float) (chain + 1)), head);
            auto last = head;

            for (int k = 0; k <= chain % 4; ++k)
            {
                const auto id = head + (juce::uint32) k + 1;
                graph.addNode (std::make_unique<Affine> (2, 1.0f / (float) (3 + k + chain), 0.01f * (float) k), id);

                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_TRUE (graph.addConnection (last, ch, id, ch));

                last = id;
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_TRUE (graph.addConnection (last, ch, busIds[chain % 3], ch));

                if (chain % 5 == 0)
                {
                    ASSERT_TRUE (graph.addConnection (last, ch, busIds[(chain + 1) % 3], 1 - ch));
                }

                if (chain == 7 || chain == 19)
                {
                    ASSERT_TRUE (graph.addConnection (last, ch, 2, ch));
                }
            }
        }

        for (auto id : busIds)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE (graph.addConnection (id, ch, 2, ch));
    }

    /** A heavy plug-in that remembers the thread that ran it last. */
    class BusyRecorder  : public ThreadRecordingAffine
    {
    public:
        explicit BusyRecorder (int microseconds) : ThreadRecordingAffine (2, 1.0f, 1.0f), busyUs (microseconds) {}

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& m) override
        {
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (busyUs); std::chrono::steady_clock::now() < until;)
            {}

            ThreadRecordingAffine::render (buffer, m);
        }

        const int busyUs;
    };

    /** Series of one BusyRecorder each, from a source into the device output. */
    std::vector<BusyRecorder*> addBusySeries (ModeGraph& t, int numSeries, int busyUs)
    {
        std::vector<BusyRecorder*> nodes;

        for (int s = 0; s < numSeries; ++s)
        {
            const auto id = (juce::uint32) (100 + 2 * s);
            t.graph.addNode (std::make_unique<ConstantSource> (1.0f, 2), id);
            auto node = std::make_unique<BusyRecorder> (busyUs);
            nodes.push_back (node.get());
            t.graph.addNode (std::move (node), id + 1);

            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_TRUE (t.graph.addConnection (id, ch, id + 1, ch));
                EXPECT_TRUE (t.graph.addConnection (id + 1, ch, 2, ch));
            }
        }

        return nodes;
    }

    /** Calls block (i) once per period of the given length, as a device does, from a start
        time on; a call that overran is followed at once. */
    void pace (int samplesPerBlock, int numBlocks, const std::function<void (int)>& block)
    {
        const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * samplesPerBlock / sampleRate));
        auto next = std::chrono::steady_clock::now();

        for (int i = 0; i < numBlocks; ++i)
        {
            block (i);
            next += period;
            const auto now = std::chrono::steady_clock::now();

            if (next > now)
                std::this_thread::sleep_until (next);
            else
                next = now;
        }
    }

    long long processCpuNs()
    {
        timespec ts {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
        return (long long) ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
    }

    /** The time the graph's worker threads have spent ready to run but kept off every
        processor, summed, from the system's own account of each thread. */
    long long workersWaitingForAProcessorNs()
    {
        long long total = 0;

        if (auto* dir = opendir ("/proc/self/task"))
        {
            while (auto* entry = readdir (dir))
            {
                const std::string task = std::string ("/proc/self/task/") + entry->d_name;
                std::ifstream comm (task + "/comm");
                std::string name;

                if (! std::getline (comm, name) || name.rfind ("AudioProc", 0) != 0)
                    continue;

                std::ifstream stat (task + "/schedstat");
                long long running = 0, waiting = 0;

                if (stat >> running >> waiting)
                    total += waiting;
            }

            closedir (dir);
        }

        return total;
    }

    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

// The device thread's share, a late worker's queue taken over and the order of the sums
// must not change a single bit of what the graph renders, in any mode and with callbacks
// of other lengths than the block (rendered in pieces).
TEST (GraphDeviceShare, EveryModeRendersTheSameBitsAsTheOwnQueue)
{
    struct Mode { const char* name; bool useMoreThreads; int numberOfThreads; };
    const Mode modes[] = { { "own queue", false, 0 }, { "1 worker", true, 1 }, { "2 workers", true, 2 },
                           { "3 workers", true, 3 }, { "7 workers", true, 7 } };
    const int callbackLengths[] = { 64, 64, 100, 64, 17, 128, 64, 64, 300, 64 };

    std::vector<juce::AudioBuffer<float>> reference;

    for (auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        ModeGraph t (mode.useMoreThreads, mode.numberOfThreads);
        buildRoundingGraph (t.graph);
        t.start();
        ASSERT_EQ (t.graph.isOwnQueueMode(), ! mode.useMoreThreads);

        std::vector<juce::AudioBuffer<float>> blocks;

        for (int round = 0; round < 6; ++round)
            for (auto length : callbackLengths)
                blocks.push_back (t.render (length));

        if (reference.empty())
        {
            reference = std::move (blocks);
            ASSERT_GT (reference.back().getMagnitude (0, reference.back().getNumSamples()), 0.0f);
            continue;
        }

        ASSERT_EQ (blocks.size(), reference.size());

        for (size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE (sameBits (blocks[i], reference[i])) << "callback " << i;
    }
}

// With workers, a node that sums many sources mixes each one in on the thread that rendered
// it as soon as it is done; sources that finish in a different order in every block, on
// different threads, a silent one among them, must still be summed bit for bit as the own
// queue sums them.
TEST (GraphDeviceShare, SourcesSummedAsTheyFinishOnSeveralThreadsGiveTheOwnQueuesBits)
{
    // Takes a different time in every block, the same whatever thread runs it.
    class Jittery  : public ThreadRecordingAffine
    {
    public:
        Jittery (float f, int s) : ThreadRecordingAffine (2, f, 0.001f * (float) s), seed (s) {}

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& m) override
        {
            const auto waitUs = (runs.load() * 37 + seed * 11) % 60;
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (waitUs);

            while (std::chrono::steady_clock::now() < until)
            {}

            ThreadRecordingAffine::render (buffer, m);
        }

        const int seed;
    };

    struct Mode { const char* name; bool useMoreThreads; int numberOfThreads; };
    const Mode modes[] = { { "own queue", false, 0 }, { "3 workers", true, 3 }, { "7 workers", true, 7 } };
    constexpr int numSources = 16;
    constexpr int numBlocks = 300;
    constexpr juce::uint32 bus = 900;

    std::vector<juce::AudioBuffer<float>> reference;
    std::string spreadNotJudged;

    for (auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        ModeGraph t (mode.useMoreThreads, mode.numberOfThreads);
        std::vector<Jittery*> sources;

        // Every source into the output, every third also crosswise into a bus that feeds
        // the output too; and a heavy silent node in the sum, which also wakes the workers.
        t.graph.addNode (std::make_unique<Affine> (2, 0.7f, 0.0f), bus);

        for (int i = 0; i < numSources; ++i)
        {
            const auto head = (juce::uint32) (100 + 10 * i);
            t.graph.addNode (std::make_unique<Ramp> (0.0017f * (float) (i + 1)), head);
            auto node = std::make_unique<Jittery> (1.0f / (float) (3 + i), i);
            sources.push_back (node.get());
            t.graph.addNode (std::move (node), head + 1);

            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_TRUE (t.graph.addConnection (head, ch, head + 1, ch));
                ASSERT_TRUE (t.graph.addConnection (head + 1, ch, 2, ch));

                if (i % 3 == 0)
                {
                    ASSERT_TRUE (t.graph.addConnection (head + 1, ch, bus, 1 - ch));
                }
            }
        }

        t.graph.addNode (std::make_unique<Busy> (250), 950);
        ASSERT_TRUE (t.graph.addConnection (950, 0, 2, 1));

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (t.graph.addConnection (bus, ch, 2, ch));

        t.start();

        std::vector<juce::AudioBuffer<float>> blocks;
        int blocksOnSeveralThreads = 0;
        const auto waitingBefore = workersWaitingForAProcessorNs();
        const auto started = std::chrono::steady_clock::now();

        const auto realtime = renderAsADeviceWould ([&]
        {
            for (int block = 0; block < numBlocks; ++block)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (800));
                blocks.push_back (t.render (blockSize));

                std::set<juce::Thread::ThreadID> threads;

                for (auto* source : sources)
                    threads.insert (source->thread.load());

                if (threads.size() > 1)
                    ++blocksOnSeveralThreads;
            }
        });

        if (reference.empty())
        {
            reference = std::move (blocks);
            ASSERT_GT (reference.back().getMagnitude (0, reference.back().getNumSamples()), 0.0f);
            continue;
        }

        // Without real-time rights a woken worker may come too late for any block; and
        // while other programs' threads hold the processors (the workers stood ready for
        // over a tenth of the time without one) this run cannot judge the spread.
        const auto elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - started).count();
        const auto waitedNs = workersWaitingForAProcessorNs() - waitingBefore;
        const auto processorsHeld = waitedNs * 10 > elapsedNs;

        if (! realtime)
            spreadNotJudged = "without real-time rights a woken worker may come too late for any block";
        else if (blocksOnSeveralThreads <= numBlocks / 20 && processorsHeld)
            spreadNotJudged = juce::String::formatted ("the workers waited %.1f ms of %.1f ms for a processor",
                                                       (double) waitedNs / 1.0e6, (double) elapsedNs / 1.0e6).toStdString();
        else
            EXPECT_GT (blocksOnSeveralThreads, numBlocks / 20) << "the sources were not rendered on several threads";

        ASSERT_EQ (blocks.size(), reference.size());

        for (size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE (sameBits (blocks[i], reference[i])) << "block " << i;
    }

    // The bits were judged in every mode; the spread over the threads only where it could be.
    if (! spreadNotJudged.empty())
        GTEST_SKIP() << "the same bits in every mode, but the spread is not judged: " << spreadNotJudged;
}

// Workers sleep through a callback that comes after a long pause (nothing predicts it),
// and waking one takes far longer than the device thread needs for its own share: the
// device thread then renders series of the sleeping workers' queues itself instead of
// waiting.
TEST (GraphDeviceShare, TheDeviceThreadRendersTheQueuesOfWorkersThatAreStillAsleep)
{
    ModeGraph t (true, 3);

    // Four series: the longest (five nodes) is the device thread's own, the three of two
    // nodes go to the three workers.
    std::vector<std::vector<ThreadRecordingAffine*>> series (4);
    juce::uint32 id = 10;

    for (size_t s = 0; s < series.size(); ++s)
    {
        series[s] = t.addSeriesToOutput (id, s == 0 ? 4 : 1, 1.0f);
        ASSERT_FALSE (series[s].empty());
    }

    t.start();
    ASSERT_EQ (t.graph.getNumWorkerThreads(), Graph::getNumWorkerThreadsFor (3, Graph::getNumUsableProcessors()));

    const auto deviceThread = juce::Thread::getCurrentThreadId();
    int blocksWithATakenQueue = 0;

    for (int block = 0; block < 8; ++block)
    {
        // Longer than any callback spacing the workers plan for: they sleep until woken.
        std::this_thread::sleep_for (std::chrono::milliseconds (120));

        const auto out = t.render (blockSize);

        // 1 + 4, and three times 1 + 1, on both channels (the second source channel is 2).
        EXPECT_EQ (out.getSample (0, 0), 5.0f + 3 * 2.0f);
        EXPECT_EQ (out.getSample (1, blockSize - 1), 6.0f + 3 * 3.0f);

        EXPECT_EQ (series[0].front()->thread.load(), deviceThread) << "the longest series is the device thread's";

        for (size_t s = 1; s < series.size(); ++s)
            if (series[s].front()->thread.load() == deviceThread)
            {
                ++blocksWithATakenQueue;
                break;
            }
    }

    EXPECT_GT (blocksWithATakenQueue, 0);
}

// Threads claim series for a block, and after pauses of every length some wake late, some
// find their block ended and one may look while the next is starting: every series must
// still run exactly once in every block, whole on one thread.
TEST (GraphDeviceShare, EverySeriesRunsOnceInEveryBlockWhoeverWakesLate)
{
    ModeGraph t (true, 7);
    std::vector<std::vector<ThreadRecordingAffine*>> series (40);
    juce::uint32 id = 10;

    for (auto& s : series)
    {
        s = t.addSeriesToOutput (id, 2, 0.5f);
        ASSERT_FALSE (s.empty());
    }

    t.start();
    ASSERT_GE (t.graph.getNumWorkerThreads(), 1);

    // Back to back, shorter than a block, about a block, and long enough to sleep through.
    const int pausesUs[] = { 0, 300, 1300, 30000 };
    constexpr int numBlocks = 48;

    for (int block = 0; block < numBlocks; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        std::this_thread::sleep_for (std::chrono::microseconds (pausesUs[block % 4]));
        const auto out = t.render (blockSize);

        // 40 times (1 + 0.5 + 0.5) on channel 0; the second source channel carries 2.
        ASSERT_EQ (out.getSample (0, 0), 80.0f);
        ASSERT_EQ (out.getSample (1, blockSize - 1), 120.0f);

        for (auto& s : series)
            for (auto* node : s)
            {
                ASSERT_EQ (node->runs.load(), block + 1);
                ASSERT_EQ (node->thread.load(), s.front()->thread.load());
            }
    }
}

// Waking workers and their spinning cost the machine more than a light graph takes the
// device thread alone: while the work is small against the blocks, the device thread
// renders every series itself; once a heavy node makes it large, the workers take
// series again; once it is light for long enough, they sleep again.
TEST (GraphDeviceShare, WorkersAreWokenOnlyWhileTheWorkIsLargeAgainstTheBlocks)
{
    ModeGraph t (true, 3);
    std::vector<std::vector<ThreadRecordingAffine*>> series (6);
    juce::uint32 id = 10;

    for (auto& s : series)
    {
        s = t.addSeriesToOutput (id, 2, 0.5f);
        ASSERT_FALSE (s.empty());
    }

    auto busyNode = std::make_unique<Busy> (0);
    auto& busy = *busyNode;
    t.graph.addNode (std::move (busyNode), 500);
    t.start();
    ASSERT_GE (t.graph.getNumWorkerThreads(), 1);

    auto deviceThread = juce::Thread::getCurrentThreadId();

    const auto allOnDeviceThread = [&]
    {
        for (auto& s : series)
            for (auto* node : s)
                if (node->thread.load() != deviceThread)
                    return false;

        return true;
    };

    // Long callbacks, so that a stall of the device thread cannot make the work look large.
    for (int block = 0; block < 10; ++block)
    {
        SCOPED_TRACE ("light block " + std::to_string (block));
        const auto out = t.render (4096);
        ASSERT_EQ (out.getSample (0, 4095), 6 * 2.0f);
        EXPECT_FALSE (t.graph.areWorkersEngaged());
        EXPECT_TRUE (allOnDeviceThread());
    }

    // Over half of every block's duration.
    busy.busyUs.store (800);
    bool aWorkerRan = false;

    const auto realtime = renderAsADeviceWould ([&]
    {
        deviceThread = juce::Thread::getCurrentThreadId();

        for (int block = 0; block < 2000 && ! aWorkerRan; ++block)
        {
            const auto out = t.render (blockSize);
            ASSERT_EQ (out.getSample (1, blockSize - 1), 6 * 3.0f);
            aWorkerRan = t.graph.areWorkersEngaged() && ! allOnDeviceThread();
        }
    });

    deviceThread = juce::Thread::getCurrentThreadId();

    if (realtime)
        EXPECT_TRUE (aWorkerRan);

    busy.busyUs.store (0);
    bool asleepAgain = false;

    for (int block = 0; block < 3000 && ! asleepAgain; ++block)
    {
        const auto out = t.render (256);
        ASSERT_EQ (out.getSample (0, 255), 6 * 2.0f);
        asleepAgain = ! t.graph.areWorkersEngaged();
    }

    ASSERT_TRUE (asleepAgain);

    for (int block = 0; block < 10; ++block)
    {
        t.render (4096);
        EXPECT_TRUE (allOnDeviceThread());
    }

    if (! realtime)
        GTEST_SKIP() << "the light graph was judged, but without real-time rights a woken worker may come too late "
                        "for any block of the heavy one";
}

// The render load is the time spent running nodes, on whichever thread ran them, and none
// of the time between blocks that the workers spend waiting for the next one.
TEST (GraphDeviceShare, RenderLoadCountsEveryThreadsNodesAndNoneOfTheWaiting)
{
    struct Mode { const char* name; bool useMoreThreads; int numberOfThreads; };

    for (auto mode : { Mode { "own queue", false, 0 }, Mode { "3 workers", true, 3 } })
    {
        SCOPED_TRACE (mode.name);
        ModeGraph t (mode.useMoreThreads, mode.numberOfThreads);
        std::vector<Busy*> busy;

        for (juce::uint32 id = 500; id < 504; ++id)
        {
            auto node = std::make_unique<Busy> (300);
            busy.push_back (node.get());
            t.graph.addNode (std::move (node), id);
            ASSERT_TRUE (t.graph.addConnection (id, 0, 2, 0));
        }

        t.start();
        const auto workBefore = t.graph.getTotalRenderWorkNs();
        constexpr int numBlocks = 20;
        constexpr long long pauseNs = 10'000'000;

        for (int block = 0; block < numBlocks; ++block)
        {
            std::this_thread::sleep_for (std::chrono::nanoseconds (pauseNs));
            t.render (blockSize);
        }

        const auto work = t.graph.getTotalRenderWorkNs() - workBefore;
        long long busyNs = 0;

        for (auto* b : busy)
            busyNs += b->busyNs.load();

        EXPECT_GE (work, busyNs);
        EXPECT_LT (work, busyNs + numBlocks * pauseNs / 4) << "the pauses between blocks were counted";
        EXPECT_GT (t.graph.getRenderLoad(), 0.0);
    }
}

// Callbacks that come far apart and at odd times are caught by no worker's timer: the
// workers sleep until woken. The device thread looks once it has armed them and wakes one
// when none is awake (and that one the others), so every engaged block has a worker; a
// worker it woke before the arm would find nothing to take and could sleep again.
TEST (GraphDeviceShare, EveryEngagedBlockHasAWorkerWhenTheyAllSleptUntilItCame)
{
    ModeGraph t (true, 3);
    const auto nodes = addBusySeries (t, 6, 400);
    t.start();
    ASSERT_GE (t.graph.getNumWorkerThreads(), 1);

    constexpr int numBlocks = 120;
    int engagedBlocks = 0, blocksAllOnTheDeviceThread = 0, blocksWithWorkersKeptOff = 0;

    const auto realtime = renderAsADeviceWould ([&]
    {
        const auto device = juce::Thread::getCurrentThreadId();
        juce::Random random (110);

        for (int block = 0; block < 20 + numBlocks; ++block)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (8000 + random.nextInt (20000)));

            // A worker that was woken but stood ready without a processor (other threads
            // held them all) was not lost; one that slept through the block was.
            const auto waitingBefore = workersWaitingForAProcessorNs();
            const auto engaged = t.graph.areWorkersEngaged();
            const auto out = t.render (blockSize);
            ASSERT_EQ (out.getSample (0, blockSize - 1), 6 * 2.0f);

            if (block < 20 || ! engaged)
                continue;

            ++engagedBlocks;

            if (std::all_of (nodes.begin(), nodes.end(), [&] (auto* n) { return n->thread.load() == device; }))
            {
                // The system counts a wait once the thread has run.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                ++(workersWaitingForAProcessorNs() - waitingBefore > 100'000 ? blocksWithWorkersKeptOff : blocksAllOnTheDeviceThread);
            }
        }
    });

    if (! realtime)
        GTEST_SKIP() << "without real-time rights a woken worker may come too late for any block";

    const auto judged = engagedBlocks - blocksWithWorkersKeptOff;

    if (judged < numBlocks / 2)
        GTEST_SKIP() << "other threads held the processors: in " << blocksWithWorkersKeptOff << " of " << engagedBlocks
                     << " engaged blocks the workers stood ready without one";

    // Without the look every block is the device thread's alone; a virtual machine's
    // processor may stall a woken thread now and then, unseen by the system's counts.
    EXPECT_GE (engagedBlocks, numBlocks * 9 / 10);
    EXPECT_LE (blocksAllOnTheDeviceThread, judged / 50) << "of " << judged << " judged blocks";
}

// While the workers are engaged each is awake when the block comes, on a timer of its own
// shortly before it is due, so the device thread seldom spends a system call to wake one;
// and a worker spins for an arm a bounded time only: once the callbacks stop, the process
// is all but idle.
TEST (GraphDeviceShare, WorkersAwakeForTheBlockSeldomNeedWakingAndIdleOnceTheCallbacksStop)
{
    struct Case { int samples; int busyUs; int blocks; };
    std::string wakesNotJudged;

    for (auto c : { Case { 64, 40, 800 }, Case { 512, 300, 160 } })
    {
        SCOPED_TRACE (std::to_string (c.samples) + " samples");
        ModeGraph t (true, 3);
        addBusySeries (t, 6, c.busyUs);
        t.start (c.samples);
        ASSERT_GE (t.graph.getNumWorkerThreads(), 1);

        Graph::WakeStats before, after;
        long long idleCpuNs = 0, waitedNs = 0, elapsedNs = 0;

        const auto realtime = renderAsADeviceWould ([&]
        {
            pace (c.samples, 60 + c.blocks, [&] (int block)
            {
                if (block == 60)
                {
                    before = t.graph.getWakeStats();
                    waitedNs = workersWaitingForAProcessorNs();
                    elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
                }

                t.render (c.samples);
            });

            after = t.graph.getWakeStats();
            waitedNs = workersWaitingForAProcessorNs() - waitedNs;
            elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count() - elapsedNs;
            const auto cpuBefore = processCpuNs();
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            idleCpuNs = processCpuNs() - cpuBefore;
        });

        if (! realtime)
            GTEST_SKIP() << "without real-time rights a worker's timer may come too late for any block";

        EXPECT_TRUE (t.graph.areWorkersEngaged());
        const auto callbacks = after.callbacks - before.callbacks;
        const auto wakes = after.deviceWakeCalls - before.deviceWakeCalls;
        EXPECT_EQ (callbacks, (juce::uint64) c.blocks);

        // A worker kept from every processor by other programs' threads misses its block
        // whatever its timer said: one that stood ready without one for over 50 us a block
        // on average tells nothing of its timing.
        if (waitedNs > (long long) callbacks * 50'000)
            wakesNotJudged += juce::String::formatted (" at %d samples the workers waited %.1f ms of %.1f ms for a processor (%d wake calls in %d callbacks);",
                                                       c.samples, (double) waitedNs / 1.0e6, (double) elapsedNs / 1.0e6,
                                                       (int) wakes, (int) callbacks).toStdString();
        else
            EXPECT_LT (wakes * 4, callbacks) << wakes << " wake calls in " << callbacks << " callbacks";

        EXPECT_LT (idleCpuNs, 5'000'000) << "CPU time of the 200 ms after the last callback";
    }

    if (! wakesNotJudged.empty())
        GTEST_SKIP() << "the idle time was judged, the wake calls not where other threads held the processors:" << wakesNotJudged;
}

// A worker that cannot take the device thread's real-time scheduling runs when the system
// pleases: handed series, it would keep the device thread waiting. The graph renders on
// the device thread alone instead, and says so.
TEST (GraphDeviceShare, WorkersThatCannotTakeTheDeviceThreadsSchedulingAreHandedNoSeries)
{
    ModeGraph t (true, 3);
    const auto nodes = addBusySeries (t, 6, 200);
    bool dropped = false;

    // Workers are born with the rights of the thread that starts them.
    std::thread ([&]
    {
        dropped = SchedulingRights::dropFromCallingThread();
        t.start (128);
    }).join();

    ASSERT_GE (t.graph.getNumWorkerThreads(), 1);

    if (! dropped)
        GTEST_SKIP() << "the rights could not be taken from the workers";

    int blocksWithAWorker = 0;
    bool limited = false;

    const auto realtime = renderAsADeviceWould ([&]
    {
        const SchedulingRights::ScopedNoRealtimeLimit noRealtime;
        limited = noRealtime.isLowered();
        const auto device = juce::Thread::getCurrentThreadId();

        pace (128, 400, [&] (int)
        {
            const auto out = t.render (128);
            ASSERT_EQ (out.getSample (1, 127), 6 * 3.0f);

            if (std::any_of (nodes.begin(), nodes.end(), [&] (auto* n) { return n->thread.load() != device; }))
                ++blocksWithAWorker;
        });
    });

    if (! realtime || ! limited)
        GTEST_SKIP() << "the device thread could not run in real time";

    EXPECT_EQ (blocksWithAWorker, 0);
    EXPECT_TRUE (t.graph.isRenderingAloneForScheduling());
    EXPECT_FALSE (t.graph.areWorkersEngaged());
    EXPECT_EQ (t.graph.getWakeStats().engagedPieces, 0u);
}

// A callback longer than the block the graph was prepared for is rendered in pieces, one
// right after the other: a worker that has finished a piece waits for the next piece's arm
// instead of sleeping until the next callback, so the device thread need not wake it again
// for every piece.
TEST (GraphDeviceShare, BetweenThePiecesOfALongCallbackTheWorkersStayAwake)
{
    constexpr int callbackLength = 1024, numCallbacks = 100;
    ModeGraph t (true, 3);
    addBusySeries (t, 6, 40);
    t.start (blockSize);
    ASSERT_GE (t.graph.getNumWorkerThreads(), 1);

    Graph::WakeStats before, after;
    long long waitedNs = 0;

    const auto realtime = renderAsADeviceWould ([&]
    {
        pace (callbackLength, 40 + numCallbacks, [&] (int callback)
        {
            if (callback == 40)
            {
                before = t.graph.getWakeStats();
                waitedNs = workersWaitingForAProcessorNs();
            }

            const auto out = t.render (callbackLength);
            ASSERT_EQ (out.getSample (0, callbackLength - 1), 6 * 2.0f);
        });

        after = t.graph.getWakeStats();
        waitedNs = workersWaitingForAProcessorNs() - waitedNs;
    });

    if (! realtime)
        GTEST_SKIP() << "without real-time rights a worker may come too late for any piece";

    const auto pieces = after.engagedPieces - before.engagedPieces;
    const auto wakes = after.deviceWakeCalls - before.deviceWakeCalls;
    EXPECT_EQ (pieces, (juce::uint64) (numCallbacks * callbackLength / blockSize));
    EXPECT_LT (after.engagedPiecesAllOnDeviceThread - before.engagedPiecesAllOnDeviceThread, pieces / 10);

    if (waitedNs > (long long) pieces * 50'000)
        GTEST_SKIP() << "the pieces were judged, the wake calls not: the workers waited " << (double) waitedNs / 1.0e6
                     << " ms for a processor (" << wakes << " wake calls for " << pieces << " pieces)";

    EXPECT_LT (wakes, (juce::uint64) numCallbacks) << wakes << " wake calls for " << pieces << " pieces";
}

namespace
{
    /** Keeps the calling thread, or every worker of the process, to the given processors. */
    bool keepToProcessors (pid_t tid, const std::vector<int>& cpus)
    {
        cpu_set_t set;
        CPU_ZERO (&set);

        for (auto cpu : cpus)
            CPU_SET (cpu, &set);

        return sched_setaffinity (tid, sizeof (set), &set) == 0;
    }

    /** Keeps every one of the graph's workers to the given processors. A worker's thread
        takes its name as it starts: until all of them have, it looks again (2 s at most). */
    bool keepWorkersToProcessors (const std::vector<int>& cpus, int numWorkers)
    {
        for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (2);;)
        {
            bool all = true;
            int found = 0;

            for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            {
                if (! task.getChildFile ("comm").loadFileAsString().startsWith ("AudioProc"))
                    continue;

                ++found;
                all = keepToProcessors ((pid_t) task.getFileName().getIntValue(), cpus) && all;
            }

            if ((found >= numWorkers && all) || std::chrono::steady_clock::now() > giveUp)
                return found >= numWorkers && all;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
}

namespace
{
    /** The time the calling thread has stood ready to run without a processor, from the
        system's own account. */
    long long callingThreadWaitedForAProcessorNs()
    {
        std::ifstream stat ("/proc/thread-self/schedstat");
        long long running = 0, waiting = 0;
        return stat >> running >> waiting ? waiting : 0;
    }

    /** Renders blocks on a device's period and notes how each went: whether the workers
        were engaged for it, whether they had been let go, and whether it missed its
        deadline (took longer than its period) while the device thread itself had its
        processor. */
    struct LetGoWatch
    {
        LetGoWatch (ModeGraph& g, int samples) : t (g), numSamples (samples) {}

        /** Plays until the condition holds after a block, at most the given number of
            blocks; returns the blocks played. */
        int playUntil (const std::function<bool()>& done, int maxBlocks)
        {
            const auto period = std::chrono::nanoseconds (periodNs());
            auto next = std::chrono::steady_clock::now();
            int played = 0;

            for (; played < maxBlocks && (played == 0 || ! done()); next += period)
            {
                if (const auto now = std::chrono::steady_clock::now(); next > now)
                    std::this_thread::sleep_until (next);
                else
                    next = now;

                const auto letGo = ! t.graph.areWorkersEngaged() && t.graph.getWakeStats().helpReleases > 0;
                const auto waitedBefore = callingThreadWaitedForAProcessorNs();
                const auto start = std::chrono::steady_clock::now();
                t.render (numSamples);
                const auto tookNs = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count();
                const auto waitedNs = callingThreadWaitedForAProcessorNs() - waitedBefore;
                ++played;
                ++blocks;

                // Past 0.6 of the period the device thread has no room alone, whoever held it up.
                if (tookNs * 10 > periodNs() * 6)
                    ++blocksWithoutRoom;

                if (letGo)
                {
                    ++blocksLetGo;

                    if (tookNs > periodNs() && waitedNs < tookNs - periodNs())
                        ++missedWhileLetGo;
                }
            }

            return played;
        }

        long long periodNs() const      { return (long long) (1.0e9 * numSamples / sampleRate); }

        ModeGraph& t;
        const int numSamples;
        int blocks = 0, blocksWithoutRoom = 0, blocksLetGo = 0, missedWhileLetGo = 0;
    };
}

// Workers that other threads keep off the processors (here the device thread itself, on
// the one processor they all share) run none of the work and only add wake-ups: they are
// let go while the device thread has room in the period alone. A callback that runs late
// ends the hold at once, and once a processor is free again they are back within a few
// callbacks.
TEST (GraphDeviceShare, WorkersKeptOffTheProcessorsAreLetGoUntilACallbackRunsLateOrAProcessorIsFree)
{
    const auto usable = Graph::getUsableProcessors();

    if (usable.size() < 2)
        GTEST_SKIP() << "needs two processors";

    ModeGraph t (true, 3);
    addBusySeries (t, 6, 60);   // 360 us of the 1333 us period
    auto heavyNode = std::make_unique<Busy> (0);
    auto& heavy = *heavyNode;
    t.graph.addNode (std::move (heavyNode), 500);
    t.start();
    ASSERT_GE (t.graph.getNumWorkerThreads(), 1);

    LetGoWatch watch (t, blockSize);
    const auto engaged = [&] { return t.graph.areWorkersEngaged(); };
    const auto letGo = [&] { return ! engaged() && t.graph.getWakeStats().helpReleases > 0; };
    bool letGoWhileKeptOff = false, lateEndedTheHold = false, letGoAgain = false, back = false;
    int callbacksUntilBack = 0;

    // Workers are never let go while the device thread has no room alone: where other threads
    // held it up in one block in twenty, a stretch without a let-go tells nothing.
    std::string noRoom;
    const auto playUntilLetGo = [&] (const char* stretch)
    {
        const auto blocksBefore = watch.blocks, withoutRoomBefore = watch.blocksWithoutRoom;
        watch.playUntil (letGo, 600);
        const auto played = watch.blocks - blocksBefore, withoutRoom = watch.blocksWithoutRoom - withoutRoomBefore;

        if (! letGo() && withoutRoom * 20 >= played)
            noRoom = std::string (stretch) + ": " + std::to_string (withoutRoom) + " of " + std::to_string (played)
                       + " blocks took over 0.6 of the period";

        return letGo();
    };
    long long workersWaitedNs = 0, freedForNs = 0;

    const auto realtime = renderAsADeviceWould ([&]
    {
        ASSERT_TRUE (keepToProcessors (0, { usable[0] }));
        ASSERT_TRUE (keepWorkersToProcessors ({ usable[0] }, t.graph.getNumWorkerThreads()));

        // Engaged once the work shows, judged after 32 callbacks, let go.
        letGoWhileKeptOff = playUntilLetGo ("kept off");

        if (! letGoWhileKeptOff)
            return;

        // One callback of 1.2 periods, the device thread alone: the workers are back for
        // the very next one, though the work alone still leaves room in the period.
        watch.playUntil (letGo, 200);
        const auto missed = watch.missedWhileLetGo;   // the heavy callback misses its own, whoever renders it
        heavy.busyUs.store (1600);
        watch.playUntil ([] { return true; }, 1);
        heavy.busyUs.store (0);
        watch.missedWhileLetGo = missed;
        lateEndedTheHold = engaged();

        letGoAgain = playUntilLetGo ("kept off after the late callback");

        if (! letGoAgain)
            return;

        // Free: a worker that finds a processor as a callback begins ends the hold.
        ASSERT_TRUE (keepWorkersToProcessors (usable, t.graph.getNumWorkerThreads()));
        ASSERT_TRUE (keepToProcessors (0, usable));
        const auto waitedBefore = workersWaitingForAProcessorNs();
        const auto freedAt = std::chrono::steady_clock::now();
        callbacksUntilBack = watch.playUntil (engaged, 400);
        back = engaged();
        freedForNs = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - freedAt).count();
        workersWaitedNs = workersWaitingForAProcessorNs() - waitedBefore;
    });

    if (! realtime)
        GTEST_SKIP() << "without real-time rights a worker may come too late for any block";

    EXPECT_EQ (watch.missedWhileLetGo, 0) << "of " << watch.blocksLetGo << " blocks rendered with the workers let go";

    if (! noRoom.empty())
        GTEST_SKIP() << "other threads held the device thread up, so the workers rightly stayed (" << noRoom
                     << "); no block missed its deadline while they were let go";

    const auto stats = t.graph.getWakeStats();
    ASSERT_TRUE (letGoWhileKeptOff) << "the workers kept off the processors were not let go: engaged for "
                                    << stats.engagedPieces << " of " << stats.callbacks << " callbacks, "
                                    << stats.engagedPiecesAllOnDeviceThread << " of them all on the device thread"
                                    << (t.graph.isRenderingAloneForScheduling() ? ", the workers refused its scheduling" : "");
    EXPECT_TRUE (lateEndedTheHold) << "a callback that ran past its period left the workers let go";
    ASSERT_TRUE (letGoAgain);

    if (! back && workersWaitedNs * 2 > freedForNs * (long long) t.graph.getNumWorkerThreads())
        GTEST_SKIP() << "other threads held the processors once they were free: the workers waited " << (double) workersWaitedNs / 1.0e6
                     << " ms for one in " << (double) freedForNs / 1.0e6 << " ms";

    // A worker looks before every fourth callback.
    EXPECT_TRUE (back) << "not back in " << callbacksUntilBack << " callbacks with the processors free";
    EXPECT_LE (callbacksUntilBack, 24);
}

// A graph whose work alone takes a little over the period, with one small parallel branch:
// the workers run little of it, but without them the device thread misses every deadline.
// So they are never let go while the device thread's own work leaves it no room.
TEST (GraphDeviceShare, WorkersAreNeverLetGoWhileTheDeviceThreadAloneWouldMissItsDeadline)
{
    constexpr int samples = 256;   // a period of 5333 us
    ModeGraph t (true, 1);

    // The device thread's own series (the longest): a source and two nodes of 2400 us; the
    // branch a source and one node of 640 us, a little under an eighth of the work.
    juce::uint32 previous = 300;
    t.graph.addNode (std::make_unique<ConstantSource> (1.0f, 2), previous);

    for (juce::uint32 id = 301; id <= 302; ++id)
    {
        t.graph.addNode (std::make_unique<BusyRecorder> (2400), id);

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (t.graph.addConnection (previous, ch, id, ch));

        previous = id;
    }

    for (int ch = 0; ch < 2; ++ch)
        ASSERT_TRUE (t.graph.addConnection (previous, ch, 2, ch));

    addBusySeries (t, 1, 640);
    t.start (samples);
    ASSERT_EQ (t.graph.getNumWorkerThreads(), 1);

    // Judged whatever the rights: the blocks the device thread waited in are not counted.
    LetGoWatch watch (t, samples);
    renderAsADeviceWould ([&] { watch.playUntil ([] { return false; }, 200); });

    EXPECT_EQ (watch.missedWhileLetGo, 0) << "of " << watch.blocksLetGo << " blocks rendered with the workers let go";
    EXPECT_EQ (t.graph.getWakeStats().helpReleases, 0u);
}

// A worker that waits or spins one below the device thread's priority gives way at once to
// any program's device thread that wakes; one that held a series there could be preempted
// in it and keep its own device thread waiting. So every series runs at the device
// thread's priority, and between blocks the workers sit one below it.
TEST (GraphDeviceShare, WorkersRenderAtTheDeviceThreadsPriorityAndWaitOneBelowIt)
{
    /** Notes the priority of every thread but the device thread that runs it. */
    class PriorityRecorder  : public BusyRecorder
    {
    public:
        using BusyRecorder::BusyRecorder;

        void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& m) override
        {
            if (juce::Thread::getCurrentThreadId() != device.load())
            {
                sched_param param {};
                sched_getparam (0, &param);
                ++runsOnWorkers;

                if (param.sched_priority != devicePriority)
                    ++runsOffPriority;
            }

            BusyRecorder::render (buffer, m);
        }

        std::atomic<juce::Thread::ThreadID> device { nullptr };
        int devicePriority = 10;
        std::atomic<int> runsOnWorkers { 0 }, runsOffPriority { 0 };
    };

    ModeGraph t (true, 3);
    std::vector<PriorityRecorder*> nodes;

    for (int s = 0; s < 6; ++s)
    {
        const auto id = (juce::uint32) (100 + 2 * s);
        t.graph.addNode (std::make_unique<ConstantSource> (1.0f, 2), id);
        auto node = std::make_unique<PriorityRecorder> (60);
        nodes.push_back (node.get());
        t.graph.addNode (std::move (node), id + 1);

        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_TRUE (t.graph.addConnection (id, ch, id + 1, ch));
            ASSERT_TRUE (t.graph.addConnection (id + 1, ch, 2, ch));
        }
    }

    t.start();
    ASSERT_GE (t.graph.getNumWorkerThreads(), 1);
    std::vector<int> waitingPriorities;

    const auto realtime = renderAsADeviceWould ([&]
    {
        for (auto* n : nodes)
            n->device.store (juce::Thread::getCurrentThreadId());

        pace (blockSize, 600, [&] (int block)
        {
            t.render (blockSize);

            // Past the bounded spin for the arm, the workers wait on their timers.
            if (block >= 100 && block % 100 == 0 && t.graph.areWorkersEngaged())
            {
                std::this_thread::sleep_for (std::chrono::microseconds (400));

                for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
                {
                    if (! task.getChildFile ("comm").loadFileAsString().startsWith ("AudioProc"))
                        continue;

                    sched_param param {};

                    if (sched_getparam ((pid_t) task.getFileName().getIntValue(), &param) == 0)
                        waitingPriorities.push_back (param.sched_priority);
                }
            }
        });
    });

    if (! realtime)
        GTEST_SKIP() << "the device thread could not run in real time";

    int onWorkers = 0, offPriority = 0;

    for (auto* n : nodes)
    {
        onWorkers += n->runsOnWorkers.load();
        offPriority += n->runsOffPriority.load();
    }

    EXPECT_GT (onWorkers, 0) << "no worker rendered a series";
    EXPECT_EQ (offPriority, 0) << "of " << onWorkers << " series rendered on workers";
    ASSERT_FALSE (waitingPriorities.empty());

    for (auto p : waitingPriorities)
        EXPECT_EQ (p, 9);
}
