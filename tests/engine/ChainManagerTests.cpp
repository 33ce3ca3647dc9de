/*
 * Drives the chain manager against a real router, with the user's dialogs replaced by scripted
 * answers. The tests call the manager and then read the outcome back from the router's nodes and
 * wires, from the chains, and from what the prompts and listeners recorded. Change messages are
 * delivered asynchronously, so a count means something only after the pending messages have been
 * dispatched. The tests under CORVANE_HAVE_TEST_PLUGINS also load plug-ins through a test
 * lifecycle, which has to outlive the chains holding them; the last one renders audio through a
 * virtual device while a plug-in's latency changes.
 */
#include <gtest/gtest.h>

#include "common/Hues.h"
#include "engine/ChainManager.h"
#include "engine/ChainTestPlugins.h"
#include "engine/Identifiers.h"
#include "engine/ProcessorTestDoubles.h"
#include "engine/Router.h"
#include "engine/UserPrompts.h"
#include "engine/VirtualDeviceRig.h"

#include <atomic>
#include <cmath>
#include <set>
#include <tuple>

namespace
{
    using Wire = std::tuple<juce::uint32, int, juce::uint32, int>;

    // Answers the manager's questions from fields the test sets beforehand, and records what was
    // asked so that the test can check it afterwards.
    struct ScriptedPrompts : UserPrompts
    {
        bool askRemoveChain (const juce::String& chainName) override
        {
            askedAbout.add (chainName);
            return answerYes;
        }

        // The values are recorded before edit touches them, so offered holds what the manager
        // proposed and not what the test typed in. The edit also runs when pressOk is false: a
        // cancelled dialog then hands back changed values, which the manager has to drop.
        bool editChainSettings (ChainSettingsValues& values, bool forNewChains) override
        {
            offered = values;
            offeredForNew = forNewChains;

            if (edit)
                edit (values);

            return pressOk;
        }

        // An empty file is the answer of a cancelled chooser, so only the title is kept and
        // nothing is read from disk.
        juce::File chooseFileToOpen (const juce::String& title, const juce::File&, const juce::String&) override
        {
            choosers.add (title);
            return {};
        }

        juce::File chooseFileToSave (const juce::String& title, const juce::File&, const juce::String&, bool) override
        {
            choosers.add (title);
            return {};
        }

        juce::StringArray choosers;
        bool answerYes = true;
        bool pressOk = true;
        // Left empty, the dialog is confirmed or cancelled with the values exactly as they were
        // offered.
        std::function<void (ChainSettingsValues&)> edit;
        juce::StringArray askedAbout;
        ChainSettingsValues offered;
        bool offeredForNew = false;
    };

    // Keeps the bare pointers it was told about. Those in removed may point to chains that are
    // gone by the time a test looks, so they are for counting and must not be dereferenced.
    struct RecordingListener : ChainManager::Listener
    {
        void processorAdded (QvProcessorBase* p) override               { added.add (p); }
        void processorAboutToBeRemoved (QvProcessorBase* p) override    { removed.add (p); }

        juce::Array<QvProcessorBase*> added, removed;
    };

    // Counts deliveries, not changes: a ChangeBroadcaster merges all changes made before its
    // message goes out into one callback.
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
        // The router gets its channels and its sample rate before a test can create a chain or
        // patch one to the device nodes.
        Rig()
        {
            router.setPlayConfigDetails (8, 8, 48000.0, 64);
            router.prepareToPlay (48000.0, 64);
            manager.setUserPrompts (&prompts);
            manager.addChangeListener (&changes);
        }

        // The counter is declared after the manager and so is destroyed before it; without this
        // the manager would be left with a pointer to a dead listener.
        ~Rig()
        {
            manager.removeChangeListener (&changes);
        }

        // Delivers a waiting change message at once, without a running message loop, and returns
        // the total since the rig was built. Tests that care about a single step take this total
        // first and compare against it later.
        int changeCount()
        {
            manager.dispatchPendingMessages();
            return changes.count;
        }

        // Collects the wires that enter or leave the node, each as source node, source channel,
        // destination node, destination channel. Being a set, the result doesn't depend on the
        // order in which the router keeps its connections, and comparing it whole also catches
        // wires that shouldn't be there.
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

        // The order of these members matters. The manager refers to the router and the prompts, so
        // both are declared before it and destroyed after it.
        Router router { nullptr };
        ScriptedPrompts prompts;
        ChainManager manager { nullptr, router };
        ChangeCounter changes;
    };
}

// One confirmed dialog asking for three chains creates all three, and each takes the next pair of
// device channels after the first channel chosen.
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

    // The proposal for a new chain is one channel in and out under the plain name; the stereo
    // layout and the count of three come from the edit above.
    EXPECT_TRUE (rig.prompts.offeredForNew);
    EXPECT_EQ (rig.prompts.offered.name, "Chain");
    EXPECT_EQ (rig.prompts.offered.getMainInputChannels(), 1);
    EXPECT_EQ (rig.prompts.offered.getMainOutputChannels(), 1);

    ASSERT_EQ (rig.manager.getNumChains(), 3);
    // At least one and not exactly three, because the changes of the three creations may arrive
    // merged. The listener callbacks are direct and come once per chain.
    EXPECT_GE (rig.changeCount(), 1);
    EXPECT_EQ (listener.added.size(), 3);

    // The colour is taken from the values offered, since the first chain keeps it and the others
    // are derived from it.
    const auto firstHue = juce::Colour (rig.prompts.offered.colour).getHue();

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto* chain = rig.manager.getChain (i);
        const auto id = chain->getId();

        // The number in the name starts at 1 while index and view order start at 0, so the chain
        // at index 2 is "Chain 3".
        EXPECT_EQ (chain->getName(), "Chain " + juce::String (i + 1));
        EXPECT_EQ (chain->getViewOrder(), i);
        EXPECT_EQ (rig.router.getProcessorForId (id), chain);
        EXPECT_EQ (rig.manager.getChainById (id), chain);

        // Node 1 is the device's input and node 2 its output. For i = 1 the chain takes input
        // channels 2 and 3 and feeds output channels 2 and 3; for i = 2 it is 4 and 5.
        const std::set<Wire> expected { { 1u, 2 * i, id, 0 }, { 1u, 2 * i + 1, id, 1 },
                                        { id, 0, 2u, 2 * i }, { id, 1, 2u, 2 * i + 1 } };
        EXPECT_EQ (rig.wiresOf (id), expected);

        // Each chain moves on by 0.05 around the colour circle, wrapping at 1: from a first hue of
        // 0.95 the third chain gets 1.05, which is 0.05. The comparison has a tolerance because a
        // colour stored with 8 bits per component doesn't give back its exact hue.
        const auto hue = std::fmod (firstHue + 0.05f * (float) i, 1.0f);
        EXPECT_LT (huesApart (chain->getColour().getHue(), hue), 0.01f) << chain->getColour().getHue() << " for " << hue;
    }

    // An index just past the end or below zero yields null instead of a chain.
    EXPECT_EQ (rig.manager.getChain (3), nullptr);
    EXPECT_EQ (rig.manager.getChain (-1), nullptr);
    // The listener is a local declared after the rig, so it dies first and has to be unregistered
    // here.
    rig.manager.removeListener (&listener);
}

// The patch grid and the wire view redraw on the router's change messages: a chain wired
// through its first input and output, and a chain's wires undone, must reach them.
TEST (ChainManager, WiresMadeOrUndoneForAChainTellTheRoutersListeners)
{
    Rig rig;
    ChangeCounter routerChanges;
    // Setting up the rig may have left a change message waiting. It is delivered now and the count
    // set back to zero, so that only the wiring below is counted.
    rig.router.addChangeListener (&routerChanges);
    rig.router.dispatchPendingMessages();
    routerChanges.count = 0;

    rig.prompts.edit = [] (ChainSettingsValues& v)
    {
        v.layout = layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
        v.inputNodeId = 1;
        v.outputNodeId = 2;
        v.firstInputChannel = 2;
        v.firstOutputChannel = 4;
    };

    rig.manager.addNewChainFromUser();
    ASSERT_EQ (rig.manager.getNumChains(), 1);
    auto* chain = rig.manager.getChain (0);
    const auto id = chain->getId();
    ASSERT_EQ (rig.wiresOf (id).size(), 4u);
    // The four wires were made within one call and no message was dispatched between them, so they
    // arrive as a single notification.
    rig.router.dispatchPendingMessages();
    EXPECT_EQ (routerChanges.count, 1);

    // Input node 0 takes the two input wires away, while -1 as the first output channel leaves the
    // output side as it is. Two of the four wires remain.
    rig.manager.connectChainToHardware (chain, 0, 2, 0, -1);   // inputs undone
    EXPECT_EQ (rig.wiresOf (id).size(), 2u);
    rig.router.dispatchPendingMessages();
    EXPECT_EQ (routerChanges.count, 2);

    // nothing to do, nothing told
    rig.manager.connectChainToHardware (chain, 0, 2, 0, -1);
    rig.router.dispatchPendingMessages();
    EXPECT_EQ (routerChanges.count, 2);

    rig.router.removeChangeListener (&routerChanges);
}

// Cancelling must leave no trace, neither a chain nor a change message. After that, a single
// confirmed chain takes the typed name without the number that several chains get.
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

// The number of wires follows the chain's own bus widths on each side and not a common channel
// count.
TEST (ChainManager, MonoInStereoOutChainGetsOneInputAndTwoOutputConnections)
{
    Rig rig;
    auto* chain = rig.manager.createChain ("A");
    ASSERT_NE (chain, nullptr);

    ChainSettingsValues v;
    // The values are read from the chain first, so that applying them changes the layout and
    // nothing else.
    chain->storeSettings (v);
    v.layout = layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    chain->applySettings (v, false, false);

    // The arguments after the chain are input node, output node, first input channel and first
    // output channel. The mono input takes device channel 3 alone, and the stereo output goes to
    // channels 4 and 5.
    rig.manager.connectChainToHardware (chain, 1, 2, 3, 4);
    const auto id = chain->getId();
    EXPECT_EQ (rig.wiresOf (id), (std::set<Wire> { { 1u, 3, id, 0 }, { id, 0, 2u, 4 }, { id, 1, 2u, 5 } }));

    // Input node 0 empties the chain's inputs; a missing output node is skipped.
    rig.manager.connectChainToHardware (chain, 0, 77, 0, 0);
    EXPECT_EQ (rig.wiresOf (id), (std::set<Wire> { { id, 0, 2u, 4 }, { id, 1, 2u, 5 } }));
}

// Goes through a refused removal, a confirmed one and one without a question, checking after each
// what the list, the router and the view orders hold.
TEST (ChainManager, RemovalAsksAndClosesTheGapInTheViewOrder)
{
    Rig rig;
    RecordingListener listener;
    rig.manager.addListener (&listener);
    rig.manager.addListener (&listener);   // no duplicates

    auto* a = rig.manager.createChain ("A");
    auto* b = rig.manager.createChain ("B");
    auto* c = rig.manager.createChain ("C");
    // The id is taken now because the pointer can't be used any more once the chain is removed,
    // while looking up the id must then find nothing.
    const auto bId = b->getId();
    b->insertProcessor (std::make_unique<ProcessorTestDoubles::TestProcessor> (nullptr), -1);
    // Delivers the messages of the three creations, so that the count taken next is a baseline for
    // the removal alone.
    rig.changeCount();
    const auto before = rig.changes.count;

    rig.prompts.answerYes = false;
    rig.manager.removeChain (b, true);
    // The question names the chain. After a refusal the list, the router's node and the change
    // count must all be as they were.
    EXPECT_EQ (rig.prompts.askedAbout, juce::StringArray ("B"));
    EXPECT_EQ (rig.manager.getNumChains(), 3);
    EXPECT_TRUE (rig.router.hasNode (bId));
    EXPECT_EQ (rig.changeCount(), before);

    rig.prompts.answerYes = true;
    rig.manager.removeChain (b, true);

    ASSERT_EQ (rig.manager.getNumChains(), 2);
    EXPECT_EQ (rig.manager.getChain (0), a);
    EXPECT_EQ (rig.manager.getChain (1), c);
    // The view orders were 0, 1 and 2; with the middle one gone, the last chain moves from 2 to 1
    // so that they stay consecutive.
    EXPECT_EQ (a->getViewOrder(), 0);
    EXPECT_EQ (c->getViewOrder(), 1);
    EXPECT_FALSE (rig.router.hasNode (bId));
    EXPECT_EQ (rig.manager.getChainById (bId), nullptr);
    EXPECT_GT (rig.changeCount(), before);
    // One entry and three added ones, although the listener was registered twice; a second
    // registration would have doubled both counts.
    ASSERT_EQ (listener.removed.size(), 1);
    EXPECT_EQ (listener.added.size(), 3);

    // Without asking no question is put; a gone chain does nothing.
    rig.manager.removeChain (a, false);
    // Both recorded questions are those about B, the refused and the confirmed one. Removing A
    // adds none.
    EXPECT_EQ (rig.prompts.askedAbout.size(), 2);
    EXPECT_EQ (rig.manager.getNumChains(), 1);
    EXPECT_EQ (c->getViewOrder(), 0);
    // An empty weak reference is what a caller holds once its chain has been deleted. Even with
    // asking switched on, nothing happens.
    rig.manager.removeChain (juce::WeakReference<ProcessorChain>(), true);
    EXPECT_EQ (rig.manager.getNumChains(), 1);

    rig.manager.removeListener (&listener);
}

// Neighbours are found by view order, while the wrap at either end goes by the manager's list. The
// two orders are made to differ below so that they can be told apart.
TEST (ChainManager, NextAndPreviousFollowTheViewOrderAndWrap)
{
    Rig rig;
    EXPECT_EQ (rig.manager.getNextChain (nullptr), nullptr);

    auto* a = rig.manager.createChain ("A");
    // A chain that is alone is its own neighbour in both directions.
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
    // The list stays in creation order, A, B, C. A has the highest view order, so the wrap leads
    // to the list's first chain, which is A itself and not B, the first one shown.
    EXPECT_EQ (rig.manager.getNextChain (a), a);       // highest: the first of the list
    EXPECT_EQ (rig.manager.getPreviousChain (a), c);
    // Here the wrap leads to C, the last of the list, although A is the last one shown.
    EXPECT_EQ (rig.manager.getPreviousChain (b), c);   // view order 0: the last of the list
    EXPECT_EQ (rig.manager.getNextChain (nullptr), nullptr);
}

// Each chain in a group is delayed by what it lacks to the slowest one. With latencies of 100, 300
// and 0 the slowest has 300, so the delays are 200, 0 and 300.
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
        // The latency was set on the member, so the chain takes it up here; the alignment below
        // needs every chain's own latency to be current.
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

    // What a chain reports is its own latency plus its delay: 100 + 200, 300 + 0 and 0 + 300 are
    // the same for the whole group.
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
    // Messages from the creations and the settings are delivered before the baseline is taken, so
    // that the later comparison sees only the duplication.
    rig.changeCount();
    const auto before = rig.changes.count;

    // The two existing chains hold view orders 0 and 1, so the copy is placed at 2. Its colour
    // comes from the original, but it is a router node of its own under another id.
    auto* copy = rig.manager.duplicateChain (vocals);

    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getName(), "VocalsCopy");
    EXPECT_NE (copy->getId(), vocals->getId());
    EXPECT_EQ (copy->getViewOrder(), 2);
    EXPECT_EQ (copy->getColour().getARGB(), 0xFF112233u);
    EXPECT_EQ (rig.router.getProcessorForId (copy->getId()), copy);
    EXPECT_GT (rig.changeCount(), before);
}

// The scripted edit renames the values to "B" in both rounds. In the cancelled round the chain
// must still be "A", so the dialog has to work on a copy of the settings and not on the chain.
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

//==============================================================================
#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    // A rig whose chains get their members through the test plug-in lifecycle.
    struct PluginRig : Rig
    {
        // The manager is given pointers to the lifecycle and its environment, so a test declares
        // the lifecycle before the rig to have it destroyed after the chains.
        explicit PluginRig (ChainTestPlugins::Lifecycle& lifecycle)
        {
            manager.setProcessorEnvironment (&lifecycle.environment);
            manager.setPluginLifecycle (&lifecycle);
        }
    };

    // Loads a plug-in and appends it to the chain, which then owns it; the returned pointer is
    // valid only as long as the chain keeps the member. The check is an EXPECT because a fatal
    // gtest assertion can't be used in a function that returns a value.
    PluginContainer* addPlugin (ChainTestPlugins::Lifecycle& lifecycle, ProcessorChain& chain, const char* path)
    {
        auto plugin = lifecycle.load (path);
        EXPECT_NE (plugin, nullptr) << path;
        auto* raw = plugin.get();
        chain.insertProcessor (std::move (plugin), -1);
        return raw;
    }

    // The ids come in processing order, so comparing two of these arrays checks the order of the
    // members as well as their identity.
    juce::Array<juce::uint32> memberIds (const ProcessorChain& chain)
    {
        juce::Array<juce::uint32> ids;

        for (int i = 0; i < chain.getNumProcessors(); ++i)
            ids.add (chain.getProcessor (i)->getId());

        return ids;
    }
}

// Saves two chains, destroys the rig that made them and loads the tree into a fresh one, so that
// whatever is found afterwards can only have come from the tree.
TEST (ChainManager, ChainsAreSavedInTheChainsElementAndRestoredWithIdsNamesAndViewOrder)
{
    ChainTestPlugins::Lifecycle lifecycle;
    juce::ValueTree chainsElement (IDs::Chains);
    juce::Array<juce::uint32> ids, members;

    {
        PluginRig rig (lifecycle);
        auto* drums = rig.manager.createChain ("Drums");
        auto* bass = rig.manager.createChain ("Bass");

        ChainSettingsValues v;
        drums->storeSettings (v);
        v.colour = 0xFF336699;
        v.layout = layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
        drums->applySettings (v, false, false);
        // A name differing from the plug-in's own shows after loading that the stored name was
        // restored.
        addPlugin (lifecycle, *drums, TestPluginPaths::gainVst3)->setName ("Kick", false);
        addPlugin (lifecycle, *drums, TestPluginPaths::latencyVst3);

        // Shown as Bass, Drums.
        drums->setViewOrder (1);
        bass->setViewOrder (0);

        // Ids are collected while the chains exist, since this rig is gone at the end of the
        // block.
        ids = { drums->getId(), bass->getId() };
        members = memberIds (*drums);
        rig.manager.saveToTree (chainsElement);
    }

    ASSERT_EQ (chainsElement.getNumChildren(), 2);

    for (const auto& child : chainsElement)
    {
        EXPECT_EQ (child.getType(), IDs::Chain);
        EXPECT_TRUE (child.hasProperty ("ChainViewOrder"));
    }

    // The elements follow the manager's list and not the view order: Drums is stored first
    // although it is shown second.
    EXPECT_EQ (ProcessorChain::readStoredId (chainsElement.getChild (0)), ids[0]);

    PluginRig reloaded (lifecycle);
    RecordingListener listener;
    reloaded.manager.addListener (&listener);
    reloaded.manager.loadFromTree (chainsElement);
    reloaded.manager.removeListener (&listener);

    ASSERT_EQ (reloaded.manager.getNumChains(), 2);
    EXPECT_EQ (listener.added.size(), 2);

    auto* drums = reloaded.manager.getChain (0);
    auto* bass = reloaded.manager.getChain (1);
    EXPECT_EQ (drums->getId(), ids[0]);
    EXPECT_EQ (bass->getId(), ids[1]);
    EXPECT_EQ (drums->getName(), "Drums");
    EXPECT_EQ (bass->getName(), "Bass");
    EXPECT_EQ (drums->getViewOrder(), 1);
    EXPECT_EQ (bass->getViewOrder(), 0);
    // The router must find a loaded chain under its stored id, and not under one drawn when the
    // chain was constructed.
    EXPECT_EQ (reloaded.router.getProcessorForId (ids[0]), drums);
    EXPECT_EQ (reloaded.router.getProcessorForId (ids[1]), bass);
    EXPECT_EQ (drums->getColour().getARGB(), 0xFF336699u);
    EXPECT_EQ (drums->getMainBusNumInputChannels(), 2);

    EXPECT_EQ (memberIds (*drums), members);
    EXPECT_EQ (drums->getProcessor (0)->getName(), "Kick");
    EXPECT_EQ (bass->getNumProcessors(), 0);

    // Loading a project asks for the stored plug-in ids to be kept, as other saved data may refer
    // to them; a duplicate needs the opposite.
    for (const auto& call : lifecycle.restoreCalls)
    {
        EXPECT_TRUE (call.keepStoredId);
        EXPECT_FALSE (call.takeNewId);
    }
}

// A copy has to match the original in members and plug-in state, yet share no id with it, since
// both live in the same router.
TEST (ChainManager, DuplicateCopiesThePluginsAndKeepsNeitherIdNorViewOrder)
{
    ChainTestPlugins::Lifecycle lifecycle;
    PluginRig rig (lifecycle);

    auto* vocals = rig.manager.createChain ("Vocals");
    rig.manager.createChain ("Keys");
    // The view orders are swapped so that Vocals holds 1. A copy that took over its original's
    // view order would then show up as 1 instead of 2.
    vocals->setViewOrder (1);
    rig.manager.getChain (1)->setViewOrder (0);

    auto* gain = addPlugin (lifecycle, *vocals, TestPluginPaths::gainVst3);
    // A parameter value set by hand shows whether the state of the plug-in is copied and not just
    // the plug-in itself.
    gain->getPlugin()->getParameters()[0]->setValue (0.125f);
    gain->setName ("Lead", false);
    addPlugin (lifecycle, *vocals, TestPluginPaths::midiVst3);
    const auto originals = memberIds (*vocals);

    auto* copy = rig.manager.duplicateChain (vocals);
    ASSERT_NE (copy, nullptr);

    EXPECT_EQ (copy->getName(), "VocalsCopy");
    EXPECT_NE (copy->getId(), vocals->getId());
    EXPECT_EQ (copy->getViewOrder(), 2);
    EXPECT_EQ (ChainTestPlugins::memberNames (*copy), ChainTestPlugins::memberNames (*vocals));

    for (auto id : memberIds (*copy))
        EXPECT_FALSE (originals.contains (id));

    auto* copiedGain = dynamic_cast<PluginContainer*> (copy->getProcessor (0));
    ASSERT_NE (copiedGain, nullptr);
    EXPECT_NE (copiedGain, gain);
    EXPECT_NEAR (copiedGain->getPlugin()->getParameters()[0]->getValue(), 0.125f, 1.0e-4f);
    EXPECT_NE (copiedGain->getName(), "Lead");   // names are the project's, not the copy's

    // Duplicating must leave the original's member ids and view order untouched.
    EXPECT_EQ (memberIds (*vocals), originals);
    EXPECT_EQ (vocals->getViewOrder(), 1);
}

// A stored id is used only if there is one and it is free. In both cases here the chain is still
// created, and stays reachable under the id drawn for it.
TEST (ChainManager, ATreeWithoutSettingsOrWithATakenIdKeepsTheDrawnId)
{
    ChainTestPlugins::Lifecycle lifecycle;
    PluginRig rig (lifecycle);
    auto* first = rig.manager.createChain ("First");

    // The element is empty, so there is no settings child from which an id could be read.
    auto* bare = rig.manager.createChain ("tmp", true, juce::ValueTree (IDs::Chain), true);
    ASSERT_NE (bare, nullptr);
    EXPECT_NE (bare->getId(), 0u);
    EXPECT_EQ (rig.router.getProcessorForId (bare->getId()), bare);

    // The tree is saved from a chain that is still in the router, so its id is taken when the
    // second chain is created from it. The newcomer has to give way and the first chain must
    // remain registered.
    juce::ValueTree same (IDs::Chain);
    first->saveToTree (same);
    auto* clash = rig.manager.createChain ("tmp", true, same, true);
    ASSERT_NE (clash, nullptr);
    EXPECT_NE (clash->getId(), first->getId());
    EXPECT_EQ (rig.router.getProcessorForId (clash->getId()), clash);
    EXPECT_EQ (rig.router.getProcessorForId (first->getId()), first);
    EXPECT_EQ (rig.manager.getNumChains(), 3);
}

// Members have to leave through the lifecycle, in chain order, and not simply be deleted along
// with the chain.
TEST (ChainManager, RemovingAChainRemovesItsPluginsThroughTheLifecycle)
{
    ChainTestPlugins::Lifecycle lifecycle;
    PluginRig rig (lifecycle);
    auto* chain = rig.manager.createChain ("A");
    addPlugin (lifecycle, *chain, TestPluginPaths::gainVst3);
    addPlugin (lifecycle, *chain, TestPluginPaths::latencyVst3);
    // Read before the removal, after which the chain can't be asked for its members.
    const auto ids = memberIds (*chain);

    rig.manager.removeChain (chain, false);

    EXPECT_EQ (lifecycle.removed, ids);
    // The chain is removed without asking, and no question is to be put for its plug-ins either.
    EXPECT_EQ (lifecycle.removedAsking, juce::Array<bool> ({ false, false }));
    EXPECT_EQ (rig.manager.getNumChains(), 0);
}

// Item ids are what the menu hands back, so their values are pinned along with the texts. Id 0 is
// JUCE's result for a dismissed menu and must do nothing, like an unknown id.
TEST (ChainManager, ChainMenuOffersItsFiveItemsAndCarriesThemOut)
{
    ChainTestPlugins::Lifecycle lifecycle;
    PluginRig rig (lifecycle);

    juce::StringArray texts;
    juce::Array<int> ids;

    const auto menu = rig.manager.createChainMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }

    EXPECT_EQ (texts, juce::StringArray ("Settings", "Remove Chain", "Duplicate Chain", "Save Chain To File", "Load From File"));
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 3, 4, 5 }));

    auto* chain = rig.manager.createChain ("A");
    addPlugin (lifecycle, *chain, TestPluginPaths::gainVst3);
    // With the dialog cancelled, the settings item leaves the chain as it is, and only the offered
    // values tell that it was carried out.
    rig.prompts.pressOk = false;

    rig.manager.performChainMenuItem (chain, 0);   // dismissed
    rig.manager.performChainMenuItem (chain, 99);
    EXPECT_EQ (rig.manager.getNumChains(), 1);
    EXPECT_TRUE (rig.prompts.askedAbout.isEmpty());

    rig.manager.performChainMenuItem (chain, ChainManager::settingsItem);
    EXPECT_EQ (rig.prompts.offered.name, "A");
    EXPECT_FALSE (rig.prompts.offeredForNew);

    rig.manager.performChainMenuItem (chain, ChainManager::duplicateChainItem);
    ASSERT_EQ (rig.manager.getNumChains(), 2);
    EXPECT_EQ (rig.manager.getChain (1)->getName(), "ACopy");
    EXPECT_EQ (rig.manager.getChain (1)->getNumProcessors(), 1);

    rig.manager.performChainMenuItem (chain, ChainManager::saveToFileItem);
    rig.manager.performChainMenuItem (chain, ChainManager::loadFromFileItem);
    // The title of the load chooser differs from the text of its menu item, "Load From File".
    EXPECT_EQ (rig.prompts.choosers, juce::StringArray ("Save Chain To File", "Load Chain From File"));
    EXPECT_EQ (chain->getNumProcessors(), 1);   // both choosers were cancelled

    // The remove item always asks first. Refused, it leaves the chain and its copy in place;
    // confirmed, only the copy remains.
    rig.prompts.answerYes = false;
    rig.manager.performChainMenuItem (chain, ChainManager::removeChainItem);
    EXPECT_EQ (rig.prompts.askedAbout, juce::StringArray ("A"));
    EXPECT_EQ (rig.manager.getNumChains(), 2);

    rig.prompts.answerYes = true;
    rig.manager.performChainMenuItem (chain, ChainManager::removeChainItem);
    EXPECT_EQ (rig.manager.getNumChains(), 1);
}

//==============================================================================
namespace
{
    /** A tone into every input of the device; counts the blocks rendered and those whose
        watched output channel was all zero. */
    class ToneTap : public VirtualAudioDeviceType::Device::Tap
    {
    public:
        explicit ToneTap (int channelToWatch) : watched (channelToWatch) {}

        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            for (int i = 0; i < numSamples; ++i)
            {
                // The same sine goes into every input. A step of 0.0571 radians per sample is
                // about 436 Hz at 48000 Hz; the phase carries on from block to block and is
                // wrapped to stay small.
                const auto v = 0.1f * (float) std::sin (phase);
                phase = std::fmod (phase + 0.0571, juce::MathConstants<double>::twoPi);

                for (int ch = 0; ch < numInputs; ++ch)
                    inputs[ch][i] = v;
            }
        }

        void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
        {
            // Starts as silent, so a device without the watched channel counts every block as
            // silent. A single non-zero sample ends the scan. The comparison is exact, which means
            // that quiet output still counts as sound.
            bool silent = true;

            if (watched < numOutputs)
                for (int i = 0; i < numSamples && silent; ++i)
                    silent = outputs[watched][i] == 0.0f;

            ++blocks;

            if (silent)
                ++silentBlocks;
        }

        /** Lets the device render this many more blocks. */
        bool playFor (int numBlocks)
        {
            // The target is relative to the blocks rendered so far. The result is false if the
            // device doesn't reach it before the wait runs out.
            const auto target = blocks.load() + numBlocks;
            return TestWait::pumpUntil ([&] { return blocks.load() >= target; }, 10000);
        }

        const int watched;
        double phase = 0;
        // Atomic, because the device's callbacks write the counters while the test reads and
        // resets them.
        std::atomic<int> blocks { 0 }, silentBlocks { 0 };
    };
}

// One chain's plug-in switching its latency realigns the group: the other chain's delay
// jumps by 4096 samples and back, which moves where its ring is read and must never cost
// it a block of silence.
TEST (ChainManager, ALatencySwitchInADelayGroupSilencesNoBlockOfTheOtherChain)
{
    ChainTestPlugins::Lifecycle lifecycle;   // outlives the chains' members
    AudioCore core (nullptr);
    juce::BigInteger stereo;
    stereo.setRange (0, 2, true);
    // Opens a device with two inputs and two outputs and blocks of 64 samples, the size on which
    // the block counts below rest.
    VirtualDeviceRig::openVirtual (core, "Virtual Stereo", 48000.0, 64, stereo, stereo);
    auto& router = core.getRouter();
    auto& manager = core.getChainManager();

    auto latency = lifecycle.load (TestPluginPaths::latencyVst3);
    auto gain = lifecycle.load (TestPluginPaths::gainVst3);
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (gain, nullptr);
    // Taken before the plug-in is moved into its chain. The reference stays good afterwards,
    // because the chain keeps the same plug-in alive.
    auto& latencyParameter = *latency->getPlugin()->getParameters()[0];
    latencyParameter.setValue (0.0f);

    auto* switching = manager.createChain ("Switching");
    auto* untouched = manager.createChain ("Untouched");
    ASSERT_NE (switching, nullptr);
    ASSERT_NE (untouched, nullptr);
    switching->insertProcessor (std::move (latency), -1);
    untouched->insertProcessor (std::move (gain), -1);

    for (auto* chain : { switching, untouched })
    {
        chain->setAdcGroup (1);
        chain->setDelayMode (ProcessorChain::adcGroupDelay);
    }

    // The device's left channel through the switching chain, the right one through the other.
    ASSERT_TRUE (router.addConnection (1, 0, switching->getId(), 0));
    ASSERT_TRUE (router.addConnection (switching->getId(), 0, 2, 0));
    ASSERT_TRUE (router.addConnection (1, 1, untouched->getId(), 1));
    ASSERT_TRUE (router.addConnection (untouched->getId(), 1, 2, 1));

    // The measurement starts from a settled state in which neither a latency nor a delay is in
    // effect.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return switching->getPluginLatency() == 0 && untouched->getDelaySamples() == 0; }));

    // Channel 1 carries only the chain whose own plug-in never changes.
    ToneTap tap (1);
    VirtualDeviceRig::virtualDevice (core)->setTap (&tap);

    // Heard first, and long enough for the ring to hold more than the longest delay.
    ASSERT_TRUE (tap.playFor (300));
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return tap.silentBlocks.load() < tap.blocks.load(); }));
    // Blocks rendered before the tone came through may have been silent, so they are dropped once
    // sound has been seen. The 300 blocks played above are 19200 samples, well over 4096.
    tap.silentBlocks = 0;
    const auto blocksBefore = tap.blocks.load();

    for (int samples : { TestPluginPaths::maxLatencySamples, 0, TestPluginPaths::maxLatencySamples, 0 })
    {
        SCOPED_TRACE (samples);
        latencyParameter.setValue ((float) samples / (float) TestPluginPaths::maxLatencySamples);
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return untouched->getDelaySamples() == TestPluginPaths::maxLatencySamples - samples; }));
        EXPECT_EQ (switching->getDelaySamples(), 0);
        ASSERT_TRUE (tap.playFor (150));     // 4096 samples and more
    }

    // The tap is a local that is destroyed before the core, so the device has to let go of it
    // first.
    VirtualDeviceRig::virtualDevice (core)->setTap (nullptr);
    EXPECT_GE (tap.blocks.load() - blocksBefore, 600);   // four waits of 150 blocks at least
    EXPECT_EQ (tap.silentBlocks.load(), 0) << "of " << tap.blocks.load() - blocksBefore << " blocks";
}

#endif
