#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The name the system shows for a thread: `top -H`, a debugger and a crash record
    tell our threads apart by it. The kernel keeps at most 15 characters and refuses a
    longer name, so the framework's own longer names (a juce::Thread's) never reach the
    system: every thread we start calls ThreadName::set at its start with a short name
    that says what it is ("CueOpen 3", "CueStream 7").
*/
namespace ThreadName
{
    /** What the kernel keeps of a name. */
    constexpr int maxLength = 15;

    /** Names the calling thread; a longer name is cut to maxLength characters. Any thread. */
    void set (const juce::String& name);

    /** The calling thread's system name. */
    juce::String get();

    /** "<kind> <n>", n counting 1, 2, 3 ... in the counter, for the threads of one kind. */
    juce::String numbered (const juce::String& kind, std::atomic<int>& counter);
}
