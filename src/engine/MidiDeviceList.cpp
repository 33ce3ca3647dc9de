/*
 * Holds device pointers in the order they were added and carries out edits by list position. The
 * edits go through getDevice(), whose null result for a position outside the list turns them into
 * no-ops. Only the enabled toggle broadcasts a change here.
 */
#include "engine/MidiDeviceList.h"

#include "engine/MidiInputDevice.h"
#include "engine/MidiOutputDevice.h"

template <typename DeviceType>
MidiDeviceList<DeviceType>::MidiDeviceList() = default;

template <typename DeviceType>
MidiDeviceList<DeviceType>::~MidiDeviceList() = default;

template <typename DeviceType>
void MidiDeviceList<DeviceType>::addDevice (DeviceType* device)
{
    // Neither null nor a repeated pointer is turned away here, which is why the searches below
    // test for null and removal takes out every occurrence.
    devices.add (device);
}

template <typename DeviceType>
void MidiDeviceList<DeviceType>::removeDevice (DeviceType* device)
{
    devices.removeAllInstancesOf (device);
}

template <typename DeviceType>
void MidiDeviceList<DeviceType>::clearDevices()
{
    devices.clear();
    devices.minimiseStorageOverheads();
}

template <typename DeviceType>
DeviceType* MidiDeviceList<DeviceType>::findById (int id) const
{
    for (auto* device : devices)
        if (device != nullptr && (int) device->getId() == id)
            return device;

    return nullptr;
}

template <typename DeviceType>
bool MidiDeviceList<DeviceType>::isHardwareIndexUsed (int index, int ownIndex) const
{
    // ownIndex is a port index, not a list position: keeping the port one already has never counts
    // as a clash.
    if (index == ownIndex)
        return false;

    for (auto* device : devices)
        if (device != nullptr && device->getHardwareIndex() == index)
            return true;

    return false;
}

template <typename DeviceType>
void MidiDeviceList<DeviceType>::toggleEnabled (int index)
{
    if (auto* device = getDevice (index))
    {
        device->setEnabled (! device->isEnabled());
        sendChangeMessage();
    }
}

template <typename DeviceType>
void MidiDeviceList<DeviceType>::setDevicePort (int index, int portIndex)
{
    if (auto* device = getDevice (index))
        device->setHardwareIndex (portIndex);
}

template <typename DeviceType>
bool MidiDeviceList<DeviceType>::renameDevice (int index, const juce::String& label)
{
    auto* device = getDevice (index);

    if (device == nullptr)
        return false;

    device->setLabel (label);
    return true;
}

// The member definitions are visible only in this source, so a device type without an
// instantiation here would fail to link.
template class MidiDeviceList<MidiInputDevice>;
template class MidiDeviceList<MidiOutputDevice>;
