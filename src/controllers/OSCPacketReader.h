#pragma once

#include <juce_osc/juce_osc.h>

#include <optional>

/** Decodes one received datagram into an OSC message or bundle, with limits that keep
    a hostile or broken sender from costing more than a datagram's worth of work: the
    nesting of bundles, the number of messages and bundles, and the wildcards of each
    address pattern are bounded. The framework's matcher tries every member of a "[...]"
    set and every "{...}" alternative that fits, one after the other, so a pattern's
    matching cost is the product of those choices: it is estimated and bounded for each
    pattern and for the datagram as a whole. Anything that is not a well-formed OSC 1.0 packet within those
    limits is refused as a whole. Arguments may be int32, float32, string (UTF-8),
    blob and colour. Any thread; no state.
*/
namespace OSCPacketReader
{
    /** A bundle inside a bundle inside... this many levels at most (the outermost
        bundle is level 1). */
    constexpr int maxBundleDepth = 8;
    /** Messages and bundles in one datagram, counted through all its bundles (an empty
        bundle still costs its place in the backlog). */
    constexpr int maxElementsPerPacket = 1024;
    /** Each pattern's "*" and "{...}" groups: matching costs grow steeply with them. */
    constexpr int maxStarsPerPattern = 4;
    constexpr int maxSetsPerPattern = 4;
    /** The estimated matching work of one pattern against one address, and of all the
        patterns of one datagram (see patternCost()). */
    constexpr double maxPatternCost = 4096.0;
    constexpr double maxPacketPatternCost = 16384.0;

    struct Packet
    {
        juce::OSCBundle::Element content;
        int numElements;     // messages and bundles, the outermost one included
    };

    std::optional<Packet> read (const void* data, size_t numBytes);

    /** Whether the text is an address pattern within the wildcard and cost limits. */
    bool isTamePattern (const juce::String& pattern) noexcept;

    /** An upper estimate of the steps the framework's matcher takes for the pattern
        against one address: for each part between slashes, its length times the product
        of its choices (a "[...]" set counts the most times one character is listed in it,
        a "{...}" group its alternatives, a "*" 32). 0 without wildcards. */
    double patternCost (const juce::String& pattern) noexcept;
}
