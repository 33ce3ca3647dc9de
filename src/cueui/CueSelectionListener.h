#pragma once

#include <juce_core/juce_core.h>

class Cue;

/** Told by a cue tree which cues are selected, in tree order. Message thread. */
class CueSelectionListener
{
public:
    virtual ~CueSelectionListener() = default;

    virtual void selectedCuesChanged (juce::Array<Cue*> selectedCues) = 0;
};
