#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** A stream with a few of its bytes replaced, as a framework reader is to see a sound
    file: a length its header gives that the file does not hold, the granule position
    of a last page the reader could not take. Serves the one thread that reads it.
*/
class PatchedInputStream  : public juce::InputStream
{
public:
    struct Patch
    {
        juce::int64 at;
        juce::MemoryBlock bytes;
    };

    PatchedInputStream (std::unique_ptr<juce::InputStream> streamToPatch, std::vector<Patch> patchesToApply);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destBuffer, int maxBytesToRead) override;

private:
    std::unique_ptr<juce::InputStream> source;
    const std::vector<Patch> patches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchedInputStream)
};
