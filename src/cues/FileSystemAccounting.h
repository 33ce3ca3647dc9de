#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <time.h>

/** Which file system a path lies on, and how many of one engine's threads are held in
    calls there that have not come back. The threads that open, check and stream the
    audio cues' files count themselves in here when a call of theirs has not returned
    in time and out again when it does, so that a file system that stops answering (a
    share whose server went, a USB disk pulled, a FUSE mount whose daemon hangs) gets
    no more threads than maxStuckCalls, while files elsewhere go on opening at once.

    A path's file system is the mount that the path really reaches, in the kernel's
    mount table (/proc/self/mountinfo, which the kernel answers from memory): its
    symbolic links, "." and ".." are resolved first, as the kernel walks them, its last
    part included, so a show folder whose "Audio" is a link to a share counts under the
    share, and so does a take that is itself a link into a library there. That walk asks
    the file systems it crosses (an lstat and a readlink each step), so it is made on
    threads of its own ("CueResolve N") and kept per path (the few thousand asked most
    recently); a caller waits a few milliseconds at most (resolveWaitMs) for the walk of
    a path never seen before, and not at all for one that has waited that long already.
    A walk that has not come back is where a call on the path would wait too: until it
    returns, the path counts under the file system of the step it waits in. Each file system has a few walks in a step
    at a time at most (maxWalksInStepsPerFileSystem), so one that stops answering never
    holds the walks of another. A kept walk that followed a link is made again before
    a caller that may wait is answered, so a link pointed elsewhere counts where it leads
    now; any other is walked again in the background once it is a few seconds old.

    A close that hangs (FileCloser) counts as a stuck call of its file system, and
    descriptors waiting for their close behind it as work that may wait.

    Any thread. Short locks guard the table, the folders and the counts; nothing here
    waits for a disk but the walking threads.
*/
class FileSystemAccounting
{
public:
    /** Threads held in calls on one file system beyond which its further work waits. */
    static constexpr int maxStuckCalls = 2;
    /** Work running on one file system that may be waiting for it, beyond which no more
        is begun there: it is what a file system that has just stopped answering can
        hold before anything has been judged stuck. */
    static constexpr int maxWorkThatMayWait = 3;
    /** Work this young may not have reached its first call yet. */
    static constexpr int youngWorkMs = 20;
    /** A thread whose calls come back at least this often is answered, if slowly. */
    static constexpr int answeringWithinMs = 250;

    /** How long a caller waits for the walk of a path never seen before. */
    static constexpr int resolveWaitMs = 5;
    /** A known path is walked again, in the background, when its walk is this old. */
    static constexpr int resolvedLifetimeMs = 3000;
    /** A path reached through a link is walked again before it is answered when its
        walk is this old: the asks of one GO share a walk. */
    static constexpr int linksRenewedAfterMs = 50;
    /** A walk again under way for this long waits in a call: its step counts. */
    static constexpr int walkWaitsAfterMs = 100;
    /** Walking threads at most, those held in steps that have not come back for
        walkWaitsAfterMs not counted. */
    static constexpr int maxWalkingThreads = 12;
    /** Walks in a step on one file system at a time at most; the next one there waits
        for one of them to come back, without a thread. */
    static constexpr int maxWalksInStepsPerFileSystem = 3;
    /** Walking threads at most, however many are held. */
    static constexpr int maxThreadsInAll = 48;

    struct FileSystem
    {
        juce::uint64 device = 0;   // as st_dev; 0 for a path whose file system cannot be told
        juce::String mountPoint;
        juce::String folder;       // the folder of what the path reaches, links resolved (as far as known)
    };

    FileSystemAccounting();
    ~FileSystemAccounting();

    /** Where the path lies: an empty or relative path lies nowhere (device 0). Waits at
        most waitMs from when its walk began, for a path never seen before or one reached
        through a link; 0 waits for nothing and takes a kept walk as it is. */
    FileSystem fileSystemOf (const juce::String& path, int waitMs = resolveWaitMs);

    /** The walks that asks have begun so far, first ones and renewals (for the
        benchmark and the tests). The paths kept are at most a few thousand: past that, those asked
        least recently are let go of, a few at a time. */
    juce::int64 getNumWalks() const;

    /** The path as the kernel would walk it: symbolic links followed, its last part's
        too, ".", ".." and repeated slashes resolved; what cannot be walked (a part that
        does not exist) is kept as text. Before each step, calling is told the path asked
        of the file system there and the whole path as far as it is known; answering
        false stops the walk, which then gives an empty path. crossedLinks is set when a
        link was followed. Asks the file systems: any thread that may wait. */
    using Walking = std::function<bool (const juce::String& callOn, const juce::String& pathSoFar)>;
    static juce::String resolvePath (const juce::String& path, const Walking& calling = {}, bool* crossedLinks = nullptr);

    /** The path with repeated slashes and "." parts taken out, and no slash at its end;
        ".." is left, as it goes back from where a link leads. */
    static juce::String withoutEmptyParts (const juce::String& path);

    /** A call on the file system, made at the time given, has not returned in time;
        later it has. */
    void callStuck (juce::uint64 device, juce::uint32 calledAt);
    void callReturned (juce::uint64 device);

    /** Work (an open) begun on the file system by the calling thread, until it ends:
        the number to end it with. */
    int beginWork (juce::uint64 device);
    void endWork (int work);
    /** The work waits on another file system than it was begun under. */
    void moveWork (int work, juce::uint64 device);
    /** The work's thread has been seen using the processor over a longer while (it
        decodes): it no longer counts as work that may wait. */
    void judgedWorking (int work);
    /** Work running on the file system that may be waiting for it: younger than
        youngWorkMs, or its thread sleeps and has used less than a quarter of the
        processor since it began. A thread that works (a decoder counting a file's
        length, also one that gets little of a loaded machine) does not count, nor one
        whose calls come back, only late (it has slept again within answeringWithinMs:
        a share that is only slow). */
    int countWorkThatMayWait (juce::uint64 device) const;
    /** No work may begin there now: it holds maxStuckCalls, or maxWorkThatMayWait
        (descriptors waiting for their close there included). */
    bool isFull (juce::uint64 device) const;

    /** True when the kernel has the thread (of this process) running or ready to run:
        one waiting for a call sleeps. True when it cannot tell. procfs answers from
        memory. */
    static bool isThreadRunnable (int threadId) noexcept;

    /** How many times the thread (of this process) has gone to sleep, as the kernel
        counts its voluntary switches; -1 when it cannot tell. One held in a call that does
        not return sleeps once; one whose calls return late sleeps again and again. */
    static juce::int64 countSleeps (int threadId) noexcept;

    /** The processor time the clock's thread has used, in nanoseconds; 0 when unknown. */
    static juce::int64 threadCpuNs (clockid_t clock) noexcept;

    /** A thread that used less of the processor than a quarter of the time it ran
        waited, most likely for a call to return. */
    static bool usedLittleOf (juce::int64 cpuNs, juce::uint32 wallMs) noexcept;
    static int getCurrentThreadId() noexcept;

    /** Its calls that have not returned in time, closes that hang included. */
    int getNumStuckCalls (juce::uint64 device) const;
    /** Holds maxStuckCalls or more: its further work waits. */
    bool isHeld (juce::uint64 device) const     { return getNumStuckCalls (device) >= maxStuckCalls; }
    /** How long the oldest of its stuck calls has waited; 0 when none. */
    int getStuckForMs (juce::uint64 device) const;
    /** All file systems together, hung closes left out. */
    int getTotalStuckCalls() const;

    /** The mount table's text as /proc/self/mountinfo gives it, one mount a line: the
        mount point of each (octal escapes undone) with its device. */
    struct Mount
    {
        juce::uint64 device = 0;
        juce::String mountPoint;
    };
    static std::vector<Mount> parseMountTable (const juce::String& text);

    /** The mount among these that holds the path (the longest mount point that is the
        path or above it; of two on one point, the later). */
    static FileSystem findMount (const std::vector<Mount>& mounts, const juce::String& folder);

private:
    struct Walker;

    struct HungCloses
    {
        int closes = 0;
        juce::uint32 since = 0;   // when the oldest began
    };
    static HungCloses findHungCloses (juce::uint64 device);
    static int countCloseWorkThatMayWait (juce::uint64 device);

    const std::shared_ptr<Walker> walker;

    juce::CriticalSection lock;

    struct Stuck
    {
        int calls = 0;
        juce::uint32 since = 0;   // when the oldest was made (as far as known)
    };
    std::map<juce::uint64, Stuck> stuck;

    struct Work
    {
        juce::uint64 device = 0;
        int thread = 0;
        juce::uint32 begunAt = 0;
        clockid_t cpuClock {};
        bool hasCpuClock = false;
        juce::int64 cpuAtBegin = 0;
        bool working = false;
        // Its thread's sleeps as last counted, how many more since it began, and when.
        mutable juce::int64 sleepsSeen = -1;
        mutable juce::int64 sleptAgain = 0;
        mutable juce::uint32 sleptAt = 0;
    };
    std::map<int, Work> works;
    int lastWork = 0;

    JUCE_DECLARE_NON_COPYABLE (FileSystemAccounting)
};
