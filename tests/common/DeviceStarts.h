#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** An audio callback added to a device manager beside the program's: it counts the
    device's starts and stops, as every callback hears them, and plays silence. */
struct DeviceStarts  : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override    { ++starts; }
    void audioDeviceStopped() override                             { ++stops; }

    std::atomic<int> starts { 0 }, stops { 0 };
};
