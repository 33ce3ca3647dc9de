#pragma once

#include "engine/AudioHardwareProcessor.h"
#include "engine/Router.h"

/** A router on a two-in, two-out device, prepared as the graph player would, with its
    device channels labelled "Mic", "Guitar" and "Main L", "Main R". */
struct LabelledStereoRouter
{
    LabelledStereoRouter()
    {
        router.setPlayConfigDetails (2, 2, 48000.0, 64);
        router.prepareToPlay (48000.0, 64);
        router.getInputNode()->setChannelLabels (&inputLabels, &outputLabels);
        router.getOutputNode()->setChannelLabels (&inputLabels, &outputLabels);
    }

    juce::StringArray inputLabels { "Mic", "Guitar" };
    juce::StringArray outputLabels { "Main L", "Main R" };
    Router router { nullptr };
};
