// Global snapshots recalled over and over while the Virtual device plays a rig of 16
// chains, each from its own input to its own output: the recall never holds the device
// thread for long, and a chain may lose at most the one block that a busy chain gives up.

#include "app/QvProjectTestRig.h"

#include "engine/VirtualAudioDeviceType.h"
#include "snapshots/GlobalSnapshotList.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#if CORVANE_HAVE_TEST_PLUGINS

using namespace QvProjectTestRig;

namespace
{
    using GlobalSnapshotRecallStress = ProjectTest;

    constexpr int numChains = 16;
    constexpr int blockSize = 512;

    /** The times the calling thread has given up the processor by itself (waiting for
        a lock, sleeping) so far. */
    long voluntarySwitches()
    {
        rusage usage {};
        return getrusage (RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
    }

    juce::int64 nanosecondsOf (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (juce::int64) t.tv_sec * 1'000'000'000 + t.tv_nsec;
    }

    /** How long the calling thread has waited for a processor while ready to run (the
        kernel's scheduler statistics), or 0 where the kernel does not tell. Allocates
        nothing: the device thread must not wait for the allocator here. */
    juce::int64 runQueueDelayNs()
    {
        char text[96] {};
        const auto fd = ::open ("/proc/thread-self/schedstat", O_RDONLY);

        if (fd < 0)
            return 0;

        const auto length = ::read (fd, text, sizeof (text) - 1);
        ::close (fd);
        unsigned long long running = 0, waiting = 0;

        if (length <= 0 || std::sscanf (text, "%llu %llu", &running, &waiting) != 2)
            return 0;

        return (juce::int64) waiting;
    }

    /** Feeds every input a steady level and watches the first numChains outputs: held
        blocks and the longest run of silent blocks per output. A block is held when the
        audio thread spent more than half of its length neither running nor ready to run:
        waiting for a lock or another thread. How fast the block renders (a sanitizer, a
        loaded machine that preempts the thread) is a matter for the benchmarks. Device
        thread only while installed. */
    struct WatchingTap : VirtualAudioDeviceType::Device::Tap
    {
        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            for (int ch = 0; ch < numInputs; ++ch)
                juce::FloatVectorOperations::fill (inputs[ch], 0.25f, numSamples);

            switchesBefore = voluntarySwitches();
            queuedBefore = runQueueDelayNs();
            cpuBefore = nanosecondsOf (CLOCK_THREAD_CPUTIME_ID);
            started = nanosecondsOf (CLOCK_MONOTONIC);
            ++inputsFilled;
        }

        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            const auto elapsed = nanosecondsOf (CLOCK_MONOTONIC) - started;
            const auto held = elapsed - (nanosecondsOf (CLOCK_THREAD_CPUTIME_ID) - cpuBefore)
                                      - (runQueueDelayNs() - queuedBefore);
            const bool waited = voluntarySwitches() != switchesBefore;

            if (waited)
                ++waitingBlocks;

            if (waited && held > (juce::int64) numSamples * 1'000'000'000 / 48000 / 2)
                ++heldBlocks;

            longestHeldNs = juce::jmax (longestHeldNs.load(), held);

            bool allSounding = numOutputs >= numChains;

            for (int ch = 0; ch < juce::jmin (numOutputs, numChains); ++ch)
            {
                const auto silent = juce::FloatVectorOperations::findMaximum (outputs[ch], numSamples) < 1.0e-6f;
                silentRun[(size_t) ch] = silent ? silentRun[(size_t) ch] + 1 : 0;
                longestSilentRun[(size_t) ch] = juce::jmax (longestSilentRun[(size_t) ch], silentRun[(size_t) ch]);
                allSounding = allSounding && ! silent;
            }

            if (allSounding)
                ++soundingBlocks;

            ++blocks;
        }

        void resetCounts()
        {
            silentRun.fill (0);
            longestSilentRun.fill (0);
            heldBlocks = 0;
            waitingBlocks = 0;
            longestHeldNs = 0;
            blocks = 0;
        }

        juce::int64 started = 0, cpuBefore = 0, queuedBefore = 0;
        long switchesBefore = 0;
        std::atomic<juce::int64> longestHeldNs { 0 };
        std::array<int, numChains> silentRun {}, longestSilentRun {};
        std::atomic<int> heldBlocks { 0 }, waitingBlocks { 0 }, soundingBlocks { 0 }, blocks { 0 }, inputsFilled { 0 };
    };
}

TEST_F (GlobalSnapshotRecallStress, RecallingSnapshotsOfSixteenChainsMissesNoBlock)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE (rig.openVirtualDevice ("Virtual 32 Channels", 32, 32, blockSize));
    rig.dm->createGlobalSnapshotList (nullptr);
    auto& list = *rig.dm->getGlobalSnapshotList();
    const auto gain = rig.describe ("VST3", TestPluginPaths::gainVst3);

    juce::Array<ProcessorChain*> chains;

    for (int i = 0; i < numChains; ++i)
    {
        auto* chain = rig.core().getChainManager().createChain ("Chain " + juce::String (i + 1));
        ASSERT_NE (chain, nullptr);
        ASSERT_NE (rig.loadIntoChain (gain, *chain), nullptr);
        ASSERT_NE (rig.loadIntoChain (gain, *chain), nullptr);
        ASSERT_TRUE (rig.router().setConnection (1, chain->getId(), i, 0, false));
        ASSERT_TRUE (rig.router().setConnection (chain->getId(), 2, 0, i, false));
        chains.add (chain);
    }

    // Two snapshots that differ in every chain's order, delay and member gains, and in
    // a second output of every chain.
    auto setUp = [&] (bool flipped)
    {
        for (int i = 0; i < numChains; ++i)
        {
            auto* chain = chains[i];

            if (flipped)
                ASSERT_TRUE (rig.router().setConnection (chain->getId(), 2, 0, numChains + i, false));
            else
                rig.router().removeConnection (chain->getId(), 0, 2, numChains + i);

            chain->moveProcessor (0, chain->getProcessor (1));
            chain->setManualDelayMs (flipped ? 2.0f : 0.0f);
            chain->setDelayMode (flipped ? ProcessorChain::manualDelay : ProcessorChain::noDelay);

            for (int m = 0; m < chain->getNumProcessors(); ++m)
                if (auto* p = dynamic_cast<PluginContainer*> (chain->getProcessor (m)))
                    p->getPlugin()->getParameters()[0]->setValue (flipped ? 0.5f : 1.0f);
        }
    };

    ASSERT_NO_FATAL_FAILURE (setUp (false));
    list.createSnapshot ("A");
    ASSERT_NO_FATAL_FAILURE (setUp (true));
    list.createSnapshot ("B");

    for (int i = 0; i < list.getNumSnapshots(); ++i)
        list.getSnapshot (i)->getFilter().recallEverything ({});

    auto* device = dynamic_cast<VirtualAudioDeviceType::Device*> (rig.core().getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    WatchingTap tap;
    device->setTap (&tap);

    ASSERT_TRUE (pumpUntil ([&] { return tap.soundingBlocks.load() > 10; }));
    device->setTap (nullptr);
    tap.resetCounts();
    device->setTap (&tap);

    constexpr int recalls = 40;

    for (int i = 0; i < recalls; ++i)
    {
        list.recallSnapshotAt (i % 2);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // A few blocks more, so that the last recall is heard too.
    const auto until = tap.blocks.load() + 4;
    EXPECT_TRUE (pumpUntil ([&] { return tap.blocks.load() >= until; }));
    device->setTap (nullptr);

    EXPECT_GT (tap.blocks.load(), 0);
    EXPECT_EQ (tap.heldBlocks.load(), 0) << "of " << tap.blocks.load() << " blocks, "
                                         << tap.waitingBlocks.load() << " of them waited, the longest held "
                                         << tap.longestHeldNs.load() / 1000 << " us";

    for (int ch = 0; ch < numChains; ++ch)
        EXPECT_LE (tap.longestSilentRun[(size_t) ch], 1) << "chain " << ch + 1;

    // The watch itself sees a block held up: the callback lock kept from a block that
    // has begun until two block lengths later.
    tap.resetCounts();
    device->setTap (&tap);
    {
        const juce::ScopedLock held (rig.router().getCallbackLock());
        const auto begun = tap.inputsFilled.load();

        for (int i = 0; i < 2000 && tap.inputsFilled.load() == begun; ++i)
            juce::Thread::sleep (1);

        juce::Thread::sleep (2 * blockSize * 1000 / 48000);
    }
    EXPECT_TRUE (pumpUntil ([&] { return tap.heldBlocks.load() > 0; }));
    device->setTap (nullptr);
}

#endif
