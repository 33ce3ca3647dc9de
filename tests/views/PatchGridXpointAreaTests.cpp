// The crosspoints on a real router: clicks and drags toggle the cells the gesture
// covers, the router's refusals leave cells empty, and changes made elsewhere show.

#include "views/PatchGridTestRig.h"

using namespace PatchGridTestRig;

namespace
{
    using PatchGridXpointAreaTest = SettingsFolderTest;
    using Cell = PatchGridXpointArea::Cell;

    // Writes each cell as "column,row" in list order, such as 3,1 4,2, so comparing two texts
    // checks the order of the cells too.
    juce::String text (const juce::Array<Cell>& cells)
    {
        juce::StringArray parts;

        for (auto c : cells)
            parts.add (juce::String (c.column) + "," + juce::String (c.row));

        return parts.joinIntoString (" ");
    }

    /** The wires the cells stand for, given the rig's labels. */
    std::set<Wire> wiresOf (GridRig& rig, const juce::Array<Cell>& cells)
    {
        std::set<Wire> wires;

        // The row picks the source and the column the destination: with one chain, cell 4,2 is
        // device input channel 2 into the chain's input 0. Each cell has to lie on a label on both
        // sides, since the nodes found there are used directly.
        for (auto c : cells)
            wires.insert ({ rig.sources.getNodeAtCell (c.row)->getNodeId(), rig.sources.getChannelAtCell (c.row),
                            rig.destinations.getNodeAtCell (c.column)->getNodeId(), rig.destinations.getChannelAtCell (c.column) });

        return wires;
    }

    std::set<Wire> toggled (const std::set<Wire>& before, const std::set<Wire>& after)
    {
        std::set<Wire> difference;
        // Keeps the wires found in exactly one of the two sets, so made and removed connections
        // both count as toggled. The algorithm needs sorted ranges, which std::set provides.
        std::set_symmetric_difference (before.begin(), before.end(), after.begin(), after.end(),
                                       std::inserter (difference, difference.begin()));
        return difference;
    }

    /** Blending may round either way. */
    bool nearly (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
            && std::abs (a.getBlue() - b.getBlue()) <= 2;
    }

    juce::Colour pixelAt (juce::Component& c, juce::Point<int> p)
    {
        return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (p.x, p.y);
    }
}

TEST_F (PatchGridXpointAreaTest, AGestureTogglesTheCellsItCoversAndThePreviewShowsThem)
{
    // Rows: device inputs 0-3, audio cues 4-11, chain 12-13; columns: device outputs 0-3, chain 4-5.
    GridRig rig;
    rig.addChain ("A");

    struct Case
    {
        const char* name;
        juce::Point<float> from;
        std::vector<juce::Point<float>> through;
        std::vector<Cell> cellList;
    };

    const auto start = centreOf (3, 1);

    // A drag covers a diagonal as long as the shorter of its two distances. From 1,1 to 3,4 is two
    // columns and three rows, which gives three cells ending at 3,3; a purely sideways or upward
    // drag has a shorter distance of zero and gives just the pressed cell.
    const Case cases[] =
    {
        { "click",                       start, {},                                           { { 3, 1 } } },
        { "drag within the cell",        start, { start + juce::Point<float> (10, 10) },      { { 3, 1 } } },
        { "drag down and right",         start, { centreOf (4, 2) },                          { { 3, 1 }, { 4, 2 } } },
        { "drag up and left",            centreOf (4, 2), { centreOf (3, 1) },                { { 4, 2 }, { 3, 1 } } },
        { "60 pixels to the right",      start, { start + juce::Point<float> (60, 0) },       { { 3, 1 } } },
        { "60 pixels upwards",           centreOf (3, 4), { centreOf (3, 4) + juce::Point<float> (0, -60) }, { { 3, 4 } } },
        { "three cells, off the line",   centreOf (1, 1), { centreOf (2, 2), centreOf (3, 4) }, { { 1, 1 }, { 2, 2 }, { 3, 3 } } },
        { "down and left",               start, { centreOf (1, 3) },                          { { 3, 1 }, { 2, 2 }, { 1, 3 } } },
        { "up and right",                centreOf (3, 5), { centreOf (4, 4) },                { { 3, 5 }, { 4, 4 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Array<Cell> cells;

        for (auto each : c.cellList)
            cells.add (each);

        // Lets change messages of the earlier steps arrive first, so that none rebuilds the
        // crosspoints in the middle of this gesture.
        rig.settle();
        const auto before = rig.allWires();

        rig.xpoints.mouseDown (mouseAt (rig.xpoints, c.from, c.from, false));
        auto last = c.from;

        for (auto p : c.through)
        {
            rig.xpoints.mouseDrag (mouseAt (rig.xpoints, p, c.from, true));
            last = p;
        }

        // The preview is exactly what the release toggles; a click shows none.
        EXPECT_EQ (text (rig.xpoints.getPreviewCells()), cells.size() > 1 ? text (cells) : juce::String());

        if (cells.size() > 1)
        {
            const auto shown = cells.getLast();
            EXPECT_EQ (pixelAt (rig.xpoints, { shown.column * cell + 12, shown.row * cell + 12 }), juce::Colour (0xffccf59f));
        }

        rig.xpoints.mouseUp (mouseAt (rig.xpoints, last, c.from, ! c.through.empty()));
        // Whatever was connected before, each covered cell has to flip and no other wire may
        // change. This is read with no pumping: the router changes within mouseUp.
        EXPECT_EQ (toggled (before, rig.allWires()), wiresOf (rig, cells));
        EXPECT_TRUE (rig.xpoints.getPreviewCells().isEmpty());

        // The cells follow once the router's change message is in.
        EXPECT_TRUE (pumpUntil ([&]
        {
            // Keeps waiting while a cell still shows its old state. A wire that was in the earlier
            // set has to go dark, and one that was not has to light up.
            for (auto t : cells)
                if (rig.xpoints.isCellConnected (t.column, t.row) == (before.count (*wiresOf (rig, juce::Array<Cell> (t)).begin()) > 0))
                    return false;

            return true;
        }));

        // The same gesture again puts every cell back.
        rig.xpoints.mouseDown (mouseAt (rig.xpoints, c.from, c.from, false));

        for (auto p : c.through)
            rig.xpoints.mouseDrag (mouseAt (rig.xpoints, p, c.from, true));

        rig.xpoints.mouseUp (mouseAt (rig.xpoints, last, c.from, ! c.through.empty()));
        EXPECT_EQ (rig.allWires(), before);
    }
}

TEST_F (PatchGridXpointAreaTest, RefusedConnectionsLeaveTheCellEmpty)
{
    // Rows: device inputs 0-3, audio cues 4-11, A 12-13, B 14-15; columns: device outputs 0-3, A 4-5, B 6-7.
    GridRig rig;
    auto* a = rig.addChain ("A");
    auto* b = rig.addChain ("B");
    rig.settle();

    // A into B is fine.
    gesture (rig.xpoints, centreOf (6, 12), {});
    ASSERT_TRUE (rig.showsConnection (6, 12));
    ASSERT_TRUE (rig.router().isConnected (a->getId(), 0, b->getId(), 0));

    struct Case { const char* name; int column, row; };

    // Cell 4,12 is A's first output on A's first input. Cell 5,15 is B's second output on A's
    // second input, refused although the wire from A to B uses other channels, as the loop is
    // between the nodes. Rows end at 15 and columns at 7, so the last two cases fall outside the
    // grid.
    for (auto c : { Case { "a chain into itself", 4, 12 },
                    Case { "B back into A closes a loop", 5, 15 },
                    Case { "past the last row", 0, 16 },
                    Case { "past the last column", 9, 0 } })
    {
        SCOPED_TRACE (c.name);
        const auto before = rig.allWires();
        gesture (rig.xpoints, centreOf (c.column, c.row), {});
        // Nothing is expected to happen, so there is no condition to wait for; pumping for a while
        // gives an unwanted change time to arrive.
        rig.settle();
        EXPECT_EQ (rig.allWires(), before);
        EXPECT_FALSE (rig.xpoints.isCellConnected (c.column, c.row));
    }
}

TEST_F (PatchGridXpointAreaTest, ChangesMadeElsewhereShowAndHiddenSourcesDoNot)
{
    // Rows: device inputs 0-3, audio cues 4-11, A 12-13; columns: device outputs 0-3, A 4-5.
    GridRig rig;
    auto* a = rig.addChain ("A");
    rig.router().disconnectAllInputs (a);
    // Both ids come before both channels here, whereas removeConnectionAndNotify and isConnected
    // take each id with its channel. Cue channel 1 is row 4 + 1 = 5, and A's input 0 is column 4.
    rig.router().setConnection (AudioCueEngine::nodeId, a->getId(), 1, 0, true);
    ASSERT_TRUE (rig.showsConnection (4, 5));

    const auto centre = juce::Point<int> (4 * cell + 12, 5 * cell + 12);
    EXPECT_EQ (pixelAt (rig.xpoints, centre), juce::Colour (0xff99eb3f));

    // Hiding the audio cues moves the chain's rows up; the connection is not shown.
    auto* cues = rig.sources.findNode (AudioCueEngine::nodeId);
    cues->setVisible (false);
    rig.sources.resized();
    // The eight cue rows are gone, leaving 14 - 8 = 6. Row 5 is now A's second output, so cell 4,5
    // stands for A into itself and must be dark.
    EXPECT_EQ (rig.xpoints.getHeight(), 6 * cell);
    EXPECT_FALSE (rig.xpoints.isCellConnected (4, 5));
    EXPECT_NE (pixelAt (rig.xpoints, centre), juce::Colour (0xff99eb3f));

    // Shown again it is back, with no new router change.
    cues->setVisible (true);
    rig.sources.resized();
    EXPECT_TRUE (rig.xpoints.isCellConnected (4, 5));
    EXPECT_EQ (pixelAt (rig.xpoints, centre), juce::Colour (0xff99eb3f));

    rig.router().removeConnectionAndNotify (AudioCueEngine::nodeId, 1, a->getId(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return ! rig.xpoints.isCellConnected (4, 5); }));
}

TEST_F (PatchGridXpointAreaTest, TheHoverTintsTheRowAndColumnUnderThePointer)
{
    GridRig rig;
    rig.addChain ("A");
    rig.xpoints.mouseMove (mouseAt (rig.xpoints, centreOf (2, 3), {}, false));

    const auto background = juce::Colour (0xff3b3b3b);
    // The tint has an alpha of 0x3f, about a quarter, so each layer moves the background a quarter
    // of the way towards it: blue goes from 59 to about 92, and to about 117 where the row and
    // column overlap.
    const auto tinted = background.overlaidWith (juce::Colour (0x3f379bc0));
    const auto twice = tinted.overlaidWith (juce::Colour (0x3f379bc0));

    EXPECT_TRUE (nearly (pixelAt (rig.xpoints, { 5 * cell + 12, 3 * cell + 12 }), tinted));    // the row
    EXPECT_TRUE (nearly (pixelAt (rig.xpoints, { 2 * cell + 12, 6 * cell + 12 }), tinted));    // the column
    EXPECT_TRUE (nearly (pixelAt (rig.xpoints, { 2 * cell + 12, 3 * cell + 12 }), twice));     // where they cross
    EXPECT_EQ (pixelAt (rig.xpoints, { 5 * cell + 12, 6 * cell + 12 }), background);

    rig.xpoints.mouseExit (mouseAt (rig.xpoints, { -1.0f, -1.0f }, {}, false));
    EXPECT_EQ (pixelAt (rig.xpoints, { 5 * cell + 12, 3 * cell + 12 }), background);
}
