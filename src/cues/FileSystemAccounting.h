#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Which file system a path lies on, and how many of one engine's threads are held in
    calls there that have not come back. The threads that open, check and stream the
    audio cues' files count themselves in here when a call of theirs has not returned
    in time and out again when it does, so that a file system that stops answering (a
    share whose server went, a USB disk pulled, a FUSE mount whose daemon hangs) gets
    no more threads than maxStuckCalls, while files elsewhere go on opening at once.

    A path's file system is the mount its folder lies on in the kernel's mount table
    (/proc/self/mountinfo), which the kernel answers from memory: telling where a path
    lies makes no call on the file system itself, which may be the one that does not
    answer. A folder reached through a symbolic link counts under the mount the link
    lies on. The table is read again when it is older than a second.

    Any thread. One short lock guards the table and the counts; nothing here waits for
    a disk.
*/
class FileSystemAccounting
{
public:
    /** Threads held in calls on one file system beyond which its further work waits. */
    static constexpr int maxStuckCalls = 2;

    struct FileSystem
    {
        juce::uint64 device = 0;   // as st_dev; 0 for a path whose file system cannot be told
        juce::String mountPoint;
    };

    FileSystemAccounting() = default;

    /** Where the path lies: an empty or relative path lies nowhere (device 0). */
    FileSystem fileSystemOf (const juce::String& path);

    /** A call on the file system has not returned in time; later it has. */
    void callStuck (juce::uint64 device);
    void callReturned (juce::uint64 device);

    int getNumStuckCalls (juce::uint64 device) const;
    /** Holds maxStuckCalls or more: its further work waits. */
    bool isHeld (juce::uint64 device) const     { return getNumStuckCalls (device) >= maxStuckCalls; }
    /** All file systems together. */
    int getTotalStuckCalls() const;

    /** The mount table's text as /proc/self/mountinfo gives it, one mount a line: the
        mount point of each (octal escapes undone) with its device. */
    struct Mount
    {
        juce::uint64 device = 0;
        juce::String mountPoint;
    };
    static std::vector<Mount> parseMountTable (const juce::String& text);

    /** The mount among these that holds the path's folder (the longest mount point
        that is the folder or above it; of two on one point, the later). */
    static FileSystem findMount (const std::vector<Mount>& mounts, const juce::String& folder);

private:
    void readMountTableIfOld();

    juce::CriticalSection lock;
    std::vector<Mount> mounts;
    juce::uint32 mountsReadAt = 0;
    std::map<juce::String, FileSystem> folders;   // what each folder looked up lies on
    std::map<juce::uint64, int> stuck;

    JUCE_DECLARE_NON_COPYABLE (FileSystemAccounting)
};
