#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The one-line text of a cue's MIDI trigger message: "Note On 60 (C)", "Controller 7 -
    100", "Program Change 0", "Sysex", "No Message Set" for the empty message of a trigger
    never learned, else "Unknown Midi Message". Neither channel nor velocity is shown.
*/
juce::String describeMidiMessage (const juce::MidiMessage& message);
