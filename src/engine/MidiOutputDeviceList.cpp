#include "engine/MidiOutputDeviceList.h"

#include "engine/MidiOutputDevice.h"

MidiOutputDeviceList::MidiOutputDeviceList() = default;
MidiOutputDeviceList::~MidiOutputDeviceList() = default;

void MidiOutputDeviceList::addDevice (MidiOutputDevice* device)
{
    devices.add (device);
}

void MidiOutputDeviceList::removeDevice (MidiOutputDevice* device)
{
    devices.removeAllInstancesOf (device);
}

void MidiOutputDeviceList::clearDevices()
{
    devices.clear();
    devices.minimiseStorageOverheads();
}

MidiOutputDevice* MidiOutputDeviceList::findById (int id) const
{
    for (auto* device : devices)
        if (device != nullptr && (int) device->getId() == id)
            return device;

    return nullptr;
}

bool MidiOutputDeviceList::isHardwareIndexUsed (int index, int ownIndex) const
{
    if (index == ownIndex)
        return false;

    for (auto* device : devices)
        if (device != nullptr && device->getHardwareIndex() == index)
            return true;

    return false;
}

void MidiOutputDeviceList::toggleEnabled (int index)
{
    if (auto* device = getDevice (index))
    {
        device->setEnabled (! device->isEnabled());
        sendChangeMessage();
    }
}

void MidiOutputDeviceList::setDeviceLabel (int index, const juce::String& label)
{
    if (auto* device = getDevice (index))
    {
        device->setLabel (label);
        sendChangeMessage();
    }
}

void MidiOutputDeviceList::setDevicePort (int index, int portIndex)
{
    if (auto* device = getDevice (index))
        device->setHardwareIndex (portIndex);
}
