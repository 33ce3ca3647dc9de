/*
 * Edits input nodes by list index, finding a thru target by its id in the output list.
 */
#include "engine/MidiInputDeviceList.h"

#include "engine/MidiInputDevice.h"
#include "engine/MidiOutputDeviceList.h"

MidiInputDeviceList::MidiInputDeviceList (MidiOutputDeviceList* outputs)
    : outputList (outputs)
{
}

MidiInputDeviceList::~MidiInputDeviceList() = default;

void MidiInputDeviceList::setDeviceLabel (int index, const juce::String& label)
{
    renameDevice (index, label);
}

void MidiInputDeviceList::setThruOutput (int index, int outputId)
{
    // An unknown id becomes "no thru" (-1), not "missing" (-2), because the flag is false.
    if (auto* device = getDevice (index))
        device->setThruDevice (outputList != nullptr ? outputList->findById (outputId) : nullptr, false);
}
