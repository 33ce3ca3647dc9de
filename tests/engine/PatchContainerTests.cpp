/*
 * Exercises the patch container on bare node ids and channels, with no audio nodes behind them.
 * Connections go in one by one or as a list, are read back through the container's counts and
 * lookups, and a change listener counts the messages that edits send. The saving tests write a
 * patch to a value tree, load it into a container and compare pins and records in stored order.
 * Because messages are asynchronous, a test must deliver after an operation before it reads the
 * count.
 */
#include <gtest/gtest.h>

#include "engine/Identifiers.h"
#include "engine/PatchContainer.h"

namespace
{
    // Both ends of a MIDI connection carry this channel, so connectMidiFromOutput (10, 20, false)
    // is found again with countTargets (10, midi).
    constexpr int midi = PatchContainer::midiChannel;

    // Registers itself on construction and unregisters on destruction through a plain reference.
    // Declare it after the container it watches, so that it is destroyed first.
    struct ChangeCounter : public juce::ChangeListener
    {
        explicit ChangeCounter (PatchContainer& c) : container (c)   { container.addChangeListener (this); }
        ~ChangeCounter() override                                    { container.removeChangeListener (this); }

        // Change messages are asynchronous; delivering the pending one here lets a
        // test count one message per operation.
        int deliver()
        {
            container.dispatchPendingMessages();
            // A running total: after two operations, each followed by a delivery, the second call
            // returns 2. Two operations before one delivery would merge into a single callback.
            return count;
        }

        /** Delivers what is pending and starts counting again from zero. */
        void restart()
        {
            // Without this delivery a message left over from the test's setup would arrive after
            // the reset and be counted.
            deliver();
            count = 0;
        }

        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }

        PatchContainer& container;
        int count = 0;
    };

    // Fields stand in the argument order of addConnection, source before destination; the brace
    // lists in the tests depend on that order.
    struct Record { juce::uint32 s; int sc; juce::uint32 d; int dc; };

    // Adds in list order, which decides the pin order and the order of records within a pin.
    void addConnections (PatchContainer& patch, std::initializer_list<Record> records)
    {
        for (const auto& r : records)
            patch.addConnection (r.s, r.sc, r.d, r.dc);
    }

    // Copies a pin's records in stored order, so a comparison of two results also compares their
    // order.
    std::vector<Record> recordsOf (const PatchContainer::OutputPin& pin)
    {
        std::vector<Record> r;
        for (auto& c : pin.connections)
            r.push_back ({ c.sourceNodeId, c.sourceChannel, c.destNodeId, c.destChannel });
        return r;
    }

    // Compares pins and records by position, so equal contents in another order fail. A fatal
    // failure leaves only this helper; the calling test goes on.
    void expectSameContents (const PatchContainer& a, const PatchContainer& b)
    {
        // Fatal, because the loop takes pins from both containers with the first one's count, and
        // an index past the end yields null.
        ASSERT_EQ (a.getNumOutputPins(), b.getNumOutputPins());

        for (int i = 0; i < a.getNumOutputPins(); ++i)
        {
            SCOPED_TRACE ("pin " + std::to_string (i));
            auto* pa = a.getOutputPin (i);
            auto* pb = b.getOutputPin (i);
            EXPECT_EQ (pa->nodeId, pb->nodeId);
            EXPECT_EQ (pa->channel, pb->channel);

            auto ra = recordsOf (*pa), rb = recordsOf (*pb);
            // Fatal, because the loop below indexes both vectors with the first one's size.
            ASSERT_EQ (ra.size(), rb.size());

            for (size_t j = 0; j < ra.size(); ++j)
            {
                EXPECT_EQ (ra[j].s, rb[j].s);
                EXPECT_EQ (ra[j].sc, rb[j].sc);
                EXPECT_EQ (ra[j].d, rb[j].d);
                EXPECT_EQ (ra[j].dc, rb[j].dc);
            }
        }
    }
}

TEST (PatchContainer, AddingTheSameConnectionTwiceKeepsOneRecordAndNotifiesTwice)
{
    PatchContainer patch;
    ChangeCounter counter (patch);

    patch.addConnection (5, 0, 7, 1);
    EXPECT_EQ (counter.deliver(), 1);
    patch.addConnection (5, 0, 7, 1);
    // The repeated connection stores nothing new, yet a second message goes out.
    EXPECT_EQ (counter.deliver(), 2);

    ASSERT_EQ (patch.getNumOutputPins(), 1);
    EXPECT_EQ (patch.countTargets (5, 0), 1);
    EXPECT_TRUE (patch.isConnected (5, 0, 7, 1));
    EXPECT_FALSE (patch.isConnected (5, 0, 7, 0));
}

TEST (PatchContainer, GroupsRecordsUnderTheFirstPinOfTheirSource)
{
    PatchContainer patch;
    // Makes three pins in order of first appearance: 5/0 with two records, 6/0 and 5/1 with one
    // each. The third record joins the first pin although 6/0 came between them.
    addConnections (patch, { { 5, 0, 7, 0 }, { 6, 0, 7, 0 }, { 5, 0, 8, 1 }, { 5, 1, 8, 0 } });

    ASSERT_EQ (patch.getNumOutputPins(), 3);
    EXPECT_EQ (patch.countTargets (5, 0), 2);
    EXPECT_EQ (patch.countTargets (5, 1), 1);
    EXPECT_EQ (patch.countTargets (9, 0), 0);
    EXPECT_EQ (patch.countSources (7, 0), 2);
    EXPECT_EQ (patch.countSources (8, 0), 1);
    EXPECT_EQ (patch.countSources (8, 5), 0);

    auto* from = patch.findConnectionFrom (5, 0);
    ASSERT_NE (from, nullptr);
    // Of the two records under 5/0, the one added first is returned, so the target is 7 and not 8.
    EXPECT_EQ (from->destNodeId, 7u);

    auto* to = patch.findConnectionTo (8, 1);
    ASSERT_NE (to, nullptr);
    EXPECT_EQ (to->sourceNodeId, 5u);

    EXPECT_EQ (patch.findConnectionTo (99, 0), nullptr);
    // The indices are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ (patch.getOutputPin (3), nullptr);
    EXPECT_EQ (patch.getOutputPin (-1), nullptr);
}

// Pins handed over whole are not merged by key, unlike records added through addConnection, so two
// pins for 3/0 can stand side by side.
TEST (PatchContainer, CountTargetsUsesTheFirstOfTwoPinsWithTheSameKey)
{
    PatchContainer patch;
    auto first = std::make_unique<PatchContainer::OutputPin> (3u, 0);
    first->addConnection (3, 0, 4, 0);
    auto second = std::make_unique<PatchContainer::OutputPin> (3u, 0);
    second->addConnection (3, 0, 4, 1);
    second->addConnection (3, 0, 5, 0);
    patch.addOutputPin (std::move (first));
    patch.addOutputPin (std::move (second));
    // A null pin is ignored: the count below stays at 2.
    patch.addOutputPin (nullptr);

    EXPECT_EQ (patch.getNumOutputPins(), 2);
    // Only the first pin's record counts; adding up both pins would give 3.
    EXPECT_EQ (patch.countTargets (3, 0), 1);
    EXPECT_EQ (patch.countSources (5, 0), 1);   // sources are counted over every pin
}

TEST (PatchContainer, RemoveInputConnectionDeletesOneRecordOfAPinFedByTwoSources)
{
    PatchContainer patch;
    ChangeCounter counter (patch);
    addConnections (patch, { { 5, 0, 7, 0 }, { 6, 0, 7, 0 } });
    counter.restart();

    // The search is by destination, and the pin of source 5 comes first, so its record goes and
    // the one from 6 remains.
    patch.removeInputConnection (7, 0, true);
    EXPECT_EQ (counter.deliver(), 1);
    EXPECT_EQ (patch.countSources (7, 0), 1);
    EXPECT_FALSE (patch.isConnected (5, 0, 7, 0));
    EXPECT_TRUE (patch.isConnected (6, 0, 7, 0));
    EXPECT_EQ (patch.getNumOutputPins(), 2);     // the emptied pin stays
    EXPECT_EQ (patch.countTargets (5, 0), 0);

    patch.removeInputConnection (42, 0, true);   // nothing found, nothing sent
    EXPECT_EQ (counter.deliver(), 1);
}

TEST (PatchContainer, RemoveOutputConnectionsDeletesTheFirstPinAndNotifiesEvenWhenMissing)
{
    PatchContainer patch;
    ChangeCounter counter (patch);
    addConnections (patch, { { 5, 0, 7, 0 }, { 5, 0, 8, 0 }, { 6, 0, 7, 0 } });
    counter.restart();

    patch.removeOutputConnections (5, 0, true);
    EXPECT_EQ (counter.deliver(), 1);
    ASSERT_EQ (patch.getNumOutputPins(), 1);
    // Both records of 5/0 went with their pin, and the pin of 6 moved up to index 0.
    EXPECT_EQ (patch.getOutputPin (0)->nodeId, 6u);

    patch.removeOutputConnections (99, 0, true);
    EXPECT_EQ (counter.deliver(), 2);
    // With false as the last argument the pin is still deleted, but no message is sent.
    patch.removeOutputConnections (6, 0, false);
    EXPECT_EQ (counter.deliver(), 2);
    EXPECT_EQ (patch.getNumOutputPins(), 0);
}

TEST (PatchContainer, ConnectOperationsReplaceOnlyWhenAsked)
{
    PatchContainer patch;

    patch.connectAudioFromOutput (5, 0, 7, 0, false);
    patch.connectAudioFromOutput (5, 0, 8, 0, false);
    EXPECT_EQ (patch.countTargets (5, 0), 2);
    // Replacing drops both earlier targets, 7 and 8, before 9 is connected.
    patch.connectAudioFromOutput (5, 0, 9, 0, true);
    EXPECT_EQ (patch.countTargets (5, 0), 1);
    EXPECT_TRUE (patch.isConnected (5, 0, 9, 0));

    patch.connectAudioToInput (6, 1, 9, 0, false);
    EXPECT_EQ (patch.countSources (9, 0), 2);
    patch.connectAudioToInput (6, 2, 9, 0, true);   // replaces the first source found
    // Sources 5/0 and 6/1 fed this input. The first is replaced by 6/2, so the count stays at 2.
    EXPECT_EQ (patch.countSources (9, 0), 2);
    EXPECT_FALSE (patch.isConnected (5, 0, 9, 0));
    EXPECT_TRUE (patch.isConnected (6, 2, 9, 0));

    patch.connectMidiFromOutput (10, 20, false);
    patch.connectMidiFromOutput (10, 21, false);
    EXPECT_EQ (patch.countTargets (10, midi), 2);
    patch.connectMidiFromOutput (10, 22, true);
    EXPECT_EQ (patch.countTargets (10, midi), 1);

    // Node 22 was fed by node 10; replacing leaves 11 as its only source.
    patch.connectMidiToInput (11, 22, true);
    EXPECT_EQ (patch.countSources (22, midi), 1);
    EXPECT_TRUE (patch.isConnected (11, midi, 22, midi));

    patch.removeMidiConnection (11, 22);
    EXPECT_FALSE (patch.isConnected (11, midi, 22, midi));
    patch.removeMidiConnection (11, 99);             // nothing there, nothing happens
    patch.removeMidiConnection (77, 22);
}

TEST (PatchContainer, RoundTripKeepsPinAndRecordOrderAndIdsAbove2To31)
{
    const juce::uint32 big = 0xF0000001u;    // above 2147483647
    const juce::uint32 top = 0xFFFFFFFFu;

    PatchContainer patch;
    // Five records under three pins: big/1 and 1/0 with two records each, top with one. With the
    // empty pin and the caller's child the tree ends up with five children.
    addConnections (patch, { { big, 1, 2, 0 }, { 1, 0, big, 1 }, { big, 1, top, 0 }, { 1, 0, 2, 0 }, { top, midi, big, midi } });
    patch.addOutputPin (std::make_unique<PatchContainer::OutputPin> (7u, 3));   // an empty pin

    juce::ValueTree tree (IDs::AudioPatch);
    tree.appendChild (juce::ValueTree ("callerChild"), nullptr);
    patch.saveToTree (tree);

    // The container only appends; the caller's own child stays first.
    ASSERT_EQ (tree.getNumChildren(), 5);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "callerChild");
    auto firstPin = tree.getChild (1);
    EXPECT_EQ (firstPin.getType(), IDs::outputs);
    // The id needs 64 bits: as a 32-bit int, 0xF0000001 would be stored as -268435455.
    EXPECT_TRUE (firstPin[IDs::nodeId].isInt64());
    EXPECT_EQ ((juce::int64) firstPin[IDs::nodeId], (juce::int64) big);
    EXPECT_TRUE (firstPin[IDs::channelId].isInt());
    // The second record of the pin big/1, which leads to top.
    auto point = firstPin.getChild (1);
    EXPECT_EQ (point.getType(), IDs::point);
    EXPECT_TRUE (point[IDs::inputNodeId].isInt64());
    EXPECT_EQ ((juce::int64) point[IDs::inputNodeId], (juce::int64) top);
    EXPECT_TRUE (point[IDs::isMidi].isBool());

    // Through the binary stream too, as projects store it.
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    auto reread = juce::ValueTree::readFromData (out.getData(), out.getDataSize());
    // Loading does not check child types, so the caller's child would come back as an extra empty
    // pin.
    reread.removeChild (0, nullptr);

    PatchContainer loaded;
    loaded.loadFromTree (reread);
    expectSameContents (patch, loaded);
    EXPECT_TRUE (loaded.isConnected (top, midi, big, midi));
    EXPECT_EQ (loaded.countTargets (big, 1), 2);
}

TEST (PatchContainer, LoadingAppendsWithoutMergingOrNotifying)
{
    PatchContainer patch;
    patch.addConnection (5, 0, 7, 0);
    juce::ValueTree tree (IDs::MidiPatch);
    patch.saveToTree (tree);

    // Attached after the first connection is made, so that edit cannot add to the count.
    ChangeCounter counter (patch);
    patch.loadFromTree (tree);
    EXPECT_EQ (counter.deliver(), 0);
    ASSERT_EQ (patch.getNumOutputPins(), 2);
    EXPECT_EQ (patch.getOutputPin (1)->nodeId, 5u);
    // The loaded pin stands beside the existing one with the same key, and only the first is
    // counted.
    EXPECT_EQ (patch.countTargets (5, 0), 1);

    patch.clear();
    EXPECT_EQ (patch.getNumOutputPins(), 0);
    EXPECT_EQ (counter.deliver(), 0);
}

TEST (PatchContainer, ReadsOddTreesAsZeroFieldsAndSignExtendedIdsAsUnsigned)
{
    juce::ValueTree tree ("anything");
    juce::ValueTree pin ("notOutputs");                 // types are not checked
    pin.setProperty (IDs::nodeId, (juce::int64) -2, nullptr);   // an older sign-extended id
    pin.setProperty (IDs::channelId, "garbage", nullptr);
    juce::ValueTree point ("whatever");
    point.setProperty (IDs::inputNodeId, 1.0e300, nullptr);     // out of every integer range
    // 2 to the power of 40 is clamped to the largest int; keeping only the low 32 bits would give
    // 0.
    point.setProperty (IDs::inputChannelId, (juce::int64) 1 << 40, nullptr);
    pin.appendChild (point, nullptr);
    tree.appendChild (pin, nullptr);
    tree.appendChild (juce::ValueTree ("empty"), nullptr);

    PatchContainer patch;
    patch.loadFromTree (tree);

    ASSERT_EQ (patch.getNumOutputPins(), 2);
    auto* p = patch.getOutputPin (0);
    // -2 taken modulo 2 to the power of 32 is 0xFFFFFFFE.
    EXPECT_EQ (p->nodeId, 0xFFFFFFFEu);
    EXPECT_EQ (p->channel, 0);
    ASSERT_EQ (p->getNumConnections(), 1);
    auto* c = p->getConnection (0);
    // The point has no source property, and the record reads zero instead of taking over its pin's
    // id.
    EXPECT_EQ (c->sourceNodeId, 0u);
    EXPECT_EQ (c->destNodeId, 0u);
    EXPECT_EQ (c->destChannel, std::numeric_limits<int>::max());
    EXPECT_EQ (p->getConnection (1), nullptr);
    // The child without properties still becomes a pin, with id 0 and no records.
    EXPECT_EQ (patch.getOutputPin (1)->nodeId, 0u);
    EXPECT_EQ (patch.getOutputPin (1)->getNumConnections(), 0);
}
