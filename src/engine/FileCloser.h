#pragma once

#include <juce_core/juce_core.h>

/** Closes file descriptors without holding up the thread that lets them go. On a share
    whose server went, or a FUSE mount that stops answering, close() waits as long as a
    read does: the message thread would freeze, and an opening or streaming thread would
    be held outside the count of its file system. The close is made on a thread of its
    own ("FileClose N"), a fresh one whenever every one there is waits in a close, up to
    maxThreads; past that the descriptors wait until one returns. Any thread.
*/
namespace FileCloser
{
    constexpr int maxThreads = 8;

    void close (int fd);
}
