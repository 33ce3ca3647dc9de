#pragma once

#include <juce_core/juce_core.h>

/** Closes file descriptors without holding up the thread that lets them go. On a share
    whose server went, or a FUSE mount that stops answering, close() waits as long as a
    read does: the message thread would freeze, and an opening or streaming thread would
    be held outside the count of its file system.

    Each descriptor is closed in the lane of its own file system (its mount, as
    /proc/self/fdinfo names it, which the kernel answers from memory): on a thread of
    that lane ("FileClose N"), a fresh one whenever every one there is waits in a close,
    up to maxThreadsPerFileSystem; past that its descriptors wait in the lane until one
    returns. So closes that do not return hold only the closes of their own file system,
    and every other file's descriptor is given back at once. Any thread.
*/
namespace FileCloser
{
    constexpr int maxThreadsPerFileSystem = 2;

    void close (int fd);

    /** Descriptors waiting for their close or in it, all lanes together. Any thread. */
    int getNumWaiting();

    /** The mount a descriptor lies on (the first field of /proc/self/mountinfo); -1 when
        it cannot be told. Asks nothing of the file system. */
    int mountIdOf (int fd);
}
