#pragma once

#include <juce_events/juce_events.h>

class MidiOutputDevice;

/** The MIDI handler's output device nodes, in order of creation. The graph owns the
    nodes; this list only points to them, so it must be told when one goes.

    Besides the list it is the model behind the MIDI page's output table and the
    device pickers of other pages, which edit the nodes through it; edits that the
    rest of the program must hear of end in a change message (asynchronous, on the
    message thread). Message thread only.
*/
class MidiOutputDeviceList  : public juce::ChangeBroadcaster
{
public:
    MidiOutputDeviceList();
    ~MidiOutputDeviceList() override;

    int getNumDevices() const noexcept              { return devices.size(); }

    /** None outside 0 .. count - 1. */
    MidiOutputDevice* getDevice (int index) const   { return devices[index]; }
    const juce::Array<MidiOutputDevice*>& getDevices() const noexcept { return devices; }

    void addDevice (MidiOutputDevice* device);
    /** Removes every occurrence. */
    void removeDevice (MidiOutputDevice* device);
    /** Empties the list and frees its storage. */
    void clearDevices();

    /** The first node with that id, or none. */
    MidiOutputDevice* findById (int id) const;
    bool hasId (int id) const                       { return findById (id) != nullptr; }

    /** Whether a node other than the one on ownIndex already uses that port index. */
    bool isHardwareIndexUsed (int index, int ownIndex) const;

    //==============================================================================
    // Edits from the setup table.

    /** Flips the node's enabled flag; a change message. Nothing outside the list. */
    void toggleEnabled (int index);

    /** Renames the node; a change message, since controllers and cues show the name. */
    void setDeviceLabel (int index, const juce::String& label);

    /** Opens the port of that system index on the node, or closes it for -1. No change message. */
    void setDevicePort (int index, int portIndex);

private:
    juce::Array<MidiOutputDevice*> devices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputDeviceList)
};
