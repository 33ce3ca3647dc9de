#pragma once

#include "engine/MidiDeviceList.h"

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
class MidiInputDeviceList  : public MidiDeviceList<MidiInputDevice>
{
public:
    explicit MidiInputDeviceList (MidiOutputDeviceList* outputList);
    ~MidiInputDeviceList() override;

    MidiOutputDeviceList* getOutputList() const noexcept   { return outputList; }

    /** Renames the node. No change message. */
    void setDeviceLabel (int index, const juce::String& label);

    /** Gives the node the output with that id as thru, or none for any id the output
        list does not hold ("Not Connected" is -1). No change message. */
    void setThruOutput (int index, int outputId);

private:
    MidiOutputDeviceList* const outputList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputDeviceList)
};
