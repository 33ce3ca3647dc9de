// The cue MIDI trigger editor and the text of a trigger message.

#include <gtest/gtest.h>

#include "cueui/CueMidiTriggerEditor.h"

namespace
{
    juce::MidiMessage fromBytes (std::initializer_list<int> bytes)
    {
        juce::MemoryBlock block;

        for (auto b : bytes)
            block.append (&b, 1);   // little-endian: the low byte

        return juce::MidiMessage (block.getData(), (int) block.getSize());
    }
}

TEST (CueMidiTriggerEditor, DescribesEachKindOfTriggerMessage)
{
    struct Case { juce::MidiMessage message; const char* text; };
    const Case cases[] = {
        { fromBytes ({ 0x90, 0x3C, 0x40 }), "Note On 60 (C)" },
        { fromBytes ({ 0x90, 0x3C, 0x00 }), "Note Off 60 (C)" },
        { fromBytes ({ 0x80, 0x3C, 0x40 }), "Note Off 60 (C)" },
        { fromBytes ({ 0x91, 0x3D, 0x7F }), "Note On 61 (C#)" },
        { fromBytes ({ 0x9F, 0x0B, 0x01 }), "Note On 11 (B)" },
        { fromBytes ({ 0xB0, 0x07, 0x64 }), "Controller 7 - 100" },
        { fromBytes ({ 0xC0, 0x00 }), "Program Change 0" },
        { fromBytes ({ 0xCF, 0x7F }), "Program Change 127" },
        { fromBytes ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }), "Sysex" },
        { fromBytes ({ 0xF0, 0x01, 0x02, 0x03, 0xF7 }), "No Message Set" },
        { juce::MidiMessage(), "No Message Set" },          // a trigger never learned
        { fromBytes ({ 0xE0, 0x00, 0x40 }), "Unknown Midi Message" },
        { fromBytes ({ 0xA0, 0x3C, 0x10 }), "Unknown Midi Message" },
        { fromBytes ({ 0xD0, 0x10 }), "Unknown Midi Message" },
        { fromBytes ({ 0xF8 }), "Unknown Midi Message" },
        { fromBytes ({ 0x90, 0x3C }), "Note Off 60 (C)" },   // a stored trigger cut short
        { fromBytes ({ 0x90, 0x80, 0x40 }), "Note On 128 ()" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.message.getRawData(), c.message.getRawDataSize()));
        EXPECT_EQ (describeMidiMessage (c.message), c.text);
    }
}
