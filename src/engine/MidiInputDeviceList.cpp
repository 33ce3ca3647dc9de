#include "engine/MidiInputDeviceList.h"

#include "engine/MidiInputDevice.h"
#include "engine/MidiOutputDeviceList.h"

MidiInputDeviceList::MidiInputDeviceList (MidiOutputDeviceList* outputs)
    : outputList (outputs)
{
}

MidiInputDeviceList::~MidiInputDeviceList() = default;

void MidiInputDeviceList::addDevice (MidiInputDevice* device)
{
    devices.add (device);
}

void MidiInputDeviceList::removeDevice (MidiInputDevice* device)
{
    devices.removeAllInstancesOf (device);
}

void MidiInputDeviceList::clearDevices()
{
    devices.clear();
    devices.minimiseStorageOverheads();
}

MidiInputDevice* MidiInputDeviceList::findById (int id) const
{
    for (auto* device : devices)
        if (device != nullptr && (int) device->getId() == id)
            return device;

    return nullptr;
}

bool MidiInputDeviceList::isHardwareIndexUsed (int index, int ownIndex) const
{
    if (index == ownIndex)
        return false;

    for (auto* device : devices)
        if (device != nullptr && device->getHardwareIndex() == index)
            return true;

    return false;
}

void MidiInputDeviceList::toggleEnabled (int index)
{
    if (auto* device = getDevice (index))
    {
        device->setEnabled (! device->isEnabled());
        sendChangeMessage();
    }
}

void MidiInputDeviceList::setDeviceLabel (int index, const juce::String& label)
{
    if (auto* device = getDevice (index))
        device->setLabel (label);
}

void MidiInputDeviceList::setDevicePort (int index, int portIndex)
{
    if (auto* device = getDevice (index))
        device->setHardwareIndex (portIndex);
}

void MidiInputDeviceList::setThruOutput (int index, int outputId)
{
    if (auto* device = getDevice (index))
        device->setThruDevice (outputList != nullptr ? outputList->findById (outputId) : nullptr, false);
}
