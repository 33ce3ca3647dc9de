#pragma once

#include <juce_core/juce_core.h>
#include "engine/ProcessorCue.h"

#include <atomic>

/** One cue of a cue list. Processors keep a weak reference to the cue that last took
    control of them and ask it to stop when another cue takes over. Message thread;
    the flags are read by the cue's own tick.
*/
class Cue : public ProcessorCue
{
public:
    Cue() = default;
    ~Cue() override;

    /** Sets the stop-request and action-done flags, so that the next tick ends it. */
    void requestStop() override;

    bool isStopRequested() const noexcept   { return stopRequested.load(); }
    bool isActionDone() const noexcept      { return actionDone.load(); }

private:
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> actionDone { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Cue)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cue)
};
