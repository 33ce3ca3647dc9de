/*
 * Checks how Router makes, refuses, stores and recalls the wires between its nodes, and when it
 * tells its listeners. Most tests build a rig that owns a router and a change counter, add
 * processors under fixed ids, wire them silently and then call the operation under test. Results
 * are compared as whole sets of wires, so an unwanted extra or lost wire fails as well as a
 * missing one. Change messages are counted when a test dispatches them. The tests near the end
 * also run the router's audio and change its channel layout.
 */
#include <gtest/gtest.h>

#include "common/ChangeCounter.h"
#include "engine/AudioHardwareProcessor.h"
#include "engine/Identifiers.h"
#include "engine/PatchContainer.h"
#include "engine/Router.h"
#include "engine/RouterTestProcessors.h"
#include "engine/RouterWires.h"

namespace
{
    // Goes in a channel argument to name a node's MIDI pin. Both ends of a wire must use it or
    // neither: a MIDI source into an audio pin is refused, and so is the reverse.
    constexpr int midi = Router::midiChannel;
    using TestProcessor = RouterTest::Processor;
    using RouterWires::Wire;

    struct TestRig
    {
        // A two-in, two-out device, as the graph player would configure it, so that the
        // device nodes have channels.
        TestRig()
        {
            // The layout is set before the listener is added, so the counter is not attached
            // during this setup.
            router.setPlayConfigDetails (2, 2, 48000.0, 64);
            router.prepareToPlay (48000.0, 64);
            router.addChangeListener (&counter);
        }

        // The members are destroyed after this body runs, the counter before the router, so the
        // router must drop its pointer to the counter here.
        ~TestRig()  { router.removeChangeListener (&counter); }

        TestProcessor* add (juce::uint32 id, int ins, int outs, bool midiIn = true, bool midiOut = true, float level = 0.0f)
        {
            // The id is given twice on purpose: the processor carries its own, which
            // connectProcessors relies on, and the router files the node under the same number.
            // The router takes ownership, so the returned pointer is good only while the node
            // exists.
            auto p = std::make_unique<TestProcessor> (ins, outs, midiIn, midiOut, level);
            p->setId (id);
            auto* raw = p.get();
            router.addNode (std::move (p), id);
            return raw;
        }

        /** Two-in, two-out nodes that take and send MIDI. */
        void addStereo (std::initializer_list<juce::uint32> ids)
        {
            for (auto id : ids)
                add (id, 2, 2);
        }

        /** Makes every wire without a change message; true when all were made. */
        bool connect (std::initializer_list<Wire> list)
        {
            // The call stands before "&& all", so a refused wire does not stop the later ones from
            // being tried. A Wire is listed as source, channel, destination, channel, while
            // setConnection takes both ids first.
            bool all = true;

            for (const auto& [s, sc, d, dc] : list)
                all = router.setConnection (s, d, sc, dc, false) && all;

            return all;
        }

        void removeAllConnections()
        {
            // Counts down because removing an entry shifts those after it; the number of
            // connections is read once.
            for (int i = router.getNumConnections(); --i >= 0;)
                router.removeConnectionAt (i);
        }

        /** Delivers the pending change message, if any; returns how many arrived so far. */
        int changes()
        {
            // The count is never reset, so later checks in a test expect a running total: 1 after
            // a first operation, 2 after a second.
            router.dispatchPendingMessages();
            return counter.count;
        }

        // Returns a set, so the order in which wires were made plays no part in comparisons.
        std::set<Wire> wires() const    { return RouterWires::of (router); }

        Router router { nullptr };
        ChangeCounter counter;
    };
}

TEST (Router, MakesTheDeviceNodesAsNodes1And2)
{
    // A bare router with no play configuration: the device nodes must come from the constructor,
    // not from prepareToPlay.
    Router router (nullptr);

    ASSERT_EQ (router.getNumNodes(), 2);
    ASSERT_NE (router.getInputNode(), nullptr);
    ASSERT_NE (router.getOutputNode(), nullptr);
    EXPECT_EQ (router.getProcessorForId (1), router.getInputNode());
    EXPECT_EQ (router.getProcessorForId (2), router.getOutputNode());
    EXPECT_EQ (router.getInputNode()->getName(), "Audio Inputs");
    EXPECT_EQ (router.getOutputNode()->getName(), "Audio Outputs");
    EXPECT_TRUE (router.hasNode (1));
    EXPECT_FALSE (router.hasNode (3));
    EXPECT_EQ (router.getProcessorForId (3), nullptr);
    EXPECT_FALSE (router.isIsolated (1));
    // Asking about an id that has no node gives false, just as for a node that is not isolated.
    EXPECT_FALSE (router.isIsolated (99));

    // Clearing takes the device nodes away too, so the getters give null and the label lookup has
    // to cope without an input node.
    router.clear();
    EXPECT_EQ (router.getInputNode(), nullptr);
    EXPECT_EQ (router.getOutputNode(), nullptr);
    EXPECT_EQ (router.getInputChannelLabel (0), juce::String());
}

TEST (Router, SetConnectionRefusesBadRequestsAndSaysSo)
{
    // The fields follow setConnection's argument order: ids first, then channels. The messages
    // column shows that result and notification are separate: a loop or a missing node returns
    // false yet still sends one message, while a bad channel, a self connection, a duplicate or a
    // MIDI mismatch sends none.
    struct Case { const char* name; juce::uint32 s; juce::uint32 d; int sc; int dc; bool result; int messages; };

    const Case cases[] = {
        { "plain audio",            10, 11, 0, 1, true,  1 },
        { "plain MIDI",             10, 11, midi, midi, true, 1 },
        { "closes a loop",          12, 10, 0, 0, false, 1 },
        { "missing destination",    10, 99, 0, 0, false, 1 },
        { "missing source",         99, 11, 0, 0, false, 1 },
        { "source channel too high", 10, 11, 2, 0, false, 0 },
        { "negative channel",       10, 11, -1, 0, false, 0 },
        { "MIDI into audio pin",    10, 11, midi, 0, false, 0 },
        { "to itself",              10, 10, 0, 1, false, 0 },
        { "already there",          11, 12, 0, 0, false, 0 },
        { "MIDI into a non-MIDI node", 10, 13, midi, midi, false, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case, so the message count starts at 0 and no case sees the wires of
        // another.
        TestRig rig;
        rig.addStereo ({ 10, 11, 12 });
        // Node 13 has audio pins but no MIDI, so the MIDI request to it can fail only for its
        // missing MIDI input, not for a missing node.
        rig.add (13, 2, 2, false, false);
        // These wires set up two of the cases: 10 to 12 makes 12 to 10 a loop, and 11 to 12 on
        // channel 0 is the duplicate.
        ASSERT_TRUE (rig.connect ({ { 10, 0, 12, 0 }, { 11, 0, 12, 0 } }));   // 10 feeds 12
        const auto before = rig.wires();

        EXPECT_EQ (rig.router.setConnection (c.s, c.d, c.sc, c.dc, true), c.result);
        EXPECT_EQ (rig.changes(), c.messages);

        // After a refusal the whole set must match, so a request that removed something before
        // failing would be caught.
        if (c.result)
            EXPECT_TRUE (rig.router.isConnected (c.s, c.sc, c.d, c.dc));
        else
            EXPECT_EQ (rig.wires(), before);
    }
}

TEST (Router, SetConnectionWithoutNotifySendsNothing)
{
    TestRig rig;
    rig.add (10, 2, 2);
    rig.add (11, 2, 2);

    // With the last argument false, the success, the loop and the missing node are all silent,
    // although the last two would send a message if notification were on.
    EXPECT_TRUE (rig.router.setConnection (10, 11, 0, 0, false));
    EXPECT_FALSE (rig.router.setConnection (11, 10, 0, 0, false));   // loop
    EXPECT_FALSE (rig.router.setConnection (10, 99, 0, 0, false));
    EXPECT_EQ (rig.changes(), 0);
}

TEST (Router, RefusesAConnectionThatClosesALoop)
{
    TestRig rig;
    rig.addStereo ({ 10, 11, 12 });
    // The chain enters node 11 on channel 0 and leaves on channel 1, so loop detection has to
    // follow nodes, not single channels.
    ASSERT_TRUE (rig.connect ({ { 10, 0, 11, 0 }, { 11, 1, 12, 1 } }));

    // Any channel from the end of the chain back to its start closes the loop.
    EXPECT_FALSE (rig.router.setConnection (12, 10, 0, 1, true));
    // A MIDI wire counts towards a loop as well, although the chain itself is made of audio wires.
    EXPECT_FALSE (rig.router.connectMidi (12, 10, false, false));
    EXPECT_FALSE (rig.router.isConnected (12, 0, 10, 1));
    EXPECT_FALSE (rig.router.isConnected (12, midi, 10, midi));
    EXPECT_GE (rig.changes(), 1);

    // Parallel paths are no loop.
    EXPECT_TRUE (rig.router.setConnection (10, 12, 1, 0, true));
}

TEST (Router, SourceIdZeroClearsTheDestinationPin)
{
    TestRig rig;
    rig.addStereo ({ 10, 11, 12 });
    // Pin 0 of node 12 has two sources, so clearing it must remove both and not just the first one
    // found.
    rig.connect ({ { 10, 0, 12, 0 }, { 11, 1, 12, 0 }, { 11, 1, 12, 1 } });

    // Id 0 stands for "no source". Clearing counts as success and sends one message for the two
    // removed wires.
    EXPECT_TRUE (rig.router.setConnection (0, 12, 0, 0, true));
    EXPECT_EQ (rig.changes(), 1);
    EXPECT_EQ (rig.router.countConnectionsTo (12, 0), 0);
    EXPECT_EQ (rig.router.countConnectionsTo (12, 1), 1);   // other pins keep theirs

    // No source into a missing node is refused.
    EXPECT_FALSE (rig.router.setConnection (0, 99, 0, 0, true));
}

TEST (Router, ConnectionQueriesReadTheGraph)
{
    TestRig rig;
    rig.addStereo ({ 10, 11, 12 });
    // Pin 0 of node 10 feeds two nodes and pin 1 of node 12 has two sources, so counting and
    // finding the first are tested in both directions.
    rig.connect ({ { 10, 0, 11, 0 }, { 10, 0, 12, 1 }, { 11, 0, 12, 1 } });

    EXPECT_EQ (rig.router.countConnectionsFrom (10, 0), 2);
    EXPECT_EQ (rig.router.countConnectionsFrom (10, 1), 0);
    EXPECT_EQ (rig.router.countConnectionsTo (12, 1), 2);
    ASSERT_NE (rig.router.findFirstConnectionFrom (10, 0), nullptr);
    // The wire to 11 is both the first one made and the one with the lowest destination id, so
    // this does not tell which of the two orders the router keeps.
    EXPECT_EQ (rig.router.findFirstConnectionFrom (10, 0)->destNodeId, 11u);
    ASSERT_NE (rig.router.findFirstConnectionTo (12, 1), nullptr);
    EXPECT_EQ (rig.router.findFirstConnectionTo (12, 1)->sourceNodeId, 10u);
    EXPECT_EQ (rig.router.findFirstConnectionTo (12, 0), nullptr);

    auto from = rig.router.getConnectionsFromOutput (10, 0);
    ASSERT_EQ (from.size(), 2u);
    EXPECT_EQ (from[0].destNodeId, 11u);
    EXPECT_EQ (from[1].destNodeId, 12u);

    EXPECT_TRUE (rig.router.removeConnectionAndNotify (10, 0, 11, 0));
    EXPECT_EQ (rig.changes(), 1);
    // The wire is already gone, so the result is false, but the message is still sent and the
    // total rises to 2.
    EXPECT_FALSE (rig.router.removeConnectionAndNotify (10, 0, 11, 0));
    EXPECT_EQ (rig.changes(), 2);
}

TEST (Router, DisconnectOutputKeepsConnectionsIntoIsolatedProcessorsUnlessIncluded)
{
    TestRig rig;
    rig.add (10, 2, 2);
    rig.add (11, 2, 2)->setIsolated (true, false);
    rig.add (12, 2, 2);
    rig.connect ({ { 10, 0, 11, 0 }, { 10, 0, 12, 0 }, { 10, 1, 12, 1 } });

    // The third argument includes isolated destinations and the fourth asks for a message. Channel
    // 0 fed both 11 and 12; with false, only the wire to the isolated 11 survives.
    rig.router.disconnectOutput (10, 0, false, true);
    EXPECT_EQ (rig.changes(), 1);
    EXPECT_TRUE (rig.router.isConnected (10, 0, 11, 0));
    EXPECT_FALSE (rig.router.isConnected (10, 0, 12, 0));
    EXPECT_TRUE (rig.router.isConnected (10, 1, 12, 1));

    // Including isolated processors now removes the remaining wire. No message is asked for, so
    // the total stays at 1.
    rig.router.disconnectOutput (10, 0, true, false);
    EXPECT_FALSE (rig.router.isConnected (10, 0, 11, 0));
    EXPECT_EQ (rig.changes(), 1);

    // Removes the last wire from its destination end and notifies, which brings the total to 2.
    rig.router.disconnectInput (12, 1, true);
    EXPECT_EQ (rig.router.getNumConnections(), 0);
    EXPECT_EQ (rig.changes(), 2);
}

TEST (Router, MidiOperationsReplaceAndRequestNoteOffs)
{
    TestRig rig;
    // With no audio channels, these nodes can be joined to others by MIDI wires only.
    rig.add (10, 0, 0, false, true);   // MIDI sources
    rig.add (11, 0, 0, false, true);
    auto* synth = rig.add (20, 0, 2);
    auto* other = rig.add (21, 0, 2);

    EXPECT_TRUE (rig.router.connectMidi (10, 20, false, false));
    EXPECT_TRUE (rig.router.connectMidi (11, 20, false, false));
    EXPECT_EQ (rig.router.countConnectionsTo (20, midi), 2);
    // Adding a source beside an existing one cuts nothing off, so no note-off request is expected.
    EXPECT_FALSE (synth->tookNotesOffRequest());
    EXPECT_EQ (rig.changes(), 0);

    // Replacing the synth's sources ends its held notes first.
    EXPECT_TRUE (rig.router.connectMidi (11, 20, true, true));
    EXPECT_TRUE (synth->tookNotesOffRequest());
    EXPECT_EQ (rig.router.countConnectionsTo (20, midi), 1);
    EXPECT_TRUE (rig.router.isConnected (11, midi, 20, midi));
    EXPECT_GE (rig.changes(), 1);

    // Replacing a source's targets.
    EXPECT_TRUE (rig.router.connectMidiFrom (11, 21, false));
    // Node 11 still feeds 20 from the replacement above, so adding 21 makes two targets; the
    // replacing call below brings it back to one.
    EXPECT_EQ (rig.router.countConnectionsFrom (11, midi), 2);
    EXPECT_TRUE (rig.router.connectMidiFrom (11, 20, true));
    EXPECT_EQ (rig.router.countConnectionsFrom (11, midi), 1);
    EXPECT_TRUE (rig.router.isConnected (11, midi, 20, midi));
    EXPECT_FALSE (other->tookNotesOffRequest());

    // Into a node that takes no MIDI, and from one that sends none: refused.
    rig.add (30, 2, 2, false, false);
    EXPECT_FALSE (rig.router.connectMidi (10, 30, false, false));
    EXPECT_FALSE (rig.router.connectMidiFrom (30, 20, false));

    // Removing the synth's sources must leave a note-off request even without a change message,
    // since the sender can no longer end its held notes.
    rig.router.disconnectMidiInput (20, false);
    EXPECT_TRUE (synth->tookNotesOffRequest());
    EXPECT_EQ (rig.router.countConnectionsTo (20, midi), 0);

    // A missing node: nothing happens, nothing breaks.
    rig.router.disconnectMidiInput (77, true);
    // Replace and notify are both on, so the refusal must come before anything is done to a
    // destination that does not exist.
    EXPECT_FALSE (rig.router.connectMidi (10, 77, true, true));
}

TEST (Router, ConnectProcessorsConnectsTheChannelsBothHave)
{
    TestRig rig;
    auto* stereo = rig.add (10, 2, 2);
    auto* six = rig.add (11, 6, 6);

    // Two outputs meet six inputs, so the smaller count decides: channels 0 and 1 are joined and
    // inputs 2 to 5 stay free. Both wires together send one message.
    rig.router.connectProcessors (stereo, six);
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 10, 0, 11, 0 }, { 10, 1, 11, 1 } }));
    EXPECT_EQ (rig.changes(), 1);

    // The reverse would close a loop: refused channel by channel.
    rig.router.connectProcessors (six, stereo);
    // The count is still 2, so the refused attempts neither added wires nor disturbed the existing
    // ones.
    EXPECT_EQ (rig.router.getNumConnections(), 2);

    // From a processor with id 0 (not a node): the inputs are cleared instead.
    TestProcessor loose (2, 2);
    rig.router.connectProcessors (&loose, six);
    EXPECT_EQ (rig.router.getNumConnections(), 0);

    // Null on either side has to be tolerated. There is nothing to compare; the calls just have to
    // return.
    rig.router.connectProcessors (nullptr, six);
    rig.router.connectProcessors (stereo, nullptr);
}

TEST (Router, MoveConnectionsGivesTheNewProcessorTheOldOnesPatch)
{
    TestRig rig;
    rig.add (10, 2, 2);
    auto* oldOne = rig.add (11, 2, 2);
    auto* newOne = rig.add (12, 2, 2);
    rig.add (13, 2, 2);
    rig.connect ({ { 10, 0, 11, 0 }, { 10, 1, 11, 1 }, { 11, 0, 13, 1 } });
    rig.router.connectMidi (11, 13, false, false);

    // Both calls read the old processor's wires, so it must still be connected at this point. For
    // example, 10/0 to 11/0 yields 10/0 to 12/0, and 11/0 to 13/1 yields 12/0 to 13/1.
    rig.router.moveInputConnections (oldOne, newOne);
    rig.router.moveOutputConnections (oldOne, newOne);

    EXPECT_TRUE (rig.router.isConnected (10, 0, 12, 0));
    EXPECT_TRUE (rig.router.isConnected (10, 1, 12, 1));
    EXPECT_TRUE (rig.router.isConnected (12, 0, 13, 1));
    EXPECT_FALSE (rig.router.isConnected (12, midi, 13, midi));   // audio pins only
    EXPECT_TRUE (rig.router.isConnected (11, 0, 13, 1));          // the old one keeps its own
    // These calls take no notify argument and send nothing; a caller that needs listeners told
    // must see to it.
    EXPECT_EQ (rig.changes(), 0);

    // Since moving leaves the old processor wired, clearing it is a separate step. It covers audio
    // pins only.
    rig.router.disconnectAllInputs (oldOne);
    rig.router.disconnectAllOutputs (oldOne);
    EXPECT_EQ (rig.router.countConnectionsTo (11, 0) + rig.router.countConnectionsTo (11, 1), 0);
    EXPECT_EQ (rig.router.countConnectionsFrom (11, 0), 0);
    EXPECT_TRUE (rig.router.isConnected (11, midi, 13, midi));   // MIDI untouched

    rig.router.moveInputConnections (nullptr, newOne);
    rig.router.disconnectAllOutputs (nullptr);
}

TEST (Router, DisconnectDeviceOutputsRemovesEverythingIntoNode2)
{
    TestRig rig;
    rig.add (10, 2, 2);
    // The first wire leaves the device input node and must survive; the other two end at node 2
    // and must go.
    rig.connect ({ { 1, 0, 10, 0 }, { 10, 0, 2, 0 }, { 10, 1, 2, 1 } });

    rig.router.disconnectDeviceOutputs();
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 1, 0, 10, 0 } }));
    EXPECT_EQ (rig.changes(), 0);
}

TEST (Router, StoringTheAudioPatchOfAnUnconnectedGraphGivesOneEmptyPinPerOutput)
{
    TestRig rig;
    rig.add (10, 1, 3);
    rig.add (11, 4, 0);

    PatchContainer patch;
    patch.addConnection (77, 0, 78, 0);   // storing appends
    rig.router.storeAudioPatch (patch);

    const int deviceOutputs = rig.router.getInputNode()->getTotalNumOutputChannels();
    // One pin was there before, the device input node adds its outputs and node 10 adds three.
    // Node 11 has no outputs and adds none, whatever its four inputs.
    ASSERT_EQ (patch.getNumOutputPins(), 1 + deviceOutputs + 3);

    // Starts at 1 to skip the pin already in the container. The pins then follow node order, and
    // channel order within a node.
    int index = 1;
    for (int j = 0; j < deviceOutputs; ++j, ++index)
    {
        EXPECT_EQ (patch.getOutputPin (index)->nodeId, 1u);
        EXPECT_EQ (patch.getOutputPin (index)->channel, j);
    }
    for (int j = 0; j < 3; ++j, ++index)
    {
        EXPECT_EQ (patch.getOutputPin (index)->nodeId, 10u);
        EXPECT_EQ (patch.getOutputPin (index)->channel, j);
        EXPECT_EQ (patch.getOutputPin (index)->getNumConnections(), 0);
    }

    PatchContainer midiPatch;
    rig.router.storeMidiPatch (midiPatch);
    // A MIDI patch gets one pin for every node, the device nodes and the MIDI-less ones included.
    // Index 2 is therefore the third node, 10, after 1 and 2.
    ASSERT_EQ (midiPatch.getNumOutputPins(), rig.router.getNumNodes());
    EXPECT_EQ (midiPatch.getOutputPin (2)->nodeId, 10u);
    EXPECT_EQ (midiPatch.getOutputPin (2)->channel, midi);
}

TEST (Router, RecallRestoresAStoredPatchThroughATreeWithIdsAbove2To31)
{
    // Read as a signed 32-bit number this id would be -268435440, so saving and loading must bring
    // back the same unsigned value or the recall would not find the node.
    const juce::uint32 big = 0xF0000010u;
    TestRig rig;
    rig.add (big, 2, 2);
    rig.add (big + 1, 2, 2);
    rig.add (10, 0, 0, false, true);
    rig.connect ({ { 1, 0, big, 0 }, { 1, 1, big, 1 }, { big, 0, big + 1, 1 }, { big + 1, 1, 2, 0 } });
    rig.router.connectMidi (10, big, false, false);
    const auto stored = rig.wires();

    PatchContainer audio, midiPatch;
    rig.router.storeAudioPatch (audio);
    rig.router.storeMidiPatch (midiPatch);

    juce::ValueTree snapshot ("GlobalSnapshot");
    juce::ValueTree audioTree (IDs::AudioPatch), midiTree (IDs::MidiPatch);
    audio.saveToTree (audioTree);
    midiPatch.saveToTree (midiTree);
    snapshot.appendChild (audioTree, nullptr);
    snapshot.appendChild (midiTree, nullptr);

    // Rewire everything differently, then recall from the tree.
    rig.removeAllConnections();
    // The wire from big + 1 to big runs against the stored one, so the recall has to remove it
    // before it can make its own.
    rig.connect ({ { big + 1, 0, big, 0 }, { 1, 0, big + 1, 0 } });
    rig.router.connectMidi (10, big + 1, false, false);

    PatchContainer audioBack, midiBack;
    audioBack.loadFromTree (snapshot.getChildWithName (IDs::AudioPatch));
    midiBack.loadFromTree (snapshot.getChildWithName (IDs::MidiPatch));
    // After the patch come a filter for ids to leave out, then notify, include isolated
    // processors, and additive. An empty filter leaves nobody out.
    rig.router.recallPatch (audioBack, {}, true, false, false);
    rig.router.recallPatch (midiBack, {}, false, false, false);

    EXPECT_EQ (rig.wires(), stored);
    // Only the audio recall asked for a message, and it sends one however many wires it changed.
    EXPECT_EQ (rig.changes(), 1);
}

TEST (Router, RecallWithoutIsolatedProcessorsLeavesTheirConnectionsAlone)
{
    TestRig rig;
    rig.add (10, 2, 2);
    auto* isolated = rig.add (11, 2, 2);
    rig.add (12, 2, 2);
    rig.connect ({ { 10, 0, 11, 0 }, { 11, 0, 12, 0 }, { 10, 1, 12, 1 } });
    const auto stored = rig.wires();

    PatchContainer patch;
    // Stored before 11 is isolated, so the patch still holds wires into and out of it; it is the
    // recall that must skip them.
    rig.router.storeAudioPatch (patch);

    // Now 11 is isolated and rewired by hand; 10 and 12 are rewired too.
    rig.removeAllConnections();
    rig.connect ({ { 1, 0, 11, 1 }, { 11, 1, 2, 0 }, { 10, 1, 11, 1 }, { 10, 0, 2, 0 } });
    isolated->setIsolated (true, false);

    rig.router.recallPatch (patch, {}, false, false, false);

    // One isolated end is enough to protect a wire: 10/1 to 11/1 stays although 10 is not
    // isolated. The wire 10/0 to 2/0 has no isolated end and is not in the patch, so it goes. The
    // stored 10/0 to 11/0 is not made.
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 1, 0, 11, 1 }, { 11, 1, 2, 0 }, { 10, 1, 11, 1 },    // isolated: as they were
                                              { 10, 1, 12, 1 } }));                                  // recalled

    // Including the isolated ones restores them too.
    rig.router.recallPatch (patch, {}, false, true, false);
    // Now the wires made by hand around 11 are removed as well, so exactly the stored set remains.
    EXPECT_EQ (rig.wires(), stored);
}

TEST (Router, RecallSkipsExcludedProcessorsAndAddsWhenAdditive)
{
    TestRig rig;
    rig.addStereo ({ 10, 11, 12 });
    rig.connect ({ { 10, 0, 11, 0 }, { 10, 0, 12, 0 }, { 12, 1, 11, 1 } });

    PatchContainer patch;
    rig.router.storeAudioPatch (patch);
    rig.removeAllConnections();
    rig.connect ({ { 12, 0, 2, 0 } });

    // 12 is left out: its outputs stay, nothing goes into it.
    rig.router.recallPatch (patch, [] (juce::uint32 id) { return id == 12; }, false, false, false);
    // Three wires were stored. Only 10 to 11 comes back: 10 to 12 would enter the excluded node,
    // and 12/1 to 11/1 would leave it. The wire 12/0 to 2/0 is not in the patch but stays, because
    // it leaves 12.
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 10, 0, 11, 0 }, { 12, 0, 2, 0 } }));

    // Additive: everything stored is added, nothing is taken away.
    rig.router.recallPatch (patch, {}, false, false, true);
    // The two wires held back before are now added, and 10/0 to 11/0, which is already there, does
    // not appear twice or cause trouble.
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 10, 0, 11, 0 }, { 10, 0, 12, 0 }, { 12, 1, 11, 1 }, { 12, 0, 2, 0 } }));
}

TEST (Router, RecallReversesAConnectionThatCurrentlyRunsTheOtherWay)
{
    TestRig rig;
    rig.addStereo ({ 10, 11 });
    rig.connect ({ { 10, 0, 11, 0 } });

    PatchContainer patch;
    rig.router.storeAudioPatch (patch);

    // The forward wire has to go first, or the reversed one made next would itself be refused as a
    // loop.
    rig.router.disconnectOutput (10, 0, true, false);
    rig.connect ({ { 11, 0, 10, 0 } });

    // Node 10's pin comes first; the current 11 -> 10 must not block it.
    rig.router.recallPatch (patch, {}, false, false, false);
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 10, 0, 11, 0 } }));
}

TEST (Router, NodePatchesCarryOneNodesConnections)
{
    TestRig rig;
    rig.add (10, 2, 2);
    auto* node = rig.add (11, 2, 2);
    rig.add (12, 2, 2);
    rig.add (30, 0, 0, false, true);
    rig.connect ({ { 10, 0, 11, 0 }, { 10, 0, 11, 1 },   // two from one source pin
                   { 11, 1, 12, 0 },
                   { 10, 1, 12, 1 } });                  // not the node's
    rig.router.connectMidi (30, 11, false, false);
    rig.router.connectMidi (11, 12, false, false);

    PatchContainer audio, midiPatch;
    rig.router.storeNodeAudioPatch (node, audio);
    rig.router.storeNodeMidiPatch (node, midiPatch);
    // A null node adds nothing, so the container still has the four pins counted below.
    rig.router.storeNodeAudioPatch (nullptr, audio);

    // Two own output pins, then one pin per incoming connection.
    ASSERT_EQ (audio.getNumOutputPins(), 4);
    EXPECT_EQ (audio.getOutputPin (2)->nodeId, 10u);
    EXPECT_EQ (audio.getOutputPin (3)->nodeId, 10u);
    EXPECT_EQ (audio.getOutputPin (3)->getNumConnections(), 1);
    // Pin 0 is the node's own MIDI output and pin 1 is the wire from 30.
    ASSERT_EQ (midiPatch.getNumOutputPins(), 2);
    EXPECT_EQ (midiPatch.getOutputPin (1)->nodeId, 30u);

    const auto stored = rig.wires();
    // Wires that do not touch 11, such as 10/1 to 12/1, stay in place, which is why the full
    // stored set can be reached again from the node's two patches.
    rig.router.disconnectNode (11);
    // This wire runs against the stored 11/1 to 12/0, so applying the patch must clear the node's
    // audio before making the new wires.
    rig.connect ({ { 12, 0, 11, 0 } });   // things the patches replace
    rig.add (31, 0, 0, false, true);
    rig.router.connectMidi (31, 11, false, false);

    rig.router.applyNodeAudioPatch (11, audio);
    EXPECT_EQ (rig.changes(), 1);
    EXPECT_FALSE (rig.router.isConnected (12, 0, 11, 0));
    EXPECT_TRUE (rig.router.isConnected (31, midi, 11, midi));    // MIDI is left to the MIDI patch
    // The MIDI wire to 12 was lost with disconnectNode, and the audio patch must not bring it
    // back.
    EXPECT_FALSE (rig.router.isConnected (11, midi, 12, midi));
    EXPECT_TRUE (rig.router.isConnected (11, 1, 12, 0));
    rig.router.applyNodeMidiPatch (11, midiPatch);
    // The wire from 31 has been replaced by the stored one from 30, and every other wire is as it
    // was when stored.
    EXPECT_EQ (rig.wires(), stored);
    EXPECT_TRUE (node->tookNotesOffRequest());
}

TEST (Router, AnAudioPatchLeavesTheNodesMidiConnectionsAlone)
{
    TestRig rig;
    rig.addStereo ({ 10, 11, 12 });
    rig.connect ({ { 10, 0, 11, 0 } });
    rig.router.connectMidi (10, 11, false, false);
    rig.router.connectMidi (11, 12, false, false);

    // MIDI records in an audio patch are not made either.
    PatchContainer patch;
    patch.addConnection (11, 1, 12, 1);
    patch.addConnection (12, midi, 11, midi);
    rig.router.applyNodeAudioPatch (11, patch);

    // The audio wire 10/0 to 11/0 is gone because the patch has no record of it, while both MIDI
    // wires remain.
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 10, midi, 11, midi }, { 11, midi, 12, midi }, { 11, 1, 12, 1 } }));

    // An empty patch disconnects the node's audio only.
    rig.router.applyNodeAudioPatch (11, PatchContainer());
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 10, midi, 11, midi }, { 11, midi, 12, midi } }));
}

TEST (Router, ApplyingANodePatchSkipsIsolatedProcessors)
{
    TestRig rig;
    rig.add (10, 2, 2)->setIsolated (true, false);
    auto* node = rig.add (11, 2, 2);
    rig.add (12, 2, 2)->setIsolated (true, false);
    rig.add (13, 2, 2);
    rig.connect ({ { 10, 0, 11, 0 }, { 11, 0, 12, 0 }, { 11, 0, 13, 0 } });

    PatchContainer patch;
    rig.router.storeNodeAudioPatch (node, patch);
    rig.router.disconnectNode (11);

    rig.router.applyNodeAudioPatch (11, patch);
    // Disconnecting took all three wires away. The patch still lists them, but those with an
    // isolated neighbour, 10 as source and 12 as destination, are not made again.
    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 11, 0, 13, 0 } }));
}

TEST (Router, BadPatchesAndRequestsAreRefusedWithoutHarm)
{
    TestRig rig;
    rig.addStereo ({ 10, 11 });
    rig.connect ({ { 10, 0, 11, 0 } });
    const auto before = rig.wires();

    // Each pin below holds requests that setConnection would refuse; the patch functions must skip
    // them in the same way and not rely on the container to reject them.
    PatchContainer junk;
    auto pin = std::make_unique<PatchContainer::OutputPin> (99u, 0);        // missing source
    pin->addConnection (99, 0, 11, 1);
    junk.addOutputPin (std::move (pin));
    pin = std::make_unique<PatchContainer::OutputPin> (10u, -3);            // negative channel
    pin->addConnection (10, -3, 11, 1);
    junk.addOutputPin (std::move (pin));
    pin = std::make_unique<PatchContainer::OutputPin> (10u, 1);             // bad targets
    pin->addConnection (10, 1, 55, 0);
    pin->addConnection (10, 1, 11, 100000);
    pin->addConnection (10, 1, 11, midi);
    pin->addConnection (10, 1, 10, 0);
    junk.addOutputPin (std::move (pin));
    // A loop only while 10 to 11 exists, so this record depends on the recall below being additive
    // and keeping that wire.
    pin = std::make_unique<PatchContainer::OutputPin> (11u, 0);             // a loop
    pin->addConnection (11, 0, 10, 0);
    junk.addOutputPin (std::move (pin));

    // Additive mode removes nothing, so a difference in the set could come only from a junk record
    // that was accepted.
    rig.router.recallPatch (junk, {}, true, true, true);
    rig.router.applyNodeAudioPatch (77, junk);
    rig.router.applyNodeMidiPatch (77, junk);
    EXPECT_EQ (rig.wires(), before);

    // None of these calls has a node to work on, and one also passes a negative channel; the graph
    // must come out unchanged.
    rig.router.refreshNodeChannels (77);
    rig.router.disconnectOutput (77, 0, true, true);
    rig.router.disconnectInput (77, -1, true);
    EXPECT_FALSE (rig.router.removeConnectionAndNotify (77, 0, 78, 0));
    EXPECT_EQ (rig.wires(), before);
}

TEST (Router, RecalledPatchIsHeardAtTheDeviceOutput)
{
    TestRig rig;
    rig.add (10, 0, 2, false, false, 0.25f);   // 0.25 on channel 0, 0.5 on channel 1
    // Crosses the channels: the source's channel 1, at 0.5, goes to device output 0, so a recall
    // that mixed up channels would be heard as 0.25.
    rig.connect ({ { 10, 1, 2, 0 } });

    PatchContainer patch;
    rig.router.storeAudioPatch (patch);
    rig.router.disconnectOutput (10, 1, true, false);
    // Would put 0.25 on device output 1. The recall has to remove it, which is why silence is
    // expected there later.
    rig.connect ({ { 10, 0, 2, 1 } });
    rig.router.recallPatch (patch, {}, false, false, false);

    rig.router.buildRenderingSequence();    // as the pending rebuild would
    rig.router.resumeProcessing();
    EXPECT_TRUE (rig.router.isProcessingStarted());

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midiBuffer;
    buffer.clear();
    rig.router.processBlock (buffer, midiBuffer);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 10), 0.0f);

    rig.router.suspendProcessing();
    EXPECT_FALSE (rig.router.isProcessingStarted());
    // A suspended router must clear the buffer rather than leave it alone, so a sample of 1 is
    // planted and has to come back as 0.
    buffer.setSample (0, 10, 1.0f);
    rig.router.processBlock (buffer, midiBuffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.0f);
}

TEST (Router, RefreshNodeChannelsDropsConnectionsThatNoLongerFitAndReprepares)
{
    TestRig rig;
    auto* wide = rig.add (10, 4, 4);
    rig.add (11, 2, 2);
    // Two of the wires use channel 3 of node 10, once as input and once as output. They stop
    // fitting when the node shrinks from four channels to two; the other two still fit.
    rig.connect ({ { 11, 0, 10, 0 }, { 11, 1, 10, 3 }, { 10, 3, 2, 1 }, { 10, 1, 2, 0 } });
    // Has to run before the buffer check below, which needs a buffer sized for the four-channel
    // layout.
    rig.router.buildRenderingSequence();
    ASSERT_EQ (rig.router.getNodeForId (10)->getBufferNumChannels(), 4);

    // This changes the processor alone. The router keeps its old wires and buffer until
    // refreshNodeChannels is called for the node.
    wide->setPlayConfigDetails (2, 2, 48000.0, 64);
    ASSERT_EQ (wide->getTotalNumInputChannels(), 2);
    rig.router.refreshNodeChannels (10);

    EXPECT_EQ (rig.wires(), (std::set<Wire> { { 11, 0, 10, 0 }, { 10, 1, 2, 0 } }));
    EXPECT_EQ (rig.router.getNodeForId (10)->getBufferNumChannels(), 2);
    EXPECT_TRUE (rig.router.getNodeForId (10)->isPrepared());
    // Wires were dropped, yet no message is sent.
    EXPECT_EQ (rig.changes(), 0);
}

TEST (Router, ConnectionsToADeviceNotYetOpenAreKeptMadeWhenItOpensAndSavedUnchanged)
{
    // the patch of a project saved with a stereo device
    PatchContainer stored;
    {
        // The rig lives in its own scope, so the stored patch is all that remains of the first
        // session.
        TestRig rig;
        rig.add (20, 2, 2);
        ASSERT_TRUE (rig.connect ({ { 1, 0, 20, 0 }, { 1, 1, 20, 1 }, { 20, 0, 2, 0 }, { 20, 1, 2, 1 } }));
        rig.router.storeAudioPatch (stored);
    }

    // opened while no device is open: the device nodes have no channels
    Router router (nullptr);
    router.setPlayConfigDetails (0, 0, 48000.0, 64);
    router.prepareToPlay (48000.0, 64);
    auto chain = std::make_unique<TestProcessor> (2, 2, true, true, 0.0f);
    chain->setId (20);
    router.addNode (std::move (chain), 20);

    router.recallPatch (stored, {}, false, false, false);
    EXPECT_TRUE (RouterWires::of (router).empty());
    // All four stored wires have a device node at one end, so none can be made yet and all four
    // are held back.
    EXPECT_EQ (router.getNumPendingHardwareConnections(), 4);

    // saved before the device opens: the connections are still in the file
    PatchContainer saved;
    // Storing has to write the held-back wires along with the real ones, of which there are none
    // here; otherwise saving now would lose the patch.
    router.storeAudioPatch (saved);
    juce::ValueTree savedTree (IDs::AudioPatch), storedTree (IDs::AudioPatch);
    saved.saveToTree (savedTree);
    // A second router with the device open from the start shows what the saved patch contains,
    // without help from the wires the first router is holding.
    Router check (nullptr);
    check.setPlayConfigDetails (2, 2, 48000.0, 64);
    check.prepareToPlay (48000.0, 64);
    auto other = std::make_unique<TestProcessor> (2, 2, true, true, 0.0f);
    other->setId (20);
    check.addNode (std::move (other), 20);
    PatchContainer reloaded;
    reloaded.loadFromTree (savedTree);
    check.recallPatch (reloaded, {}, false, false, false);
    const std::set<Wire> expected { { 1, 0, 20, 0 }, { 1, 1, 20, 1 }, { 20, 0, 2, 0 }, { 20, 1, 2, 1 } };
    EXPECT_EQ (RouterWires::of (check), expected);

    // the device opens with two channels each way
    router.setPlayConfigDetails (2, 2, 48000.0, 64);
    router.prepareToPlay (48000.0, 64);
    EXPECT_EQ (RouterWires::of (router), expected);
    // The waiting list must be empty afterwards, so the wires are not both made and still pending.
    EXPECT_EQ (router.getNumPendingHardwareConnections(), 0);
}
