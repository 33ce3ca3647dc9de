#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Writes a file so that a failure or a killed process never leaves it half written.

    The new content goes to one hidden temporary file beside the target (".<name>.saving"),
    which is flushed to the disk and then renamed over the target. Each target has only
    that one temporary name, so a save killed half way leaves at most one hidden file,
    which the next save of the same target replaces; and it never shows in a file chooser
    as a project or snapshot.

    Any thread; two writers of the same target at once are the caller's mistake.
*/
namespace SafeFileWrite
{
    /** The temporary file used for the target. */
    juce::File temporaryFileFor (const juce::File& target);

    /** Writes through the temporary file. The writer returns false to give up; the
        number of bytes it wrote must reach the disk whole. Fails with a message naming
        the target; the target is then unchanged. */
    juce::Result write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer,
                        size_t bufferSize = 16384);

    /** The same for bytes held in memory. */
    juce::Result write (const juce::File& target, const void* data, size_t numBytes);
}
