#pragma once

#include <juce_core/juce_core.h>
#include "engine/ProcessorCue.h"

#include <atomic>

/** One cue of a cue list, known by its number text ("CueNumber", such as "1.5").
    Processors keep a weak reference to the cue that last took control of them and ask
    it to stop when another cue takes over. Message thread; the flags are read by the
    cue's own tick.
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

    void setNumber (const juce::String& newNumber)  { number = newNumber; }
    const juce::String& getNumber() const noexcept  { return number; }

    /** Starts the cue: its stop request and action-done flags are cleared and it
        counts as fired once more. What a cue then does is its kind's own work. */
    virtual void fire();
    int getNumTimesFired() const noexcept   { return timesFired; }

private:
    juce::String number;
    int timesFired = 0;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> actionDone { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Cue)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cue)
};
