/*
 * Decides whether a raw MIDI message fits one filter rule, and words that rule for display. A
 * match first checks the message kind and extracts a number from the data bytes, then tests that
 * number against the filter mode. The fields are separate atomics, so an edit during a match can
 * mix old and new values between fields.
 */
#include "engine/MidiFilterEntry.h"

MidiFilterEntry::MidiFilterEntry (int type, int mode, int start, int end, int number) noexcept
    : messageType (type), filterMode (mode), rangeStart (start), rangeEnd (end), msgNumber (number)
{
}

// Atomics can't be copied as a whole, so each value is loaded and stored in turn; the copy
// constructor relies on this too.
MidiFilterEntry& MidiFilterEntry::operator= (const MidiFilterEntry& other) noexcept
{
    messageType = other.messageType.load();
    filterMode = other.filterMode.load();
    rangeStart = other.rangeStart.load();
    rangeEnd = other.rangeEnd.load();
    msgNumber = other.msgNumber.load();
    return *this;
}

bool MidiFilterEntry::matches (const juce::uint8* data, int numBytes) const noexcept
{
    if (data == nullptr || numBytes < 1)
        return false;

    const int status = data[0];
    // Drops the channel nibble, so a rule applies on all 16 channels: 0x93 becomes 0x90.
    const int kind = status & 0xf0;
    // Bytes the message doesn't have read as 0, so short messages never cause a read past the end.
    const int data1 = numBytes > 1 ? data[1] : 0;
    const int data2 = numBytes > 2 ? data[2] : 0;
    int number = 0;

    switch (messageType.load (std::memory_order_relaxed))
    {
        // A note-on with velocity 0 means note-off in MIDI, so 0x90 60 0 fails here and matches
        // noteOff below.
        case noteOn:         if (kind != 0x90 || data2 == 0) return false; number = data1; break;
        case noteOff:        if (! (kind == 0x80 || (kind == 0x90 && data2 == 0))) return false; number = data1; break;
        case noteOnAndOff:   if (kind != 0x80 && kind != 0x90) return false; number = data1; break;
        case controller:     if (kind != 0xb0) return false; number = data1; break;
        case programChange:  if (kind != 0xc0) return false; number = data1 + 1; break;   // programs count from 1
        case pitchWheel:     if (kind != 0xe0) return false; number = data1; break;
        case afterTouch:     if (kind != 0xa0) return false; number = data1; break;
        // Compares the whole status byte, since masking would turn 0xfe into 0xf0.
        case activeSense:    return status == 0xfe;   // whatever the mode says
        default:             return false;
    }

    switch (filterMode.load (std::memory_order_relaxed))
    {
        case singleNumber:   return number == msgNumber.load (std::memory_order_relaxed);
        // Both ends are included: 36 to 48 matches 36 and 48, and a start above the end matches
        // nothing.
        case numberRange:    return rangeStart.load (std::memory_order_relaxed) <= number
                                 && number <= rangeEnd.load (std::memory_order_relaxed);
        case allNumbers:     return true;
        default:             return false;
    }
}

bool MidiFilterEntry::matches (const juce::MidiMessage& message) const noexcept
{
    return matches (message.getRawData(), message.getRawDataSize());
}

juce::String MidiFilterEntry::getTypeName (int type)
{
    // Indexed by MessageType, so the order must follow the enum.
    static const char* const names[] = { "Note On", "Note Off", "Note On & Off", "Controller",
                                         "Program Change", "Pitch Wheel", "After Touch", "Active Sense" };

    return juce::isPositiveAndBelow (type, (int) numMessageTypes) ? juce::String (names[type]) : juce::String();
}

juce::String MidiFilterEntry::getDescription() const
{
    const auto name = getTypeName (messageType.load());

    switch (filterMode.load())
    {
        case singleNumber:  return name + " Number " + juce::String (msgNumber.load());
        case numberRange:   return name + " Message between " + juce::String (rangeStart.load())
                                 + " and " + juce::String (rangeEnd.load());
        case allNumbers:    return "All " + name + " messages";
        default:            return name;
    }
}
