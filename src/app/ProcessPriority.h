#pragma once

#include <juce_core/juce_core.h>

/** The program's process priority class and the message thread's lowered priority,
    mapped onto Linux nice values.

    The framework's own process priority would give the calling thread a real-time
    scheduling policy for the higher classes; the message thread must never get one, so
    this layer only ever uses nice values. Linux keeps a nice value per thread, so a
    class change is applied to every thread of the process, and the lowered thread keeps
    its offset above the class. An unprivileged process may not go below the nice floor
    that its RLIMIT_NICE allows; the applied value is clamped there (and may stay where
    it was when no lowering at all is allowed).

    Message thread only.
*/
class ProcessPriority
{
public:
    enum class Class { normal, high, realtime };

    /** Nice value each class asks for, before clamping. */
    static int requestedNice (Class c) noexcept;

    /** How much nicer the lowered (below-normal) thread runs than its class. */
    static constexpr int belowNormalOffset = 5;

    /** The nice value a thread now at currentNice gets for the class: the requested one
        (plus the offset when the thread is lowered, within -20 to 19). Going up is always
        allowed; going down stops at the floor, and a floor at or above the current value
        leaves the thread where it is. */
    static int targetNice (Class c, bool threadLowered, int lowestAllowedNice, int currentNice) noexcept;

    /** The lowest nice value this process may set: -20 with the privilege to raise
        priorities, else 20 - RLIMIT_NICE. */
    static int getLowestAllowedNice();

    /** Records the class and applies it to every thread; does nothing when the class
        is the one set last. */
    static void setProcessPriorityClass (Class c);
    static Class getProcessPriorityClass() noexcept;

    /** Lowers the calling thread below the class (the message thread, once). */
    static void lowerCurrentThreadBelowNormal();

    /** The nice value of one thread of this process (the calling one with tid 0). */
    static int getThreadNice (int tid = 0);

    /** Back to the normal class with nothing lowered; for tests. */
    static void resetForTests();

private:
    static void applyToAllThreads();
};
