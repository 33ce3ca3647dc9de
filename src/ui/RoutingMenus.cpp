/*
 * Fills popup menus with the pins or nodes that one pin can be routed to, and applies the chosen
 * audio item to the router. An audio item id carries a node index and a channel, so the fill
 * methods and the decoder both look nodes up by index through nodeAt(). The handlers decode the id
 * first, then either replace the pin's single connection or toggle the chosen one. MIDI choices
 * are only listed here; the caller applies them.
 */
#include "ui/RoutingMenus.h"

#include "engine/AudioHardwareProcessor.h"
#include "engine/PatchContainer.h"
#include "engine/QvProcessorBase.h"
#include "engine/Router.h"

namespace
{
    constexpr juce::uint32 deviceInputId = 1;
    constexpr juce::uint32 deviceOutputId = 2;

    // Ids at or below these belong to the device, MIDI device and cue nodes.
    constexpr juce::uint32 lastReservedAudioId = 64;
    constexpr juce::uint32 lastReservedMidiId = 160;

    // The high part must stay positive in an int item id.
    constexpr int maxHighPart = 0x7fff;

    using Graph = AudioProcessorGraphMultiThreaded;

    /** The node at the index, looked up with the count read under the node lock, so that
        a list shrinking between two steps ends the walk instead of reading past it. */
    Graph::Node::Ptr nodeAt (const Router& router, int index)
    {
        // Count and lookup share one lock. The returned pointer holds a reference, so the node
        // stays alive after the lock is released, even if it leaves the graph.
        const juce::ScopedLock sl (router.getNodeLock());

        if (index >= router.getNumNodes())
            return nullptr;

        return router.getNode (index);
    }
}

//==============================================================================
int RoutingMenus::midiMenuItemId (juce::uint32 nodeId) noexcept
{
    // Ids from 2^31 up come out negative: 2147483649 becomes -2147483647. Such an id must not be
    // given to the audio handlers, which take a negative value as "Not Connected".
    return (int) nodeId;
}

juce::uint32 RoutingMenus::nodeIdFromMidiMenuItem (int itemId) noexcept
{
    return (juce::uint32) itemId;
}

int RoutingMenus::makeMenuItemId (int highPart, int channel) noexcept
{
    // High part 3 and channel 2 give 3 * 65536 + 2 = 196610. The mask keeps a channel from
    // spilling into the high part.
    return (int) (((juce::uint32) highPart << 16) | ((juce::uint32) channel & 0xffffu));
}

RoutingMenus::IdParts RoutingMenus::splitMenuItemId (int itemId) noexcept
{
    return { (int) ((juce::uint32) itemId >> 16), (int) ((juce::uint32) itemId & 0xffffu) };
}

RoutingMenus::Pin RoutingMenus::decodeMenuItemId (int itemId) const
{
    const auto parts = splitMenuItemId (itemId);
    Pin pin;
    pin.channel = parts.channel;

    // "Not Connected" and "nothing chosen" name no node, so the node id stays 0, which the
    // handlers refuse.
    if (itemId <= 0)
        return pin;

    // Undoes the 1 added when the menu was built, which keeps the item for node index 0, channel 0
    // from having the id 0.
    if (auto node = nodeAt (router, parts.highPart - 1))
        pin.nodeId = node->nodeId;

    return pin;
}

//==============================================================================
void RoutingMenus::fillAudioRoutingMenu (juce::PopupMenu& menu, juce::uint32 nodeId, int channel,
                                         Side side, Offer offer) const
{
    const bool inputSide = side == Side::input;

    menu.addItem (notConnectedId, TRANS ("Not Connected"), true, false);

    const auto hardwareId = inputSide ? deviceInputId : deviceOutputId;

    if (auto* hardwareNode = router.getNodeForId (hardwareId))
    {
        // Directions swap at the device: its input node delivers the hardware inputs on its output
        // channels, and its output node takes the hardware outputs on its input channels.
        auto* hardware = hardwareNode->getProcessor();
        const int numChannels = inputSide ? hardware->getTotalNumOutputChannels()
                                          : hardware->getTotalNumInputChannels();
        const int index = router.indexOfNode (hardwareNode);

        // The id holds index + 1, so the largest index allowed is 32766. With channel 65535 that
        // gives 2147483647, the largest int.
        if (numChannels > 0 && index >= 0 && index < maxHighPart)
        {
            menu.addSectionHeader (inputSide ? TRANS ("Hardware Inputs") : TRANS ("Hardware Outputs"));

            for (int i = 0; i < numChannels; ++i)
            {
                const bool ticked = inputSide ? router.isConnected (hardwareId, i, nodeId, channel)
                                              : router.isConnected (nodeId, channel, hardwareId, i);

                menu.addItem (makeMenuItemId (index + 1, i),
                              inputSide ? router.getInputChannelLabel (i) : router.getOutputChannelLabel (i),
                              true, ticked);
            }
        }
    }

    if (offer == Offer::hardwareOnly)
        return;

    menu.addSectionHeader (TRANS ("Other Plugins"));

    for (int k = 0; k < maxHighPart; ++k)
    {
        auto node = nodeAt (router, k);

        if (node == nullptr)
            break;

        const auto otherId = node->nodeId;
        auto* processor = dynamic_cast<QvProcessorBase*> (node->getProcessor());

        // Leaves out the reserved nodes, the pin's own node and any processor that is not a
        // QvProcessorBase.
        if (otherId <= lastReservedAudioId || otherId == nodeId || processor == nullptr)
            continue;

        const auto name = processor->getName();
        const int numChannels = inputSide ? processor->getTotalNumOutputChannels()
                                          : processor->getTotalNumInputChannels();
        const auto channelWord = inputSide ? TRANS (" Output ") : TRANS (" Input ");

        juce::PopupMenu subMenu;
        bool anyTicked = false;

        for (int j = 0; j < numChannels; ++j)
        {
            const bool ticked = inputSide ? router.isConnected (otherId, j, nodeId, channel)
                                          : router.isConnected (nodeId, channel, otherId, j);
            anyTicked = anyTicked || ticked;

            subMenu.addItem (makeMenuItemId (k + 1, j),
                             name + channelWord + RoutingTexts::formatChannelNumber (j + 1),
                             true, ticked);
        }

        // A processor fed by this one (input side), or feeding it (output side), would
        // close a loop.
        const bool enabled = inputSide ? ! router.isAnInputTo (nodeId, otherId)
                                       : ! router.isAnInputTo (otherId, nodeId);

        // The submenu carries a tick when any of its channels is connected, so the connection can
        // be seen without opening it.
        menu.addSubMenu (name, std::move (subMenu), enabled, nullptr, anyTicked);
    }
}

void RoutingMenus::fillMidiRoutingMenu (juce::PopupMenu& menu, juce::uint32 nodeId, Side side,
                                        const PatchContainer* container) const
{
    const bool inputSide = side == Side::input;
    constexpr int midi = Router::midiChannel;

    menu.addSectionHeader (TRANS ("Other Plugins"));

    // Needs no upper limit as in the audio menu, because the item id holds the node id and not the
    // index. The walk ends at the first index without a node.
    for (int k = 0;; ++k)
    {
        auto node = nodeAt (router, k);

        if (node == nullptr)
            break;

        const auto otherId = node->nodeId;
        auto* processor = dynamic_cast<QvProcessorBase*> (node->getProcessor());

        // The limit is higher than in the audio menu: a node with id 100 can be listed there but
        // not here.
        if (otherId <= lastReservedMidiId || otherId == nodeId || processor == nullptr)
            continue;

        // On the input side the other node must send MIDI, on the output side it must take it.
        if (inputSide ? ! processor->producesMidi() : ! processor->acceptsMidi())
            continue;

        const auto source = inputSide ? otherId : nodeId;
        const auto dest = inputSide ? nodeId : otherId;

        // If the destination already feeds the source, this connection would close a loop.
        const bool enabled = ! router.isAnInputTo (dest, source);
        const bool ticked = container != nullptr ? container->isConnected (source, midi, dest, midi)
                                                 : router.isConnected (source, midi, dest, midi);

        menu.addItem (midiMenuItemId (otherId),
                      processor->getName() + (inputSide ? TRANS (" MIDI Output ") : TRANS (" MIDI Input ")),
                      enabled, ticked);
    }
}

//==============================================================================
bool RoutingMenus::isAddingToSelection()
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    return mods.isShiftDown() || mods.isCtrlDown();
}

bool RoutingMenus::canMakeConnection (juce::uint32 sourceId, int sourceChannel, juce::uint32 destId, int destChannel) const
{
    // A node id of 0 is what decodeMenuItemId() returns when it finds no node.
    if (sourceId == 0 || destId == 0 || sourceId == destId)
        return false;

    // Held across both tests, so that they judge the same state of the graph.
    const juce::ScopedLock sl (router.getNodeLock());

    return router.isConnectionLegal ({ sourceId, sourceChannel, destId, destChannel })
            && ! router.isAnInputTo (destId, sourceId);
}

bool RoutingMenus::handleOutputMenuResult (juce::uint32 nodeId, int channel, int itemId)
{
    if (itemId == 0)
        return false;

    if (itemId < 0)
    {
        router.disconnectOutput (nodeId, channel, true, true);
        return true;
    }

    const auto target = decodeMenuItemId (itemId);

    // A stale id must not cost the pin the targets it has.
    if (target.nodeId == 0)
        return false;

    // With a single target A, plainly choosing C swaps A for C, while Shift or Ctrl adds C, or
    // removes A if A is chosen. With targets A and B, even a plain choice toggles: C is added, B
    // is removed.
    if (router.countConnectionsFrom (nodeId, channel) <= 1 && ! isAddingToSelection())
    {
        // Tested before the old connection is cut, so that a choice that would be refused leaves
        // the pin as it was.
        if (! canMakeConnection (nodeId, channel, target.nodeId, target.channel))
            return false;

        router.disconnectOutput (nodeId, channel, true, false);
    }
    else if (router.isConnected (nodeId, channel, target.nodeId, target.channel))
    {
        router.removeConnectionAndNotify (nodeId, channel, target.nodeId, target.channel);
        return true;
    }

    // Reached after the old target was cut, or when the choice adds a further one.
    return router.setConnection (nodeId, target.nodeId, channel, target.channel, true);
}

bool RoutingMenus::handleInputMenuResult (juce::uint32 nodeId, int channel, int itemId)
{
    if (itemId == 0)
        return false;

    // Any negative id counts as "Not Connected" and clears the pin.
    if (itemId < 0)
    {
        router.disconnectInput (nodeId, channel, true);
        return true;
    }

    const auto source = decodeMenuItemId (itemId);

    // A stale id names no source; it must not empty the pin.
    if (source.nodeId == 0)
        return false;

    // Same rule as for an output pin: at most one source and no modifier key means replace,
    // otherwise toggle the chosen source.
    if (router.countConnectionsTo (nodeId, channel) <= 1 && ! isAddingToSelection())
    {
        // The chosen pin is the source here, so the arguments run the other way round from the
        // output handler. The test again precedes the disconnection, to keep the present source if
        // the new one is refused.
        if (! canMakeConnection (source.nodeId, source.channel, nodeId, channel))
            return false;

        router.disconnectInput (nodeId, channel, false);
    }
    else if (router.isConnected (source.nodeId, source.channel, nodeId, channel))
    {
        router.removeConnectionAndNotify (source.nodeId, source.channel, nodeId, channel);
        return true;
    }

    // setConnection() takes both node ids first and then both channels, unlike isConnected(),
    // which takes each node with its channel.
    return router.setConnection (source.nodeId, nodeId, source.channel, channel, true);
}
