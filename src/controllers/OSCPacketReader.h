#pragma once

#include <juce_osc/juce_osc.h>

#include <optional>

/** Decodes one received datagram into an OSC message or bundle, with limits that keep
    a hostile or broken sender from costing more than a datagram's worth of work: the
    nesting of bundles, the number of messages and the wildcards of each address
    pattern are bounded. Anything that is not a well-formed OSC 1.0 packet within those
    limits is refused as a whole. Arguments may be int32, float32, string (UTF-8),
    blob and colour. Any thread; no state.
*/
namespace OSCPacketReader
{
    /** A bundle inside a bundle inside... this many levels at most (the outermost
        bundle is level 1). */
    constexpr int maxBundleDepth = 8;
    /** Messages in one datagram, counted through all its bundles. */
    constexpr int maxMessagesPerPacket = 1024;
    /** Each pattern's "*" and "{...}" groups: matching costs grow steeply with them. */
    constexpr int maxStarsPerPattern = 4;
    constexpr int maxSetsPerPattern = 4;

    struct Packet
    {
        juce::OSCBundle::Element content;
        int numMessages;
    };

    std::optional<Packet> read (const void* data, size_t numBytes);

    /** Whether the text is an address pattern within the wildcard limits. */
    bool isTamePattern (const juce::String& pattern) noexcept;
}
