/*
 * Stores patch connections grouped by the output pin they start from, with queries, edits and
 * conversion to and from a ValueTree. Looking up an output's targets needs one pin, while looking
 * up an input's sources means scanning all pins. The connect methods first remove old connections
 * silently if asked, then go through addConnection(), which creates the pin if needed and sends
 * the change message. MIDI connections take the same path, with midiChannel as the channel at both
 * ends.
 */
#include "engine/PatchContainer.h"

#include "engine/Identifiers.h"

#include <cmath>
#include <limits>

//==============================================================================
void PatchContainer::OutputPin::addConnection (juce::uint32 sourceNodeId, int sourceChannel,
                                               juce::uint32 destNodeId, int destChannel)
{
    PatchConnection c;
    c.sourceNodeId = sourceNodeId;
    c.sourceChannel = sourceChannel;
    c.destNodeId = destNodeId;
    c.destChannel = destChannel;
    connections.push_back (c);
}

const PatchContainer::PatchConnection* PatchContainer::OutputPin::getConnection (int index) const noexcept
{
    // The pointer leads into the pin's own storage, so it may dangle once connections are added to
    // or removed from the pin.
    return juce::isPositiveAndBelow (index, getNumConnections()) ? &connections[(size_t) index] : nullptr;
}

//==============================================================================
PatchContainer::~PatchContainer() = default;

void PatchContainer::clear()
{
    pins.clear();
}

// Takes ownership and ignores null. There is no check for an existing pin with the same node and
// channel; findOutputPin() returns the first of such a pair.
void PatchContainer::addOutputPin (std::unique_ptr<OutputPin> pin)
{
    if (pin != nullptr)
        pins.add (pin.release());
}

PatchContainer::OutputPin* PatchContainer::findOutputPin (juce::uint32 nodeId, int channel) const noexcept
{
    for (auto* pin : pins)
        if (pin->nodeId == nodeId && pin->channel == channel)
            return pin;

    return nullptr;
}

// Compares the source stored in each connection, not the pin's own, so a pin without connections
// yields nullptr.
const PatchContainer::PatchConnection* PatchContainer::findConnectionFrom (juce::uint32 nodeId, int channel) const noexcept
{
    for (auto* pin : pins)
        for (auto& c : pin->connections)
            if (c.sourceNodeId == nodeId && c.sourceChannel == channel)
                return &c;

    return nullptr;
}

// Returns the first match in pin order; an input may have more sources, which countSources()
// reveals.
const PatchContainer::PatchConnection* PatchContainer::findConnectionTo (juce::uint32 nodeId, int channel) const noexcept
{
    for (auto* pin : pins)
        for (auto& c : pin->connections)
            if (c.destNodeId == nodeId && c.destChannel == channel)
                return &c;

    return nullptr;
}

int PatchContainer::countSources (juce::uint32 nodeId, int channel) const noexcept
{
    int count = 0;

    for (auto* pin : pins)
        for (auto& c : pin->connections)
            if (c.destNodeId == nodeId && c.destChannel == channel)
                ++count;

    return count;
}

int PatchContainer::countTargets (juce::uint32 nodeId, int channel) const noexcept
{
    if (auto* pin = findOutputPin (nodeId, channel))
        return pin->getNumConnections();

    return 0;
}

bool PatchContainer::isConnected (juce::uint32 sourceNodeId, int sourceChannel,
                                  juce::uint32 destNodeId, int destChannel) const noexcept
{
    for (auto* pin : pins)
        for (auto& c : pin->connections)
            if (c.matches (sourceNodeId, sourceChannel, destNodeId, destChannel))
                return true;

    return false;
}

void PatchContainer::addConnection (juce::uint32 sourceNodeId, int sourceChannel,
                                    juce::uint32 destNodeId, int destChannel)
{
    if (! isConnected (sourceNodeId, sourceChannel, destNodeId, destChannel))
    {
        auto* pin = findOutputPin (sourceNodeId, sourceChannel);

        // Pins come into being with the first connection from an output.
        if (pin == nullptr)
            pin = pins.add (new OutputPin (sourceNodeId, sourceChannel));

        pin->addConnection (sourceNodeId, sourceChannel, destNodeId, destChannel);
    }

    // Sent even when the connection already existed, because a caller may just have removed
    // another one silently and relies on this message to announce it.
    sendChangeMessage();
}

// Deletes the pin together with all its connections, so pointers to either become invalid. With
// notify, the message goes out even when there was no such pin.
void PatchContainer::removeOutputConnections (juce::uint32 nodeId, int channel, bool notify)
{
    if (auto* pin = findOutputPin (nodeId, channel))
        pins.removeObject (pin);

    if (notify)
        sendChangeMessage();
}

// Removes at most one connection, the first found in pin order, and sends a message only if it
// found one. The pin stays in the list even when this empties it.
void PatchContainer::removeInputConnection (juce::uint32 nodeId, int channel, bool notify)
{
    for (auto* pin : pins)
    {
        auto& list = pin->connections;

        for (auto it = list.begin(); it != list.end(); ++it)
        {
            if (it->destNodeId == nodeId && it->destChannel == channel)
            {
                // Erasing invalidates the iterator, so the loop must not go on after this.
                list.erase (it);

                if (notify)
                    sendChangeMessage();

                return;
            }
        }
    }
}

// Removes the single MIDI connection between two nodes and sends no change message; announcing the
// edit is left to the caller.
void PatchContainer::removeMidiConnection (juce::uint32 sourceNodeId, juce::uint32 destNodeId)
{
    if (auto* pin = findOutputPin (sourceNodeId, midiChannel))
    {
        auto& list = pin->connections;

        for (auto it = list.begin(); it != list.end(); ++it)
        {
            if (it->destNodeId == destNodeId && it->destChannel == midiChannel)
            {
                list.erase (it);
                return;
            }
        }
    }
}

void PatchContainer::connectAudioFromOutput (juce::uint32 sourceNodeId, int sourceChannel,
                                             juce::uint32 destNodeId, int destChannel, bool replaceTargets)
{
    // Silent, so that listeners are told once, by addConnection(), after the new connection is in
    // place.
    if (replaceTargets)
        removeOutputConnections (sourceNodeId, sourceChannel, false);

    addConnection (sourceNodeId, sourceChannel, destNodeId, destChannel);
}

void PatchContainer::connectAudioToInput (juce::uint32 sourceNodeId, int sourceChannel,
                                          juce::uint32 destNodeId, int destChannel, bool replaceSources)
{
    // Takes away one existing source without a message; the one from addConnection() covers both
    // steps.
    if (replaceSources)
        removeInputConnection (destNodeId, destChannel, false);

    addConnection (sourceNodeId, sourceChannel, destNodeId, destChannel);
}

void PatchContainer::connectMidiFromOutput (juce::uint32 sourceNodeId, juce::uint32 destNodeId, bool replaceTargets)
{
    connectAudioFromOutput (sourceNodeId, midiChannel, destNodeId, midiChannel, replaceTargets);
}

void PatchContainer::connectMidiToInput (juce::uint32 sourceNodeId, juce::uint32 destNodeId, bool replaceSources)
{
    connectAudioToInput (sourceNodeId, midiChannel, destNodeId, midiChannel, replaceSources);
}

//==============================================================================
juce::var PatchContainer::idToVar (juce::uint32 nodeId)
{
    // Widened to 64 bits because a 32-bit var integer is signed: id 4294967295 stays positive
    // instead of becoming -1.
    return juce::var ((juce::int64) nodeId);
}

namespace
{
    // Doubles outside the integer range would be undefined to convert; a damaged
    // tree reads them as 0.
    juce::int64 toInt64 (const juce::var& value)
    {
        if (value.isDouble())
        {
            auto d = (double) value;
            // The bound lies just below the 64-bit limit of about 9.22e18. Fractions are cut off,
            // so 3.7 reads as 3, while NaN and infinity read as 0.
            return (std::isfinite (d) && std::abs (d) < 9.0e18) ? (juce::int64) d : 0;
        }

        return (juce::int64) value;
    }

    // Clamps instead of cutting off high bits: 5000000000 becomes 2147483647, not some unrelated
    // channel.
    int channelFromVar (const juce::var& value)
    {
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   toInt64 (value));
    }
}

// Both 4294967295 and -1 come back as id 0xffffffff.
juce::uint32 PatchContainer::idFromVar (const juce::var& value)
{
    // Keeping the low 32 bits reads both the unsigned form and an older
    // sign-extended one back to the same id.
    return (juce::uint32) toInt64 (value);
}

void PatchContainer::saveToTree (juce::ValueTree& tree) const
{
    // A pin without connections is written too, so it survives a round trip. Each point repeats
    // the source, and loading reads it from there rather than from the pin.
    for (auto* pin : pins)
    {
        juce::ValueTree pinTree (IDs::outputs);
        pinTree.setProperty (IDs::nodeId, idToVar (pin->nodeId), nullptr);
        pinTree.setProperty (IDs::channelId, pin->channel, nullptr);

        for (auto& c : pin->connections)
        {
            juce::ValueTree point (IDs::point);
            point.setProperty (IDs::outputNodeId, idToVar (c.sourceNodeId), nullptr);
            point.setProperty (IDs::outputChannelId, c.sourceChannel, nullptr);
            point.setProperty (IDs::inputNodeId, idToVar (c.destNodeId), nullptr);
            point.setProperty (IDs::inputChannelId, c.destChannel, nullptr);
            point.setProperty (IDs::isMidi, c.isMidi, nullptr);
            pinTree.appendChild (point, nullptr);
        }

        tree.appendChild (pinTree, nullptr);
    }
}

// Adds to the pins already present and sends no message, so call clear() first to replace the
// contents. Child types are not checked, and a missing id or channel reads as 0.
void PatchContainer::loadFromTree (const juce::ValueTree& tree)
{
    for (const auto& pinTree : tree)
    {
        auto pin = std::make_unique<OutputPin> (idFromVar (pinTree[IDs::nodeId]),
                                                channelFromVar (pinTree[IDs::channelId]));

        // Goes straight to the pin, without the duplicate test of PatchContainer::addConnection(),
        // so repeated points in the tree stay repeated.
        for (const auto& point : pinTree)
            pin->addConnection (idFromVar (point[IDs::outputNodeId]),
                                channelFromVar (point[IDs::outputChannelId]),
                                idFromVar (point[IDs::inputNodeId]),
                                channelFromVar (point[IDs::inputChannelId]));

        pins.add (pin.release());
    }
}
