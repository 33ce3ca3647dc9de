#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <mutex>

/** A plug-in's state chunk as one capture gave it, shared and never changed once made.
    Every stored form of one capture (the plug-in's element, the current state, a
    backup being written) points at the same bytes instead of holding a copy, and its
    digest is worked out once, by whichever thread first asks for it.

    Any thread once made: nothing in it changes but the digest, which is made under a
    once-flag.
*/
class PluginStateBytes : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginStateBytes>;
    using Digest = std::array<juce::uint8, 16>;   // XXH3-128

    explicit PluginStateBytes (juce::MemoryBlock&& bytesToTake) noexcept   : bytes (std::move (bytesToTake)) {}

    /** The one shared empty state. */
    static Ptr empty();

    const juce::MemoryBlock& getBytes() const noexcept   { return bytes; }

    /** XXH3-128 of the bytes: a change check's digest, with no adversary to guard against. */
    const Digest& getDigest() const;

    /** The digest of bytes held elsewhere (a state read from a file). */
    static Digest digestOf (const void* data, size_t numBytes);

    /** The shared bytes a stored value holds, or null for any other value. */
    static PluginStateBytes* fromVar (const juce::var& value) noexcept;

private:
    const juce::MemoryBlock bytes;
    mutable std::once_flag digestMade;
    mutable Digest digest {};

    JUCE_DECLARE_NON_COPYABLE (PluginStateBytes)
};
