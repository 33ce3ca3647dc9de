#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Closes file descriptors without holding up the thread that lets them go. On a share
    whose server went, or a FUSE mount that stops answering (its daemon stuck in a
    flush), close() waits as long as a read does: the message thread would freeze, and
    an opening or streaming thread would be held outside the count of its file system.

    Each descriptor is closed in the lane of its own file system: on a thread of that
    lane ("FileClose N"), a fresh one whenever every one there is waits in a close, up
    to maxThreadsPerFileSystem; past that its descriptors wait in the lane until one
    returns. The file system is the descriptor's mount, as /proc/self/fdinfo names it
    (the kernel answers from memory); where that cannot be read (the process at its
    limit of descriptors) it is the device the caller knows the file by. So closes that
    do not return hold only the closes of their own file system, and every other file's
    descriptor is given back at once. The file systems' accounting (FileSystemAccounting)
    counts a close that has not returned for hungAfterMs as a stuck call there, and
    closes asleep in the call (while none of the lane has returned since they began)
    with the descriptors queued behind them as work that may wait: no more files are opened there, so a lane's queue holds no more than the
    descriptors already open. Any thread.
*/
namespace FileCloser
{
    constexpr int maxThreadsPerFileSystem = 2;
    /** A close that has not returned for this long hangs. */
    constexpr int hungAfterMs = 1000;

    /** device: the file's st_dev as its opener found it, 0 when unknown. */
    void close (int fd, juce::uint64 device = 0);

    /** Descriptors waiting for their close or in it, all lanes together. Any thread. */
    int getNumWaiting();

    /** A close under way: the thread in it, and when it began. */
    struct Closing
    {
        int thread = 0;
        juce::uint32 since = 0;
    };

    /** What one file system's lane holds now. */
    struct Closes
    {
        std::vector<Closing> underWay;
        int queued = 0;     // descriptors waiting for a thread of the lane
        int threads = 0;
        juce::uint32 lastReturnedAt = 0;   // when a close there last returned; 0 never
    };
    Closes getCloses (juce::uint64 device);

    /** The mount a descriptor lies on (the first field of /proc/self/mountinfo); -1 when
        it cannot be told. Asks nothing of the file system. */
    int mountIdOf (int fd);

    /** The device of a mount as the kernel's mount table gives it; 0 when unknown. */
    juce::uint64 deviceOfMount (int mountId);
}
