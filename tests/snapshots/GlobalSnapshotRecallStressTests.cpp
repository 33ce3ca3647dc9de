// Global snapshots recalled over and over while the Virtual device plays a rig of 16
// chains, each from its own input to its own output: every block must be rendered in
// its time, and a chain may lose at most the one block that a busy chain gives up.

#include "app/QvProjectTestRig.h"

#include "engine/VirtualAudioDeviceType.h"
#include "snapshots/GlobalSnapshotList.h"

#include <array>
#include <sys/resource.h>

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

    /** Feeds every input a steady level and watches the first numChains outputs: late
        blocks and the longest run of silent blocks per output. A block is late when it
        took longer than it lasts and the audio thread waited during it; a thread the
        busy machine merely preempted does not count. Device thread only while installed. */
    struct WatchingTap : VirtualAudioDeviceType::Device::Tap
    {
        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            for (int ch = 0; ch < numInputs; ++ch)
                juce::FloatVectorOperations::fill (inputs[ch], 0.25f, numSamples);

            switchesBefore = voluntarySwitches();
            started = juce::Time::getHighResolutionTicks();
            ++inputsFilled;
        }

        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            const auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - started);
            const bool waited = voluntarySwitches() != switchesBefore;

            if (waited)
                ++waitingBlocks;

            if (waited && seconds > numSamples / 48000.0)
                ++lateBlocks;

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
            lateBlocks = 0;
            waitingBlocks = 0;
            blocks = 0;
        }

        juce::int64 started = 0;
        long switchesBefore = 0;
        std::array<int, numChains> silentRun {}, longestSilentRun {};
        std::atomic<int> lateBlocks { 0 }, waitingBlocks { 0 }, soundingBlocks { 0 }, blocks { 0 }, inputsFilled { 0 };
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
    EXPECT_EQ (tap.lateBlocks.load(), 0) << "of " << tap.blocks.load() << " blocks, "
                                         << tap.waitingBlocks.load() << " of them waited";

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
    EXPECT_TRUE (pumpUntil ([&] { return tap.lateBlocks.load() > 0; }));
    device->setTap (nullptr);
}

#endif
