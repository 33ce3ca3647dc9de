// Drawing, moving and removing wires with the mouse on a real router, and the
// canvas following the router, the MIDI devices, chains and plug-ins.

#include "views/WireViewTestRig.h"

using namespace WireViewTestRig;

namespace
{
    using WireEditing = SettingsFolderTest;

    /** A stereo device, two chains A and B and an enabled MIDI input "Keys". */
    struct Patchbay
    {
        // Order matters here: the device is opened before the chains and the MIDI input are added,
        // and each test starts from that state. The checks are EXPECT because googletest's fatal
        // ASSERT macros cannot be used in a constructor.
        explicit Patchbay (Rig& r) : rig (r)
        {
            rig.openStereoDevice();
            a = &rig.chain ("A");
            b = &rig.chain ("B");
            keys = rig.midi().addInputDevice (-1, 0, "Keys", true);
            EXPECT_NE (keys, nullptr);
            // The box for a MIDI input turns up only once messages have been handled, so the wait
            // is needed before a test may ask for it by id.
            EXPECT_TRUE (pumpUntil ([this] { return rig.graph().findNode (keys->getId()) != nullptr; }));
            EXPECT_TRUE (rig.wiresFollowRouter());
        }

        NodeBase& box (QvProcessorBase* p) const    { return rig.node (p->getId()); }

        // Held by reference, so the Rig has to be declared before the Patchbay and outlive it.
        Rig& rig;
        ProcessorChain* a = nullptr;
        ProcessorChain* b = nullptr;
        MidiInputDevice* keys = nullptr;
    };

    // In canvas coordinates. A box put under this point would turn the "dropped on nothing"
    // gestures into something else; the test that moves B to about (400, 400) relies on the point
    // lying below that box.
    const juce::Point<int> emptyCanvas { 450, 560 };
}

// Each case compares the full set of wires before and after one gesture, so a wire that is lost or
// added by mistake fails as surely as a missing one.
TEST_F (WireEditing, DragsFromPinsConnectOnlyWhatTheRouterAccepts)
{
    Rig rig;
    Patchbay bay (rig);
    auto& g = rig.graph();
    const auto aId = bay.a->getId(), bId = bay.b->getId();
    const auto keysId = (juce::uint32) bay.keys->getId();

    // The "a loop" case depends on this wire: B to A closes a loop only because A already feeds B.
    ASSERT_TRUE (rig.router().setConnection (aId, bId, 0, 0, true));
    ASSERT_TRUE (rig.wiresFollowRouter());

    struct Case
    {
        const char* name;
        // Functions rather than points, so the pin centres are looked up when the gesture is made
        // and not when the table is built.
        std::function<juce::Point<int>()> from, to;
        // In the order source id, source channel, destination id, destination channel, whichever
        // end the drag began at. Empty means that the router must refuse the drop.
        std::set<Wire> added;
    };

    // The inner lambda copies id, channel and input because they are parameters of the outer one
    // and gone when it returns; the rig outlives both and is captured by reference.
    auto pin = [&] (juce::uint32 id, int channel, bool input) { return [&, id, channel, input] { return pinCentre (rig.node (id), channel, input); }; };
    auto at = [] (juce::Point<int> p) { return [p] { return p; }; };

    // Id 1 is the box with the device's inputs, whose pins are outputs on the canvas. The third
    // case drags backwards, from B's input to that box, yet the wire is stored source first; B's
    // input 0 already has the wire from A and takes this second one as well.
    const Case cases[] = {
        { "output onto empty canvas", pin (aId, 0, false), at (emptyCanvas), {} },
        { "output onto another output", pin (aId, 0, false), pin (1, 1, false), {} },
        { "input onto an output", pin (bId, 0, true), pin (1, 1, false), { { 1, 1, bId, 0 } } },
        { "audio output onto a MIDI input", pin (1, 0, false), pin (aId, Router::midiChannel, true), {} },
        { "a loop", pin (bId, 0, false), pin (aId, 0, true), {} },
        { "MIDI out onto MIDI in", pin (keysId, Router::midiChannel, false), pin (aId, Router::midiChannel, true),
          { { keysId, Router::midiChannel, aId, Router::midiChannel } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Taken afresh for each case, because accepted wires stay and are part of the starting
        // point of the next one.
        const auto before = rig.allWires();
        gesture (g, { c.from(), c.from() + juce::Point<int> (3, 3), c.to() });

        auto expected = before;
        expected.insert (c.added.begin(), c.added.end());
        EXPECT_EQ (rig.allWires(), expected);
        EXPECT_TRUE (rig.wiresFollowRouter());
    }

    // Still there because the last case made it and nothing has removed it since.
    auto* midiWire = g.findConnector (keysId, Router::midiChannel, aId, Router::midiChannel);
    ASSERT_NE (midiWire, nullptr);
    EXPECT_EQ (midiWire->getWireColour(), ThemeColours::magenta);
    // Checked against the literal as well as the theme name, so that a changed theme constant does
    // not pass unnoticed.
    EXPECT_EQ (midiWire->getWireColour(), juce::Colour (0xfff53fd6));
    EXPECT_EQ (g.findConnector (aId, 0, bId, 0)->getWireColour(), juce::Colour (0xff65d7e7));
}

// Calls the pin's mouse handlers directly and leaves out mouseUp, so that the wire is still held
// when its loose end is measured.
TEST_F (WireEditing, TheLooseEndSnapsOnlyToPinsTheRouterWouldTake)
{
    Rig rig;
    Patchbay bay (rig);
    auto& g = rig.graph();
    const auto aId = bay.a->getId(), bId = bay.b->getId();
    ASSERT_TRUE (rig.router().setConnection (aId, bId, 0, 0, true));
    ASSERT_TRUE (rig.wiresFollowRouter());

    // Each drag starts at output 0 of fromId. With snaps set, the loose end must sit on the target
    // pin's centre, otherwise exactly at the mouse.
    struct Case { const char* name; juce::uint32 fromId; juce::uint32 toId; int toChannel; bool toInput; bool snaps; };
    // The last row shows that snapping is a looser test than connecting: B to A snaps, although
    // releasing there adds no wire.
    const Case cases[] = {
        { "a free input", aId, 2, 0, true, true },
        { "another output", aId, 1, 1, false, false },
        { "a MIDI input", aId, bId, Router::midiChannel, true, false },
        { "an input that closes a loop (refused only on release)", bId, aId, 0, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto start = pinCentre (rig.node (c.fromId), 0, false);
        const auto target = pinCentre (rig.node (c.toId), c.toChannel, c.toInput);
        // 5 pixels from the centre (a 3-4-5 triangle): close enough to snap, yet far enough that
        // the snapped and the unsnapped end round to different points.
        const auto near = target + juce::Point<int> (4, 3);

        auto* pinComp = dynamic_cast<IOpinComp*> (g.getComponentAt (start));
        ASSERT_NE (pinComp, nullptr);
        // The handlers expect positions relative to the pin, while start and near are canvas
        // positions.
        const auto down = pinComp->getLocalPoint (&g, start.toFloat());
        const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        pinComp->mouseDown (eventFor (*pinComp, down, down, false, held));
        pinComp->mouseDrag (eventFor (*pinComp, pinComp->getLocalPoint (&g, near.toFloat()), down, true, held));

        auto* wire = g.getWireBeingDragged();
        ASSERT_NE (wire, nullptr);
        float x1, y1, x2, y2;
        // Fills in all four values. The drag began at an output, so the first pair is the fixed
        // source and the second the loose end.
        wire->getEndPoints (x1, y1, x2, y2);
        EXPECT_EQ (juce::Point<float> (x2, y2).roundToInt(), c.snaps ? target : near);

        // Ends the drag without a drop; otherwise the next case would begin with a wire still in
        // hand.
        g.cancelWireDrag();
        EXPECT_EQ (g.getWireBeingDragged(), nullptr);
    }
}

// Follows one wire through both kinds of drag: loosened at its destination and put back, then
// loosened at its source and dropped on nothing.
TEST_F (WireEditing, DraggingAWireFreesTheNearerEndAndDroppingItBackRestoresIt)
{
    Rig rig;
    Patchbay bay (rig);
    auto& g = rig.graph();
    const auto aId = bay.a->getId(), bId = bay.b->getId();

    // B well away from A, so that the wire is long enough to press, and its middle a
    // whole pixel.
    auto& aBox = rig.node (aId);
    const auto aOut = pinCentre (aBox, 0, false);
    // The sum of both ends must be even in x and y for the middle to be a whole pixel. The input
    // pin's centre is taken as 13 right of the box and 13 below getPinY (0). With aOut.x = 100,
    // (100 + 413) % 2 = 1 puts B at 401 and the pin at 414, so the middle is (100 + 414) / 2 =
    // 257.
    rig.node (bId).setTopLeftPosition (400 + (aOut.x + 400 + 13) % 2, 400 + (aOut.y + 400 + NodeBase::getPinY (0) + 13) % 2);
    ASSERT_TRUE (rig.router().setConnection (aId, bId, 0, 0, true));
    ASSERT_TRUE (rig.wiresFollowRouter());

    auto* wire = g.findConnector (aId, 0, bId, 0);
    ASSERT_NE (wire, nullptr);
    float x1, y1, x2, y2;
    // Canvas coordinates, which is why they can be handed to g.getComponentAt but need converting
    // for the wire's own handlers.
    wire->getEndPoints (x1, y1, x2, y2);
    const auto source = juce::Point<float> (x1, y1), dest = juce::Point<float> (x2, y2);
    const auto middle = ((source + dest) * 0.5f).roundToInt();

    // Near an end the press goes to the pin below.
    const auto nearSource = (source + juce::Point<float> (0.0f, 3.0f)).roundToInt();
    // hitTest takes positions relative to the wire, hence the subtraction. Its false lets the
    // press fall through to the pin.
    EXPECT_FALSE (wire->hitTest (nearSource.x - wire->getX(), nearSource.y - wire->getY()));
    EXPECT_EQ (g.getComponentAt (middle), wire);

    // Half-way: the destination end comes loose, and the connection is gone while dragging.
    auto down = wire->getLocalPoint (&g, middle.toFloat());
    wire->mouseDown (eventFor (*wire, down, down, false, juce::ModifierKeys::leftButtonModifier));
    wire->mouseDrag (eventFor (*wire, down + juce::Point<float> (20, 20), down, true, juce::ModifierKeys::leftButtonModifier));
    ASSERT_EQ (g.getWireBeingDragged(), wire);
    // Node id 0 marks the loose end. The press was equally far from both ends, so this also
    // settles the tie: the destination is the one freed.
    EXPECT_EQ (wire->getDestNodeId(), 0u);
    EXPECT_EQ (wire->getSourceNodeId(), aId);
    // The router loses the connection as soon as the drag starts, not on release.
    EXPECT_EQ (rig.router().getConnectionBetween (aId, 0, bId, 0), nullptr);

    // Dropped back onto the pin it came from: the same connection again.
    const auto back = wire->getLocalPoint (&g, dest);
    // The fourth argument of the event is still the original press; only the current position has
    // moved on to the pin.
    wire->mouseDrag (eventFor (*wire, back, down, true, juce::ModifierKeys::leftButtonModifier));
    wire->mouseUp (eventFor (*wire, back, down, true, juce::ModifierKeys::leftButtonModifier));
    EXPECT_NE (rig.router().getConnectionBetween (aId, 0, bId, 0), nullptr);
    ASSERT_TRUE (rig.wiresFollowRouter());

    // Pressed nearer the source and dropped on empty canvas: removed for good.
    wire = g.findConnector (aId, 0, bId, 0);
    // Looked up again rather than reusing the old pointer, since the connection was removed and
    // made anew in between.
    ASSERT_NE (wire, nullptr);
    const auto t = 0.3f, u = 1.0f - t, dy = dest.y - source.y;
    // A point on the cubic curve whose control points lie at the source's x, 33% down, and at the
    // destination's x, 66% down. With t = 0.3 the weights are 0.343, 0.441, 0.189 and 0.027,
    // giving x = 0.784 source + 0.216 dest and y about 30% of the way down.
    const auto onCurve = juce::Point<float> (u * u * u * source.x + 3 * u * u * t * source.x + 3 * u * t * t * dest.x + t * t * t * dest.x,
                                             u * u * u * source.y + 3 * u * u * t * (source.y + dy * 0.33f)
                                                 + 3 * u * t * t * (source.y + dy * 0.66f) + t * t * t * dest.y);
    const auto nearerSource = onCurve.roundToInt();
    // Guards the formula above: if the wire's shape changes, the computed point misses it and the
    // test stops here instead of dragging something else.
    ASSERT_EQ (g.getComponentAt (nearerSource), wire);
    gesture (g, { nearerSource, nearerSource + juce::Point<int> (5, 5), emptyCanvas });
    EXPECT_EQ (rig.router().getConnectionBetween (aId, 0, bId, 0), nullptr);
    EXPECT_TRUE (rig.wiresFollowRouter());
    EXPECT_EQ (g.getNumConnectors(), 0);
}

// Changes the MIDI inputs, the chains and the device in turn, and checks after each that boxes and
// wires have kept up.
TEST_F (WireEditing, TheCanvasFollowsChainsMidiDevicesAndTheDevice)
{
    Rig rig;
    Patchbay bay (rig);
    auto& g = rig.graph();

    auto& keys = rig.node (bay.keys->getId());
    EXPECT_EQ (keys.getLabel(), "MIDI Input");
    EXPECT_EQ (keys.getNumInputPins(), 0);
    EXPECT_EQ (keys.getNumOutputPins(), 1);
    // Its one pin carries the MIDI channel number, not channel 0, so wires from it must be looked
    // up with Router::midiChannel.
    EXPECT_EQ (keys.getOutputPin (0)->getChannel(), Router::midiChannel);
    EXPECT_EQ (keys.getHeight(), 83);

    auto& chainBox = rig.node (bay.a->getId());
    EXPECT_EQ (chainBox.getLabel(), "Chain");

    // A MIDI input switched off loses its box and its wires; on again, a new box.
    ASSERT_TRUE (rig.router().setConnection (bay.keys->getId(), bay.a->getId(), Router::midiChannel, Router::midiChannel, true));
    ASSERT_TRUE (rig.wiresFollowRouter());
    auto& inputs = rig.midi().getInputDeviceList();
    // Used for both toggles, so a device that is switched off must keep its place in the list.
    const auto index = inputs.getDevices().indexOf (bay.keys);
    inputs.toggleEnabled (index);
    EXPECT_TRUE (pumpUntil ([&] { return g.findNode (bay.keys->getId()) == nullptr; }));
    EXPECT_EQ (g.findConnector (bay.keys->getId(), Router::midiChannel, bay.a->getId(), Router::midiChannel), nullptr);

    inputs.toggleEnabled (index);
    EXPECT_TRUE (pumpUntil ([&] { return g.findNode (bay.keys->getId()) != nullptr; }));
    // The box is added at the end of the list under the same id as before; it does not get its old
    // place back.
    EXPECT_EQ (g.getNode (g.getNumNodes() - 1)->getNodeId(), (juce::uint32) bay.keys->getId());
    EXPECT_TRUE (rig.wiresFollowRouter());

    // A removed chain takes its box and wires along.
    const auto bId = bay.b->getId();
    ASSERT_TRUE (rig.router().setConnection (bay.a->getId(), bId, 0, 0, true));
    ASSERT_TRUE (rig.wiresFollowRouter());
    // No waiting afterwards: box and wires must be gone when the call returns. The id was copied
    // beforehand so that bay.b is not needed again.
    rig.chains().removeChain (bay.b, false);
    EXPECT_EQ (g.findNode (bId), nullptr);
    EXPECT_TRUE (rig.wiresFollowRouter());

    // The device boxes follow the device's channels.
    rig.openVirtualDevice ("Virtual 8 Channels", 8, 8, 0, [&] { return g.getNode (0)->getNumOutputPins() == 8; });
    // The two boxes mirror each other: the device's inputs are output pins of node 0, its outputs
    // input pins of node 1.
    EXPECT_EQ (g.getNode (1)->getNumInputPins(), 8);
    EXPECT_EQ (g.getNode (0)->getHeight(), 207);
}

#if CORVANE_HAVE_TEST_PLUGINS
// Goes through the canvas menu three times: dismissed, with no plug-in picked, and with one
// picked.
TEST_F (WireEditing, AddNewPluginLoadsPatchesAndPlacesItAtThePress)
{
    Rig rig;
    rig.openStereoDevice();
    // Set before anything is loaded, because the wires checked after loading come from these
    // default patches.
    ScopedSetting input ("defaultInputPatchCh", 0), output ("defaultOutputPatchCh", 0), midiIn ("defaultMidiPatchCh", -1);
    auto& g = rig.graph();

    // Dismissed menu, then a chooser closed without a pick: nothing changes.
    const auto nodesBefore = g.getNumNodes();
    {
        // A menu result of 0 is JUCE's "nothing chosen". The braces end each prepared answer
        // before the next gesture.
        MenuAnswer menu (0);
        gesture (g, { { 300, 400 } }, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (menu.items, juce::StringArray ({ "100 Add new plugin" }));
    }
    {
        MenuAnswer menu (GraphView::addNewPluginItem);
        gesture (g, { { 300, 400 } }, juce::ModifierKeys::rightButtonModifier);
    }
    EXPECT_EQ (g.getNumNodes(), nodesBefore);
    // One area, not two: the dismissed menu must not have opened a chooser.
    ASSERT_EQ (rig.prompts.chooserAreas.size(), 1);
    EXPECT_EQ (rig.prompts.chooserAreas[0].getWidth(), 1);
    EXPECT_EQ (rig.prompts.chooserAreas[0].getHeight(), 1);
    // The chooser is anchored to a single pixel at the press, in screen coordinates.
    EXPECT_EQ (rig.prompts.chooserAreas[0].getPosition(), g.localPointToGlobal (juce::Point<int> (300, 400)));

    // From here on the chooser has something to return; the same description is used again below
    // to load a plug-in into a chain.
    rig.prompts.chosen = std::make_unique<juce::PluginDescription> (rig.describe ("VST3", TestPluginPaths::gainVst3));
    {
        MenuAnswer menu (GraphView::addNewPluginItem);
        gesture (g, { { 300, 400 } }, juce::ModifierKeys::rightButtonModifier);
    }

    ASSERT_EQ (rig.plugins().getNumPlugins(), 1);
    auto* plugin = rig.plugins().getPlugin (0);
    auto& box = rig.node (plugin->getId());
    // The press point wins over the usual stacking of new boxes.
    EXPECT_EQ (box.getPosition(), juce::Point<int> (300, 400));
    EXPECT_EQ (box.getLabel(), plugin->getDescriptionText());
    EXPECT_TRUE (rig.router().isConnected (1, 0, plugin->getId(), 0));
    EXPECT_TRUE (rig.router().isConnected (plugin->getId(), 1, 2, 1));
    EXPECT_TRUE (rig.wiresFollowRouter());
    EXPECT_NE (g.findConnector (1, 0, plugin->getId(), 0), nullptr);

    // A plug-in loaded into a chain gets no box; removing the plug-in takes its box.
    auto& chain = rig.chain ("Strings");
    auto* member = rig.loadIntoChain (*rig.prompts.chosen, chain);
    ASSERT_NE (member, nullptr);
    EXPECT_EQ (g.findNode (member->getId()), nullptr);

    // Copied first, because the plug-in must not be touched once it has been removed.
    const auto id = plugin->getId();
    rig.dm->removePlugin (plugin, false);
    EXPECT_EQ (g.findNode (id), nullptr);
    EXPECT_TRUE (rig.wiresFollowRouter());
}
#endif
