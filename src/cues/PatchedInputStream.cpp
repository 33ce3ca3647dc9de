/*
 * Passes each call straight to the wrapped stream and lays the patches over the bytes a read
 * returns, so length and positions stay the source's own.
 */
#include "cues/PatchedInputStream.h"

#include <algorithm>
#include <utility>

PatchedInputStream::PatchedInputStream (std::unique_ptr<juce::InputStream> streamToPatch, std::vector<Patch> patchesToApply)
    : source (std::move (streamToPatch)), patches (std::move (patchesToApply))
{
}

juce::int64 PatchedInputStream::getTotalLength()                { return source->getTotalLength(); }
bool PatchedInputStream::isExhausted()                          { return source->isExhausted(); }
juce::int64 PatchedInputStream::getPosition()                   { return source->getPosition(); }
bool PatchedInputStream::setPosition (juce::int64 newPosition)  { return source->setPosition (newPosition); }

int PatchedInputStream::read (void* destBuffer, int maxBytesToRead)
{
    // Taken before the read, which moves the position on.
    const auto start = source->getPosition();
    const auto got = source->read (destBuffer, maxBytesToRead);
    auto* dest = static_cast<char*> (destBuffer);

    for (const auto& patch : patches)
    {
        // Only the overlap of patch and read is written: a 4-byte patch at 100 and a read of 4
        // bytes from 98 change dest[2] and dest[3] alone.
        const auto from = std::max (patch.at, start);
        const auto to = std::min (patch.at + (juce::int64) patch.bytes.getSize(), start + got);

        for (auto p = from; p < to; ++p)
            dest[p - start] = patch.bytes[(size_t) (p - patch.at)];
    }

    return got;
}
