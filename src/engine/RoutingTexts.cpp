/*
 * Turns the far end of a pin into display text. One lookup serves audio and MIDI: it reads a
 * stored patch when a container is passed and the router's live connections otherwise. Its count
 * then picks the wording: not connected, a sum or split with its number, or the name of the single
 * partner. That name comes from the router's current processors even for a stored patch, so a
 * stored id with no processor behind it gives an empty text.
 */
#include "engine/RoutingTexts.h"

#include "engine/AudioHardwareProcessor.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiOutputDevice.h"
#include "engine/PatchContainer.h"
#include "engine/QvProcessorBase.h"
#include "engine/Router.h"

juce::String RoutingTexts::formatChannelNumber (int number)
{
    // Only 0 to 9 are padded: a negative number keeps its plain form.
    if (number >= 0 && number <= 9)
        return "0" + juce::String (number);

    return juce::String (number);
}

// Fills in the node id and channel only when the count is exactly 1. With 0 or several connections
// they keep their initial values, so callers must test the count before using them.
RoutingTexts::OtherEnd RoutingTexts::findOtherEnd (juce::uint32 nodeId, int channel, Side side,
                                                   const PatchContainer* container) const
{
    OtherEnd end;

    if (container != nullptr)
    {
        if (side == Side::input)
        {
            end.count = container->countSources (nodeId, channel);

            if (auto* c = container->findConnectionTo (nodeId, channel); c != nullptr && end.count == 1)
            {
                end.nodeId = c->sourceNodeId;
                end.channel = c->sourceChannel;
            }
        }
        else
        {
            // The target count is the pin's, so the single target is taken from the same pin.
            auto* pin = container->findOutputPin (nodeId, channel);
            // A pin the container has no entry for counts as 0, the same as a pin without
            // connections.
            end.count = pin != nullptr ? pin->getNumConnections() : 0;

            if (auto* c = pin != nullptr ? pin->getConnection (0) : nullptr; c != nullptr && end.count == 1)
            {
                end.nodeId = c->destNodeId;
                end.channel = c->destChannel;
            }
        }

        return end;
    }

    // Held across both the count and the search, so they see the same connection list. The found
    // pointer is used only under the lock; its values are copied into the result.
    const juce::ScopedLock sl (router.getNodeLock());

    if (side == Side::input)
    {
        end.count = router.countConnectionsTo (nodeId, channel);

        if (auto* c = router.findFirstConnectionTo (nodeId, channel); c != nullptr && end.count == 1)
        {
            end.nodeId = c->sourceNodeId;
            end.channel = c->sourceChannelIndex;
        }
    }
    else
    {
        end.count = router.countConnectionsFrom (nodeId, channel);

        if (auto* c = router.findFirstConnectionFrom (nodeId, channel); c != nullptr && end.count == 1)
        {
            end.nodeId = c->destNodeId;
            end.channel = c->destChannelIndex;
        }
    }

    return end;
}

juce::String RoutingTexts::getAudioConnectionText (juce::uint32 nodeId, int channel, Side side,
                                                   const PatchContainer* container) const
{
    const auto end = findOtherEnd (nodeId, channel, side, container);

    if (end.count == 0)
        return TRANS ("Not Connected");

    if (end.count > 1)
        return side == Side::input ? TRANS ("Summed from ") + juce::String (end.count) + TRANS (" sources")
                                   : TRANS ("Split to ") + juce::String (end.count) + TRANS (" destinations");

    auto* processor = router.getProcessorForId (end.nodeId);

    if (auto* hardware = dynamic_cast<AudioHardwareProcessor*> (processor))
    {
        // An input pin is named after a device input channel and an output pin after a device
        // output channel. Any other pairing gives an empty text.
        const bool isDeviceInput = hardware->getHardwareKind() == 0;

        if (side == Side::input && isDeviceInput)
            return hardware->getInputChannelLabel (end.channel);

        if (side == Side::output && ! isDeviceInput)
            return hardware->getOutputChannelLabel (end.channel);

        return {};
    }

    // The partner's pin lies on the opposite side, so an input pin reads "Out". Channels count
    // from 0 but are shown from 1: source channel 0 ends in "Out 01", channel 11 in "Out 12".
    if (auto* base = dynamic_cast<QvProcessorBase*> (processor))
        return base->getName() + (side == Side::input ? TRANS (" Out ") : TRANS (" In "))
                 + formatChannelNumber (end.channel + 1);

    // A null processor also ends here, since dynamic_cast passes null through.
    return {};
}

juce::String RoutingTexts::getMidiConnectionText (juce::uint32 nodeId, Side side, const PatchContainer* container) const
{
    // MIDI uses the same lookup as audio, with the reserved channel index as its pin.
    const auto end = findOtherEnd (nodeId, Router::midiChannel, side, container);

    if (end.count == 0)
        return TRANS ("Not Connected");

    if (end.count > 1)
        return side == Side::input ? TRANS ("Summed from ") + juce::String (end.count) + TRANS (" sources")
                                   : TRANS ("Split to ") + juce::String (end.count) + TRANS (" targets");

    auto* processor = router.getProcessorForId (end.nodeId);

    if (auto* base = dynamic_cast<QvProcessorBase*> (processor))
        return base->getName() + (side == Side::input ? TRANS (" MIDI Out") : TRANS (" MIDI In"));

    if (side == Side::input)
    {
        if (auto* device = dynamic_cast<MidiInputDevice*> (processor))
            return device->getLabel();
    }
    else if (auto* device = dynamic_cast<MidiOutputDevice*> (processor))
    {
        return device->getLabel();
    }

    return {};
}
