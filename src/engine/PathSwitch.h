#pragma once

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
