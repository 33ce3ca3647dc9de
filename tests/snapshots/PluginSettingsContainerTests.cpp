// Settings of a real plug-in container: capture with the plug-in's state and snapshot
// list, the saved element, restore onto a fresh instance and the recall a global
// snapshot makes through its filter.

#include "snapshots/SnapshotTestPlugins.h"

#include "engine/Identifiers.h"
#include "engine/PluginSettingsContainer.h"
#include "snapshots/SnapshotFilter.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace SnapshotTestPlugins;

    // Spelled out here, so a changed element name in the saved tree makes the test fail instead of
    // changing along with it.
    const juce::Identifier containerType { "ProcessorSettingsContainer" };

    // The returned function refers to the filter and does not copy it, so the filter must live for
    // as long as the function is used.
    processorSettingsContainer::ExclusionTest through (const SnapshotFilter& filter)
    {
        return [&filter] (const juce::Identifier& flag) { return filter.isExcluded (flag); };
    }

    class PluginSettingsContainerTest : public PluginFixture
    {
    protected:
        /** A gain plug-in with its id, name, gain, bypass, MIDI channel and a parameter
            moved off their defaults; null when the plug-in does not load. */
        std::unique_ptr<PluginContainer> makeLead()
        {
            // The null is passed on rather than asserted, so each test has to check the result
            // before using it.
            auto p = makeGain();

            if (p != nullptr)
            {
                p->setId (321);
                p->setName ("Lead", false);
                p->setOutputGain (0.5f, false);
                p->setBypassed (true, false);
                p->getMidiProperties().setChannels ({ 4 });
                // Parameter 6 stands at 0.5 on a fresh gain plug-in, so 0.8 can be told apart from
                // a value that was never restored.
                setParameter (*p, 6, 0.8f);
            }

            return p;
        }
    };
}

TEST_P (PluginSettingsContainerTest, SavesTheSettingsThenThePluginStateAndItsList)
{
    auto gain = makeLead();
    ASSERT_NE (gain, nullptr);

    PluginSettingsContainer settings (*gain);    // an empty snapshot list
    juce::ValueTree parent (IDs::Plugin);
    settings.saveToTree (parent);

    // The processor's own settings come first, then a nested Plugin element with the plug-in state
    // followed by the snapshot list.
    ASSERT_EQ (parent.getNumChildren(), 2);
    EXPECT_EQ (parent.getChild (0).getType(), containerType);
    EXPECT_EQ ((juce::int64) parent.getChild (0)[IDs::id], 321);

    const auto inner = parent.getChild (1);
    EXPECT_EQ (inner.getType(), IDs::Plugin);
    ASSERT_EQ (inner.getNumChildren(), 2);
    EXPECT_EQ (inner.getChild (0).getType(), IDs::PluginSnapshot);
    EXPECT_EQ (inner.getChild (0)[IDs::pluginTypeId].toString(), gain->getPluginIdentifierString());
    EXPECT_EQ (inner.getChild (1).getType(), IDs::PluginSnapshotList);
    // A captured list with no snapshots is still written, as an empty element. That is what
    // separates it from the container below that captured nothing.
    EXPECT_EQ (inner.getChild (1).getNumChildren(), 0);

    // Without a list tree (a container never captured), the list is left out.
    PluginSettingsContainer empty;
    juce::ValueTree bare (IDs::Plugin);
    empty.saveToTree (bare);
    EXPECT_EQ (bare.getChild (1).getNumChildren(), 1);
}

TEST_P (PluginSettingsContainerTest, RestoresAFreshInstanceFromTheSavedElement)
{
    for (bool restoreIdentity : { true, false })
    {
        SCOPED_TRACE (restoreIdentity);
        auto gain = makeLead();
        auto fresh = makeGain();
        ASSERT_NE (gain, nullptr);
        ASSERT_NE (fresh, nullptr);

        juce::String name ("kept");
        gain->getSnapshotList().createSnapshot (name);
        // Shifting the id by 1000 moves it away from one a fresh list would plausibly give out
        // itself, so finding it later shows that it was taken over.
        const auto listedId = gain->getSnapshotList().getSnapshot (0)->getId() + 1000;
        // setProperty returns the tree it changed, so the new id is written and read back into the
        // snapshot in a single expression.
        gain->getSnapshotList().getSnapshot (0)->loadFromTree (
            gain->getSnapshotList().getSnapshotTree (0).setProperty (IDs::uId, listedId, nullptr), true);

        // The container's own element is what a project holds.
        juce::ValueTree element (IDs::Plugin);
        gain->saveToTree (element);

        PluginSettingsContainer loaded;
        loaded.loadPluginFromTree (element);
        EXPECT_EQ (loaded.getId(), 321u);
        EXPECT_EQ (loaded.getSnapshot().getPluginTypeId(), gain->getPluginIdentifierString());

        loaded.restoreTo (*fresh, restoreIdentity);

        // Without identity the fresh instance keeps its id of 0 and its empty name, while gain,
        // bypass, MIDI channels and parameters below arrive in both rounds.
        EXPECT_EQ (fresh->getId(), restoreIdentity ? 321u : 0u);
        EXPECT_EQ (fresh->QvProcessorBase::getName(), restoreIdentity ? "Lead" : "");
        EXPECT_EQ (fresh->getOutputGain(), 0.5f);
        EXPECT_TRUE (fresh->isBypassed());
        EXPECT_EQ (fresh->getMidiProperties().getChannels(), juce::Array<int> { 4 });
        EXPECT_NEAR (parameter (*fresh, 6), 0.8f, 1.0e-6f);

        ASSERT_EQ (fresh->getSnapshotList().getNumSnapshots(), 1);
        EXPECT_EQ (fresh->getSnapshotList().getSnapshot (0)->getName(), "kept");
        // The snapshot and its name come across either way, but its stored id is kept just when
        // the identity is restored.
        EXPECT_EQ (fresh->getSnapshotList().getSnapshot (0)->getId() == listedId, restoreIdentity);
    }
}

TEST_P (PluginSettingsContainerTest, RestoreLeavesAnIsolatedOrOtherPluginsStateAlone)
{
    auto gain = makeLead();
    auto isolated = makeGain();
    auto latency = makeLatency();
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (isolated, nullptr);
    ASSERT_NE (latency, nullptr);

    PluginSettingsContainer settings (*gain);

    isolated->setIsolated (true, false);
    settings.restoreTo (*isolated, false);
    // 0.5 is the untouched default, so the captured 0.8 did not get in.
    EXPECT_NEAR (parameter (*isolated, 6), 0.5f, 1.0e-6f);   // plug-in state refused
    EXPECT_TRUE (isolated->isBypassed());                   // processor settings applied

    // Another plug-in type cannot use this state, so its parameter must stay put, while the gain
    // of 0.5 shows that the processor settings still went through.
    const auto latencyBefore = parameter (*latency, 0);
    settings.restoreTo (*latency, false);
    EXPECT_EQ (parameter (*latency, 0), latencyBefore);
    EXPECT_EQ (latency->getOutputGain(), 0.5f);

    // A processor that is no plug-in gets the processor settings only.
    ProcessorTestDoubles::FakeEnvironment environment;
    ProcessorTestDoubles::TestProcessor plain (&environment);
    settings.restoreTo (plain, true);
    EXPECT_EQ (plain.getId(), 321u);
    EXPECT_TRUE (plain.isBypassed());
}

TEST_P (PluginSettingsContainerTest, FilteredRecallHonoursPluginSettingsAndLeavesListAndIsolate)
{
    struct Case { const char* name; bool excludePluginSettings; bool excludeGain; };

    // The first case excludes neither flag and the other two exclude one each, so a change in the
    // outcome can be traced to a single flag.
    for (auto c : { Case { "everything", false, false },
                    Case { "without plug-in settings", true, false },
                    Case { "without gain", false, true } })
    {
        SCOPED_TRACE (c.name);
        auto gain = makeLead();
        ASSERT_NE (gain, nullptr);
        gain->setIsolated (false, false);

        // The capture happens here, with parameter 0.8, gain 0.5 and bypass on. The changes that
        // follow do not reach it, so the recall has something to bring back.
        PluginSettingsContainer settings (*gain);

        // Move everything away, and give the list a snapshot the recall must keep.
        setParameter (*gain, 6, 0.1f);
        gain->setOutputGain (1.0f, false);
        gain->setBypassed (false, false);
        juce::String name ("later");
        gain->getSnapshotList().createSnapshot (name);

        SnapshotFilter filter;
        filter.setExcluded (IDs::pluginSettings, c.excludePluginSettings);
        filter.setExcluded (IDs::pluginGain, c.excludeGain);
        settings.recallFiltered (*gain, through (filter));

        // Excluding the plug-in settings leaves the moved 0.1 in place, yet gain and bypass still
        // return. Excluding the gain holds back the gain alone.
        EXPECT_NEAR (parameter (*gain, 6), c.excludePluginSettings ? 0.1f : 0.8f, 1.0e-6f);
        EXPECT_EQ (gain->getOutputGain(), c.excludeGain ? 1.0f : 0.5f);
        EXPECT_TRUE (gain->isBypassed());
        // The captured list was empty, so a recall that also replaced the list, as restoreTo does,
        // would drop "later" and give 0.
        EXPECT_EQ (gain->getSnapshotList().getNumSnapshots(), 1);
        EXPECT_FALSE (gain->isIsolated());
    }
}

TEST_P (PluginSettingsContainerTest, APluginStoredInIsolateComesBackWithItsStateAndIsolate)
{
    auto gain = makeLead();
    auto fresh = makeGain();
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (fresh, nullptr);
    gain->setIsolated (true, false);

    PluginSettingsContainer settings (*gain);
    // An isolated plug-in refuses its state, as the test above shows, so the state has to go in
    // before isolate is switched on. In the other order parameter 6 would stay at 0.5.
    settings.restoreTo (*fresh, true);

    EXPECT_TRUE (fresh->isIsolated());
    EXPECT_NEAR (parameter (*fresh, 6), 0.8f, 1.0e-6f);
}

// Runs each test once per plug-in format, with formatName supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P (Formats, PluginSettingsContainerTest, ::testing::Values (vst3, vst2), formatName);

#endif
