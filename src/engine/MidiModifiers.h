#pragma once

#include <atomic>

class MidiProperties;

/** Transpose and channel change of a processor's incoming MIDI. The message thread
    sets them; the audio thread reads them in MidiProperties::processMidi(). Values
    are stored unchecked (callers pass a channel of 0 to 16; 0 keeps the channel).
*/
class MidiModifiers
{
public:
    explicit MidiModifiers (MidiProperties& owner) noexcept : owner (owner) {}

    /** Each stores the value; with requestNotesOff it asks the owner to release held
        notes, with notify it sends the owner's change message. */
    void setEnabled (bool shouldBeEnabled, bool requestNotesOff, bool notify);
    void setTranspose (int semitones, bool requestNotesOff, bool notify);
    void setChannelChange (int channel, bool requestNotesOff, bool notify);

    bool isEnabled() const noexcept             { return enabled.load (std::memory_order_relaxed); }
    int getTranspose() const noexcept           { return transpose.load (std::memory_order_relaxed); }
    int getChannelChange() const noexcept       { return channelChange.load (std::memory_order_relaxed); }

    /** The transpose when the modifiers are on, else 0. */
    int getEffectiveTranspose() const noexcept  { return isEnabled() ? getTranspose() : 0; }

    void copyFrom (const MidiModifiers& other, bool notify);

private:
    void changed (bool requestNotesOff, bool notify);

    MidiProperties& owner;
    std::atomic<bool> enabled { false };
    std::atomic<int> transpose { 0 };
    std::atomic<int> channelChange { 0 };
};
