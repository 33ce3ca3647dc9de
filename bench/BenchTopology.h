#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A graph shape that every renderer of the benchmark builds the same way: processors
    numbered in an order where every edge goes from a lower number to a higher one (so
    that order is also a valid single-thread schedule), stereo edges between them, and
    the edges into the device output. Processors without incoming edges make a tone.
*/
struct BenchTopology
{
    static constexpr int output = -1;

    struct Edge { int source, dest; };   // dest may be output

    juce::String name, description;
    int numProcessors = 0;
    std::vector<Edge> edges;

    int getNumNodes() const noexcept     { return numProcessors + 1; }   // with the output node

    bool hasInputs (int processor) const
    {
        for (auto& e : edges)
            if (e.dest == processor)
                return true;

        return false;
    }

    /** Parallel chains of processors in series, all summed into the output. */
    static BenchTopology wide (int numChains, int chainLength)
    {
        BenchTopology t;
        t.name = "wide";
        t.description = juce::String (numChains) + " parallel chains of " + juce::String (chainLength)
                      + " in series, summed into the output";

        for (int c = 0; c < numChains; ++c)
            t.addChain (chainLength, output);

        return t;
    }

    /** One series of processors into the output. */
    static BenchTopology deep (int length)
    {
        BenchTopology t;
        t.name = "deep";
        t.description = "one series of " + juce::String (length);
        t.addChain (length, output);
        return t;
    }

    /** Buses of parallel chains, each summed into a bus processor followed by a short
        series, and all buses summed into a master series: parallel and serial sections
        in turn, as in a show with several submixes. */
    static BenchTopology mixed()
    {
        constexpr int numBuses = 8, chainsPerBus = 4, chainLength = 4, busLength = 4, masterLength = 4;

        BenchTopology t;
        t.name = "mixed";
        t.description = juce::String (numBuses) + " buses of " + juce::String (chainsPerBus) + " chains of "
                      + juce::String (chainLength) + " into a series of " + juce::String (busLength)
                      + ", summed into a master series of " + juce::String (masterLength);

        std::vector<int> busEnds;

        for (int b = 0; b < numBuses; ++b)
        {
            std::vector<int> chainEnds;

            for (int c = 0; c < chainsPerBus; ++c)
                chainEnds.push_back (t.addChain (chainLength, {}));

            const auto busHead = t.numProcessors;
            const auto busEnd = t.addChain (busLength, {});

            for (auto end : chainEnds)
                t.edges.push_back ({ end, busHead });

            busEnds.push_back (busEnd);
        }

        const auto masterHead = t.numProcessors;
        t.addChain (masterLength, output);

        for (auto end : busEnds)
            t.edges.push_back ({ end, masterHead });

        return t;
    }

private:
    /** Appends a series; returns its last processor. With a destination, the series
        feeds it (use {} for none). */
    int addChain (int length, juce::Optional<int> dest)
    {
        const auto first = numProcessors;

        for (int i = 1; i < length; ++i)
            edges.push_back ({ first + i - 1, first + i });

        numProcessors += length;
        const auto last = numProcessors - 1;

        if (dest.hasValue())
            edges.push_back ({ last, *dest });

        return last;
    }
};
