// A chain of 64 channels with plug-ins of 40 and 64 channels, in both formats, played by a
// 64-channel Virtual device: in steady play nothing allocates on the device thread or the
// graph's workers, but for what the plug-ins allocate themselves, whatever the length of
// the device's blocks.

#include <gtest/gtest.h>

#include "common/AllocationCounter.h"
#include "common/ScopedConfigHome.h"
#include "common/ScopedSetting.h"
#include "common/TestPluginFormats.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/FakePluginEnvironment.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/ProcessorTestDoubles.h"
#include "engine/Router.h"
#include "engine/VirtualDeviceRig.h"

// fst marks a few of its names as undocumented with #warning
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcpp"
#include <pluginterfaces/vst2.x/aeffectx.h>
#pragma GCC diagnostic pop

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int numChannels = 64;
    constexpr float inputLevel = 0.5f;

    std::atomic<bool> countAllocations { false };

    FakePluginEnvironment& environment()
    {
        static FakePluginEnvironment env;
        return env;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadInstance (const char* path)
    {
        const auto& format = juce::String (path).endsWith (".vst3") ? TestPluginFormats::vst3 : TestPluginFormats::vst2;
        return TestPluginFormats::loadInstance (format.name, path, sampleRate, blockSize);
    }

    /** A member that has whichever thread runs its chain count allocations or not. */
    struct CountingSwitch : ProcessorTestDoubles::TestProcessor
    {
        CountingSwitch() : TestProcessor (&::environment()) {}

        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
        {
            AllocationCounter::setCountingOnThisThread (countAllocations.load());
        }
    };

    /** At the device's jacks: every input at one level, the device thread counting while
        the test says so, and the outputs of the last block. */
    struct LevelTap : VirtualAudioDeviceType::Device::Tap
    {
        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            AllocationCounter::setCountingOnThisThread (countAllocations.load());

            // Between two blocks nothing of the graph runs: the window is exact.
            const auto block = blocks.load();

            if (block == windowStart.load())
                AllocationCounter::reset();
            else if (block == windowStart.load() + windowBlocks.load())
                inWindow = AllocationCounter::getCount();

            for (int c = 0; c < numInputs; ++c)
                juce::FloatVectorOperations::fill (inputs[c], inputLevel, numSamples);
        }

        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            for (int c = 0; c < juce::jmin (numOutputs, numChannels); ++c)
                lastOutput[(size_t) c].store (numSamples > 0 ? outputs[c][numSamples - 1] : 0.0f);

            blocks.fetch_add (1);
        }

        int getNextBlockLength (int) override
        {
            return lengths[(size_t) (calls++ % lengths.size())];
        }

        bool playFor (int numBlocks)
        {
            const auto target = blocks.load() + numBlocks;
            return TestWait::pumpUntil ([&] { return blocks.load() >= target; }, 60000);
        }

        std::vector<int> lengths { blockSize };   // the device's blocks, in turn
        size_t calls = 0;
        std::atomic<int> blocks { 0 };
        std::atomic<int> windowStart { -1 }, windowBlocks { 0 };
        std::atomic<std::int64_t> inWindow { -1 };
        std::array<std::atomic<float>, numChannels> lastOutput {};
    };

    const char* const widePlugins[] { TestPluginPaths::wide40Vst3, TestPluginPaths::wide64Vst3,
                                      TestPluginPaths::wide40Vst, TestPluginPaths::wide64Vst };

    /** What the plug-ins allocate themselves in that many rounds of blocks of the lengths
        given, each alone on a counting thread: JUCE's VST3 and VST2 plug-in wrappers wrap 32
        channels or more in a buffer that mallocs its channel pointers. A VST2 plug-in is
        called through its own entry point, so that nothing of the host's counts as its own. */
    std::int64_t allocationsOfThePluginsAlone (const std::vector<int>& lengths, int numRounds)
    {
        std::int64_t total = 0;

        for (auto* path : widePlugins)
        {
            SCOPED_TRACE (path);
            auto instance = loadInstance (path);
            EXPECT_NE (instance, nullptr);

            if (instance == nullptr)
                continue;

            instance->prepareToPlay (sampleRate, blockSize);
            const auto channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
            std::vector<juce::AudioBuffer<float>> buffers;

            for (auto length : lengths)
                buffers.emplace_back (channels, length);

            juce::MidiBuffer midi;
            struct EntryPoint : juce::ExtensionsVisitor
            {
                void visitVSTClient (const VSTClient& client) override   { effect = static_cast<AEffect*> (client.getAEffectPtr()); }
                AEffect* effect = nullptr;
            } entryPoint;

            instance->getExtensions (entryPoint);
            auto* effect = entryPoint.effect;

            // The plug-in may change the arrays it is handed: one pair for each buffer,
            // made before the count, as the host makes its own.
            std::vector<std::vector<float*>> ins, outs;

            for (auto& buffer : buffers)
            {
                ins.emplace_back (buffer.getArrayOfWritePointers(), buffer.getArrayOfWritePointers() + channels);
                outs.push_back (ins.back());
            }

            std::thread alone ([&]
            {
                auto round = [&]
                {
                    for (size_t i = 0; i < buffers.size(); ++i)
                    {
                        if (effect != nullptr)
                            effect->processReplacing (effect, ins[i].data(), outs[i].data(), buffers[i].getNumSamples());
                        else
                            instance->processBlock (buffers[i], midi);
                    }
                };

                for (int r = 0; r < 10; ++r)    // storage settles in the first blocks here too
                    round();

                AllocationCounter::reset();
                const AllocationCounter::ScopedCounting counting;

                for (int r = 0; r < numRounds; ++r)
                    round();
            });

            alone.join();
            total += AllocationCounter::getCount();
            instance->releaseResources();
        }

        return total;
    }
}

TEST (WideChain, SixtyFourChannelsWithWidePluginsPlayWithoutAllocatingOnTheDeviceThreadOrTheWorkers)
{
    const ScopedConfigHome home;
    const ScopedSetting moreThreads ("UseMoreThreads", true);
    const ScopedSetting threads ("NumberOfThreads", 2);

    // The device prepared for 256 samples delivers blocks of these lengths in turn; the
    // plug-ins get the pieces the graph renders them in (a longer block in two).
    struct Case
    {
        const char* name;
        std::vector<int> deviceBlocks;
        std::vector<int> pluginBlocks;
        int measuredBlocks;
    };

    for (const auto& c : { Case { "blocks of the prepared length", { blockSize }, { blockSize }, 1000 },
                           Case { "blocks of 256 and 128 in turn", { blockSize, blockSize / 2 }, { blockSize, blockSize / 2 }, 300 },
                           Case { "blocks of 384", { blockSize * 3 / 2 }, { blockSize, blockSize / 2 }, 300 } })
    {
        SCOPED_TRACE (c.name);
        const auto rounds = c.measuredBlocks / (int) c.deviceBlocks.size();
        const auto own = allocationsOfThePluginsAlone (c.pluginBlocks, rounds);

        AudioCore core (nullptr);
        juce::BigInteger all;
        all.setRange (0, numChannels, true);
        VirtualDeviceRig::openVirtual (core, "Virtual 64 Channels", sampleRate, blockSize, all, all);
        ASSERT_EQ (core.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), numChannels);
        ASSERT_EQ (core.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), blockSize);

        auto& router = core.getRouter();
        auto* chain = core.getChainManager().createChain ("Wide");
        ASSERT_NE (chain, nullptr);

        juce::AudioProcessor::BusesLayout wide;
        wide.inputBuses.add (juce::AudioChannelSet::discreteChannels (numChannels));
        wide.outputBuses.add (juce::AudioChannelSet::discreteChannels (numChannels));
        chain->applyChannelLayout (wide);
        ASSERT_EQ (chain->getTotalNumInputChannels(), numChannels);
        ASSERT_EQ (chain->getTotalNumOutputChannels(), numChannels);

        chain->insertProcessor (std::make_unique<CountingSwitch>(), -1);

        for (auto* path : widePlugins)
        {
            auto instance = loadInstance (path);
            ASSERT_NE (instance, nullptr) << path;
            chain->insertProcessor (std::make_unique<PluginContainer> (std::move (instance), &environment()), -1);
        }

        ASSERT_EQ (chain->getNumProcessors(), 5);
        EXPECT_EQ (chain->getProcessor (1)->getTotalNumOutputChannels(), 40);
        EXPECT_EQ (chain->getProcessor (2)->getTotalNumOutputChannels(), 64);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            ASSERT_TRUE (router.addConnection (1, ch, chain->getId(), ch));
            ASSERT_TRUE (router.addConnection (chain->getId(), ch, 2, ch));
        }

        LevelTap tap;
        tap.lengths = c.deviceBlocks;
        VirtualDeviceRig::virtualDevice (core)->setTap (&tap);

        // Storage settles in the first blocks; then the device thread and the chain's thread
        // count, and the tap takes the count over the blocks measured, a whole number of
        // turns of the lengths.
        ASSERT_TRUE (tap.playFor (50));
        countAllocations = true;
        tap.windowBlocks = rounds * (int) c.deviceBlocks.size();
        tap.windowStart = tap.blocks.load() + 5;
        ASSERT_TRUE (tap.playFor (c.measuredBlocks + 10));
        countAllocations = false;
        ASSERT_TRUE (tap.playFor (5));
        VirtualDeviceRig::virtualDevice (core)->setTap (nullptr);
        const auto allocations = tap.inWindow.load();

        // Each wide plug-in halves what it has: the first 40 channels go through all four, the
        // rest through the two of 64 channels.
        const auto wideGain = TestPluginPaths::wideGain;
        EXPECT_FLOAT_EQ (tap.lastOutput[0].load(), inputLevel * wideGain * wideGain * wideGain * wideGain);
        EXPECT_FLOAT_EQ (tap.lastOutput[39].load(), inputLevel * wideGain * wideGain * wideGain * wideGain);
        EXPECT_FLOAT_EQ (tap.lastOutput[40].load(), inputLevel * wideGain * wideGain);
        EXPECT_FLOAT_EQ (tap.lastOutput[63].load(), inputLevel * wideGain * wideGain);

        // What the plug-ins allocate themselves, the same number in every round.
        EXPECT_EQ (own % rounds, 0) << "the plug-ins alone: " << own;
        EXPECT_EQ (allocations - own, 0) << allocations << " allocations in " << c.measuredBlocks
                                         << " blocks, of which the plug-ins' own: " << own;
    }
}

// The framework describes a VST3 bus as a 64-bit speaker mask and cannot name more than
// 37 untyped channels in it: a wider bus is refused without the framework being asked
// (asked, it shifts past the mask, which the sanitizer build reports).
TEST (WideChain, AVst3PluginIsNeverAskedForABusWiderThanItsFormatCanName)
{
    auto instance = loadInstance (TestPluginPaths::gainVst3);
    ASSERT_NE (instance, nullptr);
    PluginContainer container (std::move (instance), &environment());

    // a refused layout leaves the stereo one in place
    for (int channels : { 2, PluginContainer::maxVst3BusChannels + 1, 64 })
    {
        SCOPED_TRACE (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));

        const bool fits = channels <= PluginContainer::maxVst3BusChannels;
        EXPECT_EQ (container.checkBusesLayoutSupported (layout), fits);
        EXPECT_EQ (container.applyBusesLayout (layout), fits);
        EXPECT_EQ (container.getTotalNumOutputChannels(), 2);
    }
}

#endif
