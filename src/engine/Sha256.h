#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** SHA-256, fed in pieces. Uses the processor's SHA instructions where it has them
    (about twenty times the speed of a plain implementation, which digesting a show's
    plug-in states needs) and a plain implementation elsewhere; both give the same
    digest. Any thread; one object is one thread's at a time.
*/
class Sha256
{
public:
    using Digest = std::array<juce::uint8, 32>;

    Sha256() noexcept;

    void update (const void* data, size_t numBytes) noexcept;
    /** The digest of all that was given; the object is then spent. */
    Digest finish() noexcept;

    static Digest of (const void* data, size_t numBytes) noexcept;

    /** Whether the processor's SHA instructions are used; tests switch them off to
        check the plain implementation. */
    static bool usesShaInstructions() noexcept;
    static void setShaInstructionsAllowed (bool allowed) noexcept;

private:
    void processBlocks (const juce::uint8* data, size_t numBlocks) noexcept;

    juce::uint32 state[8];
    juce::uint8 pending[64];
    size_t numPending = 0;
    juce::uint64 totalBytes = 0;
};
