#include "engine/MidiShowControlMessage.h"

namespace
{
    // Index one past the last data byte: the closing 0xF7 is not data.
    int endOfData (const juce::uint8* data, int size) noexcept
    {
        return data[size - 1] == 0xf7 ? size - 1 : size;
    }

    // Reads bytes from position up to the next 0x00 or the end, and moves
    // position past that 0x00. Returns false when no bytes were left.
    bool readTextField (const juce::uint8* data, int end, int& position, juce::String& field)
    {
        if (position >= end)
            return false;

        auto stop = position;
        while (stop < end && data[stop] != 0x00)
            ++stop;

        field = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + position), stop - position);
        position = stop + 1;
        return true;
    }
}

bool isMidiShowControl (const juce::MidiMessage& message) noexcept
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    if (data == nullptr || size <= 5)
        return false;

    if (data[0] != 0xf0 || data[1] != 0x7f || data[3] != 0x02)
        return false;

    // a command byte after the format byte; the end marker is not one
    if (endOfData (data, size) < 6)
        return false;

    for (int i = 1; i < endOfData (data, size); ++i)
        if (data[i] >= 0x80)
            return false;

    return true;
}

bool parseMidiShowControl (MidiShowControlMessage& record, const juce::MidiMessage& message)
{
    if (! isMidiShowControl (message))
        return false;

    const auto* data = message.getRawData();
    const auto end = endOfData (data, message.getRawDataSize());

    record.deviceId = data[2];
    record.commandFormat = data[4];
    record.command = data[5];

    record.cueNumber.clear();
    record.cueList.clear();
    record.cuePath.clear();

    if (record.command == MidiShowControlMessage::goCommand)
    {
        int position = 6;
        if (readTextField (data, end, position, record.cueNumber)
             && readTextField (data, end, position, record.cueList))
            readTextField (data, end, position, record.cuePath);
    }

    return true;
}
