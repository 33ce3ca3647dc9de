#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>

/** The notes that have left a processor's MIDI properties and are still held, per
    channel, and the note-offs owed for them after an all-notes-off.

    It does what the framework's keyboard state does for the MIDI properties, without
    its lock or its growing event queue: processNextMidiBuffer() runs on the audio
    thread; allNotesOff() and the queries may come from any thread. Every note's
    channel bits are one atomic word, so nothing here locks or allocates.
*/
class HeldNotes
{
public:
    HeldNotes() = default;

    /** Records the buffer's note-ons and note-offs (and all-notes-off controllers),
        then, with injection on, adds a note-off (velocity 0) for every note released
        by allNotesOff() since the last call, all at startSample, channel by channel.
        Audio thread. */
    void processNextMidiBuffer (juce::MidiBuffer& buffer, int startSample, int numSamples,
                                bool injectIndirectEvents) noexcept;

    /** Marks every held note of the channel (0 or less: all 16) released and owes a
        note-off for it, which the next processNextMidiBuffer() adds. */
    void allNotesOff (int midiChannel) noexcept;

    bool isNoteOn (int midiChannel, int noteNumber) const noexcept;

    /** True when the note is held on any channel whose bit (channel 1 = bit 0) is set. */
    bool isNoteOnForChannels (int channelMask, int noteNumber) const noexcept;

    /** Forgets every held note and every owed note-off. */
    void reset() noexcept;

private:
    std::array<std::atomic<juce::uint16>, 128> held {};
    std::array<std::atomic<juce::uint16>, 128> owedNoteOffs {};

    JUCE_DECLARE_NON_COPYABLE (HeldNotes)
};
