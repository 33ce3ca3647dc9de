/*
 * Feeds raw MIDI byte sequences to isMidiShowControl and parseMidiShowControl and checks the
 * outcome. The two table-driven tests build each message with fromBytes and parse it into a record
 * filled beforehand with recognisable values. After a successful parse the cue texts must all have
 * been replaced, even those the message leaves out; after a refusal the checked fields must still
 * hold what they held before. The last test takes its message from JUCE's system-exclusive builder
 * instead of a hand-written frame.
 */
#include <gtest/gtest.h>

#include "engine/MidiShowControlMessage.h"

#include <vector>

namespace
{
    // Takes ints so that a row can mix hex bytes and character literals; each one is narrowed to a
    // single byte here. Nothing is added or completed, so a row without 0xf7 reaches the parser
    // exactly as short as it was written.
    juce::MidiMessage fromBytes (std::vector<int> bytes)
    {
        std::vector<juce::uint8> raw;
        for (auto b : bytes)
            raw.push_back ((juce::uint8) b);
        // MidiMessage copies the bytes, so raw may be destroyed on return.
        return juce::MidiMessage (raw.data(), (int) raw.size());
    }
}

TEST (MidiShowControl, ParsesTheFieldsOfWellFormedMessages)
{
    struct Case
    {
        const char* name;
        std::vector<int> bytes;
        int deviceId, commandFormat, command;
        const char* cueNumber;
        const char* cueList;
        const char* cuePath;
    };

    // Cue text starts at index 6 and is split at zero bytes into number, list and path: '7', 0,
    // '3' gives "7", "3" and an empty path. Whatever follows a third zero is dropped, so the '9'
    // in the path row turns up in no field. The STOP row carries text too, yet expects three empty
    // strings.
    const Case cases[] =
    {
        { "GO with three fields",  { 0xf0, 0x7f, 0x05, 0x02, 0x01, 0x01, 0x31, 0x00, 0x32, 0x00, 0x33, 0xf7 }, 5, 1, 1, "1", "2", "3" },
        { "GO with 12.5 alone",    { 0xf0, 0x7f, 0x00, 0x02, 0x10, 0x01, '1', '2', '.', '5', 0xf7 },            0, 0x10, 1, "12.5", "", "" },
        { "GO with 12 and a zero", { 0xf0, 0x7f, 0x7f, 0x02, 0x01, 0x01, '1', '2', 0x00, 0xf7 },                0x7f, 1, 1, "12", "", "" },
        { "GO with two fields",    { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, '7', 0x00, '3', 0xf7 },                1, 1, 1, "7", "3", "" },
        { "GO without text",       { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, 0xf7 },                                1, 1, 1, "", "", "" },
        { "GO ending at byte 5",   { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01 },                                      1, 1, 1, "", "", "" },
        { "GO, empty first field", { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, 0x00, '4', 0xf7 },                     1, 1, 1, "", "4", "" },
        { "GO, path keeps no zero",{ 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, '1', 0x00, '2', 0x00, '3', 0x00, '9', 0xf7 }, 1, 1, 1, "1", "2", "3" },
        { "STOP with text",        { 0xf0, 0x7f, 0x02, 0x02, 0x01, 0x02, 0x31, 0x00, 0x32, 0xf7 },              2, 1, 2, "", "", "" },
        { "GO without end marker", { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, '8', '1' },                           1, 1, 1, "81", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto message = fromBytes (c.bytes);
        // ASSERT leaves the whole test function, so the rows after a failing one are not run.
        ASSERT_TRUE (isMidiShowControl (message));

        MidiShowControlMessage record;
        // Stale text exposes a missing reset: the row with 12.5 alone must turn cueList and
        // cuePath from "old" into empty strings.
        record.cueNumber = "old";
        record.cueList = "old";
        record.cuePath = "old";
        record.setListenEnabled (true);
        record.setListenDeviceId (42);

        ASSERT_TRUE (parseMidiShowControl (record, message));
        EXPECT_EQ (record.deviceId, c.deviceId);
        EXPECT_EQ (record.commandFormat, c.commandFormat);
        EXPECT_EQ (record.getCommand(), c.command);
        EXPECT_EQ (record.getCueNumber(), juce::String (c.cueNumber));
        EXPECT_EQ (record.getCueList(), juce::String (c.cueList));
        EXPECT_EQ (record.cuePath, juce::String (c.cuePath));

        // The owner's settings are never the parser's business.
        EXPECT_TRUE (record.isListenEnabled());
        EXPECT_EQ (record.getListenDeviceId(), 42);
    }
}

TEST (MidiShowControl, RefusesMalformedAndForeignMessagesLeavingTheRecordAlone)
{
    struct Case { const char* name; std::vector<int> bytes; };

    // Length alone does not decide. The row without a command byte has six bytes, as many as the
    // accepted "GO ending at byte 5", but its index 5 holds 0xf7 where the command belongs. A high
    // byte within the text refuses the whole message rather than cutting the cue short at "1".
    const Case cases[] =
    {
        { "empty system exclusive",     { 0xf0, 0xf7 } },
        { "truncated after sub-id",     { 0xf0, 0x7f, 0x01, 0x02, 0x01 } },
        { "truncated to three bytes",   { 0xf0, 0x7f, 0x01 } },
        { "five bytes with end marker", { 0xf0, 0x7f, 0x01, 0x02, 0xf7 } },
        { "no command byte",            { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0xf7 } },
        { "time code, not show control",{ 0xf0, 0x7f, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0xf7 } },
        { "non-real-time universal",    { 0xf0, 0x7e, 0x01, 0x02, 0x01, 0x01, 0x31, 0xf7 } },
        { "status byte inside data",    { 0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, 0x31, 0x90, 0x32, 0xf7 } },
        { "high byte as device id",     { 0xf0, 0x7f, 0x81, 0x02, 0x01, 0x01, 0x31, 0xf7 } },
        { "note-on",                    { 0x90, 0x3c, 0x64 } },
        { "clock",                      { 0xf8 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto message = fromBytes (c.bytes);
        EXPECT_FALSE (isMidiShowControl (message));

        MidiShowControlMessage record;
        // No row carries these values at the matching positions, so a parser that stored fields
        // before finding the fault would show, for example, device id 1 instead of 9.
        record.deviceId = 9;
        record.command = 3;
        record.commandFormat = 4;
        record.cueNumber = "5";

        EXPECT_FALSE (parseMidiShowControl (record, message));
        EXPECT_EQ (record.deviceId, 9);
        EXPECT_EQ (record.command, 3);
        EXPECT_EQ (record.commandFormat, 4);
        EXPECT_EQ (record.cueNumber, juce::String ("5"));
    }
}

TEST (MidiShowControl, ParsesAMessageBuiltByTheFrameworksSysExHelper)
{
    // The body omits 0xf0 and 0xf7 because createSysExMessage adds them, making 11 bytes out of 9.
    // Indexes are therefore one lower than in the tables above: the device id sits at 1 here and
    // at 2 there.
    const juce::uint8 body[] = { 0x7f, 0x03, 0x02, 0x01, 0x01, '2', '4', 0x00, '1' };
    const auto message = juce::MidiMessage::createSysExMessage (body, (int) sizeof (body));

    MidiShowControlMessage record;
    ASSERT_TRUE (parseMidiShowControl (record, message));
    EXPECT_EQ (record.deviceId, 3);
    EXPECT_EQ (record.getCommand(), MidiShowControlMessage::goCommand);
    EXPECT_EQ (record.getCueNumber(), juce::String ("24"));
    EXPECT_EQ (record.getCueList(), juce::String ("1"));
}
