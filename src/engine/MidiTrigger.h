#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Decides whether an incoming message is the same as a learned trigger message.

    The channels must agree (system messages count as channel 0). With
    anyNoteOrProgram, any program change matches a program change, and any
    note-on or note-off matches one with the same note number. Otherwise, with
    matchControllerValue, two controllers match only when number and value are
    equal. In every other case two messages of 2 or 3 bytes match when their
    status and first data byte agree. System-exclusive messages never match.

    Pure function of its arguments; safe on any thread, allocates nothing.
*/
bool matchMidiTrigger (const juce::MidiMessage& trigger,
                       const juce::MidiMessage& incoming,
                       bool anyNoteOrProgram,
                       bool matchControllerValue) noexcept;
