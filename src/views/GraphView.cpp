/*
 * Keeps a canvas of boxes and wires in step with the router's graph, and turns drags on the canvas
 * into router connections. Change messages and add/remove callbacks bring news of the graph in;
 * boxes are added or dropped first, and updateConnectors then redraws the wires, since a wire is
 * shown only between two boxes found by node id. A wire drag works the other way: it passes
 * through beginWireDrag, dragWire and endWireDrag, which asks the router for the connection. The
 * two owned arrays hold boxes and wires, while the selection and wireBeingDragged are bare
 * pointers into them that must be cleared before their target is deleted.
 */
#include "views/GraphView.h"

#include "app/DataModule.h"
#include "cues/AudioCueEngine.h"
#include "engine/AudioCore.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "engine/Router.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/ThemeColours.h"
#include "ui/WidgetPrompts.h"
#include "views/ProcessorView.h"

namespace
{
    // These names are written into saved state, so changing one makes loadNodePositions miss
    // positions stored earlier.
    const juce::Identifier nodesType ("Nodes"), nodeIdProperty ("NodeId"), xProperty ("XPos"), yProperty ("YPos");

    constexpr juce::uint32 deviceInputId = 1, deviceOutputId = 2;
}

// Registers with the sources of change first, then builds the fixed boxes. The size has to be set
// before createHardwareNodes, which places the output box from the canvas width: 800 - 100 puts it
// at x = 700.
GraphView::GraphView (DataModule& dm, Router& r, PluginWindowManager* manager)
    : dataModule (dm), router (r), windowManager (manager)
{
    setName ("graphView");
    // Opaque is a promise that paint covers the whole area, which its fillAll keeps.
    setOpaque (true);
    setVisible (true);

    dataModule.addProcessorAddRemoveListener (this);
    router.addChangeListener (this);

    if (auto* core = dataModule.getAudioCore())
    {
        core->addChangeListener (this);
        core->getMidiHandler().addChangeListener (this);
        core->getChainManager().addListener (this);
    }

    if (windowManager != nullptr)
        windowManager->getPluginSelection().addChangeListener (this);

    setSize (800, 600);
    createHardwareNodes();

    // The lasso starts hidden and is shown by its own drag handling.
    addChildComponent (lasso);
    selection.addChangeListener (this);
}

// Unregisters from the broadcasters before anything is torn down, so no callback meets
// half-cleared arrays. The wires go before the boxes they join.
GraphView::~GraphView()
{
    if (windowManager != nullptr)
        windowManager->getPluginSelection().removeChangeListener (this);

    if (auto* core = dataModule.getAudioCore())
    {
        core->getMidiHandler().removeChangeListener (this);
        router.removeChangeListener (this);
        core->removeChangeListener (this);
        core->getChainManager().removeListener (this);
    }
    else
    {
        router.removeChangeListener (this);
    }

    dataModule.removeProcessorAddRemoveListener (this);
    selection.removeChangeListener (this);

    // The connectors array owns the dragged wire too, so this pointer is just dropped and not
    // deleted.
    wireBeingDragged = nullptr;
    connectors.clear();
    nodes.clear();
}

// The order of the three boxes matters: changeListenerCallback rebuilds the pins of the first two
// list entries as the device boxes, and the cue box is placed below nodes[0].
void GraphView::createHardwareNodes()
{
    auto place = [this] (juce::uint32 id, const char* label, juce::Point<int> position)
    {
        auto node = std::make_unique<HardwareNode> (id, router, *this);
        node->setLabel (juce::translate (label));
        // addNode picks a place of its own, so the wanted position is set afterwards.
        addNode (std::move (node))->setTopLeftPosition (position);
    };

    place (deviceInputId, "Audio Hardware", { 5, 5 });
    place (deviceOutputId, "Audio Hardware", { getWidth() - 100, 5 });
    place (AudioCueEngine::nodeId, "From Audio Cues", { 5, nodes[0]->getBottom() + 5 });
}

// Tells the boxes that syncNodesWithGraph must keep even when the router has no node for them.
bool GraphView::isFixedNode (juce::uint32 nodeId) const noexcept
{
    return nodeId == deviceInputId || nodeId == deviceOutputId || nodeId == AudioCueEngine::nodeId;
}

//==============================================================================
NodeBase* GraphView::findNode (juce::uint32 nodeId) const
{
    // Id 0 stands for the loose end of a wire, so it must never match a box.
    if (nodeId == 0)
        return nullptr;

    for (auto* node : nodes)
        if (node->getNodeId() == nodeId)
            return node;

    return nullptr;
}

// The array takes ownership. The box has to be in the array before findFreePosition runs, because
// that looks up its index to find its predecessor.
NodeBase* GraphView::addNode (std::unique_ptr<NodeBase> node)
{
    auto* added = nodes.add (node.release());
    addAndMakeVisible (added);
    added->setTopLeftPosition (findFreePosition (*added));
    updateCanvasSize();
    return added;
}

// Looks only at the box before this one in the list, wherever that now lies. If it ends at y = 65,
// the new box goes to the same x at y = 90; if the result would pass 900, a new column starts 35
// to the right of it at y = 5.
juce::Point<int> GraphView::findFreePosition (const NodeBase& node) const
{
    const auto index = nodes.indexOf (&node);

    // The first box has no predecessor, and a box not in the list gives -1; both keep their
    // present position.
    if (index <= 0)
        return node.getPosition();

    const auto* previous = nodes[index - 1];
    const auto y = previous->getBottom() + 25;

    if (y > 900)
        return { previous->getRight() + 35, 5 };

    return { previous->getX(), y };
}

// Starts again from 800 x 600 on each call, so the canvas can shrink as well as grow. The extra
// 100 is added only when a box passes the size reached so far: a bottom at 650 gives a height of
// 750, and a later box ending at 700 leaves that as it is.
void GraphView::updateCanvasSize()
{
    int height = 600, width = 800;

    for (auto* node : nodes)
    {
        if (height < node->getBottom())
            height = node->getBottom() + 100;

        if (width < node->getRight())
            width = node->getRight() + 100;
    }

    if (width != getWidth() || height != getHeight())
        setSize (width, height);

    if (auto* container = getParentComponent())
    {
        // The bounds in the parent include the zoom transform, so at zoom 0.5 an 800 x 600 canvas
        // makes the container 400 x 300. Without a parent, as during construction, this step is
        // skipped.
        const auto scaled = getBoundsInParent();
        container->setSize (scaled.getWidth(), scaled.getHeight());
    }
}

//==============================================================================
float GraphView::getZoom() const
{
    // The scale is the length of the transform's first column, which for a plain scaling is just
    // mat00.
    const auto t = getTransform();
    return std::sqrt (t.mat00 * t.mat00 + t.mat10 * t.mat10);
}

// Limits the resulting zoom, not the step, and works back to the factor that reaches it. At zoom
// 3.8 a step of 1.1 would give 4.18; that is cut to 4.0, so the factor becomes 4.0 / 3.8, about
// 1.053. The check for a positive zoom prevents a division by zero.
void GraphView::zoomBy (float factor)
{
    const auto t = getTransform();
    const auto current = getZoom();

    // Without limits the canvas collapses to nothing or grows past any memory.
    if (current > 0.0f)
        factor = juce::jlimit (minimumZoom, maximumZoom, current * factor) / current;

    setTransform ({ t.mat00 * factor, t.mat01 * factor, t.mat02 * factor,
                    t.mat10 * factor, t.mat11 * factor, t.mat12 * factor });
    // The container has to take the newly scaled size, or the scroll range would still be that of
    // the old zoom.
    updateCanvasSize();
}

// With Alt held the wheel zooms; otherwise the event is handed past the container to the component
// that holds it, in that component's coordinates. One step in and one step out do not cancel
// exactly: 1.1 x 0.9 = 0.99.
void GraphView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isAltDown())
    {
        zoomBy (wheel.deltaY > 0.0f ? zoomInFactor : zoomOutFactor);
        return;
    }

    if (auto* container = getParentComponent())
        if (auto* holder = container->getParentComponent())
            holder->mouseWheelMove (e.getEventRelativeTo (holder), wheel);
}

void GraphView::mouseMagnify (const juce::MouseEvent&, float scaleFactor)
{
    zoomBy (scaleFactor);
}

//==============================================================================
void GraphView::saveNodePositions (juce::ValueTree& element) const
{
    juce::ValueTree list (nodesType);

    for (auto* node : nodes)
    {
        juce::ValueTree entry (IDs::WireViewNode);
        // Stored as 64 bits so that an id above the signed 32-bit range stays positive; loading
        // casts it back to 32 bits unsigned.
        entry.setProperty (nodeIdProperty, (juce::int64) node->getNodeId(), nullptr);
        entry.setProperty (xProperty, node->getX(), nullptr);
        entry.setProperty (yProperty, node->getY(), nullptr);
        list.appendChild (entry, nullptr);
    }

    // The list is appended without replacing an earlier one. The element should hold none yet, as
    // loading reads the first child of that type.
    if (element.isValid())
        element.appendChild (list, nullptr);
}

void GraphView::loadNodePositions (const juce::ValueTree& element)
{
    if (! element.isValid())
        return;

    // A missing list comes back as an invalid tree without children, so the loop then does nothing
    // and the boxes keep their places.
    for (const auto& entry : element.getChildWithName (nodesType))
    {
        const auto id = (juce::uint32) InputChecks::readInt64 (entry.getProperty (nodeIdProperty));

        if (auto* node = findNode (id))
            node->setTopLeftPosition (InputChecks::readInt (entry.getProperty (xProperty)), InputChecks::readInt (entry.getProperty (yProperty)));
    }
}

//==============================================================================
void GraphView::selectOnly (NodeBase* node)
{
    // The set answers with a change message, and changeListenerCallback then passes the new state
    // on to the boxes.
    selection.selectOnly (node);
}

void GraphView::deselectAll()
{
    selection.deselectAll();
}

// The excepted box is left alone, so a caller that has moved one box itself can bring the rest
// along without moving that one twice.
void GraphView::moveSelectedNodesBy (juce::Point<int> offset, NodeBase* except)
{
    if (offset.isOrigin())
        return;

    for (auto* node : selection)
        if (node != except)
            node->setTopLeftPosition (node->getPosition() + offset);
}

// Stacks the selected boxes in selection order, not by their present height on the canvas. They
// take the x of the first selected box and start at the topmost y among them, with gaps of 5: from
// y = 20, boxes 60 and 40 high land at 20 and 85.
void GraphView::arrangeSelectedVertically()
{
    if (selection.getNumSelected() == 0)
        return;

    const auto x = selection.getSelectedItem (0)->getX();
    auto y = selection.getSelectedItem (0)->getY();

    for (auto* node : selection)
        y = juce::jmin (y, node->getY());

    for (auto* node : selection)
    {
        node->setTopLeftPosition (x, y);
        y += node->getHeight() + 5;
    }

    updateConnectorPositions();
}

void GraphView::layoutSelectedOutputs()
{
    // A copy: the layout moves nodes, which must not disturb the loop.
    const auto selected = selection.getItemArray();

    for (auto* node : selected)
    {
        layoutOutputsOf (*node);
        updateConnectorPositions();
    }
}

// Places the target of each outgoing connection 50 to the right of this box at the same top, lets
// pushClear move it off other boxes, then does the same for the target's own outputs. A box at x =
// 100 that is 80 wide puts its targets at x = 230. A target reached over two channels is placed
// twice, and the last placing counts.
void GraphView::layoutOutputsOf (NodeBase& node)
{
    const auto position = node.getPosition();
    const auto width = node.getWidth();

    for (int channel = 0; channel < node.getNumOutputChannels(); ++channel)
    {
        for (const auto& connection : router.getConnectionsFromOutput (node.getNodeId(), channel))
        {
            if (auto* target = findNode (connection.destNodeId))
            {
                target->setTopLeftPosition (position.x + width + 50, position.y);
                pushClear (*target);
                layoutOutputsOf (*target);   // the router refuses loops, so this ends
            }
        }
    }
}

// Goes through the other boxes and moves this one below whatever it overlaps. The y rises by at
// least 11 with each move and x never falls, so the search ends.
bool GraphView::pushClear (NodeBase& node)
{
    bool moved = false;

    for (int i = 0; i < nodes.size(); ++i)
    {
        auto* other = nodes[i];

        if (other == &node)
            continue;

        bool pushedByThis = false;

        for (;;)
        {
            const auto overlap = node.getBounds().getIntersection (other->getBounds());

            if (overlap.getWidth() <= 0 || overlap.getHeight() <= 0)
                break;

            // The step goes by the bottom of the overlap, not of the other box, so several may be
            // needed. A box 40 high at y = 50 against one spanning 60 to 160 moves to 100, then
            // 150, then 170, where it is clear.
            node.setTopLeftPosition (overlap.getX(), overlap.getBottom() + 10);
            moved = pushedByThis = true;
        }

        // A move may have brought the box onto one checked earlier, so the search restarts; the
        // loop's increment turns -1 into 0.
        if (pushedByThis)
            i = -1;
    }

    return moved;
}

void GraphView::updateConnectorPositions()
{
    for (auto* connector : connectors)
        connector->updatePosition();
}

//==============================================================================
ConnectorComponent* GraphView::findConnector (juce::uint32 sourceId, int sourceChannel,
                                              juce::uint32 destId, int destChannel) const
{
    for (auto* connector : connectors)
        if (connector->matches (sourceId, sourceChannel, destId, destChannel))
            return connector;

    return nullptr;
}

// Searches from the last box in the list to the first. A box that has no pin at the point does not
// end the search, so a pin of another box there can still be found.
IOpinComp* GraphView::pinAt (juce::Point<int> position) const
{
    for (int i = nodes.size(); --i >= 0;)
    {
        auto* node = nodes[i];
        const auto local = position - node->getPosition();

        if (! node->getLocalBounds().contains (local))
            continue;

        // getComponentAt gives the innermost child, or the box itself between its pins; the cast
        // turns anything that is no pin into null.
        if (auto* pin = dynamic_cast<IOpinComp*> (node->getComponentAt (local)))
            return pin;
    }

    return nullptr;
}

// Picks up the wire the drag started on, or makes a new one if it started elsewhere, then sets
// both ends from the arguments. The wire joins the connectors array, so a cancelled drag can
// delete it like any other.
void GraphView::beginWireDrag (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel,
                               const juce::MouseEvent& e)
{
    // Drops a pointer left from an earlier drag if its wire is no longer in the array. The check
    // compares addresses and does not touch the wire.
    if (wireBeingDragged != nullptr && ! connectors.contains (wireBeingDragged))
        wireBeingDragged = nullptr;

    wireBeingDragged = dynamic_cast<ConnectorComponent*> (e.originalComponent);

    if (wireBeingDragged == nullptr || ! connectors.contains (wireBeingDragged))
        wireBeingDragged = new ConnectorComponent (router, *this);

    wireBeingDragged->setSource (sourceId, sourceChannel);
    wireBeingDragged->setDestination (destId, destChannel);

    addAndMakeVisible (wireBeingDragged);
    wireBeingDragged->toFront (false);

    if (! connectors.contains (wireBeingDragged))
        connectors.add (wireBeingDragged);

    dragWire (e);
}

// Moves the loose end with the mouse and snaps it to a pin the router would accept. The ids on the
// wire are not changed here; they are worked out in local copies to ask canConnect.
void GraphView::dragWire (const juce::MouseEvent& e)
{
    if (wireBeingDragged == nullptr)
        return;

    auto p = e.getEventRelativeTo (this).getPosition();

    if (auto* pin = pinAt (p))
    {
        auto sourceId = wireBeingDragged->getSourceNodeId();
        auto sourceChannel = wireBeingDragged->getSourceChannel();
        auto destId = wireBeingDragged->getDestNodeId();
        auto destChannel = wireBeingDragged->getDestChannel();

        // A pin fills the loose end only if it is of the fitting kind: an output pin for a missing
        // source, an input pin for a missing destination. Otherwise the id stays 0 in the question
        // to the router.
        if (sourceId == 0 && ! pin->isInputPin())
        {
            sourceId = pin->getNodeId();
            sourceChannel = pin->getChannel();
        }
        else if (destId == 0 && pin->isInputPin())
        {
            destId = pin->getNodeId();
            destChannel = pin->getChannel();
        }

        if (router.canConnect (sourceId, sourceChannel, destId, destChannel))
        {
            auto* box = pin->getParentComponent();
            // The pin's position is relative to its box, so both offsets are added to reach its
            // centre on the canvas. A pin 16 wide at x = 0 in a box at x = 200 gives 208.
            p = { pin->getWidth() / 2 + box->getX() + pin->getX(), pin->getHeight() / 2 + box->getY() + pin->getY() };
        }
    }

    if (wireBeingDragged->getSourceNodeId() == 0)
        wireBeingDragged->setSourcePosition ((float) p.x, (float) p.y);
    else
        wireBeingDragged->setDestinationPosition ((float) p.x, (float) p.y);
}

// Completes the connection only if the mouse is released over a pin of the kind the loose end
// needs and the router accepts it. In the other cases the wire is deleted.
void GraphView::endWireDrag (const juce::MouseEvent& e)
{
    if (wireBeingDragged == nullptr)
        return;

    const auto p = e.getEventRelativeTo (this).getPosition();
    auto sourceId = wireBeingDragged->getSourceNodeId();
    auto sourceChannel = wireBeingDragged->getSourceChannel();
    auto destId = wireBeingDragged->getDestNodeId();
    auto destChannel = wireBeingDragged->getDestChannel();

    auto* pin = pinAt (p);

    if (pin == nullptr)
    {
        cancelWireDrag();
        return;
    }

    if (sourceId == 0)
    {
        if (pin->isInputPin())
        {
            cancelWireDrag();
            return;
        }

        sourceId = pin->getNodeId();
        sourceChannel = pin->getChannel();
    }
    else
    {
        if (! pin->isInputPin())
        {
            cancelWireDrag();
            return;
        }

        destId = pin->getNodeId();
        destChannel = pin->getChannel();
    }

    // This call takes both node ids first and then both channels, unlike canConnect, which pairs
    // each id with its channel.
    if (! router.setConnection (sourceId, destId, sourceChannel, destChannel, true))
    {
        cancelWireDrag();
        return;
    }

    // The wire keeps its loose end until the router's change message replaces it.
    wireBeingDragged = nullptr;
}

void GraphView::cancelWireDrag()
{
    // The member is cleared before the wire is deleted, so it does not point at freed memory.
    if (auto* wire = std::exchange (wireBeingDragged, nullptr))
        deleteConnector (wire);
}

// Removing the wire from the owning array deletes it. Callers first make sure that
// wireBeingDragged does not point at it.
void GraphView::deleteConnector (ConnectorComponent* connector)
{
    removeChildComponent (connector);
    connectors.removeObject (connector);
}

// Works in two passes: wires without a matching connection or box are deleted, then connections
// without a wire get one. Running it again with nothing changed adds and removes nothing.
void GraphView::updateConnectors()
{
    // Held over both passes, as they read the router's connections by index and by pointer.
    const juce::ScopedLock lock (router.getNodeLock());

    // Counts down because deleteConnector shortens the array during the loop.
    for (int i = connectors.size(); --i >= 0;)
    {
        auto* c = connectors[i];

        // A wire in mid-drag usually has an end with id 0 and would otherwise be deleted under the
        // mouse.
        if (c == wireBeingDragged)
            continue;

        const auto shown = findNode (c->getSourceNodeId()) != nullptr && findNode (c->getDestNodeId()) != nullptr;

        if (shown && router.getConnectionBetween (c->getSourceNodeId(), c->getSourceChannel(),
                                                  c->getDestNodeId(), c->getDestChannel()) != nullptr)
            c->updatePosition();
        else
            deleteConnector (c);
    }

    for (int i = router.getNumConnections(); --i >= 0;)
    {
        const auto* connection = router.getConnection (i);

        // A connection whose box is not there yet is passed over; addProcessorNode calls this
        // method again once it has added the box.
        if (connection == nullptr
             || findNode (connection->sourceNodeId) == nullptr || findNode (connection->destNodeId) == nullptr
             || findConnector (connection->sourceNodeId, connection->sourceChannelIndex,
                               connection->destNodeId, connection->destChannelIndex) != nullptr)
            continue;

        auto* c = connectors.add (new ConnectorComponent (router, *this));
        addAndMakeVisible (c);
        c->setSource (connection->sourceNodeId, connection->sourceChannelIndex);
        c->setDestination (connection->destNodeId, connection->destChannelIndex);
    }
}

// Unlike updateConnectors this does not ask the router, so it also takes wires whose connection
// still exists, and the dragged wire.
void GraphView::removeConnectorsOf (juce::uint32 nodeId)
{
    for (int i = connectors.size(); --i >= 0;)
    {
        auto* c = connectors[i];

        if (c->getSourceNodeId() == nodeId || c->getDestNodeId() == nodeId)
        {
            if (c == wireBeingDragged)
                wireBeingDragged = nullptr;

            deleteConnector (c);
        }
    }
}

//==============================================================================
void GraphView::removeNode (juce::uint32 nodeId)
{
    // Loops until no box with the id is left. The box leaves the selection first, since that holds
    // bare pointers and removeObject deletes the box.
    while (auto* node = findNode (nodeId))
    {
        selection.deselect (node);
        removeChildComponent (node);
        nodes.removeObject (node);
    }
}

// Drops outdated boxes, refreshes the others and ends with the wires. It adds no boxes.
void GraphView::syncNodesWithGraph()
{
    // Boxes may be deleted below, and the selection must not keep pointers to them.
    deselectAll();

    auto& midi = dataModule.getMidiHandler();

    for (int i = 0; i < nodes.size();)
    {
        auto* node = nodes[i];
        const auto id = node->getNodeId();
        auto stays = router.hasNode (id);

        // A MIDI device that is switched off loses its box even if the router still has its node.
        if (stays)
            if (auto* device = midi.getDeviceById ((int) id))
                stays = device->isEnabled();

        // The device and audio-cue boxes stay even while a cleared graph lacks them.
        if (stays || isFixedNode (id))
        {
            // A fixed box can be here without a graph node, and then there is nothing to refresh
            // from.
            if (router.hasNode (id))
                node->refreshProcessor();

            ++i;
            continue;
        }

        removeChildComponent (node);
        // The next box moves into this index, so i is not advanced.
        nodes.remove (i);
    }

    updateConnectors();
}

// Adds boxes for enabled MIDI devices that have none, then lets syncNodesWithGraph drop those of
// disabled ones and draw the wires.
void GraphView::followMidiDevices()
{
    auto& midi = dataModule.getMidiHandler();

    auto follow = [this] (const auto& devices, const char* label)
    {
        for (auto* device : devices)
        {
            if (device == nullptr || ! device->isEnabled())
                continue;

            for (auto* node : nodes)
                node->refreshProcessor();

            if (findNode (device->getId()) == nullptr)
            {
                auto node = std::make_unique<HardwareNode> (device->getId(), router, *this);
                node->setLabel (juce::translate (label));
                addNode (std::move (node));
            }
        }
    };

    follow (midi.getInputDeviceList().getDevices(), "MIDI Input");
    follow (midi.getOutputDeviceList().getDevices(), "MIDI Output");
    syncNodesWithGraph();
}

//==============================================================================
void GraphView::addProcessorNode (QvProcessorBase& processor, const juce::String& label)
{
    auto node = std::make_unique<ProcessorView> (windowManager, processor.getId(), router, *this);
    node->setLabel (label);
    node->resized();
    addNode (std::move (node));
    // Connections made before the box existed could not be drawn until now.
    updateConnectors();
}

// Adds a box for a plug-in from the data module. Comparing the router's processor with the pointer
// also refuses a plug-in whose id leads to a different processor.
void GraphView::processorAdded (PluginContainer* plugin)
{
    // Chain members are no graph nodes; nor is a plug-in the graph does not hold.
    if (plugin == nullptr || plugin->isInChain() || router.getProcessorForId (plugin->getId()) != plugin)
        return;

    if (findNode (plugin->getId()) == nullptr)
        addProcessorNode (*plugin, plugin->getDescriptionText());
}

void GraphView::processorAdded (QvProcessorBase* processor)
{
    // The cast lets only chains through, and a null pointer fails it too.
    if (auto* chain = dynamic_cast<ProcessorChain*> (processor))
        if (findNode (chain->getId()) == nullptr)
            addProcessorNode (*chain, juce::translate ("Chain"));
}

// The graph may still hold the plug-in at this point, so the box is removed by id instead of by
// asking the router, as syncNodesWithGraph would.
void GraphView::processorAboutToBeRemoved (PluginContainer* plugin)
{
    if (plugin == nullptr)
        return;

    const auto id = plugin->getId();
    deselectAll();

    removeNode (id);

    updateConnectors();
    // updateConnectors has left out a wire in mid-drag; this takes it if it hangs on the removed
    // box.
    removeConnectorsOf (id);
}

void GraphView::processorAboutToBeRemoved (QvProcessorBase* processor)
{
    // The chain manager tells once the chain is gone; the graph says which boxes stay.
    if (processor != nullptr)
    {
        deselectAll();
        removeNode (processor->getId());
    }

    syncNodesWithGraph();
}

// Tells the senders apart by address. The audio core is fetched anew for each message and may be
// null, in which case its branches are skipped.
void GraphView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* core = dataModule.getAudioCore();

    if (source == &router)
    {
        // The device boxes follow a changed channel count as soon as the graph has it.
        for (auto* node : nodes)
            if (node->getProcessorBase() == nullptr)
                node->rebuildPinsIfChanged();

        // Comes after the pins are rebuilt, so that the wires are placed against the new ones.
        updateConnectors();
    }
    else if (core != nullptr && source == &core->getMidiHandler())
    {
        followMidiDevices();
    }
    else if (core != nullptr && source == core)
    {
        // The first two entries are the device input and output, made first by createHardwareNodes
        // and kept by syncNodesWithGraph.
        for (int i = 0; i < juce::jmin (2, nodes.size()); ++i)
            nodes[i]->rebuildPins();

        syncNodesWithGraph();
    }
    else if (source == &selection)
    {
        for (auto* node : nodes)
            node->setSelected (selection.isSelected (node));
    }
    else if (windowManager != nullptr && source == &windowManager->getPluginSelection())
    {
        for (auto* node : nodes)
            node->repaint();
    }
}

//==============================================================================
void GraphView::mouseDown (const juce::MouseEvent& e)
{
    // Clearing comes before the lasso starts, so the lasso does not begin with the old selection.
    deselectAll();
    lasso.beginLasso (e, this);
}

void GraphView::mouseDrag (const juce::MouseEvent& e)
{
    lasso.dragLasso (e);
}

// The lasso ends for any button, before the menu is considered.
void GraphView::mouseUp (const juce::MouseEvent& e)
{
    lasso.endLasso();

    if (! e.mods.isPopupMenu())
        return;

    juce::PopupMenu menu;
    menu.addItem (addNewPluginItem, juce::translate ("Add new plugin"));

    // The menu returns at once, so the callback holds a guarded pointer to the view and the place
    // of the click. Dismissing the menu gives 0, which matches no item.
    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<GraphView> (this),
                                         position = e.getMouseDownPosition()] (int itemId)
                                        {
                                            if (safeThis != nullptr && itemId == addNewPluginItem)
                                                safeThis->addPluginAt (position);
                                        });
}

void GraphView::addPluginAt (juce::Point<int> position)
{
    // The chooser shows without waiting: the view may be gone by the pick.
    dataModule.choosePluginFromMenuAsync (juce::Rectangle<int> (1, 1).withPosition (localPointToGlobal (position)),
                                          [safeThis = juce::Component::SafePointer<GraphView> (this), position] (std::unique_ptr<juce::PluginDescription> description)
    {
        if (description == nullptr || safeThis == nullptr)
            return;

        // If loading has led to a box through processorAdded, it is moved from the place addNode
        // chose to the clicked point. A failed load or a missing box leaves nothing to move.
        if (auto* plugin = safeThis->dataModule.loadPluginByUser (*description, true, nullptr))
            if (auto* node = safeThis->findNode (plugin->getId()))
                node->setTopLeftPosition (position);
    });
}

// A box counts only when it lies wholly inside the lasso: one spanning x = 60 to 120 is not caught
// by an area that ends at 100.
void GraphView::findLassoItemsInArea (juce::Array<NodeBase*>& results, const juce::Rectangle<int>& area)
{
    for (auto* node : nodes)
        if (area.contains (node->getBounds()))
            results.add (node);
}

void GraphView::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::darkBackground);
}
