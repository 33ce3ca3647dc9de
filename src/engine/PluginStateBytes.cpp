#include "engine/PluginStateBytes.h"

#include "engine/Sha256.h"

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
    return Sha256::of (data, numBytes);
}

PluginStateBytes* PluginStateBytes::fromVar (const juce::var& value) noexcept
{
    return dynamic_cast<PluginStateBytes*> (value.getObject());
}
