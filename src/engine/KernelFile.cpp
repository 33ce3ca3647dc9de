/*
 * Copies a file's text into memory with plain system calls, block by block.
 */
#include "engine/KernelFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

juce::String KernelFile::read (const char* path, size_t atMost)
{
    const auto fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return {};

    juce::MemoryOutputStream text;
    char buffer[8192];

    while (text.getDataSize() < atMost)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));

        // A signal interrupted the read before it gave anything, so the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        text.write (buffer, (size_t) got);
    }

    ::close (fd);
    return text.toUTF8();
}
