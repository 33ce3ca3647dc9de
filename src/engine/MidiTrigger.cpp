/*
 * Compares a learned trigger with an incoming message byte by byte. The channel test comes first,
 * then the special cases chosen by the two flags, and last a plain comparison of the first two
 * bytes.
 */
#include "engine/MidiTrigger.h"

namespace
{
    // Points into a message's bytes without owning them, so it must not outlive that message. The
    // methods read the status byte unchecked; the caller first makes sure that there is one.
    struct RawMessage
    {
        const juce::uint8* data;
        int size;

        int status() const noexcept         { return data[0]; }
        int kind() const noexcept           { return data[0] & 0xf0; }
        bool isSystem() const noexcept      { return status() >= 0xf0; }
        int channel() const noexcept        { return isSystem() ? 0 : (status() & 0x0f) + 1; }
        bool isNote() const noexcept        { return size >= 2 && (kind() == 0x80 || kind() == 0x90); }
        bool isProgram() const noexcept     { return size >= 2 && kind() == 0xc0; }
        bool isController() const noexcept  { return size >= 3 && kind() == 0xb0; }
        bool isSysEx() const noexcept       { return status() == 0xf0 || status() == 0xf7; }
    };
}

bool matchMidiTrigger (const juce::MidiMessage& trigger,
                       const juce::MidiMessage& incoming,
                       bool anyNoteOrProgram,
                       bool matchControllerValue) noexcept
{
    const RawMessage a { trigger.getRawData(), trigger.getRawDataSize() };
    const RawMessage b { incoming.getRawData(), incoming.getRawDataSize() };

    if (a.data == nullptr || b.data == nullptr || a.size < 1 || b.size < 1)
        return false;

    if (a.channel() != b.channel())
        return false;

    if (anyNoteOrProgram)
    {
        if (a.isProgram() && b.isProgram())
            return true;

        // Note-on or note-off and velocity are ignored: 90 3C 40 matches 80 3C 00.
        if (a.isNote() && b.isNote())
            return a.data[1] == b.data[1];
    }
    else if (matchControllerValue && a.isController() && b.isController())
    {
        // B0 07 64 does not match B0 07 65 here. Without the flag, controllers reach the last
        // comparison, which ignores the value.
        return a.data[1] == b.data[1] && a.data[2] == b.data[2];
    }

    // An unlearned trigger is the empty system-exclusive message: it must not
    // fire on every short system-exclusive message that comes in.
    if (a.isSysEx() || b.isSysEx())
        return false;

    const auto shortMessage = [] (const RawMessage& m) { return m.size == 2 || m.size == 3; };

    return shortMessage (a) && shortMessage (b)
        && a.data[0] == b.data[0] && a.data[1] == b.data[1];
}
