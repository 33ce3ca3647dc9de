#pragma once

#include <juce_events/juce_events.h>

class MidiInputDevice;
class MidiOutputDeviceList;

/** The MIDI handler's input device nodes, in order of creation. The graph owns the
    nodes; this list only points to them, so it must be told when one goes. It knows
    the output list, whose nodes can receive an input's messages directly (thru).

    Besides the list it is the model behind the MIDI page's input table and the
    device pickers of other pages, which edit the nodes through it; switching a node
    on or off ends in a change message (asynchronous, on the message thread).
    Message thread only.
*/
class MidiInputDeviceList  : public juce::ChangeBroadcaster
{
public:
    explicit MidiInputDeviceList (MidiOutputDeviceList* outputList);
    ~MidiInputDeviceList() override;

    MidiOutputDeviceList* getOutputList() const noexcept   { return outputList; }

    int getNumDevices() const noexcept              { return devices.size(); }

    /** None outside 0 .. count - 1. */
    MidiInputDevice* getDevice (int index) const    { return devices[index]; }
    const juce::Array<MidiInputDevice*>& getDevices() const noexcept { return devices; }

    void addDevice (MidiInputDevice* device);
    /** Removes every occurrence. */
    void removeDevice (MidiInputDevice* device);
    /** Empties the list and frees its storage. */
    void clearDevices();

    /** The first node with that id, or none. */
    MidiInputDevice* findById (int id) const;
    bool hasId (int id) const                       { return findById (id) != nullptr; }

    /** Whether a node other than the one on ownIndex already uses that port index. */
    bool isHardwareIndexUsed (int index, int ownIndex) const;

    //==============================================================================
    // Edits from the setup table.

    /** Flips the node's enabled flag; a change message. Nothing outside the list. */
    void toggleEnabled (int index);

    /** Renames the node. No change message. */
    void setDeviceLabel (int index, const juce::String& label);

    /** Opens the port of that system index on the node, or closes it for -1. No change message. */
    void setDevicePort (int index, int portIndex);

    /** Gives the node the output with that id as thru, or none for any id the output
        list does not hold ("Not Connected" is -1). No change message. */
    void setThruOutput (int index, int outputId);

private:
    MidiOutputDeviceList* const outputList;
    juce::Array<MidiInputDevice*> devices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputDeviceList)
};
