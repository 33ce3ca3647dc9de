#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** A fixed ring of MIDI messages that carries MIDI from one thread to another,
    for example from the MIDI input thread to the audio thread.

    Exactly one writer thread calls push() and exactly one reader thread calls
    numReady() and pop(). Nothing locks. The slots are made once at construction,
    so pushing or popping a message of up to 8 bytes allocates nothing; longer
    system-exclusive messages are copied onto the heap on both sides, except when
    popped straight into a MidiBuffer with room to spare.

    At most capacity - 1 messages are pending; when the ring is full the new
    message is dropped and the pending ones stay readable.
*/
class MidiMessageFifo
{
public:
    static constexpr int capacity = 1024;

    MidiMessageFifo() = default;

    /** Messages waiting to be read. Reader thread (other threads get a snapshot). */
    int numReady() const noexcept;

    /** Copies the message into the ring; drops it when the ring is full.
        Returns false when it was dropped. Writer thread only. */
    bool push (const juce::MidiMessage& message);

    /** Copies the oldest pending message into the output and frees its slot.
        On an empty ring the output is left alone and false is returned.
        Reader thread only. */
    bool pop (juce::MidiMessage& message);

    /** Adds the oldest pending message to the buffer at the given sample position
        and frees its slot. Reads the slot's bytes in place, so nothing is allocated
        as long as the buffer has room. On an empty ring nothing happens and false
        is returned. Reader thread only, typically the audio thread. */
    bool pop (juce::MidiBuffer& destination, int samplePosition);

private:
    static int pending (int write, int read) noexcept;
    static int next (int index) noexcept    { return index + 1 == capacity ? 0 : index + 1; }

    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };

    // Every slot starts as the framework's empty system-exclusive message.
    std::array<juce::MidiMessage, capacity> messages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMessageFifo)
};
