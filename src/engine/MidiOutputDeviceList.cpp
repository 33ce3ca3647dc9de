/*
 * Renames an output node through the base list and posts a change message only when renameDevice()
 * returns true.
 */
#include "engine/MidiOutputDeviceList.h"

#include "engine/MidiOutputDevice.h"

MidiOutputDeviceList::MidiOutputDeviceList() = default;
MidiOutputDeviceList::~MidiOutputDeviceList() = default;

void MidiOutputDeviceList::setDeviceLabel (int index, const juce::String& label)
{
    if (renameDevice (index, label))
        sendChangeMessage();
}
