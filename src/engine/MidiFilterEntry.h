#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

/** One kind of MIDI message, and which of its numbers, that a processor's MIDI
    filter removes.

    The filter editor changes an entry's fields in place on the message thread while
    the audio thread matches messages against it, so each field is an atomic int;
    a match sees each field's old or new value.
*/
class MidiFilterEntry
{
public:
    enum MessageType
    {
        noteOn = 0,
        noteOff,
        noteOnAndOff,
        controller,
        programChange,
        pitchWheel,
        afterTouch,
        activeSense,
        numMessageTypes
    };

    enum FilterMode
    {
        singleNumber = 0,
        numberRange,
        allNumbers
    };

    MidiFilterEntry() = default;
    MidiFilterEntry (int messageType, int filterMode, int rangeStart, int rangeEnd, int msgNumber) noexcept;
    MidiFilterEntry (const MidiFilterEntry& other) noexcept    { *this = other; }
    MidiFilterEntry& operator= (const MidiFilterEntry& other) noexcept;

    /** Audio thread or message thread; reads only. */
    bool matches (const juce::uint8* data, int numBytes) const noexcept;
    bool matches (const juce::MidiMessage& message) const noexcept;

    /** For example "Controller Number 7" or "All Pitch Wheel messages". */
    juce::String getDescription() const;

    /** The display name of a message type; empty outside the table. */
    static juce::String getTypeName (int messageType);

    std::atomic<int> messageType { noteOn };
    std::atomic<int> filterMode { singleNumber };
    std::atomic<int> rangeStart { 0 };
    std::atomic<int> rangeEnd { 127 };
    std::atomic<int> msgNumber { 0 };

private:
    JUCE_LEAK_DETECTOR (MidiFilterEntry)
};
