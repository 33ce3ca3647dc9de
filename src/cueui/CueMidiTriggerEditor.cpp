#include "cueui/CueMidiTriggerEditor.h"

namespace
{
    // Stored triggers are raw bytes from a file: a short one reads its missing bytes as 0.
    int byteAt (const juce::MidiMessage& m, int index)
    {
        return index < m.getRawDataSize() ? m.getRawData()[index] : 0;
    }

    juce::String describeNote (const juce::String& prefix, int note)
    {
        return prefix + juce::String (note) + " (" + juce::MidiMessage::getMidiNoteName (note, true, false, 3) + ")";
    }
}

juce::String describeMidiMessage (const juce::MidiMessage& message)
{
    const int status = byteAt (message, 0);

    switch (status >> 4)
    {
        case 0xC:   return "Program Change " + juce::String (byteAt (message, 1));
        case 0xB:   return "Controller " + juce::String (byteAt (message, 1)) + " - " + juce::String (byteAt (message, 2));
        case 0x8:   return describeNote ("Note Off ", byteAt (message, 1));
        case 0x9:   return describeNote (byteAt (message, 2) == 0 ? "Note Off " : "Note On ", byteAt (message, 1));
        default:    break;
    }

    if (status == 0xF0)
        return message.getRawDataSize() - 2 < 4 ? "No Message Set" : "Sysex";

    return "Unknown Midi Message";
}
