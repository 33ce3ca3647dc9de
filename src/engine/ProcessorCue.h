#pragma once

#include <juce_core/juce_core.h>

/** A cue as a processor sees it: the processor keeps a weak reference to the cue
    that last took control of it, and asks that cue to stop when another takes over.
    The cue engine's cues implement it. Message thread.
*/
class ProcessorCue
{
public:
    virtual ~ProcessorCue() = default;

    /** Sets the cue's stop-request and action-done flags, so its next tick ends it. */
    virtual void requestStop() = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorCue)
};
