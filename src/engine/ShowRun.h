#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

/** Marks the time in which the show's own cues act (a GO, a fade's step, a recall a cue
    makes), so that the model can tell what the show's run moves from what the operator
    edits: a show that only ran is not changed. The model keeps what the user last set
    of a value the run moved, and the stored tree shows that.

    Scopes open and close on the message thread; isActing() is true only there, inside
    one.
*/
class ShowRun
{
public:
    /** While one exists, what the message thread changes is the show's run. */
    class Acting
    {
    public:
        Acting() noexcept           { depth.fetch_add (1); }
        ~Acting() noexcept          { depth.fetch_sub (1); }

        JUCE_DECLARE_NON_COPYABLE (Acting)
    };

    /** Inside an Acting scope, on the message thread. */
    static bool isActing() noexcept
    {
        return depth.load() > 0 && juce::MessageManager::existsAndIsCurrentThread();
    }

private:
    static inline std::atomic<int> depth { 0 };
};
