#pragma once

// The audio core on a Virtual device: opened through the core as the options page opens
// a device, and the device itself for its tap.

#include <gtest/gtest.h>

#include "common/TestWait.h"
#include "engine/AudioCore.h"
#include "engine/GraphProcessor.h"
#include "engine/VirtualAudioDeviceType.h"

namespace VirtualDeviceRig
{
    /** Opens a virtual device through the core and waits for the core to follow it. */
    inline void openVirtual (AudioCore& core, const juce::String& name, double rate, int block,
                             const juce::BigInteger& ins, const juce::BigInteger& outs)
    {
        core.getAvailableDeviceTypes();     // the types exist only once they are asked for
        core.setCurrentAudioDeviceType ("Virtual", true);

        auto setup = core.getAudioDeviceSetup();
        setup.inputDeviceName = name;
        setup.outputDeviceName = name;
        setup.sampleRate = rate;
        setup.bufferSize = block;
        setup.inputChannels = ins;
        setup.outputChannels = outs;
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        ASSERT_TRUE (core.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_NE (core.getCurrentAudioDevice(), nullptr);

        auto* device = core.getCurrentAudioDevice();
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return core.getInputLabels().size() == device->getInputChannelNames().size()
                                                    && core.getGraphProcessor().getSampleRate() == rate; }));
    }

    inline VirtualAudioDeviceType::Device* virtualDevice (AudioCore& core)
    {
        return dynamic_cast<VirtualAudioDeviceType::Device*> (core.getCurrentAudioDevice());
    }
}
