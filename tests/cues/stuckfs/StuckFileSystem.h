#pragma once

#include <juce_core/juce_core.h>

/** A stand-in for a file system that stops answering, for a test program of its own:
    the program defines libc's file calls (open, stat, read and their kin) itself, so
    that every call of the program, the framework's included, comes here first and goes
    on to libc's through dlsym (RTLD_NEXT).

    The folder given is "mounted": it shows in /proc/self/mountinfo as a network share
    of its own (mount 7777, which /proc/self/fdinfo names for its descriptors too), and
    what lies under it has a device number of its own. A path lies under it as the kernel
    walks the path: reached through a symbolic link elsewhere, or with ".." or "//" in it,
    too; lstat and readlink look at the link itself. Once it stops
    answering, every open and stat of a path under it, and every read and close of a
    descriptor opened there, waits until it answers again, as on a hard-mounted share whose server
    went (a call still waiting after maxWaitMs fails with EIO, so that a test that goes
    wrong ends). Everything else passes through untouched.

    One at a time. Any thread.
*/
class StuckFileSystem
{
public:
    enum Calls { opens = 1, stats = 2, reads = 4, closes = 8, allCalls = opens | stats | reads | closes };

    static constexpr int maxWaitMs = 30000;

    /** Mounts the folder (which must exist and hold the files to be read). */
    explicit StuckFileSystem (const juce::File& folder);
    /** Answers again, waits until no call waits, and unmounts. */
    ~StuckFileSystem();

    void stopAnswering (int calls = allCalls);
    /** Calls of the kinds given answer, each after the time given (a busy share). */
    void answerSlowly (int ms, int calls);
    void answerAgain();

    /** The kernel's descriptor info (/proc/self/fdinfo) cannot be opened, for any
        descriptor, as in a process that holds as many descriptors as it may. */
    void hideDescriptorInfo (bool shouldBeHidden);

    /** Calls waiting now for the file system to answer. */
    static int getNumCallsWaiting();
    /** The device number its files show. */
    static juce::uint64 getDevice();

    JUCE_DECLARE_NON_COPYABLE (StuckFileSystem)
};
