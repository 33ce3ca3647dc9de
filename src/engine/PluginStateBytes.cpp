/*
 * Provides the shared empty state and the XXH3 digest of state bytes, worked out on first request
 * and then kept.
 */
#include "engine/PluginStateBytes.h"

#include <xxhash.h>

PluginStateBytes::Ptr PluginStateBytes::empty()
{
    static const Ptr none { new PluginStateBytes (juce::MemoryBlock()) };
    return none;
}

const PluginStateBytes::Digest& PluginStateBytes::getDigest() const
{
    std::call_once (digestMade, [this] { digest = digestOf (bytes.getData(), bytes.getSize()); });
    return digest;
}

PluginStateBytes::Digest PluginStateBytes::digestOf (const void* data, size_t numBytes)
{
    XXH128_canonical_t canonical;
    // The canonical form fixes the byte order, so equal bytes give equal digests on any machine.
    XXH128_canonicalFromHash (&canonical, XXH3_128bits (data, numBytes));

    Digest result;
    static_assert (sizeof (canonical.digest) == std::tuple_size<Digest>::value);
    std::copy (std::begin (canonical.digest), std::end (canonical.digest), result.begin());
    return result;
}

PluginStateBytes* PluginStateBytes::fromVar (const juce::var& value) noexcept
{
    // A value holding no object, or one of another class, comes out as null.
    return dynamic_cast<PluginStateBytes*> (value.getObject());
}
