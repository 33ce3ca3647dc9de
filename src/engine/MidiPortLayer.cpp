/*
 * Decides which MIDI port layer the program uses and tests whether raw bytes form exactly one
 * complete MIDI message. An installed layer, held in an atomic pointer, takes precedence; without
 * one, a system layer chosen on first use serves for the rest of the process. The message test
 * keeps no state and does not depend on which layer is active.
 */
#include "engine/MidiPortLayer.h"
#include "engine/JuceMidiPortLayer.h"

#include <atomic>

namespace
{
    std::atomic<MidiPortLayer*> installedLayer { nullptr };

    // Without an ALSA sequencer JUCE would try (and fail) to open it on every list.
    struct NoPorts : MidiPortLayer
    {
        juce::StringArray getInputNames() override                                          { return {}; }
        juce::StringArray getOutputNames() override                                         { return {}; }
        std::unique_ptr<InputPort> openInput (int, juce::MidiInputCallback&) override      { return {}; }
        std::unique_ptr<OutputPort> openOutput (int) override                              { return {}; }
    };

    MidiPortLayer& systemLayer()
    {
        // Tested once, on the first call, so a sequencer that appears later goes unnoticed until
        // the program restarts.
        static const bool hasSequencer = juce::File ("/dev/snd/seq").exists();

        if (hasSequencer)
        {
            static JuceMidiPortLayer juceLayer;
            return juceLayer;
        }

        static NoPorts none;
        return none;
    }

    // Total size including the status byte, or 0 when the status cannot start a message. 0x93
    // masks to 0x90 and gives 3, 0xc5 gives 2.
    int expectedLength (juce::uint8 status) noexcept
    {
        if (status < 0xf0)
        {
            const auto kind = status & 0xf0;
            return (kind == 0xc0 || kind == 0xd0) ? 2 : 3;
        }

        switch (status)
        {
            case 0xf1: case 0xf3: return 2;
            case 0xf2:            return 3;
            case 0xf4: case 0xf5: case 0xf7: return 0;   // undefined, or an end marker on its own
            default:              return 1;              // real-time and tune request
        }
    }
}

MidiPortLayer& MidiPortLayer::get()
{
    if (auto* layer = installedLayer.load())
        return *layer;

    return systemLayer();
}

void MidiPortLayer::install (MidiPortLayer* layer)
{
    installedLayer.store (layer);
}

bool MidiPortLayer::isWellFormed (const juce::uint8* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes <= 0 || data[0] < 0x80)
        return false;

    if (data[0] == 0xf0)
    {
        if (numBytes < 2 || data[numBytes - 1] != 0xf7)
            return false;

        // Skips the 0xf0 and the closing 0xf7, so F0 F7 passes with no data between.
        for (int i = 1; i < numBytes - 1; ++i)
            if (data[i] >= 0x80)
                return false;

        return true;
    }

    const auto length = expectedLength (data[0]);

    if (length == 0 || numBytes != length)
        return false;

    for (int i = 1; i < numBytes; ++i)
        if (data[i] >= 0x80)
            return false;

    return true;
}

bool MidiPortLayer::isWellFormed (const juce::MidiMessage& message) noexcept
{
    return isWellFormed (message.getRawData(), message.getRawDataSize());
}
