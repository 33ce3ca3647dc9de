/*
 * Manages the connections of the processing graph: it makes and removes them under rules against
 * loops and for isolated nodes, and it stores and recalls them as patches. Two hardware nodes with
 * fixed ids stand for the device's inputs and outputs. A stored connection to a device channel
 * that does not exist yet goes into a pending list, which prepareToPlay tries again once the
 * device may have its channels. The graph and that list are guarded by the node lock, which may be
 * taken again by the thread holding it. Source id 0 means no source and empties the input it is
 * applied to.
 */
#include "engine/Router.h"

#include "engine/AudioHardwareProcessor.h"
#include "engine/InputChecks.h"
#include "engine/PatchContainer.h"
#include "engine/QvProcessorBase.h"

namespace
{
    // Patches store node ids as plain numbers, so these two must keep their values for stored
    // device connections to find their nodes.
    constexpr juce::uint32 deviceInputId = 1;
    constexpr juce::uint32 deviceOutputId = 2;
}

Router::Router (AudioCore* core)
    : audioCore (core)
{
    // The ids are passed explicitly, because the lookups below and the pending-channel check find
    // the hardware nodes by them.
    addNode (std::make_unique<AudioHardwareProcessor> (audioCore, 0), deviceInputId);
    addNode (std::make_unique<AudioHardwareProcessor> (audioCore, 1), deviceOutputId);
}

Router::~Router() = default;

//==============================================================================
// Looked up each time rather than kept: a node added over id 1 or 2, or a cleared
// graph, must not leave a dangling pointer behind.
AudioHardwareProcessor* Router::getInputNode() const
{
    return dynamic_cast<AudioHardwareProcessor*> (getProcessorForId (deviceInputId));
}

AudioHardwareProcessor* Router::getOutputNode() const
{
    return dynamic_cast<AudioHardwareProcessor*> (getProcessorForId (deviceOutputId));
}

// Gives an empty label when node 1 is missing or is not a hardware node.
juce::String Router::getInputChannelLabel (int channel) const
{
    if (auto* node = getInputNode())
        return node->getInputChannelLabel (channel);

    return {};
}

juce::String Router::getOutputChannelLabel (int channel) const
{
    if (auto* node = getOutputNode())
        return node->getOutputChannelLabel (channel);

    return {};
}

juce::AudioProcessor* Router::getProcessorForId (juce::uint32 nodeId) const
{
    if (auto* node = getNodeForId (nodeId))
        return node->getProcessor();

    return nullptr;
}

bool Router::hasNode (juce::uint32 nodeId) const
{
    return getNodeForId (nodeId) != nullptr;
}

// A node that is missing or is not a QvProcessorBase counts as not isolated, so patches may change
// its connections.
bool Router::isIsolated (juce::uint32 nodeId) const
{
    if (auto* p = dynamic_cast<QvProcessorBase*> (getProcessorForId (nodeId)))
        return p->isIsolated();

    return false;
}

// The base call is qualified because this method's name hides it. The flag is set before the
// workers stop, so a caller that honours it starts no new block for threads that are going away.
void Router::suspendProcessing()
{
    juce::AudioProcessor::suspendProcessing (true);
    stopWorkerThreads();
}

void Router::resumeProcessing()
{
    juce::AudioProcessor::suspendProcessing (false);
    startWorkerThreads();
}

//==============================================================================
std::vector<Router::Connection> Router::getConnectionsFromOutput (juce::uint32 nodeId, int channel) const
{
    const juce::ScopedLock sl (getNodeLock());
    // The matches are copied out, so callers can add or remove connections while they walk the
    // result.
    std::vector<Connection> result;

    for (int i = 0; i < getNumConnections(); ++i)
        if (auto* c = getConnection (i); c->sourceNodeId == nodeId && c->sourceChannelIndex == channel)
            result.push_back (*c);

    return result;
}

std::vector<Router::Connection> Router::getConnectionsToInput (juce::uint32 nodeId, int channel) const
{
    const juce::ScopedLock sl (getNodeLock());
    std::vector<Connection> result;

    for (int i = 0; i < getNumConnections(); ++i)
        if (auto* c = getConnection (i); c->destNodeId == nodeId && c->destChannelIndex == channel)
            result.push_back (*c);

    return result;
}

// The pointer leads into the graph's own list and the lock is released on return, so it must not
// be kept across a change to the connections. Where several targets share the output, this gives
// just the first in graph order.
const Router::Connection* Router::findFirstConnectionFrom (juce::uint32 nodeId, int channel) const
{
    const juce::ScopedLock sl (getNodeLock());

    for (int i = 0; i < getNumConnections(); ++i)
        if (auto* c = getConnection (i); c->sourceNodeId == nodeId && c->sourceChannelIndex == channel)
            return c;

    return nullptr;
}

const Router::Connection* Router::findFirstConnectionTo (juce::uint32 nodeId, int channel) const
{
    const juce::ScopedLock sl (getNodeLock());

    for (int i = 0; i < getNumConnections(); ++i)
        if (auto* c = getConnection (i); c->destNodeId == nodeId && c->destChannelIndex == channel)
            return c;

    return nullptr;
}

int Router::countConnectionsFrom (juce::uint32 nodeId, int channel) const
{
    return (int) getConnectionsFromOutput (nodeId, channel).size();
}

int Router::countConnectionsTo (juce::uint32 nodeId, int channel) const
{
    return (int) getConnectionsToInput (nodeId, channel).size();
}

bool Router::isConnected (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel) const
{
    return getConnectionBetween (sourceId, sourceChannel, destId, destChannel) != nullptr;
}

//==============================================================================
void Router::removeConnectionsInto (juce::uint32 nodeId, int channel)
{
    const juce::ScopedLock sl (getNodeLock());

    // Walked backwards, because a removal shifts only the entries behind it, and those have been
    // visited.
    for (int i = getNumConnections(); --i >= 0;)
        if (auto* c = getConnection (i); c->destNodeId == nodeId && c->destChannelIndex == channel)
            removeConnectionAt (i);
}

void Router::removeConnectionsFrom (juce::uint32 nodeId, int channel)
{
    const juce::ScopedLock sl (getNodeLock());

    for (int i = getNumConnections(); --i >= 0;)
        if (auto* c = getConnection (i); c->sourceNodeId == nodeId && c->sourceChannelIndex == channel)
            removeConnectionAt (i);
}

// Mind the argument order: both node ids come first, then both channels, while addConnection takes
// each id with its channel.
bool Router::setConnection (juce::uint32 sourceId, juce::uint32 destId, int sourceChannel, int destChannel, bool notify)
{
    // Sends the change message although nothing changed, so a listener that already shows the
    // attempted link reads the graph again.
    auto refuse = [this, notify]
    {
        if (notify)
            sendChangeMessage();

        return false;
    };

    // The test asks whether the destination already feeds the source, directly or through other
    // nodes, and looks at nodes rather than channels. With 5 feeding 6, a connection from 6 to 5
    // is refused on whatever channels are asked for.
    if (isAnInputTo (destId, sourceId))     // would close a loop
        return refuse();

    if (! hasNode (destId))
        return refuse();

    // Source 0 clears the destination channel. This counts as success even when the channel had no
    // connection, but the destination must exist, since that was checked above.
    if (sourceId == 0)
    {
        removeConnectionsInto (destId, destChannel);

        if (notify)
            sendChangeMessage();

        return true;
    }

    if (! hasNode (sourceId))
        return refuse();

    if (! addConnection (sourceId, sourceChannel, destId, destChannel))
        return false;

    if (notify)
        sendChangeMessage();

    return true;
}

// The message goes out even when there was nothing to remove; the result tells the two cases
// apart.
bool Router::removeConnectionAndNotify (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel)
{
    const bool removed = removeConnection (sourceId, sourceChannel, destId, destChannel);
    sendChangeMessage();
    return removed;
}

void Router::disconnectOutput (juce::uint32 nodeId, int channel, bool includeIsolatedTargets, bool notify)
{
    {
        const juce::ScopedLock sl (getNodeLock());

        for (int i = 0; i < getNumConnections();)
        {
            // The index moves on only when nothing was removed. After removing entry 1, the former
            // entry 2 sits at 1 and is looked at next.
            auto* c = getConnection (i);

            if (c->sourceNodeId == nodeId && c->sourceChannelIndex == channel
                 && (includeIsolatedTargets || ! isIsolated (c->destNodeId)))
                removeConnectionAt (i);
            else
                ++i;
        }
    }

    // Sent after the block above has released the node lock.
    if (notify)
        sendChangeMessage();
}

void Router::disconnectInput (juce::uint32 nodeId, int channel, bool notify)
{
    removeConnectionsInto (nodeId, channel);

    if (notify)
        sendChangeMessage();
}

void Router::disconnectMidiInput (juce::uint32 nodeId, bool notify)
{
    // The release is asked for before the cable is cut, since note-offs still to come from the old
    // sources would no longer arrive and the notes would hang.
    if (auto* p = dynamic_cast<QvProcessorBase*> (getProcessorForId (nodeId)))
        p->getMidiProperties().requestAllNotesOff();

    disconnectInput (nodeId, midiChannel, notify);
}

// Replaces on the destination side: with replaceDestSources the destination listens to this source
// alone, while the source keeps its other targets. The old sources are removed before the new
// connection is tried. The second message costs little, as JUCE merges change messages that are
// still waiting.
bool Router::connectMidi (juce::uint32 sourceId, juce::uint32 destId, bool replaceDestSources, bool notify)
{
    if (replaceDestSources)
        disconnectMidiInput (destId, false);

    const bool result = setConnection (sourceId, destId, midiChannel, midiChannel, notify);

    if (notify)
        sendChangeMessage();

    return result;
}

// The counterpart on the source side: with replaceSourceTargets the source's other MIDI targets
// are dropped, while the destination keeps its other sources. No note release is requested here.
bool Router::connectMidiFrom (juce::uint32 sourceId, juce::uint32 destId, bool replaceSourceTargets)
{
    if (replaceSourceTargets)
        removeConnectionsFrom (sourceId, midiChannel);

    const bool result = setConnection (sourceId, destId, midiChannel, midiChannel, true);
    sendChangeMessage();
    return result;
}

//==============================================================================
void Router::connectProcessors (QvProcessorBase* from, QvProcessorBase* to)
{
    if (from == nullptr || to == nullptr)
        return;

    const auto a = from->getId();
    const auto b = to->getId();
    // Channels are paired by index up to the smaller count: 2 outputs into 6 inputs connects
    // channels 0 and 1 and leaves 2 to 5 alone.
    const int numChannels = juce::jmin (from->getTotalNumOutputChannels(), to->getTotalNumInputChannels());

    for (int i = 0; i < numChannels; ++i)
    {
        // The same loop and existence rules as in setConnection, applied without a message per
        // channel; a single one follows at the end.
        if (isAnInputTo (b, a) || ! hasNode (b))
            continue;

        if (a == 0)
            removeConnectionsInto (b, i);
        else if (hasNode (a))
            addConnection (a, i, b, i);
    }

    sendChangeMessage();
}

// Gives the second processor the same targets as the first on the channels both have. The first
// one's connections are not removed here, so a caller that wants a real move also calls
// disconnectAllOutputs. MIDI is not covered, and no change message is sent.
void Router::moveOutputConnections (QvProcessorBase* from, QvProcessorBase* to)
{
    if (from == nullptr || to == nullptr)
        return;

    const auto a = from->getId();
    const auto b = to->getId();
    const int numChannels = juce::jmin (from->getTotalNumOutputChannels(), to->getTotalNumOutputChannels());

    for (int i = 0; i < numChannels; ++i)
    {
        // Loops over a copy of the matches, so the connections added inside do not disturb the
        // walk.
        for (auto& c : getConnectionsFromOutput (a, i))
        {
            const auto t = c.destNodeId;
            const auto tc = c.destChannelIndex;

            // Skips a target that already feeds the new source, which would close a loop, and a
            // target that is no longer in the graph.
            if (isAnInputTo (t, b) || ! hasNode (t))
                continue;

            if (b == 0)
                removeConnectionsInto (t, tc);
            else if (hasNode (b))
                addConnection (b, i, t, tc);
        }
    }
}

// The input-side twin of moveOutputConnections, with the same limits: it adds and does not remove
// from the first processor, covers audio channels only and sends no message. With 8 and 2 inputs,
// only channels 0 and 1 are carried over.
void Router::moveInputConnections (QvProcessorBase* from, QvProcessorBase* to)
{
    if (from == nullptr || to == nullptr)
        return;

    const auto a = from->getId();
    const auto b = to->getId();
    const int numChannels = juce::jmin (from->getTotalNumInputChannels(), to->getTotalNumInputChannels());

    for (int i = 0; i < numChannels; ++i)
    {
        for (auto& c : getConnectionsToInput (a, i))
        {
            const auto s = c.sourceNodeId;

            if (isAnInputTo (b, s) || ! hasNode (b))
                continue;

            if (s == 0)
                removeConnectionsInto (b, i);
            else if (hasNode (s))
                addConnection (s, c.sourceChannelIndex, b, i);
        }
    }
}

// Covers the processor's audio output channels only, so its MIDI connections stay. Isolated
// targets are disconnected too, and the caller has to announce the change.
void Router::disconnectAllOutputs (QvProcessorBase* processor)
{
    if (processor == nullptr)
        return;

    const auto id = processor->getId();

    for (int i = 0; i < processor->getTotalNumOutputChannels(); ++i)
        removeConnectionsFrom (id, i);
}

void Router::disconnectAllInputs (QvProcessorBase* processor)
{
    if (processor == nullptr)
        return;

    const auto id = processor->getId();

    for (int i = 0; i < processor->getTotalNumInputChannels(); ++i)
        removeConnectionsInto (id, i);
}

void Router::disconnectDeviceOutputs()
{
    const juce::ScopedLock sl (getNodeLock());

    // Matches on the node alone, so each connection into the device output goes, whatever its
    // channel.
    for (int i = getNumConnections(); --i >= 0;)
        if (getConnection (i)->destNodeId == deviceOutputId)
            removeConnectionAt (i);
}

void Router::refreshNodeChannels (juce::uint32 nodeId)
{
    const juce::ScopedLock sl (getNodeLock());

    // Runs before the rebuild, so that no connection to a channel the node has lost gets into the
    // new rendering sequence.
    removeIllegalConnections();

    // The rebuild prepares the node again when its channel counts changed, under the
    // render lock, so the block in progress never sees its buffers change.
    if (hasNode (nodeId))
        buildRenderingSequence();
}

//==============================================================================
void Router::storeAudioPatch (PatchContainer& patch) const
{
    const juce::ScopedLock sl (getNodeLock());

    for (int n = 0; n < getNumNodes(); ++n)
    {
        auto* node = getNode (n);

        for (int j = 0; j < node->getProcessor()->getTotalNumOutputChannels(); ++j)
        {
            // A pin is stored even when nothing is connected to it. recallPatch empties just the
            // pins a patch contains, so an empty pin is what makes a recall clear that output.
            auto pin = std::make_unique<PatchContainer::OutputPin> (node->nodeId, j);

            for (auto& c : getConnectionsFromOutput (node->nodeId, j))
                pin->addConnection (c.sourceNodeId, c.sourceChannelIndex, c.destNodeId, c.destChannelIndex);

            // Connections still waiting for the device are saved along with the live ones, so
            // storing while the device is closed does not lose them.
            for (auto& p : pendingHardwareConnections)
                if (p.sourceNodeId == node->nodeId && p.sourceChannelIndex == j)
                    pin->addConnection (p.sourceNodeId, p.sourceChannelIndex, p.destNodeId, p.destChannelIndex);

            patch.addOutputPin (std::move (pin));
        }

        // device input channels the closed device does not have yet, saved as stored
        for (auto& p : pendingHardwareConnections)
        {
            // Pending sources within the current channel count were written by the loop above;
            // taking them again here would store them twice.
            if (p.sourceNodeId != node->nodeId || p.sourceChannelIndex < node->getProcessor()->getTotalNumOutputChannels())
                continue;

            bool stored = false;

            // Several pending connections can leave the same missing channel and should share one
            // pin. With channel 5 pending to two targets, the first creates the pin and the second
            // finds it here.
            for (int i = 0; i < patch.getNumOutputPins() && ! stored; ++i)
                if (auto* pin = patch.getOutputPin (i); pin->nodeId == p.sourceNodeId && pin->channel == p.sourceChannelIndex)
                {
                    pin->addConnection (p.sourceNodeId, p.sourceChannelIndex, p.destNodeId, p.destChannelIndex);
                    stored = true;
                }

            if (! stored)
            {
                auto pin = std::make_unique<PatchContainer::OutputPin> (p.sourceNodeId, p.sourceChannelIndex);
                pin->addConnection (p.sourceNodeId, p.sourceChannelIndex, p.destNodeId, p.destChannelIndex);
                patch.addOutputPin (std::move (pin));
            }
        }
    }
}

void Router::storeMidiPatch (PatchContainer& patch) const
{
    const juce::ScopedLock sl (getNodeLock());

    for (int n = 0; n < getNumNodes(); ++n)
    {
        const auto id = getNode (n)->nodeId;
        // Each node gets exactly one MIDI pin, also without targets, so that a recall can clear
        // its MIDI output.
        auto pin = std::make_unique<PatchContainer::OutputPin> (id, midiChannel);

        for (auto& c : getConnectionsFromOutput (id, midiChannel))
            pin->addConnection (c.sourceNodeId, c.sourceChannelIndex, c.destNodeId, c.destChannelIndex);

        patch.addOutputPin (std::move (pin));
    }
}

// Stores both sides of one processor: its outputs as full pins, then what feeds its inputs.
// applyNodeAudioPatch is the matching way back.
void Router::storeNodeAudioPatch (QvProcessorBase* processor, PatchContainer& patch) const
{
    if (processor == nullptr)
        return;

    const juce::ScopedLock sl (getNodeLock());
    const auto id = processor->getId();

    for (int j = 0; j < processor->getTotalNumOutputChannels(); ++j)
    {
        auto pin = std::make_unique<PatchContainer::OutputPin> (id, j);

        for (auto& c : getConnectionsFromOutput (id, j))
            pin->addConnection (c.sourceNodeId, c.sourceChannelIndex, c.destNodeId, c.destChannelIndex);

        patch.addOutputPin (std::move (pin));
    }

    // One pin per incoming connection, even when several leave the same source pin.
    for (int j = 0; j < processor->getTotalNumInputChannels(); ++j)
    {
        for (auto& c : getConnectionsToInput (id, j))
        {
            // The pin belongs to the source node but lists only the connection into this
            // processor. The node patches are applied by adding, so the source's other targets are
            // not affected.
            auto pin = std::make_unique<PatchContainer::OutputPin> (c.sourceNodeId, c.sourceChannelIndex);
            pin->addConnection (c.sourceNodeId, c.sourceChannelIndex, c.destNodeId, c.destChannelIndex);
            patch.addOutputPin (std::move (pin));
        }
    }
}

// The MIDI counterpart: one pin for the processor's own MIDI output, then one for each connection
// into its MIDI input.
void Router::storeNodeMidiPatch (QvProcessorBase* processor, PatchContainer& patch) const
{
    if (processor == nullptr)
        return;

    const juce::ScopedLock sl (getNodeLock());
    const auto id = processor->getId();

    auto own = std::make_unique<PatchContainer::OutputPin> (id, midiChannel);

    for (auto& c : getConnectionsFromOutput (id, midiChannel))
        own->addConnection (c.sourceNodeId, c.sourceChannelIndex, c.destNodeId, c.destChannelIndex);

    patch.addOutputPin (std::move (own));

    for (auto& c : getConnectionsToInput (id, midiChannel))
    {
        auto pin = std::make_unique<PatchContainer::OutputPin> (c.sourceNodeId, midiChannel);
        pin->addConnection (c.sourceNodeId, c.sourceChannelIndex, c.destNodeId, c.destChannelIndex);
        patch.addOutputPin (std::move (pin));
    }
}

//==============================================================================
void Router::applyPinConnections (juce::uint32 s, int c, const std::vector<Connection>& targets,
                                  const ExclusionTest& isExcluded, bool includeIsolated)
{
    // Only adds to what is there, except for source 0. A caller that wants to replace connections
    // has to clear them beforehand, as recallPatch does.
    for (auto& target : targets)
    {
        const auto t = target.destNodeId;
        const auto tc = target.destChannelIndex;

        // A target is passed over when it is excluded, isolated without leave to touch it, already
        // feeding the source, or gone from the graph. The remaining targets of the pin are still
        // handled.
        if ((isExcluded != nullptr && isExcluded (t))
             || (! includeIsolated && isIsolated (t))
             || isAnInputTo (t, s)
             || ! hasNode (t))
            continue;

        if (s == 0)
        {
            // A stored source of 0 means the input was left open, so it is emptied rather than
            // connected.
            removeConnectionsInto (t, tc);
        }
        else if (hasNode (s) && ! addConnection (s, c, t, tc))    // the pin's own channel is the source used
        {
            // a device channel that is not there yet: kept for when the device opens
            if (waitsForHardwareChannels (s, c, t, tc))
            {
                // addConnection can also fail because the connection already exists. Then both
                // channels are there, the check above answers false and nothing is queued.
                const Connection pending { s, c, t, tc };

                if (std::find (pendingHardwareConnections.begin(), pendingHardwareConnections.end(), pending)
                        == pendingHardwareConnections.end())
                    pendingHardwareConnections.push_back (pending);
            }
        }
    }
}

// Tells whether a refused connection fails only because a device channel is absent, and so may
// work later. Connections that cannot fit for another reason are not kept.
bool Router::waitsForHardwareChannels (juce::uint32 s, int c, juce::uint32 t, int tc) const
{
    // Channel numbers outside the allowed range are turned down at once, so a bad stored number
    // does not stay in the pending list.
    if (c < 0 || tc < 0 || c >= InputChecks::maxChannels || tc >= InputChecks::maxChannels)
        return false;

    auto* source = getProcessorForId (s);
    auto* dest = getProcessorForId (t);

    if (source == nullptr || dest == nullptr)
        return false;

    // The device input node delivers through its outputs and the device output node takes through
    // its inputs, so each is measured on that side.
    const auto sourceMissing = s == deviceInputId && c >= source->getTotalNumOutputChannels();
    const auto destMissing = t == deviceOutputId && tc >= dest->getTotalNumInputChannels();
    const auto sourceFits = c < source->getTotalNumOutputChannels() || (s == deviceInputId && sourceMissing);
    const auto destFits = tc < dest->getTotalNumInputChannels() || (t == deviceOutputId && destMissing);

    // At least one device end must lack its channel, and the other end must fit or be a missing
    // device channel as well. With 2 device inputs open, input 5 into channel 1 of a two-channel
    // node waits; into channel 3 of that node it does not, because that channel will not come with
    // the device.
    return (sourceMissing || destMissing) && sourceFits && destFits;
}

// A negative channel drops the pending connections of the whole node. It takes no lock itself, so
// the caller must hold the node lock, as recallPatch does.
void Router::dropPendingFrom (juce::uint32 nodeId, int channel)
{
    pendingHardwareConnections.erase (std::remove_if (pendingHardwareConnections.begin(), pendingHardwareConnections.end(),
                                                      [&] (const Connection& p)
                                                      {
                                                          return p.sourceNodeId == nodeId && (channel < 0 || p.sourceChannelIndex == channel);
                                                      }),
                                      pendingHardwareConnections.end());
}

int Router::getNumPendingHardwareConnections() const
{
    const juce::ScopedLock sl (getNodeLock());
    return (int) pendingHardwareConnections.size();
}

// Tries each pending connection again and returns whether at least one is now in place. Those
// whose channels are still absent stay in the list for the next attempt.
bool Router::connectPendingHardware()
{
    bool any = false;

    {
        const juce::ScopedLock sl (getNodeLock());

        for (auto it = pendingHardwareConnections.begin(); it != pendingHardwareConnections.end();)
        {
            const auto& p = *it;

            // If either node has been removed, the connection is given up; otherwise it could
            // attach to a later node that gets the same id.
            if (! hasNode (p.sourceNodeId) || ! hasNode (p.destNodeId))
            {
                it = pendingHardwareConnections.erase (it);
                continue;
            }

            // addConnection refuses a duplicate, so a connection made in the meantime is
            // recognised by isConnected and leaves the list as well.
            if (addConnection (p.sourceNodeId, p.sourceChannelIndex, p.destNodeId, p.destChannelIndex)
                 || isConnected (p.sourceNodeId, p.sourceChannelIndex, p.destNodeId, p.destChannelIndex))
            {
                any = true;
                it = pendingHardwareConnections.erase (it);
                continue;
            }

            ++it;
        }
    }

    // Sent once after the lock is released, however many connections were made.
    if (any)
        sendChangeMessage();

    return any;
}

void Router::prepareToPlay (double sampleRate, int estimatedSamplesPerBlock)
{
    AudioProcessorGraphMultiThreaded::prepareToPlay (sampleRate, estimatedSamplesPerBlock);

    // the device nodes may have their channels now
    if (getNumPendingHardwareConnections() > 0)
        connectPendingHardware();
}

namespace
{
    // Turns the stored records into the graph's connection type. The braces fill the fields by
    // position, so the order must stay source node, source channel, destination node, destination
    // channel.
    std::vector<AudioProcessorGraphMultiThreaded::Connection> targetsOf (const PatchContainer::OutputPin& pin)
    {
        std::vector<AudioProcessorGraphMultiThreaded::Connection> result;
        result.reserve (pin.connections.size());

        for (auto& r : pin.connections)
            result.push_back ({ r.sourceNodeId, r.sourceChannel, r.destNodeId, r.destChannel });

        return result;
    }
}

// Makes the outputs named in the patch match it; outputs it does not mention are left alone. With
// additive nothing is removed, and the stored connections are laid over the current ones. Excluded
// nodes are skipped both as sources and as targets, and so are isolated ones unless
// includeIsolated is set.
void Router::recallPatch (const PatchContainer& patch, const ExclusionTest& isExcluded, bool notify,
                          bool includeIsolated, bool additive)
{
    // Held through both passes, so another thread that takes the lock cannot see outputs that are
    // emptied but not yet filled.
    const juce::ScopedLock sl (getNodeLock());

    auto isSkipped = [&] (const PatchContainer::OutputPin& pin)
    {
        return (isExcluded != nullptr && isExcluded (pin.nodeId))
            || (! includeIsolated && isIsolated (pin.nodeId));
    };

    // Every recalled pin is emptied before any is filled: done pin by pin, a current
    // connection that a later pin drops would make an earlier stored one look like a
    // loop, and the recall would lose it.
    if (! additive)
        for (int i = 0; i < patch.getNumOutputPins(); ++i)
            if (auto* pin = patch.getOutputPin (i); ! isSkipped (*pin))
            {
                // Example: 6 feeds 5 now, and the patch has 5 feeding 6 and nothing on 6. Emptying
                // both pins first removes the link from 6 to 5, so the later loop test lets 5 to 6
                // through. Without includeIsolated, links into isolated nodes survive this step.
                disconnectOutput (pin->nodeId, pin->channel, includeIsolated, false);
                // Pending connections of the pin go as well, or one left from the earlier patch
                // would appear when the device opens.
                dropPendingFrom (pin->nodeId, pin->channel);
            }

    for (int i = 0; i < patch.getNumOutputPins(); ++i)
        if (auto* pin = patch.getOutputPin (i); ! isSkipped (*pin))
            applyPinConnections (pin->nodeId, pin->channel, targetsOf (*pin), isExcluded, includeIsolated);

    if (notify)
        sendChangeMessage();
}

// Adds the stored connections without clearing, locking or announcing anything, which is left to
// the caller. Pins of isolated nodes are skipped, and applyPinConnections skips isolated targets.
void Router::applyNodePatch (const PatchContainer& patch)
{
    for (int i = 0; i < patch.getNumOutputPins(); ++i)
        if (auto* pin = patch.getOutputPin (i); ! isIsolated (pin->nodeId))
            applyPinConnections (pin->nodeId, pin->channel, targetsOf (*pin), {}, false);
}

void Router::applyNodeAudioPatch (juce::uint32 nodeId, const PatchContainer& patch)
{
    {
        const juce::ScopedLock sl (getNodeLock());

        // The node's MIDI connections belong to its MIDI routing: an audio patch
        // neither removes nor makes them.
        for (int i = getNumConnections(); --i >= 0;)
            if (auto* c = getConnection (i); (c->sourceNodeId == nodeId || c->destNodeId == nodeId) && ! c->isMidi())
                removeConnectionAt (i);

        for (int i = 0; i < patch.getNumOutputPins(); ++i)
        {
            auto* pin = patch.getOutputPin (i);

            // Skips pins that leave a MIDI output, and sources that are isolated.
            if (pin->channel == midiChannel || isIsolated (pin->nodeId))
                continue;

            auto targets = targetsOf (*pin);
            // The source channel was checked above; this drops targets that arrive on a MIDI
            // input, so neither end of what is applied is MIDI.
            targets.erase (std::remove_if (targets.begin(), targets.end(),
                                           [] (const Connection& c) { return c.destChannelIndex == midiChannel; }),
                           targets.end());
            applyPinConnections (pin->nodeId, pin->channel, targets, {}, false);
        }
    }

    // A single message for removal and rebuilding together, sent once the lock is free.
    sendChangeMessage();
}

// Replaces the node's MIDI connections on both sides with those in the patch.
void Router::applyNodeMidiPatch (juce::uint32 nodeId, const PatchContainer& patch)
{
    {
        const juce::ScopedLock sl (getNodeLock());
        // Goes through disconnectMidiInput, not a bare removal, so that the node's held notes are
        // released. Both sides are cleared before the patch is applied, so that an old link of the
        // node cannot make a stored one look like a loop.
        disconnectMidiInput (nodeId, false);
        removeConnectionsFrom (nodeId, midiChannel);
        // Applies the pins as they are, with no filter on the channel, so the patch should hold
        // MIDI pins only, as storeNodeMidiPatch writes it.
        applyNodePatch (patch);
    }

    sendChangeMessage();
}
