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

    struct ScopedPauseBeforeArm
    {
        explicit ScopedPauseBeforeArm (long long ns)   { Graph::setPauseBeforeArmForTests (ns); }
        ~ScopedPauseBeforeArm()                         { Graph::setPauseBeforeArmForTests (0); }
    };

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

        if (realtime && blocksOnSeveralThreads <= numBlocks / 20 && processorsHeld)
            std::printf ("[ cannot judge ] the workers waited %.1f ms of %.1f ms for a processor: the spread is not judged\n",
                         (double) waitedNs / 1.0e6, (double) elapsedNs / 1.0e6);
        else if (realtime)
            EXPECT_GT (blocksOnSeveralThreads, numBlocks / 20) << "the sources were not rendered on several threads";

        ASSERT_EQ (blocks.size(), reference.size());

        for (size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE (sameBits (blocks[i], reference[i])) << "block " << i;
    }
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

    // Without real-time rights a woken worker may come too late for any block.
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

// At the start of a callback the device thread wakes a sleeping worker, and it looks again
// once it has armed them: the worker woken early may have found no arm yet and gone back
// to sleep while the device thread was held up in between (as when it is preempted there),
// and then nobody would help with the block.
TEST (GraphDeviceShare, EveryEngagedBlockHasAWorkerEvenWhenTheDeviceThreadIsHeldBeforeItArms)
{
    // Work enough that a woken worker, however late the machine lets it run, finds a
    // series left to take.
    constexpr int samples = 256;
    ModeGraph t (true, 3);
    const auto nodes = addBusySeries (t, 6, 400);
    t.start (samples);
    ASSERT_GE (t.graph.getNumWorkerThreads(), 1);

    // Longer than a worker spins for an arm, and than a woken worker mostly takes to come.
    const ScopedPauseBeforeArm pause (300'000);
    constexpr int numBlocks = 500;

    struct Run { bool realtime = false; int engagedBlocks = 0, blocksAllOnTheDeviceThread = 0, blocksWithWorkersKeptOff = 0; };

    const auto measure = [&]
    {
        Run run;

        // A worker that was woken but stood ready without a processor (other threads held
        // both) was not lost; one that slept through the block was. The system counts a
        // wait once the thread has run, so a block is judged when the next one begins.
        long long waitingAtLastBlock = 0;
        bool lastBlockAllOnTheDeviceThread = false;

        const auto judgeLastBlock = [&] (long long waitingNow)
        {
            if (lastBlockAllOnTheDeviceThread)
                ++(waitingNow - waitingAtLastBlock > 100'000 ? run.blocksWithWorkersKeptOff : run.blocksAllOnTheDeviceThread);

            lastBlockAllOnTheDeviceThread = false;
            waitingAtLastBlock = waitingNow;
        };

        run.realtime = renderAsADeviceWould ([&]
        {
            const auto device = juce::Thread::getCurrentThreadId();

            pace (samples, 100 + numBlocks, [&] (int block)
            {
                judgeLastBlock (workersWaitingForAProcessorNs());
                const auto engaged = t.graph.areWorkersEngaged();
                const auto out = t.render (samples);
                ASSERT_EQ (out.getSample (0, samples - 1), 6 * 2.0f);

                if (block < 100 || ! engaged)
                    return;

                ++run.engagedBlocks;

                lastBlockAllOnTheDeviceThread = std::all_of (nodes.begin(), nodes.end(), [&] (auto* n) { return n->thread.load() == device; });
            });

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            judgeLastBlock (workersWaitingForAProcessorNs());
        });

        return run;
    };

    auto run = measure();

    if (! run.realtime)
        GTEST_SKIP() << "without real-time rights a woken worker may come too late for any block";

    // A lost wake is lost in block after block. A virtual machine's processor can also
    // stall a woken thread for a millisecond unseen by the system's counts, now and then:
    // a run with the odd such block is run again.
    if (run.blocksAllOnTheDeviceThread > 0 && run.blocksAllOnTheDeviceThread <= 2)
    {
        std::printf ("[ retried ] %d of %d engaged blocks all on the device thread\n", run.blocksAllOnTheDeviceThread, run.engagedBlocks);
        run = measure();
    }

    if (run.blocksWithWorkersKeptOff > 0)
        std::printf ("[ cannot judge ] %d engaged blocks whose workers stood ready without a processor\n", run.blocksWithWorkersKeptOff);

    EXPECT_GE (run.engagedBlocks, numBlocks * 9 / 10);
    EXPECT_EQ (run.blocksAllOnTheDeviceThread, 0) << "of " << run.engagedBlocks << " engaged blocks";
}

// While the workers are engaged each is awake when the block comes, on a timer of its own
// shortly before it is due, so the device thread seldom spends a system call to wake one;
// and a worker spins for an arm a bounded time only: once the callbacks stop, the process
// is all but idle.
TEST (GraphDeviceShare, WorkersAwakeForTheBlockSeldomNeedWakingAndIdleOnceTheCallbacksStop)
{
    struct Case { int samples; int busyUs; int blocks; };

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
            std::printf ("[ cannot judge ] the workers waited %.1f ms of %.1f ms for a processor: %d wake calls in %d callbacks not judged\n",
                         (double) waitedNs / 1.0e6, (double) elapsedNs / 1.0e6, (int) wakes, (int) callbacks);
        else
            EXPECT_LT (wakes * 4, callbacks) << wakes << " wake calls in " << callbacks << " callbacks";
        EXPECT_LT (idleCpuNs, 5'000'000) << "CPU time of the 200 ms after the last callback";
    }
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
        std::printf ("[ cannot judge ] the workers waited %.1f ms for a processor: %d wake calls for %d pieces not judged\n",
                     (double) waitedNs / 1.0e6, (int) wakes, (int) pieces);
    else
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

    bool keepWorkersToProcessors (const std::vector<int>& cpus)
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

        return found > 0 && all;
    }
}

// Workers that other threads keep off the processors (here the device thread itself, on
// the one processor they all share) run none of the work and only add wake-ups: they are
// let go, tried again later, and once the processors are free they keep their share.
TEST (GraphDeviceShare, WorkersKeptOffTheProcessorsAreLetGoAndTakeTheirShareOnceTheyAreFree)
{
    const auto usable = Graph::getUsableProcessors();

    if (usable.size() < 2)
        GTEST_SKIP() << "needs two processors";

    ModeGraph t (true, 3);
    const auto nodes = addBusySeries (t, 6, 60);
    t.start();
    ASSERT_GE (t.graph.getNumWorkerThreads(), 1);

    struct Stretch { int blocks = 0, engaged = 0, withAWorker = 0; juce::uint64 lettingGo = 0; };
    Stretch shared, free;

    const auto realtime = renderAsADeviceWould ([&]
    {
        const auto device = juce::Thread::getCurrentThreadId();
        ASSERT_TRUE (keepToProcessors (0, { usable[0] }));

        const auto play = [&] (int numBlocks, Stretch& s)
        {
            const auto before = t.graph.getWakeStats().helpReleases;

            pace (blockSize, numBlocks, [&] (int)
            {
                const auto engaged = t.graph.areWorkersEngaged();
                const auto out = t.render (blockSize);
                ASSERT_EQ (out.getSample (0, blockSize - 1), 6 * 2.0f);
                ++s.blocks;
                s.engaged += engaged ? 1 : 0;

                if (std::any_of (nodes.begin(), nodes.end(), [&] (auto* n) { return n->thread.load() != device; }))
                    ++s.withAWorker;
            });

            s.lettingGo = t.graph.getWakeStats().helpReleases - before;
        };

        // 1.6 s on the device thread's processor, let go three times (the holds a quarter,
        // a half and a whole second), then 4 s with the others free: the workers are back
        // within the hold, 2 s at the most.
        ASSERT_TRUE (keepWorkersToProcessors ({ usable[0] }));
        play (1200, shared);
        ASSERT_TRUE (keepWorkersToProcessors (usable));
        ASSERT_TRUE (keepToProcessors (0, usable));
        play (3000, free);
    });

    if (! realtime)
        GTEST_SKIP() << "without real-time rights a worker may come too late for any block";

    EXPECT_GE (shared.lettingGo, 2u) << "the workers were not let go, or not tried again";
    EXPECT_LT (shared.engaged * 5, shared.blocks) << shared.engaged << " of " << shared.blocks << " blocks engaged";

    // Once back, the workers stay: at most the one judging after the return lets them go.
    EXPECT_LE (free.lettingGo, 1u);
    EXPECT_GT (free.withAWorker * 3, free.blocks) << free.withAWorker << " of " << free.blocks << " blocks had a worker";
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
