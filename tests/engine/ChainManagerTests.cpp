#include <gtest/gtest.h>

#include "engine/ChainManager.h"
#include "engine/ProcessorTestDoubles.h"
#include "engine/Router.h"
#include "engine/UserPrompts.h"

#include <set>
#include <tuple>

namespace
{
    using Wire = std::tuple<juce::uint32, int, juce::uint32, int>;

    struct ScriptedPrompts : UserPrompts
    {
        bool askRemoveChain (const juce::String& chainName) override
        {
            askedAbout.add (chainName);
            return answerYes;
        }

        bool editChainSettings (ChainSettingsValues& values, bool forNewChains) override
        {
            offered = values;
            offeredForNew = forNewChains;

            if (edit)
                edit (values);

            return pressOk;
        }

        bool answerYes = true;
        bool pressOk = true;
        std::function<void (ChainSettingsValues&)> edit;
        juce::StringArray askedAbout;
        ChainSettingsValues offered;
        bool offeredForNew = false;
    };

    struct RecordingListener : ChainManager::Listener
    {
        void processorAdded (QvProcessorBase* p) override               { added.add (p); }
        void processorAboutToBeRemoved (QvProcessorBase* p) override    { removed.add (p); }

        juce::Array<QvProcessorBase*> added, removed;
    };

    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
        int count = 0;
    };

    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }

    // An eight-in, eight-out device, so that the device nodes have channels.
    struct Rig
    {
        Rig()
        {
            router.setPlayConfigDetails (8, 8, 48000.0, 64);
            router.prepareToPlay (48000.0, 64);
            manager.setUserPrompts (&prompts);
            manager.addChangeListener (&changes);
        }

        ~Rig()
        {
            manager.removeChangeListener (&changes);
        }

        int changeCount()
        {
            manager.dispatchPendingMessages();
            return changes.count;
        }

        std::set<Wire> wiresOf (juce::uint32 id) const
        {
            std::set<Wire> result;

            for (int i = 0; i < router.getNumConnections(); ++i)
            {
                auto* c = router.getConnection (i);

                if (c->sourceNodeId == id || c->destNodeId == id)
                    result.insert ({ c->sourceNodeId, c->sourceChannelIndex, c->destNodeId, c->destChannelIndex });
            }

            return result;
        }

        Router router { nullptr };
        ScriptedPrompts prompts;
        ChainManager manager { nullptr, router };
        ChangeCounter changes;
    };
}

TEST (ChainManager, ThreeStereoChainsFromTheUserArePatchedToConsecutiveChannels)
{
    Rig rig;
    RecordingListener listener;
    rig.manager.addListener (&listener);

    rig.prompts.edit = [] (ChainSettingsValues& v)
    {
        v.layout = layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
        v.chainCount = 3;
        v.inputNodeId = 1;
        v.outputNodeId = 2;
        v.firstInputChannel = 0;
        v.firstOutputChannel = 0;
    };

    rig.manager.addNewChainFromUser();

    EXPECT_TRUE (rig.prompts.offeredForNew);
    EXPECT_EQ (rig.prompts.offered.name, "Chain");
    EXPECT_EQ (rig.prompts.offered.getMainInputChannels(), 1);
    EXPECT_EQ (rig.prompts.offered.getMainOutputChannels(), 1);

    ASSERT_EQ (rig.manager.getNumChains(), 3);
    EXPECT_GE (rig.changeCount(), 1);
    EXPECT_EQ (listener.added.size(), 3);

    const auto firstHue = juce::Colour (rig.prompts.offered.colour).getHue();

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto* chain = rig.manager.getChain (i);
        const auto id = chain->getId();

        EXPECT_EQ (chain->getName(), "Chain " + juce::String (i + 1));
        EXPECT_EQ (chain->getViewOrder(), i);
        EXPECT_EQ (rig.router.getProcessorForId (id), chain);
        EXPECT_EQ (rig.manager.getChainById (id), chain);

        const std::set<Wire> expected { { 1u, 2 * i, id, 0 }, { 1u, 2 * i + 1, id, 1 },
                                        { id, 0, 2u, 2 * i }, { id, 1, 2u, 2 * i + 1 } };
        EXPECT_EQ (rig.wiresOf (id), expected);

        const auto hue = std::fmod (firstHue + 0.05f * (float) i, 1.0f);
        EXPECT_NEAR (chain->getColour().getHue(), hue, 0.01f);
    }

    EXPECT_EQ (rig.manager.getChain (3), nullptr);
    EXPECT_EQ (rig.manager.getChain (-1), nullptr);
    rig.manager.removeListener (&listener);
}

TEST (ChainManager, OneChainKeepsItsNameAndCancellingAddsNothing)
{
    Rig rig;

    rig.prompts.pressOk = false;
    rig.manager.addNewChainFromUser();
    EXPECT_EQ (rig.manager.getNumChains(), 0);
    EXPECT_EQ (rig.changeCount(), 0);

    rig.prompts.pressOk = true;
    rig.prompts.edit = [] (ChainSettingsValues& v) { v.name = "Vocals"; };
    rig.manager.addNewChainFromUser();

    ASSERT_EQ (rig.manager.getNumChains(), 1);
    EXPECT_EQ (rig.manager.getChain (0)->getName(), "Vocals");
    // Unpatched when no first channel was chosen.
    EXPECT_TRUE (rig.wiresOf (rig.manager.getChain (0)->getId()).empty());
}

TEST (ChainManager, MonoInStereoOutChainGetsOneInputAndTwoOutputConnections)
{
    Rig rig;
    auto* chain = rig.manager.createChain ("A");
    ASSERT_NE (chain, nullptr);

    ChainSettingsValues v;
    chain->storeSettings (v);
    v.layout = layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    chain->applySettings (v, false, false);

    rig.manager.connectChainToHardware (chain, 1, 2, 3, 4);
    const auto id = chain->getId();
    EXPECT_EQ (rig.wiresOf (id), (std::set<Wire> { { 1u, 3, id, 0 }, { id, 0, 2u, 4 }, { id, 1, 2u, 5 } }));

    // Input node 0 empties the chain's inputs; a missing output node is skipped.
    rig.manager.connectChainToHardware (chain, 0, 77, 0, 0);
    EXPECT_EQ (rig.wiresOf (id), (std::set<Wire> { { id, 0, 2u, 4 }, { id, 1, 2u, 5 } }));
}

TEST (ChainManager, RemovalAsksAndClosesTheGapInTheViewOrder)
{
    Rig rig;
    RecordingListener listener;
    rig.manager.addListener (&listener);
    rig.manager.addListener (&listener);   // no duplicates

    auto* a = rig.manager.createChain ("A");
    auto* b = rig.manager.createChain ("B");
    auto* c = rig.manager.createChain ("C");
    const auto bId = b->getId();
    b->insertProcessor (std::make_unique<ProcessorTestDoubles::TestProcessor> (nullptr), -1);
    rig.changeCount();
    const auto before = rig.changes.count;

    rig.prompts.answerYes = false;
    rig.manager.removeChain (b, true);
    EXPECT_EQ (rig.prompts.askedAbout, juce::StringArray ("B"));
    EXPECT_EQ (rig.manager.getNumChains(), 3);
    EXPECT_TRUE (rig.router.hasNode (bId));
    EXPECT_EQ (rig.changeCount(), before);

    rig.prompts.answerYes = true;
    rig.manager.removeChain (b, true);

    ASSERT_EQ (rig.manager.getNumChains(), 2);
    EXPECT_EQ (rig.manager.getChain (0), a);
    EXPECT_EQ (rig.manager.getChain (1), c);
    EXPECT_EQ (a->getViewOrder(), 0);
    EXPECT_EQ (c->getViewOrder(), 1);
    EXPECT_FALSE (rig.router.hasNode (bId));
    EXPECT_EQ (rig.manager.getChainById (bId), nullptr);
    EXPECT_GT (rig.changeCount(), before);
    ASSERT_EQ (listener.removed.size(), 1);
    EXPECT_EQ (listener.added.size(), 3);

    // Without asking no question is put; a gone chain does nothing.
    rig.manager.removeChain (a, false);
    EXPECT_EQ (rig.prompts.askedAbout.size(), 2);
    EXPECT_EQ (rig.manager.getNumChains(), 1);
    EXPECT_EQ (c->getViewOrder(), 0);
    rig.manager.removeChain (juce::WeakReference<ProcessorChain>(), true);
    EXPECT_EQ (rig.manager.getNumChains(), 1);

    rig.manager.removeListener (&listener);
}

TEST (ChainManager, NextAndPreviousFollowTheViewOrderAndWrap)
{
    Rig rig;
    EXPECT_EQ (rig.manager.getNextChain (nullptr), nullptr);

    auto* a = rig.manager.createChain ("A");
    EXPECT_EQ (rig.manager.getNextChain (a), a);
    EXPECT_EQ (rig.manager.getPreviousChain (a), a);

    auto* b = rig.manager.createChain ("B");
    auto* c = rig.manager.createChain ("C");

    // Shown as B, C, A.
    b->setViewOrder (0);
    c->setViewOrder (1);
    a->setViewOrder (2);

    EXPECT_EQ (rig.manager.getNextChain (b), c);
    EXPECT_EQ (rig.manager.getNextChain (c), a);
    EXPECT_EQ (rig.manager.getNextChain (a), a);       // highest: the first of the list
    EXPECT_EQ (rig.manager.getPreviousChain (a), c);
    EXPECT_EQ (rig.manager.getPreviousChain (b), c);   // view order 0: the last of the list
    EXPECT_EQ (rig.manager.getNextChain (nullptr), nullptr);
}

TEST (ChainManager, AdcGroupChainsAreAlignedToTheSlowest)
{
    Rig rig;
    juce::Array<ProcessorChain*> chains;

    for (int latency : { 100, 300, 0 })
    {
        auto* chain = rig.manager.createChain ("C");
        auto member = std::make_unique<ProcessorTestDoubles::TestProcessor> (nullptr);
        member->setLatencySamples (latency);
        chain->insertProcessor (std::move (member), -1);
        chain->setAdcGroup (2);
        chain->setDelayMode (ProcessorChain::adcGroupDelay);
        chain->updateLatency();
        chains.add (chain);
    }

    // A chain of another group is left alone.
    auto* other = rig.manager.createChain ("Other");
    other->setAdcGroup (5);
    other->setDelayMode (ProcessorChain::adcGroupDelay);

    rig.manager.updateAdcGroupDelay (2);

    EXPECT_EQ (chains[0]->getDelaySamples(), 200);
    EXPECT_EQ (chains[1]->getDelaySamples(), 0);
    EXPECT_EQ (chains[2]->getDelaySamples(), 300);

    for (auto* chain : chains)
        EXPECT_EQ (chain->getLatencySamples(), 300);

    EXPECT_EQ (other->getDelaySamples(), 0);
    EXPECT_EQ (other->getLatencySamples(), 0);
}

TEST (ChainManager, DuplicateIsNamedCopyWithANewIdAndThePlaceAfterTheLast)
{
    Rig rig;
    auto* vocals = rig.manager.createChain ("Vocals");
    rig.manager.createChain ("Keys");

    ChainSettingsValues v;
    vocals->storeSettings (v);
    v.colour = 0xFF112233;
    vocals->applySettings (v, false, false);
    rig.changeCount();
    const auto before = rig.changes.count;

    auto* copy = rig.manager.duplicateChain (vocals);

    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getName(), "VocalsCopy");
    EXPECT_NE (copy->getId(), vocals->getId());
    EXPECT_EQ (copy->getViewOrder(), 2);
    EXPECT_EQ (copy->getColour().getARGB(), 0xFF112233u);
    EXPECT_EQ (rig.router.getProcessorForId (copy->getId()), copy);
    EXPECT_GT (rig.changeCount(), before);
}

TEST (ChainManager, SettingsDialogAppliesOnlyOnOk)
{
    Rig rig;
    auto* chain = rig.manager.createChain ("A");

    rig.prompts.edit = [] (ChainSettingsValues& v) { v.name = "B"; };
    rig.prompts.pressOk = false;
    rig.manager.showChainSettings (chain);
    EXPECT_FALSE (rig.prompts.offeredForNew);
    EXPECT_EQ (chain->getName(), "A");

    rig.prompts.pressOk = true;
    rig.manager.showChainSettings (chain);
    EXPECT_EQ (chain->getName(), "B");
}
