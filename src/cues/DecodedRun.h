#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

/** What the FLAC and Ogg readers share: a decoder hands over a run of samples that lies
    at a known place in the sound, and reads copy from it or write silence where nothing
    was decoded. Samples are four bytes (integers, or floats in a float reader's slots). */
namespace DecodedRun
{
    /** Silence into count samples of every destination channel, from `from` on. */
    inline void clear (int* const* dest, int numDest, int destOffset, int from, int count)
    {
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                std::memset (dest[c] + destOffset + from, 0, sizeof (int) * (size_t) count);
    }

    /** n samples of the run from `offset` into every destination channel at `at`; the
        channels beyond the run's first numRunChannels are silent. */
    template <typename Sample>
    void copy (int* const* dest, int numDest, int destOffset, int at,
               const std::vector<std::vector<Sample>>& run, int numRunChannels, juce::int64 offset, int n)
    {
        static_assert (sizeof (Sample) == sizeof (int), "a reader's slots are four bytes");

        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
            {
                if (c < numRunChannels)
                    std::memcpy (dest[c] + destOffset + at, run[(size_t) c].data() + offset, sizeof (int) * (size_t) n);
                else
                    std::memset (dest[c] + destOffset + at, 0, sizeof (int) * (size_t) n);
            }
    }
}
