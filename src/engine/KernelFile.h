#pragma once

#include <juce_core/juce_core.h>

/** Reads the small files the kernel answers from its own memory (/proc/self/mountinfo,
    /proc/self/fdinfo/N), which ask nothing of any disk, with a descriptor of its own
    and no buffering. Any thread. */
namespace KernelFile
{
    /** The file's text, at most atMost bytes of it; empty when it cannot be read (also
        when the process holds as many descriptors as it may). */
    juce::String read (const char* path, size_t atMost = (size_t) 1 << 22);
}
