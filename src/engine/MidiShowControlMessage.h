#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The fields of one MIDI Show Control message, together with the two MIDI Show
    Control settings of the cue list that owns the record. The parser fills the
    message fields; the listen settings belong to the owner and are never
    touched by the parser. Plain data, used on whichever thread holds it.
*/
struct MidiShowControlMessage
{
    static constexpr int goCommand = 1;

    int deviceId = 0;           // byte 2
    int command = 0;            // byte 5
    int commandFormat = 0;      // byte 4
    juce::String cueNumber;     // text fields of a GO
    juce::String cueList;
    juce::String cuePath;

    bool listenEnabled = false;
    int listenDeviceId = 0;

    int getCommand() const noexcept                     { return command; }
    const juce::String& getCueNumber() const noexcept   { return cueNumber; }
    const juce::String& getCueList() const noexcept     { return cueList; }

    void setListenEnabled (bool shouldListen) noexcept  { listenEnabled = shouldListen; }
    bool isListenEnabled() const noexcept               { return listenEnabled; }
    void setListenDeviceId (int newId) noexcept         { listenDeviceId = newId; }
    int getListenDeviceId() const noexcept              { return listenDeviceId; }
};

/** True for a well-formed MIDI Show Control system-exclusive message: 0xF0,
    0x7F, device id, sub-id 0x02, command format, command, optional data and an
    optional closing 0xF7, with nothing but 7-bit bytes in between. */
bool isMidiShowControl (const juce::MidiMessage& message) noexcept;

/** Reads a MIDI Show Control message into the record's message fields.
    Anything that isMidiShowControl() refuses leaves the record as it was and
    returns false, so a truncated or malformed message is never read past its end. */
bool parseMidiShowControl (MidiShowControlMessage& record, const juce::MidiMessage& message);
