#pragma once

#include <cmath>
#include <juce_core/juce_core.h>

/** How far apart two hues lie around the colour circle: a hue just under 1 is the hue 0. */
inline float huesApart (float a, float b)
{
    const auto apart = std::abs (a - b);
    return juce::jmin (apart, 1.0f - apart);
}
