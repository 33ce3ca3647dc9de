#pragma once

#include <juce_events/juce_events.h>

/** What the input and output device lists share: the graph's device nodes of one
    kind, in order of creation, and the setup table's edits on them. The graph owns
    the nodes; the list only points to them, so it must be told when one goes.
    Switching a node on or off ends in a change message (asynchronous, on the message
    thread). Made for MidiInputDevice and MidiOutputDevice only. Message thread only.
*/
template <typename DeviceType>
class MidiDeviceList  : public juce::ChangeBroadcaster
{
public:
    ~MidiDeviceList() override;

    int getNumDevices() const noexcept              { return devices.size(); }

    /** None outside 0 .. count - 1. */
    DeviceType* getDevice (int index) const         { return devices[index]; }
    const juce::Array<DeviceType*>& getDevices() const noexcept { return devices; }

    void addDevice (DeviceType* device);
    /** Removes every occurrence. */
    void removeDevice (DeviceType* device);
    /** Empties the list and frees its storage. */
    void clearDevices();

    /** The first node with that id, or none. */
    DeviceType* findById (int id) const;
    bool hasId (int id) const                       { return findById (id) != nullptr; }

    /** Whether a node other than the one on ownIndex already uses that port index. */
    bool isHardwareIndexUsed (int index, int ownIndex) const;

    //==============================================================================
    // Edits from the setup table.

    /** Flips the node's enabled flag; a change message. Nothing outside the list. */
    void toggleEnabled (int index);

    /** Opens the port of that system index on the node, or closes it for -1. No change message. */
    void setDevicePort (int index, int portIndex);

protected:
    MidiDeviceList();

    /** Renames the node without a change message; false when there is no node there. */
    bool renameDevice (int index, const juce::String& label);

private:
    juce::Array<DeviceType*> devices;

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceList)
};

class MidiInputDevice;
class MidiOutputDevice;

// Both instantiations are compiled once, in MidiDeviceList.cpp.
extern template class MidiDeviceList<MidiInputDevice>;
extern template class MidiDeviceList<MidiOutputDevice>;
