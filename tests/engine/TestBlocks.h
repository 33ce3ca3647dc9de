#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Audio and MIDI blocks for processors under test.
namespace TestBlocks
{
    /** A block with every sample of every channel at value. */
    inline juce::AudioBuffer<float> constantBlock (int channels, float value, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);

        return buffer;
    }

    /** The note numbers of the buffer's note-ons (or, with noteOns false, its note-offs), in order. */
    inline juce::Array<int> notesOf (const juce::MidiBuffer& midi, bool noteOns = true)
    {
        juce::Array<int> notes;

        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();

            if (noteOns ? m.isNoteOn() : m.isNoteOff())
                notes.add (m.getNoteNumber());
        }

        return notes;
    }
}
