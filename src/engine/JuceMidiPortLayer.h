#pragma once

#include "engine/MidiPortLayer.h"

/** The system's MIDI ports through JUCE's MidiInput and MidiOutput (ALSA on Linux).
    Where the machine has no ALSA sequencer the lists are simply empty.
*/
class JuceMidiPortLayer : public MidiPortLayer
{
public:
    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<InputPort> openInput (int index, juce::MidiInputCallback& callback) override;
    std::unique_ptr<OutputPort> openOutput (int index) override;
};
