#pragma once

#include "engine/MidiDeviceList.h"

class MidiOutputDevice;

/** The MIDI handler's output device nodes, in order of creation. The graph owns the
    nodes; this list only points to them, so it must be told when one goes.

    Besides the list it is the model behind the MIDI page's output table and the
    device pickers of other pages, which edit the nodes through it; edits that the
    rest of the program must hear of end in a change message (asynchronous, on the
    message thread). Message thread only.
*/
class MidiOutputDeviceList  : public MidiDeviceList<MidiOutputDevice>
{
public:
    MidiOutputDeviceList();
    ~MidiOutputDeviceList() override;

    /** Renames the node; a change message, since controllers and cues show the name. */
    void setDeviceLabel (int index, const juce::String& label);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputDeviceList)
};
