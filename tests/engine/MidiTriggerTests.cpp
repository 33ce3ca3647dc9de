/*
 * Pins down when matchMidiTrigger accepts an incoming message for a stored trigger. Every table
 * row pairs two messages with four expected answers, one for each combination of the two flags,
 * and the loop calls the matcher once per combination. Messages come from JUCE's factory functions
 * where these can express them, and from the bytes helper for system-exclusive, song-select and
 * truncated input.
 */
#include <gtest/gtest.h>

#include "engine/MidiTrigger.h"

#include <vector>

namespace
{
    using M = juce::MidiMessage;

    // Passes the bytes on unchanged, which allows messages cut short, such as a lone 0x90 with no
    // note number.
    M bytes (std::vector<int> b)
    {
        std::vector<juce::uint8> raw;
        for (auto x : b)
            raw.push_back ((juce::uint8) x);
        return M (raw.data(), (int) raw.size());
    }

    // Which of the four flag combinations match: none, controller value, any note/program, both.
    struct Expect { bool plain, controllerValue, anyNoteOrProgram, both; };
}

TEST (MidiTrigger, MatchesAsTheFlagsSay)
{
    struct Case { const char* name; M trigger; M incoming; Expect expect; };

    // The four booleans are positional, in the order the members of Expect are declared, so
    // swapping two compiles without complaint. Velocity never matters for notes, and a note-on
    // with velocity 0 still counts as a note-on: it matches with no flag set, while a real
    // note-off needs the any-note flag. The uint8 casts pick the integer velocity overload of
    // noteOn over the float one. Identical system-exclusive or clock messages do not match even
    // themselves, whereas an identical song select does.
    const Case cases[] =
    {
        { "same note-on, other velocity",      M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (1, 60, (juce::uint8) 20),  { true,  true,  true,  true } },
        { "note-off of the same note",         M::noteOn (1, 60, (juce::uint8) 100), M::noteOff (1, 60),                  { false, false, true,  true } },
        { "note-on with velocity 0",           M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (1, 60, (juce::uint8) 0),   { true,  true,  true,  true } },
        { "other note",                        M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (1, 61, (juce::uint8) 100), { false, false, false, false } },
        { "same note on channel 2",            M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (2, 60, (juce::uint8) 100), { false, false, false, false } },
        { "controller 7, other value",         M::controllerEvent (1, 7, 127),       M::controllerEvent (1, 7, 0),         { true,  false, true,  true } },
        { "controller 7, same value",          M::controllerEvent (1, 7, 127),       M::controllerEvent (1, 7, 127),       { true,  true,  true,  true } },
        { "other controller",                  M::controllerEvent (1, 7, 127),       M::controllerEvent (1, 8, 127),       { false, false, false, false } },
        { "controller on another channel",     M::controllerEvent (1, 7, 127),       M::controllerEvent (3, 7, 127),       { false, false, false, false } },
        { "other program change",              M::programChange (1, 5),              M::programChange (1, 9),              { false, false, true,  true } },
        { "same program change",               M::programChange (1, 5),              M::programChange (1, 5),              { true,  true,  true,  true } },
        { "program change on another channel", M::programChange (1, 5),              M::programChange (2, 5),              { false, false, false, false } },
        { "note against program of same data", M::noteOn (1, 5, (juce::uint8) 100),  M::programChange (1, 5),              { false, false, false, false } },
        { "two system-exclusive messages",     M(),                                  M(),                                  { false, false, false, false } },
        { "short system exclusive",            bytes ({ 0xf0, 0x01, 0xf7 }),         bytes ({ 0xf0, 0x01, 0xf7 }),         { false, false, false, false } },
        { "long system exclusive",             bytes ({ 0xf0, 1, 2, 3, 0xf7 }),      bytes ({ 0xf0, 1, 2, 3, 0xf7 }),      { false, false, false, false } },
        { "song select, same song",            bytes ({ 0xf3, 4 }),                  bytes ({ 0xf3, 4 }),                  { true,  true,  true,  true } },
        { "clock against clock",               M::midiClock(),                       M::midiClock(),                       { false, false, false, false } },
        { "clock against note",                M::midiClock(),                       M::noteOn (1, 60, (juce::uint8) 1),   { false, false, false, false } },
        { "truncated note-on",                 M::noteOn (1, 60, (juce::uint8) 1),   bytes ({ 0x90 }),                     { false, false, false, false } },
        { "truncated controllers",             bytes ({ 0xb0, 7 }),                  bytes ({ 0xb0, 7 }),                  { true,  true,  true,  true } },
    };

    for (const auto& c : cases)
    {
        // Names the row in a failure report, since the four checks below look the same for all
        // rows.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (matchMidiTrigger (c.trigger, c.incoming, false, false), c.expect.plain);
        // Compares the controller value as well: trigger 127 against incoming 0 on controller 7
        // matches without this flag and fails with it.
        EXPECT_EQ (matchMidiTrigger (c.trigger, c.incoming, false, true), c.expect.controllerValue);
        // Lets program 9 satisfy a trigger for program 5, but the channel must still agree, and
        // note 60 does not accept note 61.
        EXPECT_EQ (matchMidiTrigger (c.trigger, c.incoming, true, false), c.expect.anyNoteOrProgram);
        // The any-note/program flag wins over the value comparison, so controller 7 with 127
        // against 0 matches again here. In every row this answer equals the one for that flag
        // alone.
        EXPECT_EQ (matchMidiTrigger (c.trigger, c.incoming, true, true), c.expect.both);
    }
}
