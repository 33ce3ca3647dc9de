#pragma once

#include "engine/VirtualAudioDeviceType.h"

#include <atomic>
#include <chrono>
#include <cmath>

/** Watches what the Virtual device's own thread plays: whether its outputs sound, and when
    the first silent block after sound began, on the steady clock. The device thread
    writes, with neither lock nor allocation; any thread reads.
*/
struct OutputWatch  : VirtualAudioDeviceType::Device::Tap
{
    using Clock = std::chrono::steady_clock;

    void fillInputs (float* const*, int, int) override {}

    void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) override
    {
        const auto startedAt = Clock::now().time_since_epoch().count();
        float peak = 0.0f;

        for (int c = 0; c < numOutputs; ++c)
            for (int i = 0; i < numSamples; ++i)
                peak = std::max (peak, std::abs (outputs[c][i]));

        const auto block = blocks.load() + 1;

        if (peak > 0.0f)
        {
            lastSounding.store (block);
        }
        else
        {
            if (lastSilent.load() < lastSounding.load())
                silenceBegan.store (startedAt);

            lastSilent.store (block);
        }

        blocks.store (block);
    }

    /** The blocks played so far. */
    juce::int64 getNumBlocks() const        { return blocks.load(); }

    /** The last block played sounded. */
    bool isSounding() const                 { return blocks.load() > 0 && lastSounding.load() == blocks.load(); }

    /** A silent block came after the given block, and nothing sounded since. */
    bool isSilentSince (juce::int64 block) const
    {
        const auto silent = lastSilent.load();
        return silent > block && silent > lastSounding.load();
    }

    /** When the device began the first silent block after the last sound. */
    Clock::time_point getSilenceBegan() const
    {
        return Clock::time_point (Clock::duration (silenceBegan.load()));
    }

private:
    std::atomic<juce::int64> blocks { 0 }, lastSounding { 0 }, lastSilent { 0 };
    std::atomic<Clock::rep> silenceBegan { 0 };
};
