/*
 * Finds the JACK device type on a core, scans it and selects its "system" device for both
 * directions. The result tells apart the reasons for failing, so tests can skip without a server
 * yet fail on the rest.
 */
#pragma once

#include "engine/AudioCore.h"

namespace JackSystemDevice
{
    enum class Opened { yes, noJackType, noServer, setupRefused };

    /** Opens JACK's "system" device on the core, inputs and outputs. */
    inline Opened open (AudioCore& core)
    {
        juce::AudioIODeviceType* jack = nullptr;

        for (auto* type : core.getAvailableDeviceTypes())
            if (type->getTypeName() == "JACK")
                jack = type;

        if (jack == nullptr)
            return Opened::noJackType;

        /* JUCE wants a scan before the device names are asked for. */
        jack->scanForDevices();

        if (! jack->getDeviceNames (false).contains ("system"))
            return Opened::noServer;

        core.setCurrentAudioDeviceType ("JACK", true);
        auto setup = core.getAudioDeviceSetup();
        setup.outputDeviceName = "system";
        setup.inputDeviceName = "system";
        /* The core answers with an error text, so an empty one means the device opened. */
        return core.setAudioDeviceSetup (setup, true).isEmpty() ? Opened::yes : Opened::setupRefused;
    }
}
