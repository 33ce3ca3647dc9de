// VST2 plug-ins call the host with the opcode numbers of the interface as plug-ins are
// built for it. The plain C test plug-in writes those numbers out itself, so these tests
// fail when the host's header disagrees with them.

#include <gtest/gtest.h>

#include "common/TestPluginFormats.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    std::unique_ptr<juce::AudioPluginInstance> loadHostCalls()
    {
        auto instance = TestPluginFormats::loadInstance ("VST", TestPluginPaths::hostCallsVst, 48000.0, 512);

        if (instance != nullptr)
            instance->prepareToPlay (48000.0, 512);

        return instance;
    }

    template <typename Condition>
    bool pumpUntil (Condition condition)
    {
        for (int i = 0; i < 200 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

        return condition();
    }
}

TEST (Vst2HostCalls, ALatencyAnnouncedByThePluginIsSeen)
{
    auto plugin = loadHostCalls();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    for (auto [value, samples] : { std::pair<float, int> { 0.5f, 4800 }, { 0.025f, 240 }, { 0.75f, 7200 }, { 0.0f, 0 } })
    {
        SCOPED_TRACE (samples);
        plugin->getParameters()[0]->setValue (value);
        EXPECT_EQ (plugin->getLatencySamples(), samples);
    }
}

TEST (Vst2HostCalls, TheTailSizeIsAskedWithTheNumberPluginsAnswer)
{
    auto plugin = loadHostCalls();
    ASSERT_NE (plugin, nullptr);
    EXPECT_NEAR (plugin->getTailLengthSeconds(), TestPluginPaths::hostCallsTailSamples / 48000.0, 1.0e-9);
}

TEST (Vst2HostCalls, BypassReachesThePlugin)
{
    auto plugin = loadHostCalls();
    ASSERT_NE (plugin, nullptr);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    bypass->setValue (1.0f);
    EXPECT_EQ (plugin->getParameters()[1]->getValue(), 1.0f);
    bypass->setValue (0.0f);
    EXPECT_EQ (plugin->getParameters()[1]->getValue(), 0.0f);
}

TEST (Vst2HostCalls, ARequestForIdleCallsIsAnswered)
{
    auto plugin = loadHostCalls();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return plugin->getParameters()[2]->getValue() == 1.0f; }));
}

#endif

#include "engine/FakePluginEnvironment.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"
#include "engine/ShowRun.h"

#if CORVANE_HAVE_TEST_PLUGINS

TEST (Vst2HostCalls, ABypassedMonoInStereoOutPluginLeavesBothChannelsAlone)
{
    auto instance = TestPluginFormats::loadInstance ("VST", TestPluginPaths::monoToStereoVst, 48000.0, 64);
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getTotalNumInputChannels(), 1);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 2);

    FakePluginEnvironment environment;
    PluginContainer container (std::move (instance), &environment);
    container.prepareToPlay (48000.0, 64);

    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "playing");
        container.setBypassed (bypassed, false);

        // a stereo chain's block: left and right differ
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (int i = 0; i < 3; ++i)   // past any gain ramp
        {
            buffer.clear();
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 64);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, 64);
            container.processBlock (buffer, midi);
        }

        EXPECT_FLOAT_EQ (buffer.getSample (0, 63), 0.25f);
        // playing, the plug-in puts its one input on both outputs; bypassed, the right stays
        EXPECT_FLOAT_EQ (buffer.getSample (1, 63), bypassed ? 0.5f : 0.25f);
    }
}

namespace
{
    /** The program changes a plug-in reports to its host (the VST2 hosting's form of a
        display update). */
    struct ProgramChanges : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.programChanged)
                ++count;
        }

        std::atomic<int> count { 0 };
    };
}

// The plug-in reads its chunk and then writes over it: the stored state, which the show
// shares with its snapshots and backups, stays as it was.
TEST (Vst2HostCalls, APluginWritingIntoTheChunkItIsHandedLeavesTheStoredStateAsItWas)
{
    FakePluginEnvironment environment;
    PluginContainer container (loadHostCalls(), &environment);
    ASSERT_NE (container.getPlugin(), nullptr);
    auto* latency = container.getPlugin()->getParameters()[0];
    latency->setValue (0.5f);

    PluginSnapshot snapshot;
    ASSERT_TRUE (snapshot.updateFromPlugin (&container, false));
    const juce::MemoryBlock stored (snapshot.getStateChunk());
    ASSERT_GT (stored.getSize(), (size_t) 64);

    latency->setValue (0.0f);
    EXPECT_TRUE (snapshot.recallTo (&container, true));
    EXPECT_EQ (snapshot.getStateChunk(), stored);

    latency->setValue (0.0f);
    const juce::MemoryBlock handed (stored);
    container.setStateInformation (handed.getData(), (int) handed.getSize());
    EXPECT_EQ (container.getPlugin()->getLatencySamples(), 4800) << "the plug-in took the state";
    EXPECT_EQ (handed, stored);
}

// The plug-in answers a state set with a display update, which reaches the host through the
// message loop after the set: a cue's recall stays no edit, and a later update counts.
TEST (Vst2HostCalls, ADisplayUpdateAnsweringAStateSetIsNoChangeOfItsOwn)
{
    FakePluginEnvironment environment;
    PluginContainer container (loadHostCalls(), &environment);
    ASSERT_NE (container.getPlugin(), nullptr);
    ProgramChanges heard;
    container.getPlugin()->addListener (&heard);

    // What the resume asked for has come.
    EXPECT_TRUE (pumpUntil ([&] { return heard.count.load() > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    PluginSnapshot snapshot;
    ASSERT_TRUE (snapshot.updateFromPlugin (&container, false));
    const auto before = container.getStateChangeCount();
    const auto updates = heard.count.load();

    {
        const ShowRun::Acting run;
        EXPECT_TRUE (snapshot.recallTo (&container, true));
    }

    EXPECT_TRUE (pumpUntil ([&] { return heard.count.load() > updates; })) << "the plug-in answered the set";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (container.getStateChangeCount(), before);

    container.getPlugin()->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    EXPECT_NE (container.getStateChangeCount(), before);
    container.getPlugin()->removeListener (&heard);
}

#endif
