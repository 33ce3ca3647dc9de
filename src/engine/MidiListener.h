#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class MidiInputDevice;

/** Hears every message of a MIDI input node as it arrives, without waiting for
    an audio block: the MIDI clock follower, the MIDI-learn sender, cue lists and
    MIDI controllers. The input node calls it on the MIDI input thread, so an
    implementation must neither block nor take long.
*/
class MidiListener
{
public:
    virtual ~MidiListener() = default;

    /** MIDI input thread. */
    virtual void handleIncomingMidiMessage (MidiInputDevice* source, const juce::MidiMessage& message) = 0;
};
