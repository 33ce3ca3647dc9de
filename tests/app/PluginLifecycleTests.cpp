// The plug-in lifecycle of the data module on the test plug-ins: loading, instance
// ids, the default patch, duplicating, removing, replacing, restoring, inserting,
// MIDI mute and solo, panic and the MIDI-input menu.

#include "app/DataModuleTestRig.h"

#include "app/UiComponent.h"
#include "common/ScopedSetting.h"
#include "engine/Identifiers.h"
#include "engine/MidiHandler.h"
#include "engine/ProcessorTestDoubles.h"
#include "plugins/PluginMenuComponent.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "pluginwindows/ViewSetItem.h"
#include "views/ChainViewComp.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace DataModuleTestRig;

namespace
{
    using PluginLifecycleTest = SettingsFolderTest;

    // A Wire reads source node, source channel, destination node, destination channel, so a MIDI
    // wire carries this number in both channel places, as in { 10u, midi, id, midi }. Audio wires
    // hold plain channel numbers from 0 there.
    constexpr int midi = Router::midiChannel;

    juce::ModifierKeys ctrl()   { return juce::ModifierKeys (juce::ModifierKeys::ctrlModifier); }

    // Gives a processor that goes to the router directly and not through loadPlugin. Its id is
    // then taken in the graph while the plug-in manager has no entry for it, which lets a test
    // tell the two checks for a free id apart.
    std::unique_ptr<juce::AudioProcessor> someNode()
    {
        return std::make_unique<ProcessorTestDoubles::TestProcessor> (nullptr);
    }
}

//==============================================================================
TEST_F (PluginLifecycleTest, LoadWithIdZeroTakesTheMillisecondCounterAsIdAndNodeId)
{
    Rig rig;
    const auto before = juce::Time::getApproximateMillisecondCounter();
    // An id of 0 asks for a fresh one; any other value is a wish for that very id. The two counter
    // readings around the call bracket the value the load can have seen.
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    const auto after = juce::Time::getApproximateMillisecondCounter();

    ASSERT_NE (p, nullptr);
    EXPECT_GE (p->getId(), before);
    // One above the later reading still passes, so an id that had to step on by one is accepted
    // too.
    EXPECT_LE (p->getId(), after + 1);
    EXPECT_EQ (rig.router().getProcessorForId (p->getId()), p);
    EXPECT_EQ (rig.plugins().getPluginById ((int) p->getId()), p);
    EXPECT_FALSE (p->isInChain());
}

// With the counter held at 5000 the ids can be traced exactly: a takes 5000, b finds it taken and
// gets 5001, a bare graph node is put on 5002, and c has to pass all three to reach 5003. Both the
// plug-in manager's list and the router's nodes must be looked at for this to come out.
TEST_F (PluginLifecycleTest, NewIdsStepPastLoadedPluginsAndGraphNodes)
{
    Rig rig;
    juce::uint32 counter = 5000;
    // The lambda captures the counter by reference, so the later assignment of 0 reaches the next
    // load without installing a new function.
    rig.dm->setIdCounter ([&] { return counter; });

    auto* a = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    auto* b = rig.dm->loadPlugin (rig.gain(), 0, false, nullptr);   // registered, in no graph
    // With addToGraph false and no chain, neither the router nor a chain takes the plug-in, so the
    // caller has to own it.
    std::unique_ptr<PluginContainer> ownedB (b);
    ASSERT_NE (rig.router().addNode (someNode(), 5002), nullptr);
    auto* c = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);

    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (a->getId(), 5000u);
    EXPECT_EQ (b->getId(), 5001u);
    EXPECT_EQ (c->getId(), 5003u);
    EXPECT_NE (rig.router().getProcessorForId (5002), nullptr);
    // Takes b off the manager's list only. The object lives on until ownedB goes at the end of the
    // test, which is ahead of the rig because the rig was declared first.
    rig.plugins().removePlugin (b);

    // A counter at 0 steps past 0 and the device nodes 1 and 2.
    counter = 0;
    auto* d = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (d, nullptr);
    // Trace: 0 is no valid id, 1 is the device input node and 2 the device output node, so 3 is
    // the first one free.
    EXPECT_EQ (d->getId(), 3u);
    EXPECT_NE (rig.router().getInputNode(), nullptr);
    EXPECT_NE (rig.router().getOutputNode(), nullptr);
}

// A stored id is honoured only while nobody holds it. The test tries ids held by a plug-in, by a
// device node and by an internal engine, then takes the same clash through restorePlugin. In each
// case the newcomer must move, since wires and lookups refer to the live node by its id.
TEST_F (PluginLifecycleTest, AStoredIdThatIsTakenGetsAFreshIdAndLeavesTheLiveNodeAlone)
{
    Rig rig;
    auto* first = rig.dm->loadPlugin (rig.gain(), 4242, true, nullptr);
    ASSERT_NE (first, nullptr);
    ASSERT_EQ (first->getId(), 4242u);

    // The holder is the processor that must still answer to the id after the load; comparing
    // pointers shows that the node was neither replaced nor rebuilt.
    struct Case { const char* name; juce::uint32 id; juce::AudioProcessor* holder; };

    for (auto c : { Case { "a loaded plug-in's id", 4242, first },
                    Case { "the device input node", 1, rig.router().getInputNode() },
                    Case { "the audio-cue engine", 159, rig.dm->getAudioCueEngine() } })
    {
        SCOPED_TRACE (c.name);
        auto* p = rig.dm->loadPlugin (rig.gain(), c.id, true, nullptr);
        ASSERT_NE (p, nullptr);
        // Two halves of the rule: the newcomer gets some other id, and the old id still leads to
        // its holder. The last check makes sure the new id is really registered in the router and
        // not just stored in the plug-in.
        EXPECT_NE (p->getId(), c.id);
        EXPECT_EQ (rig.router().getProcessorForId (c.id), c.holder);
        EXPECT_EQ (rig.router().getProcessorForId (p->getId()), p);
    }

    // The same through a restore that keeps the stored id.
    first->setName ("Lead", false);
    juce::ValueTree element (IDs::Plugin);
    first->saveToTree (element);

    // The plug-in that was saved is still loaded here, so its own stored id 4242 counts as taken.
    // Had it been removed first, the restored one would get the id back, as
    // RestoringKeepsTheStoredIdAndSettingsOrTakesANewId shows with 9000.
    auto* restored = rig.dm->restorePlugin (element, true, true, false, nullptr);
    ASSERT_NE (restored, nullptr);
    EXPECT_NE (restored->getId(), 4242u);
    // The clash costs the restored plug-in its id only; the stored name is still applied.
    EXPECT_EQ (restored->getName(), "Lead");
    EXPECT_EQ (rig.router().getProcessorForId (4242), first);
    EXPECT_EQ (rig.router().getProcessorForId (restored->getId()), restored);
    EXPECT_EQ (rig.plugins().getPluginById (4242), first);
}

TEST_F (PluginLifecycleTest, APluginLoadedForAChainIsNeverAlsoAGraphNode)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Keys");
    ASSERT_NE (chain, nullptr);
    // Counted after the chain exists, so that anything the chain itself put into the graph is
    // already in the number and only the plug-in's load can change it.
    const auto nodes = rig.router().getNumNodes();

    // The chooser's road passes addToGraph with a chain; the chain alone owns the member.
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, chain);
    ASSERT_NE (p, nullptr);
    // loadPlugin hands back a raw pointer that nobody owns yet when a chain is given; the
    // unique_ptr passes ownership to the chain. An index of -1 appends.
    chain->insertProcessor (std::unique_ptr<QvProcessorBase> (p), -1);

    EXPECT_TRUE (p->isInChain());
    EXPECT_EQ (p->getParentChain(), chain);
    EXPECT_EQ (rig.router().getNumNodes(), nodes);
    EXPECT_FALSE (rig.router().hasNode (p->getId()));
}

TEST_F (PluginLifecycleTest, AFailedLoadWarnsAddsNothingAndTellsNoListener)
{
    Rig rig;
    juce::StringArray log;
    RecordingListener listener (log, {});
    rig.dm->addProcessorAddRemoveListener (&listener);

    // Starting from the description of a plug-in that does load leaves the path as the reason for
    // the failure; the changed name is there to be found in the warning.
    auto broken = rig.gain();
    broken.fileOrIdentifier = "/nowhere/Missing.vst3";
    broken.descriptiveName = "Ghost";
    const auto nodes = rig.router().getNumNodes();

    // The failure must leave no trace in any of the places a load touches: the listeners, the
    // plug-in manager's list and the graph are each checked below.
    EXPECT_EQ (rig.dm->loadPluginByUser (broken, true, nullptr), nullptr);
    EXPECT_TRUE (log.isEmpty());
    EXPECT_EQ (rig.plugins().getNumPlugins(), 0);
    EXPECT_EQ (rig.router().getNumNodes(), nodes);
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    // Only the beginning is compared, so text that follows the sentence, such as a reason for the
    // failure, is left open.
    EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Error loading plugin|The plugin Ghost could not be loaded."));

    // The listener is a local declared after the rig and is destroyed before it, so it has to be
    // unregistered while it exists or the data module would keep a pointer to a dead object.
    rig.dm->removeProcessorAddRemoveListener (&listener);
}

//==============================================================================
TEST_F (PluginLifecycleTest, DefaultPatchFollowsTheSettingsOnATwoChannelDevice)
{
    Rig rig;
    // Two channels each way on device nodes 1 and 2; the rows where a patch runs past the last
    // channel depend on this width.
    rig.openVirtual ("Virtual Stereo", 2, 2);
    // The second argument, 10, is the node id the MIDI input gets in the router, and the number
    // the MIDI patch setting refers to.
    ASSERT_NE (rig.dm->getMidiHandler().addInputDevice (-1, 10, "Keys", true), nullptr);
    const auto description = rig.midi();

    // The input and output fields are the first device channel to patch, counted from 0, with -1
    // for no patch. The MIDI field is a node id instead, where 0 means none as well.
    struct Case { const char* name; int input, output, midiNode; std::vector<Wire> wires; };
    // Zero can serve as the placeholder because new ids step past it and no wire in the table has
    // a node 0 of its own.
    const juce::uint32 p = 0;   // stands for the new plug-in's id

    // A patch runs on channel by channel from its start and stops at the device's edge. With
    // inputs from 1, device channel 1 feeds plug-in channel 0, and plug-in channel 1 would need
    // device channel 2, which is not there. With outputs from 1, plug-in channel 0 goes to device
    // channel 1 and plug-in channel 1 stays open.
    const std::vector<Case> cases {
        { "nothing set", -1, -1, -1, {} },
        { "inputs from 0", 0, -1, -1, { { 1u, 0, p, 0 }, { 1u, 1, p, 1 } } },
        { "inputs from 1: only one fits", 1, -1, -1, { { 1u, 1, p, 0 } } },
        { "inputs past the device", 2, -1, -1, {} },
        { "outputs from 0", -1, 0, -1, { { p, 0, 2u, 0 }, { p, 1, 2u, 1 } } },
        { "outputs from 1", -1, 1, -1, { { p, 0, 2u, 1 } } },
        { "MIDI 0 is none", -1, -1, 0, {} },
        { "MIDI from node 10", -1, -1, 10, { { 10u, midi, p, midi } } },
        { "MIDI from a missing node", -1, -1, 77, {} },
        { "all three", 0, 0, 10, { { 1u, 0, p, 0 }, { 1u, 1, p, 1 }, { p, 0, 2u, 0 }, { p, 1, 2u, 1 }, { 10u, midi, p, midi } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row sets all three keys, the -1 ones included, so its result depends neither on the
        // stored defaults nor on the row before.
        ScopedSetting in (IDs::defaultInputPatchCh, c.input);
        ScopedSetting out (IDs::defaultOutputPatchCh, c.output);
        ScopedSetting m (IDs::defaultMidiPatchCh, c.midiNode);

        auto* plugin = rig.dm->loadPluginByUser (description, true, nullptr);
        ASSERT_NE (plugin, nullptr);
        const auto id = plugin->getId();

        std::set<Wire> expected;

        // Puts the real id in place of the placeholder on either end: { 10u, midi, 0, midi }
        // becomes { 10u, midi, id, midi }, while device nodes 1 and 2 stay as written.
        for (auto [s, sc, d, dc] : c.wires)
            expected.insert ({ s == p ? id : s, sc, d == p ? id : d, dc });

        // The sets are compared whole, so a wire too many fails just as a missing one does.
        EXPECT_EQ (rig.wiresOf (id), expected);
        rig.dm->removePlugin (plugin, false);
    }
}

TEST_F (PluginLifecycleTest, DefaultPatchReplacesTheMidiSourcesAndSkipsUnknownPlugins)
{
    Rig rig;
    auto& handler = rig.dm->getMidiHandler();
    ASSERT_NE (handler.addInputDevice (-1, 10, "Keys", true), nullptr);
    ASSERT_NE (handler.addInputDevice (-1, 11, "Pads", true), nullptr);

    auto* plugin = rig.dm->loadPlugin (rig.midi(), 0, true, nullptr);
    ASSERT_NE (plugin, nullptr);
    const auto id = plugin->getId();
    // The plug-in starts out fed by node 11, so that the patch has a MIDI source to displace. Note
    // the argument order of setConnection: both nodes first, then both channels, unlike in a Wire.
    ASSERT_TRUE (rig.router().setConnection (11, id, midi, midi, false));

    ScopedSetting m (IDs::defaultMidiPatchCh, 10);
    rig.dm->applyDefaultPatch (id);
    // Replaced, not added: if the patch merged, the set would also hold { 11u, midi, id, midi }.
    EXPECT_EQ (rig.wiresOf (id), (std::set<Wire> { { 10u, midi, id, midi } }));

    rig.dm->applyDefaultPatch (id + 1000);   // no such plug-in: nothing happens
    EXPECT_EQ (rig.wiresOf (id), (std::set<Wire> { { 10u, midi, id, midi } }));
}

//==============================================================================
TEST_F (PluginLifecycleTest, UserLoadsAreToldAsAddedThenAddedByUser)
{
    Rig rig;
    juce::StringArray log;
    RecordingListener listener (log, {});
    rig.dm->addProcessorAddRemoveListener (&listener);

    auto* p = rig.dm->loadPluginByUser (rig.gain(), true, nullptr);
    ASSERT_NE (p, nullptr);
    const auto id = juce::String (p->getId());
    // The arrays are compared in order, so telling the listeners of the user's load ahead of the
    // plain add would fail. Listeners can count on the processor having been announced before they
    // hear that the user chose it.
    EXPECT_EQ (log, list ({ "added:" + id, "byUser:" + id }));

    rig.dm->removeProcessorAddRemoveListener (&listener);
}

// A copy takes over how the plug-in sounds but not what marks the original: gain and parameter
// values carry over, while the name, the isolated flag and the id do not. It belongs to the same
// chain and is announced like a load by the user.
TEST_F (PluginLifecycleTest, DuplicatingAChainedPluginAppendsTheCopyToItsChainWithTheSettings)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Keys");
    ASSERT_NE (chain, nullptr);
    auto* source = rig.loadIntoChain (rig.gain(), *chain);
    // The second member tells appending apart from inserting next to the source: the chain is
    // source, second before the call, so the copy must turn up at index 2 and not at index 1.
    auto* second = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (second, nullptr);

    source->setName ("Lead", false);
    source->setOutputGain (0.25f, false);
    source->setIsolated (true, false);
    firstParameter (*source).setValue (0.5f);

    juce::StringArray log;
    RecordingListener listener (log, {});
    // Registered after the two members were loaded, so the log holds the copy's messages alone.
    rig.dm->addProcessorAddRemoveListener (&listener);
    const auto nodes = rig.router().getNumNodes();

    rig.dm->duplicateProcessor (source);

    ASSERT_EQ (chain->getNumProcessors(), 3);
    auto* copy = dynamic_cast<PluginContainer*> (chain->getProcessor (2));
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy->getId(), source->getId());
    EXPECT_TRUE (copy->isInChain());
    EXPECT_EQ (copy->getParentChain(), chain);
    EXPECT_EQ (rig.router().getNumNodes(), nodes);   // a member, no node of its own
    EXPECT_FLOAT_EQ (copy->getOutputGain(), 0.25f);
    EXPECT_NEAR (firstParameter (*copy).getValue(), 0.5f, 0.001f);
    EXPECT_FALSE (copy->isIsolated());
    EXPECT_NE (copy->getName(), "Lead");
    EXPECT_EQ (log, list ({ "added:" + juce::String (copy->getId()), "byUser:" + juce::String (copy->getId()) }));

    rig.dm->removeProcessorAddRemoveListener (&listener);
}

TEST_F (PluginLifecycleTest, DuplicatingAGraphNodePluginMakesANodePatchedByTheDefaultPatch)
{
    Rig rig;
    rig.openVirtual ("Virtual Stereo", 2, 2);
    auto* source = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (source, nullptr);
    source->setInputGain (0.5f, false);

    // The copy's wires come from this setting and not from the source, which has none. Channels 0
    // and 1 of the copy go to channels 0 and 1 of device node 2.
    ScopedSetting out (IDs::defaultOutputPatchCh, 0);
    rig.dm->duplicateProcessor (source);

    ASSERT_EQ (rig.plugins().getNumPlugins(), 2);
    auto* copy = rig.plugins().getPlugin (1);
    ASSERT_NE (copy, nullptr);
    const auto id = copy->getId();
    EXPECT_EQ (rig.router().getProcessorForId (id), copy);
    EXPECT_FLOAT_EQ (copy->getInputGain(), 0.5f);
    EXPECT_EQ (rig.wiresOf (id), (std::set<Wire> { { id, 0, 2u, 0 }, { id, 1, 2u, 1 } }));
    // The default patch is applied to the copy alone; the source must not gain wires from being
    // duplicated.
    EXPECT_TRUE (rig.wiresOf (source->getId()).empty());
}

//==============================================================================
TEST_F (PluginLifecycleTest, RemovingWithoutAskingShowsNoBoxAndDeletesTheNode)
{
    Rig rig;
    juce::StringArray log;
    RecordingListener listener (log, {});

    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    const auto id = p->getId();
    // The weak reference turns null when the plug-in is deleted, which lets the test watch for
    // that without touching a pointer that may be dead.
    juce::WeakReference<PluginContainer> alive (p);
    rig.dm->addProcessorAddRemoveListener (&listener);

    // Nothing is dispatched inside the removal: a message posted before it comes after.
    auto delivered = std::make_shared<bool> (false);
    // The flag is held by a shared_ptr that the lambda copies, because the message runs at some
    // later dispatch and must not write to a local that has gone. If removePlugin ran a message
    // loop of its own, the flag would already be true on the line after it.
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    rig.dm->removePlugin (p, false);
    EXPECT_FALSE (*delivered);

    EXPECT_TRUE (rig.prompts.questions.isEmpty());
    EXPECT_EQ (log, list ({ "removing:" + juce::String (id) }));
    // The node is out of the graph at once, although the object itself may outlive the call for a
    // while.
    EXPECT_FALSE (rig.router().hasNode (id));
    EXPECT_TRUE (pumpUntil ([&] { return alive.get() == nullptr; }));   // the graph lets go of it on its next rebuild
    EXPECT_EQ (rig.plugins().getNumPlugins(), 0);

    rig.dm->removePlugin (nullptr, true);   // nothing
    EXPECT_TRUE (rig.prompts.questions.isEmpty());
    rig.dm->removeProcessorAddRemoveListener (&listener);
}

// The answer "no" has to stop the removal before anything has happened: no listener is told, and
// the list, the graph and the chain are as they were. A graph node and a chain member are both
// tried, since they are taken out by different owners.
TEST_F (PluginLifecycleTest, RemovingWithAQuestionAnsweredNoLeavesEverything)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Keys");
    auto* member = rig.loadIntoChain (rig.gain(), *chain);
    auto* node = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (member, nullptr);
    ASSERT_NE (node, nullptr);
    node->setName ("Echo", false);

    juce::StringArray log;
    RecordingListener listener (log, {});
    rig.dm->addProcessorAddRemoveListener (&listener);

    rig.prompts.answerYes = false;
    rig.dm->removePlugin (node, true);
    rig.dm->removePlugin (member, true);

    ASSERT_EQ (rig.prompts.questions.size(), 2);
    // Questions are recorded as title, message and the two button labels, joined by bars. The
    // message uses the name the plug-in was given, not that of its type.
    EXPECT_EQ (rig.prompts.questions[0], "Remove plugin?|Do you want to remove Echo from the project?|Yes|No");
    EXPECT_TRUE (log.isEmpty());
    EXPECT_EQ (rig.plugins().getNumPlugins(), 2);
    EXPECT_EQ (rig.router().getProcessorForId (node->getId()), node);
    EXPECT_EQ (chain->getNumProcessors(), 1);

    // "Yes" takes a member out of its chain.
    rig.prompts.answerYes = true;
    juce::WeakReference<PluginContainer> alive (member);
    rig.dm->removePlugin (member, true);
    // No pumping is needed here: a chain member is deleted within the call, whereas a graph node
    // lives until the graph has let go of it.
    EXPECT_EQ (alive.get(), nullptr);
    EXPECT_EQ (chain->getNumProcessors(), 0);
    EXPECT_EQ (rig.plugins().getNumPlugins(), 1);

    rig.dm->removeProcessorAddRemoveListener (&listener);
}

//==============================================================================
TEST_F (PluginLifecycleTest, ReplacingAGraphNodeKeepsItsIdNameAndRoutingAndOtherWiresOfItsSources)
{
    Rig rig;
    rig.openVirtual ("Virtual Stereo", 2, 2);
    rig.prompts.answerYes = true;
    auto& router = rig.router();

    auto* old = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    auto* other = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (old, nullptr);
    ASSERT_NE (other, nullptr);
    // This MIDI input stays unwired although the replacement is the MIDI plug-in. As all wires are
    // compared at the end, a replacement that connected itself to it would fail the test.
    ASSERT_NE (rig.dm->getMidiHandler().addInputDevice (-1, 10, "Keys", true), nullptr);

    // The id is the link across the replacement: the new plug-in takes it over, and it is what the
    // lookups below go by.
    const auto id = old->getId();
    old->setName ("Lead", false);
    old->setOutputGain (0.5f, false);

    // Device channel 0 feeds both the old plug-in and the other one. The wire to the other one, {
    // 1u, 0, other, 1 }, does not touch the replaced node and must survive even though its source
    // is rewired.
    for (auto [s, sc, d, dc] : std::vector<Wire> { { 1u, 0, id, 0 }, { 1u, 1, id, 1 }, { id, 0, 2u, 0 },
                                                   { id, 1, other->getId(), 0 }, { 1u, 0, other->getId(), 1 } })
        ASSERT_TRUE (router.setConnection (s, d, sc, dc, false));

    // Taken from the whole graph, not just the replaced node. Since the id is kept, the set can be
    // compared unchanged afterwards.
    const auto before = rig.allWires();
    const auto replacement = rig.midi();
    rig.dm->replacePlugin (old, &replacement);

    ASSERT_EQ (rig.prompts.questions.size(), 1);
    EXPECT_EQ (rig.prompts.questions[0], "Do you want to replace the selected plugin?|Do you want to replace the selected plugin?|Yes|No");

    auto* now = dynamic_cast<PluginContainer*> (router.getProcessorForId (id));
    ASSERT_NE (now, nullptr);
    // The new type is checked together with the old name and gain: the plug-in behind the node
    // changes, and the user's settings on it stay.
    EXPECT_EQ (now->getPluginDescription().name, replacement.name);
    EXPECT_EQ (now->getName(), "Lead");
    EXPECT_FLOAT_EQ (now->getOutputGain(), 0.5f);
    EXPECT_EQ (rig.plugins().getPluginById ((int) id), now);
    EXPECT_EQ (rig.plugins().getNumPlugins(), 2);
    EXPECT_EQ (rig.allWires(), before);
}

// Three ways through replacePlugin on one chain member: declined, accepted but failing to load,
// and accepted without being asked. The first two must leave the old plug-in in place, so the new
// one has to be loaded before the old one is given up.
TEST_F (PluginLifecycleTest, ReplacingAChainMemberKeepsItsPlaceAndDecliningOrFailingKeepsTheOld)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Keys");
    ASSERT_NE (chain, nullptr);
    rig.loadIntoChain (rig.gain(), *chain);
    // The middle one of three is replaced, so that a replacement put at the start or the end of
    // the chain shows up as a wrong index 1.
    auto* old = rig.loadIntoChain (rig.gain(), *chain);
    rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_EQ (chain->getNumProcessors(), 3);
    const auto id = old->getId();
    const auto replacement = rig.midi();

    // Declined: nothing changes.
    rig.prompts.answerYes = false;
    rig.dm->replacePlugin (old, &replacement);
    EXPECT_EQ (chain->getProcessor (1), old);

    // A replacement that cannot load leaves the old one.
    rig.prompts.answerYes = true;
    auto broken = replacement;
    broken.fileOrIdentifier = "/nowhere/Missing.vst3";
    rig.dm->replacePlugin (old, &broken);
    // The pointer is compared, so an old plug-in that was removed and loaded again would not pass.
    EXPECT_EQ (chain->getProcessor (1), old);
    EXPECT_EQ (rig.prompts.warnings.size(), 1);

    // No question when the setting is off.
    ScopedSetting noConfirm (IDs::PluginReplacementConfirm, false);
    // The declined and the failed attempt each left a question behind; clearing them makes the
    // empty list below speak for the next call alone.
    rig.prompts.questions.clear();
    rig.dm->replacePlugin (old, &replacement);
    EXPECT_TRUE (rig.prompts.questions.isEmpty());

    ASSERT_EQ (chain->getNumProcessors(), 3);
    auto* now = dynamic_cast<PluginContainer*> (chain->getProcessor (1));
    ASSERT_NE (now, nullptr);
    EXPECT_EQ (now->getId(), id);
    EXPECT_EQ (now->getPluginDescription().name, replacement.name);
    EXPECT_EQ (now->getParentChain(), chain);
    EXPECT_TRUE (now->isInChain());
    // Still three: the new plug-in is registered and the old one is off the list.
    EXPECT_EQ (rig.plugins().getNumPlugins(), 3);
}

//==============================================================================
TEST_F (PluginLifecycleTest, RestoringAMissingPluginAndDecliningGivesNoneAfterPluginMissing)
{
    Rig rig;
    juce::ValueTree element (IDs::Plugin);
    // The element names a type that the catalogue does not have, which sends restorePlugin down
    // its path for a missing plug-in.
    element.setProperty (IDs::pluginTypeId, "VST3-Nowhere-1234abcd-5678", nullptr);
    element.setProperty (IDs::pluginTypeName, "Nowhere", nullptr);
    element.setProperty (IDs::pluginName, "My Nowhere", nullptr);
    element.setProperty (IDs::pluginUid, (juce::int64) 777, nullptr);

    for (bool answer : { false, true })   // without a chooser, "OK" finds nothing either
    {
        SCOPED_TRACE (answer ? "OK" : "Cancel");
        rig.prompts.answerYes = answer;
        rig.prompts.questions.clear();
        rig.prompts.warnings.clear();

        EXPECT_EQ (rig.dm->restorePlugin (element, true, true, false, nullptr), nullptr);
        // The two bars at the end stand for two empty button labels. The type name comes first
        // here with the given name in brackets, and the warning below has them the other way
        // round.
        EXPECT_EQ (rig.prompts.questions, list ({ "Plugin not found|The plugin Nowhere(My Nowhere) could not be found on this "
                                                               "system. Do you want to select a different plugin to replace it with?||" }));
        EXPECT_EQ (rig.prompts.warnings, list ({ "Plugin missing|The plugin My Nowhere (Nowhere) can not be found on this "
                                                              "system and will not be loaded" }));
        EXPECT_EQ (rig.plugins().getNumPlugins(), 0);
        // A restore that gives up must not leave its stored id taken in the graph.
        EXPECT_FALSE (rig.router().hasNode (777));
    }
}

TEST_F (PluginLifecycleTest, RestoringKeepsTheStoredIdAndSettingsOrTakesANewId)
{
    Rig rig;
    auto* p = rig.dm->loadPlugin (rig.gain(), 9000, true, nullptr);
    ASSERT_NE (p, nullptr);
    p->setName ("Pad", false);
    p->setBypassed (true, false);
    firstParameter (*p).setValue (0.25f);

    juce::ValueTree element (IDs::Plugin);
    p->saveToTree (element);
    // The original has to go first so that 9000 is free again; with it still loaded, the restored
    // plug-in would be given another id.
    rig.dm->removePlugin (p, false);

    auto* kept = rig.dm->restorePlugin (element, true, true, false, nullptr);
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getId(), 9000u);
    EXPECT_EQ (kept->getName(), "Pad");
    EXPECT_TRUE (kept->isBypassed());
    EXPECT_NEAR (firstParameter (*kept).getValue(), 0.25f, 0.001f);
    EXPECT_EQ (rig.router().getProcessorForId (9000), kept);

    // The chain reader's form: a member with a new id, settings but not the name.
    auto* chain = rig.chains().createChain ("Keys");
    // Restored from the same element while the plug-in above still holds 9000. The chain is passed
    // along and becomes the parent, but the plug-in comes back without an owner and is inserted by
    // the caller.
    auto* member = rig.dm->restorePlugin (element, false, false, true, chain);
    ASSERT_NE (member, nullptr);
    chain->insertProcessor (std::unique_ptr<QvProcessorBase> (member), -1);
    EXPECT_NE (member->getId(), 9000u);
    EXPECT_TRUE (member->isBypassed());
    EXPECT_EQ (member->getParentChain(), chain);
    EXPECT_FALSE (rig.router().hasNode (member->getId()));
}

//==============================================================================
TEST_F (PluginLifecycleTest, InsertingBeforeOrAfterRepatchesAudioAroundTheNewPluginAndLeavesMidi)
{
    Rig rig;
    rig.openVirtual ("Virtual Stereo", 2, 2);
    auto& router = rig.router();
    ASSERT_NE (rig.dm->getMidiHandler().addInputDevice (-1, 10, "Keys", true), nullptr);

    // The MIDI plug-in is in the middle because it takes both audio and MIDI, so the test can see
    // that inserting moves the one and leaves the other.
    auto* existing = rig.dm->loadPlugin (rig.midi(), 0, true, nullptr);
    ASSERT_NE (existing, nullptr);
    const auto e = existing->getId();

    for (auto [s, sc, d, dc] : std::vector<Wire> { { 1u, 0, e, 0 }, { 1u, 1, e, 1 }, { e, 0, 2u, 0 }, { e, 1, 2u, 1 },
                                                   { 10u, midi, e, midi } })
        ASSERT_TRUE (router.setConnection (s, d, sc, dc, false));

    auto* before = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    // Takes over the audio sources of the existing plug-in: { 1u, 0, e, 0 } becomes { 1u, 0, b, 0
    // } followed by { b, 0, e, 0 }, and channel 1 goes the same way.
    rig.dm->insertPluginBefore (existing, before, 0);
    const auto b = before->getId();

    auto* after = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    rig.dm->insertPluginAfter (existing, after, 0);
    const auto a = after->getId();

    // Audio now runs from the device through b, e and a and back to the device, on both channels.
    // The direct wires of e to nodes 1 and 2 must be gone, and the MIDI wire still ends at e and
    // not at b.
    EXPECT_EQ (rig.allWires(), (std::set<Wire> { { 1u, 0, b, 0 }, { 1u, 1, b, 1 },
                                                 { b, 0, e, 0 }, { b, 1, e, 1 },
                                                 { e, 0, a, 0 }, { e, 1, a, 1 },
                                                 { a, 0, 2u, 0 }, { a, 1, 2u, 1 },
                                                 { 10u, midi, e, midi } }));

    const auto wires = rig.allWires();
    rig.dm->insertPluginBefore (existing, nullptr, 0);   // nothing chosen: nothing happens
    EXPECT_EQ (rig.allWires(), wires);
}

//==============================================================================
TEST_F (PluginLifecycleTest, MidiMuteTogglesAndCtrlOnAChainSolosIt)
{
    Rig rig;
    auto* keys = rig.chains().createChain ("Keys");
    auto* pads = rig.chains().createChain ("Pads");
    auto* k1 = rig.loadIntoChain (rig.gain(), *keys);
    auto* k2 = rig.loadIntoChain (rig.gain(), *keys);
    auto* p1 = rig.loadIntoChain (rig.gain(), *pads);
    auto* loose = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_TRUE (k1 && k2 && p1 && loose);

    // Empty modifiers mean a plain click, which toggles this plug-in's own mute and nothing else.
    rig.dm->toggleMidiMute (k1, {});
    EXPECT_TRUE (k1->isMidiMuted());
    rig.dm->toggleMidiMute (k1, {});
    EXPECT_FALSE (k1->isMidiMuted());

    // One member and the chain itself are muted beforehand, so the solo has to lift existing mutes
    // in its own chain and not only set them elsewhere.
    k2->setMidiMuted (true, false);
    keys->setMidiMuted (true, false);
    rig.dm->toggleMidiMute (keys, ctrl());

    EXPECT_FALSE (keys->isMidiMuted());
    EXPECT_FALSE (k1->isMidiMuted());
    EXPECT_FALSE (k2->isMidiMuted());
    // Solo works by muting the rest: the other chain, its member and the plug-in outside any
    // chain.
    EXPECT_TRUE (pads->isMidiMuted());
    EXPECT_TRUE (p1->isMidiMuted());
    EXPECT_TRUE (loose->isMidiMuted());

    // The pop-up-menu button does the same; on a plug-in it solos the plug-in and
    // unmutes its chain, leaving other chains alone.
    rig.dm->toggleMidiMute (p1, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (p1->isMidiMuted());
    EXPECT_FALSE (pads->isMidiMuted());
    EXPECT_TRUE (k1->isMidiMuted());
    EXPECT_TRUE (k2->isMidiMuted());
    EXPECT_TRUE (loose->isMidiMuted());
    // The members of the other chain are muted one by one, but the chain's own flag stays as the
    // earlier solo left it.
    EXPECT_FALSE (keys->isMidiMuted());
}

// One plug-in sits in a chain and one in the graph. Chain members are no graph nodes, so a walk
// over the router's nodes alone would miss the first.
TEST_F (PluginLifecycleTest, PanicRequestsAllNotesOffOnEveryLoadedPlugin)
{
    Rig rig;
    auto* chain = rig.chains().createChain ("Keys");
    auto* member = rig.loadIntoChain (rig.midi(), *chain);
    auto* node = rig.dm->loadPlugin (rig.midi(), 0, true, nullptr);
    ASSERT_TRUE (member && node);
    // Makes sure the request below comes from the panic and was not there from the start.
    EXPECT_FALSE (member->getMidiProperties().isAllNotesOffRequested());

    rig.dm->midiPanic();

    EXPECT_TRUE (member->getMidiProperties().isAllNotesOffRequested());
    EXPECT_TRUE (node->getMidiProperties().isAllNotesOffRequested());
}

//==============================================================================
TEST_F (PluginLifecycleTest, TheMidiInputMenuListsEnabledInputsAndTicksTheConnectedOne)
{
    Rig rig;
    auto& handler = rig.dm->getMidiHandler();
    ASSERT_NE (handler.addInputDevice (-1, 10, "Keys", true), nullptr);
    // The last argument is the enabled flag; this input is registered but must not be offered in
    // the menu.
    ASSERT_NE (handler.addInputDevice (-1, 11, "Off", false), nullptr);
    ASSERT_NE (handler.addInputDevice (-1, 12, "Pads", true), nullptr);

    auto* p = rig.dm->loadPlugin (rig.midi(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    // Node 12 is the second enabled input, so a menu that just ticked its first entry would fail.
    ASSERT_TRUE (rig.router().setConnection (12, p->getId(), midi, midi, false));

    juce::PopupMenu menu;
    rig.dm->addMidiInputsToMenu (menu, p->getId());

    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        // Flattens an item into id, text and state, so the whole menu can be compared as one list.
        // The item id is the input's node id, with -1 for no connection.
        items.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " ticked" : "")
                   + (item.isEnabled ? "" : " disabled"));
    }

    // "Not Connected" comes first and carries no tick, as the plug-in has a source.
    EXPECT_EQ (items, list ({ "-1 Not Connected", "10 Keys", "12 Pads ticked" }));
}

TEST_F (PluginLifecycleTest, MenuItemsRenameDuplicateAndRemove)
{
    Rig rig;
    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);

    // The text the prompts give back when the rename item asks for a name.
    rig.prompts.typedText = "Bass";
    rig.dm->performPluginMenuItem (*p, PluginContainer::renamePluginItem, nullptr);
    EXPECT_EQ (p->getName(), "Bass");

    rig.dm->performPluginMenuItem (*p, PluginContainer::duplicatePluginItem, nullptr);
    EXPECT_EQ (rig.plugins().getNumPlugins(), 2);

    rig.prompts.answerYes = true;
    rig.dm->performPluginMenuItem (*p, PluginContainer::removePluginItem, nullptr);
    EXPECT_EQ (rig.plugins().getNumPlugins(), 1);
    // Only removing asks; renaming and duplicating have added nothing to the questions. The
    // pointer p is not used after the removal.
    EXPECT_EQ (rig.prompts.questions.size(), 1);
}

//==============================================================================
// With the main content component: the selection, the chain view and the plug-in
// windows of a replaced plug-in. Windows need a display.


TEST_F (PluginLifecycleTest, WithTheUserInterfacePluginsAreSelectedAndChainsMovedThroughIt)
{
    Rig rig;
    auto ui = std::make_unique<UiComponent> (rig.dm);
    auto* windows = ui->getPluginWindowManager();
    ASSERT_NE (windows, nullptr);
    EXPECT_EQ (rig.dm->getUiComponent(), ui.get());
    // The window manager doubles as the selection that the data module works with, so the cast to
    // that base is needed to compare the two pointers.
    EXPECT_EQ (rig.dm->getProcessorSelection(), static_cast<ProcessorSelection*> (windows));

    auto* p = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (p, nullptr);
    rig.dm->selectPlugin (p);
    EXPECT_EQ (windows->getSelectedProcessor(), p);
    rig.dm->selectPlugin (nullptr);   // none leaves the selection
    EXPECT_EQ (windows->getSelectedProcessor(), p);

    auto* a = rig.chains().createChain ("A");
    auto* b = rig.chains().createChain ("B");
    auto* view = ui->getChainView();
    ASSERT_NE (view, nullptr);
    // The view's rows follow the new chains by way of the message loop, so the test waits for both
    // before it moves one.
    ASSERT_TRUE (pumpUntil ([&] { return view->getNumRows() == 2; }));
    rig.dm->moveChainToIndex (b, 0);
    // The rows were A, B; moving B to index 0 pushes A down to row 1.
    EXPECT_EQ (view->getChainAtRow (0), b);
    EXPECT_EQ (view->getChainAtRow (1), a);

    // The interface is built on the data module, so it goes while the rig still exists.
    ui.reset();
}

TEST_F (PluginLifecycleTest, ReplacingAPluginWithAnOpenWindowOpensTheNewOnesWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "plug-in windows need a display";

    Rig rig;
    rig.prompts.answerYes = true;
    auto ui = std::make_unique<UiComponent> (rig.dm);
    auto* windows = ui->getPluginWindowManager();

    auto* old = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (old, nullptr);
    const auto id = old->getId();
    windows->showPluginWindow (old);
    // The open window is the precondition: it is what makes the replacement open one for the new
    // plug-in.
    ASSERT_TRUE (windows->isPluginWindowOpen (old));

    const auto replacement = rig.midi();
    rig.dm->replacePlugin (old, &replacement);

    auto* now = rig.plugins().getPluginById ((int) id);
    ASSERT_NE (now, nullptr);
    EXPECT_EQ (now->getPluginDescription().name, replacement.name);
    // The manager and the plug-in each keep their own idea of whether the window is open, and both
    // have to agree on the new one.
    EXPECT_TRUE (windows->isPluginWindowOpen (now));
    EXPECT_TRUE (now->isWindowOpen());

    auto* set = windows->getCurrentViewSet();
    ASSERT_NE (set, nullptr);
    // The old pointer serves only as a key here. No entry in the current view set may still stand
    // for the replaced plug-in.
    EXPECT_EQ (set->findItemFor (old), nullptr);

    ui.reset();
}

//==============================================================================
namespace
{
    /** Answers the chooser call-out by picking the row of that name in the chooser's
        own list, or nothing when no name is set. */
    struct ChooserPrompts : ScriptedPrompts
    {
        // What the data module asked for at each call: the size it gave the chooser, the area to
        // point at, and whether the component was the plug-in menu.
        struct Call { int width, height; juce::Rectangle<int> area; bool isChooser; };

        std::unique_ptr<juce::PluginDescription> choosePlugin (juce::Component& chooser,
                                                               const juce::Rectangle<int>& area) override
        {
            auto* menu = dynamic_cast<PluginMenuComponent*> (&chooser);
            // Recorded before the early return, so a call that ends without a pick is counted as
            // well.
            calls.push_back ({ chooser.getWidth(), chooser.getHeight(), area, menu != nullptr });

            if (menu == nullptr || pick.isEmpty())
                return {};

            // Only the top-level rows of the tree are searched, by their unique name. Selecting
            // one the way a click would, with the others deselected, is what makes the menu's
            // getChosenPlugin return it; a name that matches no row selects nothing.
            for (auto* child : chooser.getChildren())
                if (auto* tree = dynamic_cast<juce::TreeView*> (child))
                    for (int i = 0; i < tree->getRootItem()->getNumSubItems(); ++i)
                        if (auto* row = tree->getRootItem()->getSubItem (i); row->getUniqueName() == pick)
                            row->setSelected (true, true);

            return menu->getChosenPlugin();
        }

        std::vector<Call> calls;
        juce::String pick;
    };
}

TEST_F (PluginLifecycleTest, ChooseAndLoadPluginLoadsThePickByTheUserWithTheDefaultPatch)
{
    // Declared before the rig and so destroyed after it, because the data module holds a plain
    // pointer to the prompts.
    ChooserPrompts prompts;
    Rig rig;
    rig.dm->setUserPrompts (&prompts);
    rig.openVirtual ("Virtual Stereo", 2, 2);
    // The returned descriptions are not needed; the calls are there to bring both plug-ins into
    // the catalogue that the chooser lists.
    rig.gain();
    rig.midi();

    // Only the output patch is switched on, so the wires expected below are the two to device node
    // 2 and nothing else.
    ScopedSetting in (IDs::defaultInputPatchCh, -1);
    ScopedSetting out (IDs::defaultOutputPatchCh, 0);
    ScopedSetting m (IDs::defaultMidiPatchCh, -1);
    juce::StringArray log;
    RecordingListener listener (log, {});
    rig.dm->addProcessorAddRemoveListener (&listener);

    prompts.pick = TestPluginPaths::midiName;
    auto* p = rig.dm->chooseAndLoadPlugin ({ 40, 50, 60, 70 }, nullptr);

    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getPluginDescription().descriptiveName, TestPluginPaths::midiName);
    ASSERT_EQ (prompts.calls.size(), 1u);
    EXPECT_TRUE (prompts.calls[0].isChooser);
    // The size used while there is no main component to measure.
    EXPECT_EQ (prompts.calls[0].width, 600);
    EXPECT_EQ (prompts.calls[0].height, 600);
    EXPECT_EQ (prompts.calls[0].area, juce::Rectangle<int> (40, 50, 60, 70));

    const auto id = p->getId();
    EXPECT_EQ (rig.router().getProcessorForId (id), p);
    EXPECT_EQ (rig.wiresOf (id), (std::set<Wire> { { id, 0, 2u, 0 }, { id, 1, 2u, 1 } }));
    EXPECT_EQ (log, list ({ "added:" + juce::String (id), "byUser:" + juce::String (id) }));

    rig.dm->removeProcessorAddRemoveListener (&listener);
}

TEST_F (PluginLifecycleTest, ChooseAndLoadPluginWithoutAPickLoadsNothing)
{
    // Kept outside the loop, so its count of calls covers both passes.
    ChooserPrompts chooserPrompts;   // shown, nothing picked

    for (bool withChooserPrompts : { false, true })   // the rig's own prompts show no chooser
    {
        SCOPED_TRACE (withChooserPrompts ? "nothing picked" : "no chooser shown");
        Rig rig;
        rig.gain();

        if (withChooserPrompts)
            rig.dm->setUserPrompts (&chooserPrompts);

        juce::StringArray log;
        RecordingListener listener (log, {});
        rig.dm->addProcessorAddRemoveListener (&listener);
        const auto nodesBefore = rig.router().getNumNodes();

        EXPECT_EQ (rig.dm->chooseAndLoadPlugin ({ 1, 2, 3, 4 }, nullptr), nullptr);
        EXPECT_EQ (rig.plugins().getNumPlugins(), 0);
        EXPECT_EQ (rig.router().getNumNodes(), nodesBefore);
        EXPECT_TRUE (log.isEmpty());

        rig.dm->removeProcessorAddRemoveListener (&listener);
    }

    // One call for two passes: the first pass went to the rig's own prompts, the second showed
    // this chooser.
    EXPECT_EQ (chooserPrompts.calls.size(), 1u);
}

TEST_F (PluginLifecycleTest, ChooseAndLoadPluginForAComponentPointsAtItAndLoadsIntoTheChain)
{
    ChooserPrompts prompts;
    Rig rig;
    rig.dm->setUserPrompts (&prompts);
    rig.gain();
    auto* chain = rig.chains().createChain ("Keys");

    juce::Component window, anchor;
    window.setBounds (100, 50, 800, 600);
    anchor.setBounds (10, 20, 30, 40);
    window.addAndMakeVisible (anchor);

    // Without a component there is nothing to point at, so the call ends before any chooser is
    // shown.
    EXPECT_EQ (rig.dm->chooseAndLoadPluginForComponent (nullptr, chain), nullptr);
    EXPECT_TRUE (prompts.calls.empty());

    prompts.pick = TestPluginPaths::gainName;
    auto* p = rig.dm->chooseAndLoadPluginForComponent (&anchor, chain);
    ASSERT_NE (p, nullptr);
    chain->insertProcessor (std::unique_ptr<QvProcessorBase> (p), -1);

    ASSERT_EQ (prompts.calls.size(), 1u);
    // The area is the anchor's place on the screen: its position 10, 20 inside the window plus the
    // window's own 100, 50 gives 110, 70, and the size stays 30 by 40.
    EXPECT_EQ (prompts.calls[0].area, juce::Rectangle<int> (110, 70, 30, 40));
    EXPECT_EQ (p->getParentChain(), chain);
    EXPECT_FALSE (rig.router().hasNode (p->getId()));
}

TEST_F (PluginLifecycleTest, ThePluginMenuTakes60By70PercentOfTheMainWindowOr600By600WithoutOne)
{
    ChooserPrompts prompts;
    Rig rig;
    rig.dm->setUserPrompts (&prompts);
    rig.gain();
    prompts.pick = TestPluginPaths::gainName;

    auto chosen = rig.dm->choosePluginFromMenu ({ 5, 6, 7, 8 });   // no user interface yet
    ASSERT_NE (chosen, nullptr);
    EXPECT_EQ (chosen->descriptiveName, TestPluginPaths::gainName);
    EXPECT_EQ (rig.plugins().getNumPlugins(), 0);   // chosen, not loaded

    juce::Component window, anchor;
    // An odd size makes the rounding visible: 60 percent of 1001 is 600.6 and 70 percent of 777 is
    // 543.9. Rounding to nearest would give 601 by 544, where 600 by 543 is expected.
    window.setBounds (100, 50, 1001, 777);
    auto ui = std::make_unique<UiComponent> (rig.dm);
    window.addAndMakeVisible (*ui);
    ui->addAndMakeVisible (anchor);
    ui->setBounds (0, 0, 1001, 777);
    anchor.setBounds (10, 20, 30, 40);

    // With no name set the chooser is still shown and recorded, but returns nothing, which is all
    // the size checks need.
    prompts.pick = {};
    EXPECT_EQ (rig.dm->choosePluginFromMenu ({ 5, 6, 7, 8 }), nullptr);
    EXPECT_EQ (rig.dm->choosePluginFromMenuForComponent (&anchor), nullptr);
    EXPECT_EQ (rig.dm->choosePluginFromMenuForComponent (nullptr), nullptr);

    struct Expected { int width, height; juce::Rectangle<int> area; };
    const Expected expected[] { { 600, 600, { 5, 6, 7, 8 } },
                                { 600, 543, { 5, 6, 7, 8 } },          // 600.6 x 543.9, truncated
                                { 600, 543, { 110, 70, 30, 40 } } };
    // Four requests but three calls: the one with a null component shows no chooser.
    ASSERT_EQ (prompts.calls.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (prompts.calls[i].isChooser);
        EXPECT_EQ (prompts.calls[i].width, expected[i].width);
        EXPECT_EQ (prompts.calls[i].height, expected[i].height);
        EXPECT_EQ (prompts.calls[i].area, expected[i].area);
    }

    // Takes the interface out of the window while both exist, then deletes it ahead of the data
    // module.
    window.removeAllChildren();
    ui.reset();
}

// The counterpart to the restore that gives up: here the question is answered with OK and the
// chooser has a pick, so a plug-in of another type takes the place of the missing one.
TEST_F (PluginLifecycleTest, RestoringAMissingPluginWithOkAndAPickedReplacementLoadsTheReplacement)
{
    ChooserPrompts prompts;
    Rig rig;
    rig.dm->setUserPrompts (&prompts);
    rig.midi();
    prompts.answerYes = true;
    prompts.pick = TestPluginPaths::midiName;

    juce::ValueTree element (IDs::Plugin);
    element.setProperty (IDs::pluginTypeId, "VST3-Nowhere-1234abcd-5678", nullptr);
    element.setProperty (IDs::pluginTypeName, "Nowhere", nullptr);
    element.setProperty (IDs::pluginName, "My Nowhere", nullptr);
    element.setProperty (IDs::pluginUid, (juce::int64) 777, nullptr);

    auto* p = rig.dm->restorePlugin (element, true, true, false, nullptr);

    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getPluginDescription().descriptiveName, TestPluginPaths::midiName);
    // The replacement takes over the stored id 777, so anything that refers to the missing plug-in
    // by its id finds the new one.
    EXPECT_EQ (p->getId(), 777u);
    EXPECT_EQ (rig.router().getProcessorForId (777), p);
    EXPECT_EQ (prompts.questions.size(), 1);
    EXPECT_TRUE (prompts.questions[0].startsWith ("Plugin not found|"));
    // The "Plugin missing" warning belongs to the case where nothing was loaded and must not
    // appear after a successful pick.
    EXPECT_TRUE (prompts.warnings.isEmpty());
    ASSERT_EQ (prompts.calls.size(), 1u);
    EXPECT_TRUE (prompts.calls[0].isChooser);
}

#endif
