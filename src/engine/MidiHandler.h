#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "engine/MidiInputDevice.h"
#include "engine/MidiLearnerSender.h"
#include "engine/MidiOutputDevice.h"

class MidiInputDeviceList;
class MidiOutputDeviceList;
class Router;

/** Keeps the host's MIDI devices: one graph node per MIDI input or output port the
    user works with. It creates and removes these nodes in the router's graph, keeps
    them in two lists (which do not own them: the graph does), finds them by id,
    builds the default set (one node per system port), and writes and reads the
    device set as a value tree, in a project and as "DefaultMidiDeviceSetup.xml".
    It also owns the MIDI-learn sender that a learn attaches to every input.

    Message thread only. Tells its change listeners (the MIDI options page, the wire
    view) when the device set changed; removals, reset and load tell them before
    they return.
*/
class MidiHandler : public juce::ChangeListener,
                    public juce::ChangeBroadcaster
{
public:
    explicit MidiHandler (Router& router);

    /** The device nodes are not touched: the graph that owns them is cleared first. */
    ~MidiHandler() override;

    MidiInputDeviceList& getInputDeviceList() const     { return *inputList; }
    MidiOutputDeviceList& getOutputDeviceList() const   { return *outputList; }

    MidiInputDevice* getInputDeviceById (int id) const;

    /** The first input with that id, else the first output with it. */
    MidiDeviceProcessor* getDeviceById (int id) const;

    /** "Not Connected" for -1, "No Device Selected" for 0, "Device Not Found" when no
        input has the id, else the input's name. */
    juce::String getInputDeviceName (int id) const;

    /** The smallest id >= start that no device of that direction has (nor any other
        graph node, so that a new device never replaces one). */
    int getFirstFreeInputId (int start) const;
    int getFirstFreeOutputId (int start) const;

    /** Makes a node for the system port at hardwareIndex (-1 none, -2 missing) and adds
        it to the graph under the id (an id <= 0 takes the first free one). An empty
        label lets the node take the port's name. */
    MidiInputDevice* addInputDevice (int hardwareIndex, int id, const juce::String& label, bool enabled);
    MidiOutputDevice* addOutputDevice (int hardwareIndex, int id, const juce::String& label, bool enabled);

    MidiInputDevice* addNewInputDevice();
    MidiOutputDevice* addNewOutputDevice();

    /** Closes the node's port and removes it from the graph (which deletes it). An index
        outside the list, or a device not in it, does nothing. */
    void removeInputDevice (int index);
    void removeInputDevice (MidiInputDevice* device);
    void removeOutputDevice (int index);
    void removeOutputDevice (MidiOutputDevice* device);
    void removeAllInputDevices();
    void removeAllOutputDevices();

    /** One enabled node per system port, taking the port names as labels. */
    void createDefaultDevices();

    /** Removes every device, then loads the default file or, without one, makes the
        default devices. */
    void resetToDefaultDevices();

    /** The index of the first system port with exactly that name, or -2. */
    int findInputPortIndex (const juce::String& name) const;
    int findOutputPortIndex (const juce::String& name) const;

    /** Appends "MidiInputDevices" and "MidiOutputDevices" to the tree. */
    void saveDeviceSetup (juce::ValueTree tree) const;

    /** Replaces each direction the tree holds; stored ports are found by name. */
    void loadDeviceSetup (const juce::ValueTree& tree, bool notify);

    void saveDefaultDeviceSetup() const;

    /** False when the default file is missing or is no XML. */
    bool loadDefaultDeviceSetup();

    void connectLearnerToInputs();
    void disconnectLearnerFromInputs();
    MidiLearnerSender& getLearner() noexcept            { return *learner; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void removeOwnDeviceWithId (int id);
    bool isIdTaken (int id) const;
    bool isHeldByAnotherNode (int id) const;

    std::unique_ptr<MidiInputDeviceList> inputList;
    std::unique_ptr<MidiOutputDeviceList> outputList;
    Router& router;
    std::unique_ptr<MidiLearnerSender> learner;
    bool batch = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiHandler)
};
