#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One block's step of a switch between a processed path (wet) and its dry input, for a
    plug-in container or a chain. A path with no latency crosses over within the block.
    A late path cannot be lined up with the input: switched in, it takes the live input until
    what it held before has left it, the input heard meanwhile, then the input fades out and
    the path fades in over the next block; switched out, the path fades out, then the input
    fades in. Audio thread; nothing here allocates or locks.
*/
inline void stepPathSwitch (bool wantWet, int latency, int fedSamples, float pathFrom,
                            bool& fromWet, bool& toWet, float& pathTo) noexcept
{
    if (latency == 0)
    {
        toWet = wantWet;                                 // one-block crossfade
    }
    else if (wantWet)
    {
        if (fedSamples < latency)
            pathTo = pathFrom;
        else if (pathFrom > 0.0f)
            pathTo = 0.0f;
        else
            fromWet = toWet = true;
    }
    else
    {
        if (pathFrom > 0.0f)
            pathTo = 0.0f;
        else
            fromWet = toWet = false;
    }
}

/** Crosses a block over from one mix of the path (in out) and its dry input to another, and
    from one gain to another, linearly across the block. Audio thread. */
inline void crossOverPaths (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& dry,
                            int numChannels, int numSamples, float wetFrom, float wetTo,
                            float gainFrom, float gainTo) noexcept
{
    const auto n = (float) numSamples;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* o = out.getWritePointer (c);
        const auto* d = dry.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (float) i / n;
            const auto wet = wetFrom + (wetTo - wetFrom) * t;
            const auto gain = gainFrom + (gainTo - gainFrom) * t;
            o[i] = gain * (wet * o[i] + (1.0f - wet) * d[i]);
        }
    }
}
