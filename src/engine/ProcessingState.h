#pragma once

#include <atomic>

/** A processor's switches and gains. The message thread writes them through the
    processor's setters; the audio thread reads them without a lock and moves the
    current gains to the targets at the end of each block. Each field is an atomic
    written whole, so a reader sees the old or the new value. Copied whole by the
    processor settings containers.
*/
struct ProcessingState
{
    ProcessingState() = default;
    ProcessingState (const ProcessingState& other) noexcept    { *this = other; }

    ProcessingState& operator= (const ProcessingState& other) noexcept
    {
        enabled = other.enabled.load();
        bypassed = other.bypassed.load();
        audioMute = other.audioMute.load();
        isolate = other.isolate.load();
        targetInputGain = other.targetInputGain.load();
        targetOutputGain = other.targetOutputGain.load();
        currentInputGain = other.currentInputGain.load();
        currentOutputGain = other.currentOutputGain.load();
        return *this;
    }

    std::atomic<bool> enabled { true };
    std::atomic<bool> bypassed { false };
    std::atomic<bool> audioMute { false };
    std::atomic<bool> isolate { false };     // left alone by snapshot recalls

    // Linear gains; the current ones are where the last block's ramp ended.
    std::atomic<float> targetInputGain { 1.0f };
    std::atomic<float> targetOutputGain { 1.0f };
    std::atomic<float> currentInputGain { 1.0f };
    std::atomic<float> currentOutputGain { 1.0f };
};
