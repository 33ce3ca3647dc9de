// The wire view's boxes, canvas size, placement, zoom, lasso and layout commands.

#include "views/WireViewTestRig.h"

using namespace WireViewTestRig;

namespace
{
    using WireViewGeometry = SettingsFolderTest;

    /** A box for an id the router does not know: 160 x 160, no pins. */
    NodeBase& addLooseBox (Rig& rig, juce::uint32 id)
    {
        // The canvas takes the box over, and the reference stays good while the canvas keeps it.
        // addNode also chooses the position, which the stacking test checks.
        return *rig.graph().addNode (std::make_unique<HardwareNode> (id, rig.router(), rig.graph()));
    }
}

// The figures fit a pin spacing of 20.75: height is (pins + 2) times that, cut to a whole number
// and never under 83. Three pins give 103.75, so 103, and eight give 207.5, so 207.
TEST_F (WireViewGeometry, BoxHeightsAndPinPlacesFollowThePinCount)
{
    struct Case { int pins; int height; };
    for (auto c : { Case { 0, 83 }, Case { 1, 83 }, Case { 2, 83 }, Case { 3, 103 }, Case { 8, 207 } })
    {
        SCOPED_TRACE (c.pins);
        EXPECT_EQ (NodeBase::getHeightForPins (c.pins), c.height);
    }

    // The gaps are 21, 21, 20 and 21, so a pin's place has to come from getPinY and cannot be
    // found by adding a fixed step.
    const int ys[] = { 17, 38, 59, 79, 100 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (NodeBase::getPinY (i), ys[i]) << i;

    EXPECT_EQ (NodeBase::getStripWidth(), 31);
    // Labels count from 1 while channels count from 0.
    EXPECT_EQ (NodeBase::getChannelLabel (0), "1");
    EXPECT_EQ (NodeBase::getChannelLabel (Router::midiChannel), "M");
}

// Pins down the order the other tests rely on when they ask for nodes by index: 0 the device's
// inputs, 1 its outputs, 2 the audio cues.
TEST_F (WireViewGeometry, ANewViewPlacesTheDeviceAndAudioCueBoxes)
{
    Rig rig;
    auto& g = rig.graph();

    // An assertion and not an expectation, since the lines below use nodes 0 to 2 without checking
    // them.
    ASSERT_GE (g.getNumNodes(), 3);
    EXPECT_EQ (g.getNode (0)->getNodeId(), 1u);
    EXPECT_EQ (g.getNode (1)->getNodeId(), 2u);
    EXPECT_EQ (g.getNode (2)->getNodeId(), AudioCueEngine::nodeId);
    EXPECT_EQ (g.getNode (0)->getPosition(), juce::Point<int> (5, 5));
    EXPECT_EQ (g.getNode (1)->getPosition(), juce::Point<int> (700, 5));
    // Worked out from the box above, whose height depends on the device's channel count.
    EXPECT_EQ (g.getNode (2)->getPosition(), juce::Point<int> (5, g.getNode (0)->getBottom() + 5));
    EXPECT_EQ (g.getNode (0)->getLabel(), "Audio Hardware");
    EXPECT_EQ (g.getNode (2)->getLabel(), "From Audio Cues");
    EXPECT_EQ (g.getWidth(), 960);   // 700 + 160 + 100

    // The container of the viewport has the canvas's size; the view is dark.
    EXPECT_EQ (rig.wire().getContainer().getName(), "Container");
    // Equal only because the zoom is still 1; when zoomed, the container takes the scaled size.
    EXPECT_EQ (rig.wire().getContainer().getWidth(), g.getWidth());
    EXPECT_EQ (rig.wire().getContainer().getHeight(), g.getHeight());
}

// The size starts at 800 by 600 and is raised to a box's edge plus 100 when that edge lies beyond
// the size reached so far.
TEST_F (WireViewGeometry, TheCanvasGrowsByTheRunningRule)
{
    Rig rig;
    auto& g = rig.graph();

    // Bottom edges 650 and then 720: 750 high; the margin depends on the order.
    auto* a = g.getNode (0);
    auto* b = g.getNode (1);
    auto* c = g.getNode (2);
    // Out of the way, so that a and b alone decide the height.
    c->setTopLeftPosition (5, 5);
    a->setTopLeftPosition (5, 650 - a->getHeight());
    b->setTopLeftPosition (300, 720 - b->getHeight());
    // a's bottom at 650 passes 600 and raises the height to 750; b's 720 is then already inside
    // and adds nothing. Taken the other way round, 720 would have given 820.
    EXPECT_EQ (g.getHeight(), 750);
    EXPECT_EQ (g.getWidth(), 800);

    // One box reaching exactly 600 leaves the least height.
    a->setTopLeftPosition (5, 600 - a->getHeight());
    b->setTopLeftPosition (300, 5);
    // An edge exactly on the limit does not count as beyond it, so no margin is added.
    EXPECT_EQ (g.getHeight(), 600);

    b->setTopLeftPosition (900, 5);
    // 900 + 160 for the box + 100 margin.
    EXPECT_EQ (g.getWidth(), 1160);
}

// Each new box is placed relative to the one added before it, so the test walks along and works
// out every position from its predecessor.
TEST_F (WireViewGeometry, NewBoxesStackAndStartAColumnPast900)
{
    Rig rig;
    auto& g = rig.graph();
    auto* previous = g.getNode (g.getNumNodes() - 1);

    // Nine boxes are enough to overflow: a fresh column starting at 5 has tops at 5, 190, 375, 560
    // and 745, and is full after five.
    for (juce::uint32 id = 5001; id < 5010; ++id)
    {
        auto& box = addLooseBox (rig, id);
        SCOPED_TRACE (id);
        EXPECT_EQ (box.getWidth(), 160);
        EXPECT_EQ (box.getHeight(), 160);
        EXPECT_EQ (box.getNumInputPins() + box.getNumOutputPins(), 0);

        // The limit applies to the new box's top, not its bottom. After a bottom of 720 the next
        // top is 745 and the box may reach 905; after 905 it would be 930, so a new column begins
        // 35 to the right.
        if (previous->getBottom() + 25 > 900)
            EXPECT_EQ (box.getPosition(), juce::Point<int> (previous->getRight() + 35, 5));
        else
            EXPECT_EQ (box.getPosition(), juce::Point<int> (previous->getX(), previous->getBottom() + 25));

        previous = &box;
    }

    EXPECT_GT (previous->getX(), 5);   // a second column was started
}

TEST_F (WireViewGeometry, ZoomScalesByStepsWithinItsLimits)
{
    Rig rig;
    auto& g = rig.graph();
    auto& container = rig.wire().getContainer();

    rig.wire().zoomOut();
    rig.wire().zoomOut();
    rig.wire().zoomOut();
    // Steps multiply: 0.9 x 0.9 x 0.9 = 0.729.
    EXPECT_NEAR (g.getZoom(), 0.729f, 1.0e-5f);
    // No sideways shift, so the canvas is scaled about its own origin and stays at the container's
    // left edge.
    EXPECT_FLOAT_EQ (g.getTransform().mat02, 0.0f);
    EXPECT_EQ (container.getWidth(), g.getBoundsInParent().getWidth());
    EXPECT_EQ (container.getHeight(), g.getBoundsInParent().getHeight());

    // Clamped both ways: the canvas never vanishes nor grows without bound.
    for (int i = 0; i < 40; ++i)
        g.zoomOut();
    // Forty steps of 0.9 would come to about 0.01 without the limit.
    EXPECT_FLOAT_EQ (g.getZoom(), GraphView::minimumZoom);

    for (int i = 0; i < 60; ++i)
        g.zoomIn();
    EXPECT_FLOAT_EQ (g.getZoom(), GraphView::maximumZoom);
    // getWidth is the unscaled width, so at the greatest zoom the container is four times as wide.
    EXPECT_EQ (container.getWidth(), g.getWidth() * 4);

    g.mouseMagnify (eventFor (g, {}, {}, false, {}), 1000.0f);
    EXPECT_FLOAT_EQ (g.getZoom(), GraphView::maximumZoom);
    g.mouseMagnify (eventFor (g, {}, {}, false, {}), 0.5f);
    // The magnify factor applies to the current zoom: 4 x 0.5 = 2.
    EXPECT_FLOAT_EQ (g.getZoom(), 2.0f);
    g.mouseMagnify (eventFor (g, {}, {}, false, {}), 0.0f);
    // A factor of 0 must end at the minimum as well, since a scale of 0 could not be inverted or
    // zoomed back in.
    EXPECT_FLOAT_EQ (g.getZoom(), GraphView::minimumZoom);
}

TEST_F (WireViewGeometry, AltWheelZoomsAndThePlainWheelScrolls)
{
    Rig rig;
    rig.wire().setBounds (0, 0, 400, 300);
    // Smaller than the canvas's least size of 800 by 600, so that there is something to scroll.
    auto& g = rig.graph();

    struct Case { float deltaX, deltaY; float zoom; };
    // A movement of 0.5 makes one whole step. Up zooms in and down zooms out, but a positive
    // sideways movement zooms out.
    for (auto c : { Case { 0.0f, 0.5f, 1.1f }, Case { 0.5f, 0.0f, 0.9f }, Case { 0.0f, -0.5f, 0.9f } })
    {
        // Back to a zoom of 1 for each case, because steps multiply and would otherwise pile up.
        g.setTransform ({});
        g.updateCanvasSize();
        juce::MouseWheelDetails wheel { c.deltaX, c.deltaY, false, false, false };
        g.mouseWheelMove (eventFor (g, { 50, 50 }, { 50, 50 }, false, juce::ModifierKeys::altModifier), wheel);
        EXPECT_NEAR (g.getZoom(), c.zoom, 1.0e-5f) << c.deltaX << " " << c.deltaY;
    }

    g.setTransform ({});
    g.updateCanvasSize();
    auto& viewport = rig.wire().getViewport();
    // Without starting at the top, the later check for a position above 0 would prove nothing.
    ASSERT_EQ (viewport.getViewPositionY(), 0);
    juce::MouseWheelDetails down { 0.0f, -1.0f, false, false, false };
    g.mouseWheelMove (eventFor (g, { 50, 50 }, { 50, 50 }, false, {}), down);
    EXPECT_GT (viewport.getViewPositionY(), 0);
    EXPECT_FLOAT_EQ (g.getZoom(), 1.0f);
}

TEST_F (WireViewGeometry, TheLassoTakesOnlyWhollyContainedBoxes)
{
    Rig rig;
    auto& g = rig.graph();
    auto& a = *g.getNode (0);
    auto& cue = *g.getNode (2);

    juce::Array<NodeBase*> found;
    // An area exactly as large as the box still contains it; one pixel less on the right, as tried
    // next, does not.
    g.findLassoItemsInArea (found, a.getBounds());
    EXPECT_EQ (found, juce::Array<NodeBase*> { &a });

    found.clear();
    g.findLassoItemsInArea (found, a.getBounds().withTrimmedRight (1));
    EXPECT_TRUE (found.isEmpty());

    // A real drag on the empty canvas: the box inside is selected, the one cut is not.
    const auto inside = a.getBounds().getTopLeft() - juce::Point<int> (2, 2);
    // Ends just right of the first box but half-way down the cue box, so that one is enclosed and
    // the other cut through.
    const auto across = juce::Point<int> (a.getRight() + 2, cue.getY() + cue.getHeight() / 2);
    gesture (g, { inside, inside + juce::Point<int> (10, 10), across });
    EXPECT_TRUE (g.getSelection().isSelected (&a));
    // The selection itself changes at once, whereas the box learns of it through a later message;
    // hence the wait.
    EXPECT_TRUE (pumpUntil ([&] { return a.isSelected(); }));
    EXPECT_FALSE (g.getSelection().isSelected (&cue));

    // A press on the empty canvas clears it again.
    gesture (g, { { 400, 500 } });
    EXPECT_EQ (g.getSelection().getNumSelected(), 0);
    pumpUntil ([&] { return ! a.isSelected(); });
    EXPECT_FALSE (a.isSelected());
}

// The new column takes its y from b, the topmost box at 100, and its x from a, which is both the
// first one selected and the one clicked.
TEST_F (WireViewGeometry, ArrangeVerticalStacksTheSelectionUnderItsTopmostBox)
{
    Rig rig;
    auto& g = rig.graph();
    auto& a = addLooseBox (rig, 5001);
    auto& b = *g.getNode (0);
    auto& c = *g.getNode (2);

    a.setTopLeftPosition (400, 300);
    b.setTopLeftPosition (50, 100);
    c.setTopLeftPosition (600, 200);
    // The order of selecting is the order in the stack: a, b, c, although a was the lowest of the
    // three.
    g.getSelection().addToSelection (&a);
    g.getSelection().addToSelection (&b);
    g.getSelection().addToSelection (&c);

    // Through the box's own menu; a right-click on a selected box keeps the selection.
    MenuAnswer menu (NodeBase::arrangeVerticalItem);
    gesture (g, { a.getBounds().getCentre() }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (menu.items, juce::StringArray ({ "9001 Arrange Vertical", "9002 Layout outputs" }));

    EXPECT_EQ (a.getPosition(), juce::Point<int> (400, 100));
    // a is 160 high, so b lands at 100 + 160 + 5 = 265.
    EXPECT_EQ (b.getPosition(), juce::Point<int> (400, 100 + a.getHeight() + 5));
    EXPECT_EQ (c.getPosition(), juce::Point<int> (400, b.getBottom() + 5));
}

TEST_F (WireViewGeometry, RightClickOnAnUnselectedBoxSelectsItAlone)
{
    Rig rig;
    auto& g = rig.graph();
    auto& a = *g.getNode (0);
    auto& b = *g.getNode (1);
    g.getSelection().addToSelection (&a);

    // The menu is dismissed, so the changed selection can come only from the press itself.
    MenuAnswer menu (0);
    gesture (g, { b.getBounds().getCentre() }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (g.getSelection().getNumSelected(), 1);
    EXPECT_TRUE (g.getSelection().isSelected (&b));
    EXPECT_EQ (menu.items.size(), 2);
}

TEST_F (WireViewGeometry, DraggingOneOfThreeSelectedBoxesMovesAllWithTheirWires)
{
    Rig rig;
    rig.openStereoDevice();
    auto& g = rig.graph();
    auto& chain = rig.chain ("A");
    // This wire joins two of the boxes that will move, so both of its ends travel.
    ASSERT_TRUE (rig.router().setConnection (1, chain.getId(), 0, 0, true));
    ASSERT_TRUE (rig.wiresFollowRouter());

    auto& a = *g.getNode (0);
    auto& b = *g.getNode (2);
    auto& c = rig.node (chain.getId());
    g.getSelection().addToSelection (&a);
    g.getSelection().addToSelection (&b);
    g.getSelection().addToSelection (&c);
    const auto pa = a.getPosition(), pb = b.getPosition(), pc = c.getPosition();

    auto* wire = g.findConnector (1, 0, chain.getId(), 0);
    ASSERT_NE (wire, nullptr);
    const auto wireBefore = wire->getBounds();

    // Pressed on the title line, away from pins and buttons.
    const auto press = c.getPosition() + juce::Point<int> (80, 8);
    // The boxes must end 30 right and 10 up, the distance from the press to the last point; the
    // steps on the way are not summed, which would give 40 and 15. The device box goes from y = 5
    // to -5, so the canvas's top edge does not stop it.
    gesture (g, { press, press + juce::Point<int> (10, -5), press + juce::Point<int> (30, -10) });

    EXPECT_EQ (a.getPosition(), pa + juce::Point<int> (30, -10));
    EXPECT_EQ (b.getPosition(), pb + juce::Point<int> (30, -10));
    EXPECT_EQ (c.getPosition(), pc + juce::Point<int> (30, -10));
    // Same size, shifted: the wire was moved with its boxes and not stretched.
    EXPECT_EQ (wire->getBounds(), wireBefore + juce::Point<int> (30, -10));
}

// Calls the layout directly for a box without outputs in use, then through the selection for one
// that feeds two chains.
TEST_F (WireViewGeometry, LayoutOutputsPutsTargetsRightOfTheBoxAndPushesThemClear)
{
    Rig rig;
    rig.openStereoDevice();
    auto& g = rig.graph();
    auto& first = rig.chain ("First");
    auto& second = rig.chain ("Second");
    auto& input = *g.getNode (0);

    // Without connections nothing moves.
    const auto before = rig.node (first.getId()).getPosition();
    g.layoutOutputsOf (rig.node (first.getId()));
    EXPECT_EQ (rig.node (first.getId()).getPosition(), before);

    ASSERT_TRUE (rig.router().setConnection (1, first.getId(), 0, 0, true));
    ASSERT_TRUE (rig.router().setConnection (1, second.getId(), 1, 0, true));
    g.selectOnly (&input);
    g.layoutSelectedOutputs();

    auto& a = rig.node (first.getId());
    auto& b = rig.node (second.getId());
    EXPECT_EQ (a.getPosition(), juce::Point<int> (input.getRight() + 50, input.getY()));
    // Both targets are meant for the same spot beside the input box; the second finds it taken and
    // is pushed to 10 below the first.
    EXPECT_EQ (b.getPosition(), juce::Point<int> (input.getRight() + 50, a.getBottom() + 10));
    // False means that nothing had to be moved, so the layout has left b clear of the other boxes.
    EXPECT_FALSE (g.pushClear (b));
}
