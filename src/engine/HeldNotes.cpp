/*
 * Keeps one 16-bit channel mask per note number and turns releases asked for by other threads into
 * note-offs in a later audio buffer. allNotesOff() moves held bits into owedNoteOffs;
 * processNextMidiBuffer() first updates the held bits from the incoming events, then, with
 * injection on, empties the owed bits into the buffer. With injection off the owed bits stay until
 * a call that has it on, or until reset().
 */
#include "engine/HeldNotes.h"

void HeldNotes::processNextMidiBuffer (juce::MidiBuffer& buffer, int startSample, int numSamples,
                                       bool injectIndirectEvents) noexcept
{
    juce::ignoreUnused (numSamples);

    for (const auto event : buffer)
    {
        if (event.numBytes < 2)
            continue;

        const int status = event.data[0];

        if (status >= 0xf0)
            continue;

        const int kind = status & 0xf0;
        // Channel bits count from 0: status 0x92 gives bit 0x0004, which the queries call channel
        // 3.
        const auto bit = (juce::uint16) (1u << (status & 0x0f));
        const int note = event.data[1] & 0x7f;
        const int velocity = event.numBytes > 2 ? event.data[2] : 0;

        if (kind == 0x90 && velocity > 0)
            held[(size_t) note].fetch_or (bit);
        else if (kind == 0x80 || kind == 0x90)
            held[(size_t) note].fetch_and ((juce::uint16) ~bit);
        else if (kind == 0xb0 && note == 123)   // all notes off
            for (auto& h : held)
                h.fetch_and ((juce::uint16) ~bit);
    }

    if (! injectIndirectEvents)
        return;

    std::array<juce::uint16, 128> owed;
    juce::uint16 anyOwed = 0;

    for (size_t n = 0; n < owed.size(); ++n)
    {
        // Takes and clears the word in one step, so bits that allNotesOff() adds afterwards wait
        // for the next call.
        owed[n] = owedNoteOffs[n].exchange (0);
        anyOwed |= owed[n];
    }

    if (anyOwed == 0)
        return;

    for (int channel = 0; channel < 16; ++channel)
    {
        if ((anyOwed & (1u << channel)) == 0)
            continue;

        for (size_t n = 0; n < owed.size(); ++n)
        {
            if ((owed[n] & (1u << channel)) != 0)
            {
                const juce::uint8 noteOff[] = { (juce::uint8) (0x80 | channel), (juce::uint8) n, 0 };
                buffer.addEvent (noteOff, 3, startSample);
            }
        }
    }
}

void HeldNotes::allNotesOff (int midiChannel) noexcept
{
    const auto mask = (juce::uint16) (midiChannel <= 0 ? 0xffffu
                                                        : (midiChannel <= 16 ? 1u << (midiChannel - 1) : 0u));

    for (size_t n = 0; n < held.size(); ++n)
    {
        // The old value limits the debt to channels that were held: 0x0005 with mask 0x0001 owes
        // 0x0001 and leaves 0x0004.
        const auto wasHeld = held[n].fetch_and ((juce::uint16) ~mask);
        owedNoteOffs[n].fetch_or ((juce::uint16) (wasHeld & mask));
    }
}

bool HeldNotes::isNoteOn (int midiChannel, int noteNumber) const noexcept
{
    return juce::isPositiveAndBelow (midiChannel - 1, 16)
        && isNoteOnForChannels (1 << (midiChannel - 1), noteNumber);
}

bool HeldNotes::isNoteOnForChannels (int channelMask, int noteNumber) const noexcept
{
    return juce::isPositiveAndBelow (noteNumber, 128)
        && (held[(size_t) noteNumber].load() & channelMask) != 0;
}

void HeldNotes::reset() noexcept
{
    for (size_t n = 0; n < held.size(); ++n)
    {
        held[n] = 0;
        owedNoteOffs[n] = 0;
    }
}
