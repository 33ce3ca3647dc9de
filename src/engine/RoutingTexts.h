#pragma once

#include <juce_core/juce_core.h>

class PatchContainer;
class Router;

/** One line saying what a pin is connected to, for the patch views, the routing
    panels and the MIDI routing editors: "Not Connected", a count of sources or
    targets, or the single source or target by name and channel.

    The connections are counted in a stored patch when one is given (so that a route
    cue's patch shows with the same texts), otherwise in the graph; names always come
    from the graph's nodes. Message thread only.
*/
class RoutingTexts
{
public:
    /** Which end of a node a pin belongs to. */
    enum class Side { input, output };

    explicit RoutingTexts (const Router& router) noexcept   : router (router) {}

    /** The audio pin (node, channel). A single connection to a node that has gone, or
        to a processor that is neither a device node nor a processor base, gives an
        empty text. */
    juce::String getAudioConnectionText (juce::uint32 nodeId, int channel, Side side,
                                         const PatchContainer* container = nullptr) const;

    /** The node's MIDI pin. */
    juce::String getMidiConnectionText (juce::uint32 nodeId, Side side,
                                        const PatchContainer* container = nullptr) const;

    /** The decimal number, two digits for 0 to 9 ("02"). */
    static juce::String formatChannelNumber (int number);

private:
    struct OtherEnd
    {
        int count = 0;
        juce::uint32 nodeId = 0;
        int channel = 0;
    };

    OtherEnd findOtherEnd (juce::uint32 nodeId, int channel, Side side, const PatchContainer* container) const;

    const Router& router;

    JUCE_DECLARE_NON_COPYABLE (RoutingTexts)
};
