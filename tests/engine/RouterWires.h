#pragma once

#include "engine/Router.h"

#include <set>
#include <tuple>

// A router's connections as a set, for comparing with the wires a test expects.
namespace RouterWires
{
    /** Source node, source channel, destination node, destination channel. */
    using Wire = std::tuple<juce::uint32, int, juce::uint32, int>;

    /** Every connection the router holds. */
    inline std::set<Wire> of (const Router& router)
    {
        std::set<Wire> result;
        for (int i = 0; i < router.getNumConnections(); ++i)
        {
            auto* c = router.getConnection (i);
            result.insert ({ c->sourceNodeId, c->sourceChannelIndex, c->destNodeId, c->destChannelIndex });
        }
        return result;
    }
}
