// The patch grid's label areas on a real router: node order, the cell mapping with
// hidden groups, channel names and the highlight that follows the pointer.

#include "views/PatchGridTestRig.h"

using namespace PatchGridTestRig;

namespace
{
    using PatchGridLabelAreaTest = SettingsFolderTest;

    // Spells out the cells of one node as "node/channel", counted from zero: block (2, 4) gives
    // 2/0, 2/1, 2/2 and 2/3. This is the form that the lists from pinsOf() are compared with.
    juce::StringArray block (juce::uint32 nodeId, int channels)
    {
        juce::StringArray pins;

        for (int c = 0; c < channels; ++c)
            pins.add (juce::String (nodeId) + "/" + juce::String (c));

        return pins;
    }

    // Keeps the order of the blocks, which matters because a position in the joined list is a cell
    // index.
    juce::StringArray concat (std::initializer_list<juce::StringArray> blocks)
    {
        juce::StringArray all;

        for (auto& b : blocks)
            all.addArray (b);

        return all;
    }

    // One or two channels become mono or stereo. From three on the channels are discrete, because
    // JUCE's canonical set for three would be left, centre and right, not plain numbered channels.
    juce::AudioProcessor::BusesLayout layoutOf (int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (inputs <= 2 ? juce::AudioChannelSet::canonicalChannelSet (inputs) : juce::AudioChannelSet::discreteChannels (inputs));
        layout.outputBuses.add (outputs <= 2 ? juce::AudioChannelSet::canonicalChannelSet (outputs) : juce::AudioChannelSet::discreteChannels (outputs));
        return layout;
    }
}

TEST_F (PatchGridLabelAreaTest, CellsMapToNodeChannelsInOrderAndHiddenGroupsCloseTheGap)
{
    GridRig rig;
    auto* a = rig.addChain ("A");
    auto* b = rig.addChain ("B");
    ASSERT_TRUE (a != nullptr && b != nullptr);
    const auto cues = AudioCueEngine::nodeId;

    // The two sides have lists of their own because the audio cues are sources only: hiding them
    // shortens the sources and leaves the destinations as they were.
    struct Case { const char* name; bool hardware, chains, audioCues; juce::StringArray sources, destinations; };

    // Node 1 holds the four device inputs and node 2 the four device outputs. With all shown the
    // sources have 4 + 8 + 2 + 2 = 16 cells and the destinations 4 + 2 + 2 = 8.
    const Case cases[] =
    {
        { "all shown", true, true, true,
          concat ({ block (1, 4), block (cues, 8), block (a->getId(), 2), block (b->getId(), 2) }),
          concat ({ block (2, 4), block (a->getId(), 2), block (b->getId(), 2) }) },
        { "chains hidden", true, false, true,
          concat ({ block (1, 4), block (cues, 8) }),
          block (2, 4) },
        { "hardware hidden", false, true, true,
          concat ({ block (cues, 8), block (a->getId(), 2), block (b->getId(), 2) }),
          concat ({ block (a->getId(), 2), block (b->getId(), 2) }) },
        { "audio cues hidden", true, true, false,
          concat ({ block (1, 4), block (a->getId(), 2), block (b->getId(), 2) }),
          concat ({ block (2, 4), block (a->getId(), 2), block (b->getId(), 2) }) },
        { "only chains", false, true, false,
          concat ({ block (a->getId(), 2), block (b->getId(), 2) }),
          concat ({ block (a->getId(), 2), block (b->getId(), 2) }) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The areas live through all the cases, so each case sets every group again and does not
        // rely on the one before.
        for (auto* area : { &rig.sources, &rig.destinations })
        {
            area->setHardwareNodesVisible (c.hardware);
            area->setChainNodesVisible (c.chains);
        }

        // The cue node is switched directly and not through a setter of the area, so the area is
        // told to lay itself out again before its cells are read.
        rig.sources.findNode (cues)->setVisible (c.audioCues);
        rig.sources.resized();

        EXPECT_EQ (pinsOf (rig.sources), c.sources);
        EXPECT_EQ (pinsOf (rig.destinations), c.destinations);

        // Every cell names a channel whose cell is that cell again; hidden nodes have none.
        for (auto* area : { &rig.sources, &rig.destinations })
        {
            const auto& expected = area == &rig.sources ? c.sources : c.destinations;

            // With all shown, source cell 5 lies past the four device inputs, so it is channel 1
            // of the cue node, and asking for that channel has to give 5 again.
            for (int i = 0; i < expected.size(); ++i)
            {
                auto* node = area->getNodeAtCell (i);
                ASSERT_NE (node, nullptr);
                EXPECT_EQ (area->getCellIndex (node->getNodeId(), area->getChannelAtCell (i)), i);
            }

            // Valid cells run from 0 to one below the size of the list; the first index on either
            // side of that range has no node.
            EXPECT_EQ (area->getNodeAtCell (expected.size()), nullptr);
            EXPECT_EQ (area->getNodeAtCell (-1), nullptr);

            // Counting by node includes the hidden ones, which counting by cell passes over. A
            // cell index of -1 has to go with a hidden node and with no other.
            for (int n = 0; n < area->getNumNodes(); ++n)
            {
                auto* node = area->getNode (n);
                EXPECT_EQ (area->getCellIndex (node->getNodeId(), 0) == -1, ! node->isVisible());
            }
        }
    }
}

TEST_F (PatchGridLabelAreaTest, NodesComeAndGoWithTheirProcessorsAndKeepTheirPlace)
{
    GridRig rig;
    auto* a = rig.addChain ("A");
    auto* b = rig.addChain ("B");
    // The ids are copied now because B is deleted further down, and its id is still needed then to
    // look for the node.
    const auto idA = a->getId(), idB = b->getId();

    // Moving a chain elsewhere keeps its place here; a processor added twice has one node.
    rig.dm->moveChainToIndex (b, 0);
    // A already has a node from addChain(), so the count stays at four: device, cues, A and B.
    // That puts A at index 2 and B at 3, although B now comes first in the chain manager.
    rig.addToGrid (a);
    EXPECT_EQ (rig.sources.getNumNodes(), 4);
    EXPECT_EQ (rig.sources.getNode (2)->getNodeId(), idA);
    EXPECT_EQ (rig.sources.getNode (3)->getNodeId(), idB);

    // A is still alive here, so its node can be named by its processor. The two areas keep
    // separate nodes, and each has to be told.
    rig.sources.removeProcessorNode (a);
    rig.destinations.removeProcessorNode (a);
    EXPECT_EQ (pinsOf (rig.sources), concat ({ block (1, 4), block (AudioCueEngine::nodeId, 8), block (idB, 2) }));
    EXPECT_EQ (pinsOf (rig.destinations), concat ({ block (2, 4), block (idB, 2) }));

    // The chain manager tells of a removal once the chain is gone: its node goes too.
    rig.chains().removeChain (b, false);
    // No pointer can name the deleted chain any more. Null makes the area drop the node whose
    // processor is gone, while the device and cue nodes stay.
    rig.sources.removeProcessorNode (nullptr);
    EXPECT_EQ (rig.sources.findNode (idB), nullptr);
    EXPECT_EQ (pinsOf (rig.sources), concat ({ block (1, 4), block (AudioCueEngine::nodeId, 8) }));
}

TEST_F (PatchGridLabelAreaTest, ChannelNamesFollowNamesBusesAndTheDeviceLabels)
{
    GridRig rig;
    // Channel indices count from zero, so this labels the second input. The labels are set before
    // updateChannelNames(), and the name lists are read after it.
    rig.core().setInputChannelLabel (1, "Kick");
    rig.core().setOutputChannelLabel (0, "Main L");
    rig.core().updateChannelNames();

    // A missing node gives a list with the one entry "no node", so a comparison fails with a
    // readable text instead of following a null pointer.
    auto namesOf = [&] (PatchGridLabelArea& area, juce::uint32 id)
    {
        auto* node = area.findNode (id);
        return node != nullptr ? node->getPaintedChannelNames() : juce::StringArray ("no node");
    };

    // Device channels read exactly as the audio core keeps them.
    EXPECT_EQ (namesOf (rig.sources, 1), rig.core().getActiveInputNames());
    EXPECT_EQ (namesOf (rig.sources, 1)[1], "Kick");
    EXPECT_EQ (namesOf (rig.destinations, 2), rig.core().getActiveOutputNames());
    EXPECT_EQ (namesOf (rig.destinations, 2)[0], "Main L");
    EXPECT_EQ (namesOf (rig.sources, AudioCueEngine::nodeId), list ({ "Audio Cues 01", "Audio Cues 02", "Audio Cues 03", "Audio Cues 04",
                                                                       "Audio Cues 05", "Audio Cues 06", "Audio Cues 07", "Audio Cues 08" }));

    // One list of names serves both sides, since every case has as many inputs as outputs.
    struct Case { const char* name; int inputs, outputs; juce::StringArray sources; };

    // Two channels get L and R, except where the name already ends in the letter of that side:
    // "Bass R" gives "Bass R L" and "Bass R". One channel keeps the bare name, and three are
    // numbered from 01.
    const Case cases[] =
    {
        { "Keys",   2, 2, list ({ "Keys L", "Keys R" }) },
        { "Bass L", 2, 2, list ({ "Bass L", "Bass L R" }) },   // an "L" says nothing of the right side
        { "Bass R", 2, 2, list ({ "Bass R L", "Bass R" }) },
        { "Vox",    1, 1, list ({ "Vox" }) },
        { "Pad",    3, 3, list ({ "Pad 01", "Pad 02", "Pad 03" }) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The chain starts with another name and gets its layout and name afterwards, so the nodes
        // have to follow both changes.
        auto* chain = rig.addChain ("temporary");
        chain->applyChannelLayout (layoutOf (c.inputs, c.outputs));
        chain->setName (c.name, true);

        EXPECT_EQ (namesOf (rig.sources, chain->getId()), c.sources);
        EXPECT_EQ (namesOf (rig.destinations, chain->getId()), c.sources);
        // A node is one cell high for each channel: Vox takes one cell and Pad three.
        EXPECT_EQ (rig.sources.findNode (chain->getId())->getHeight(), c.outputs * cell);
    }

    // Ten channels count to two digits.
    auto* wide = rig.addChain ("Strings");
    wide->applyChannelLayout (layoutOf (10, 10));
    // Index 9 is the tenth channel. Its number already has two digits and gets no leading zero.
    EXPECT_EQ (namesOf (rig.sources, wide->getId())[9], "Strings 10");
    EXPECT_EQ (rig.sources.findNode (wide->getId())->getHeight(), 10 * cell);
}

#if CORVANE_HAVE_TEST_PLUGINS
TEST_F (PatchGridLabelAreaTest, PlugInBusesAfterTheFirstCarryTheBusName)
{
    GridRig rig;
    // Loaded outside any chain and then added to the grid by hand, so that the buses of the
    // plug-in itself show as a node.
    auto* plugin = rig.dm->loadPlugin (rig.describe ("VST3", TestPluginPaths::busesVst3), 0, true, nullptr);
    ASSERT_NE (plugin, nullptr);
    rig.addToGrid (plugin);
    const juce::String name = plugin->getName();

    // Loaded as a node of its own it takes nine channels; numbered, then the extra bus.
    EXPECT_EQ (rig.sources.findNode (plugin->getId())->getPaintedChannelNames()[8], name + " 09");
    // True addresses the input side and false the output side. With two channels in the main bus,
    // the two of the extra bus follow at indices 2 and 3 and carry the name of that bus.
    plugin->setMainBusChannels (2, true);
    plugin->setMainBusChannels (2, false);

    EXPECT_EQ (rig.destinations.findNode (plugin->getId())->getPaintedChannelNames(),
               list ({ name + " L", name + " R", name + " Side Chain L", name + " Side Chain R" }));
    EXPECT_EQ (rig.sources.findNode (plugin->getId())->getPaintedChannelNames(),
               list ({ name + " L", name + " R", name + " Aux L", name + " Aux R" }));

    // A mono main bus reads as the bare name.
    plugin->setMainBusChannels (1, false);
    EXPECT_EQ (rig.sources.findNode (plugin->getId())->getPaintedChannelNames()[0], name);
    // One main channel and the two of the Aux bus make three cells, so the height has followed the
    // narrower main bus.
    EXPECT_EQ (rig.sources.findNode (plugin->getId())->getHeight(), 3 * cell);
}
#endif

TEST_F (PatchGridLabelAreaTest, TheHighlightFollowsThePointerIntoOneNodeOnly)
{
    GridRig rig;
    auto* a = rig.addChain ("A");
    auto highlightOf = [] (PatchGridLabelArea& area, juce::uint32 id) { return area.findNode (id)->getHighlightOffset(); };

    // The cell is given as column, then row. Column 5 lies past the four device outputs, so it is
    // channel 1 of A; row 1 is channel 1 of the device inputs.
    rig.xpoints.mouseMove (mouseAt (rig.xpoints, centreOf (5, 1), {}, false));
    rig.settle();
    EXPECT_EQ (highlightOf (rig.sources, 1), 1 * cell);
    EXPECT_EQ (highlightOf (rig.destinations, a->getId()), 1 * cell);
    // An offset of -1 means no highlight, while 0 is a real one on the first channel.
    EXPECT_EQ (highlightOf (rig.destinations, 2), -1);

    // Into the next node of the rows: the first one clears.
    rig.xpoints.mouseMove (mouseAt (rig.xpoints, centreOf (0, 5), {}, false));
    // Row 5 is 5 - 4 = 1, the second audio cue, and column 0 is the first device output. Both
    // areas change node in this one move, so each has to clear the node it left.
    rig.settle();
    EXPECT_EQ (highlightOf (rig.sources, 1), -1);
    EXPECT_EQ (highlightOf (rig.sources, AudioCueEngine::nodeId), 1 * cell);
    EXPECT_EQ (highlightOf (rig.destinations, 2), 0);
    EXPECT_EQ (highlightOf (rig.destinations, a->getId()), -1);

    rig.xpoints.mouseExit (mouseAt (rig.xpoints, { -5.0f, -5.0f }, {}, false));
    rig.settle();

    // Goes through all the nodes of both areas, so a highlight left behind on any of them would
    // show.
    for (auto* area : { &rig.sources, &rig.destinations })
        for (int i = 0; i < area->getNumNodes(); ++i)
            EXPECT_EQ (area->getNode (i)->getHighlightOffset(), -1);
}
