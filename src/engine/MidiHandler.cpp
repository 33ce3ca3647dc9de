/*
 * Builds and removes the graph nodes for MIDI ports, records them in an input and an output list,
 * and turns both lists into a value tree and back. A new device goes through addInputDevice() or
 * addOutputDevice(), which settle its id, enter it in the list and then hand it to the router. A
 * removal by index closes the port, then takes the node from the router and the list. While a
 * whole set is being built, batch mutes the message of each addition, but removals send theirs
 * regardless. Loading makes outputs before inputs, because an input's thru target is looked up in
 * the output list.
 */
#include "engine/MidiHandler.h"

#include "engine/InputChecks.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/MidiPortLayer.h"
#include "engine/Router.h"
#include "engine/SettingsFolder.h"

namespace
{
    // the device-set format, as stored in projects and the default file
    const juce::Identifier midiDeviceSetupType { "MidiDeviceSetup" };
    const juce::Identifier midiInputDevicesType { "MidiInputDevices" };
    const juce::Identifier midiOutputDevicesType { "MidiOutputDevices" };
    const juce::Identifier inputDeviceType { "InputDevice" };
    const juce::Identifier outputDeviceType { "OutputDevice" };
    const juce::Identifier idProperty { "ID" };
    const juce::Identifier hwNameProperty { "HWname" };
    const juce::Identifier hwIndexProperty { "HWindex" };
    const juce::Identifier userLabelProperty { "UserLabel" };
    const juce::Identifier thruDeviceIdProperty { "ThruDeviceId" };
    const juce::Identifier thruDeviceNameProperty { "ThruDeviceName" };
    const juce::Identifier enabledProperty { "Enabled" };

    const char* const defaultSetupFileName = "DefaultMidiDeviceSetup.xml";

    // Searches for a free id start here. The ranges are not fenced off from each other: with 55
    // system inputs the default set reaches id 64, and the first output then moves on to 65.
    constexpr int firstInputId = 10;
    constexpr int firstOutputId = 64;

    // stored as 64-bit, read back cut to 32 bits
    int readId (const juce::ValueTree& device)
    {
        // The detour through uint32 keeps the low 32 bits: 4294967306 (2^32 + 10) reads as 10. A
        // value from 2^31 up turns negative, which the add methods treat as "no id" and replace
        // with a free one.
        return (int) (juce::uint32) InputChecks::readInt64 (device[idProperty]);
    }

    // Compares addresses only and never follows the given pointer; -1 means it is not in the list.
    template <typename List>
    int indexInList (const List& list, const void* device)
    {
        for (int i = 0; i < list.getNumDevices(); ++i)
            if (list.getDevice (i) == device)
                return i;

        return -1;
    }
}

MidiHandler::MidiHandler (Router& r)
    : router (r)
{
    // The output list has to exist before the input list, which keeps a plain pointer to it.
    outputList = std::make_unique<MidiOutputDeviceList>();
    inputList = std::make_unique<MidiInputDeviceList> (outputList.get());
    learner = std::make_unique<MidiLearnerSender>();

    learner->addChangeListener (this);
    inputList->addChangeListener (this);
    outputList->addChangeListener (this);
}

// Defined here because the header only forward-declares the two list types, and unique_ptr needs
// the complete types to delete them.
MidiHandler::~MidiHandler()
{
    outputList.reset();
    inputList.reset();
    learner.reset();
}

MidiInputDevice* MidiHandler::getInputDeviceById (int id) const
{
    return inputList->findById (id);
}

MidiDeviceProcessor* MidiHandler::getDeviceById (int id) const
{
    if (auto* input = inputList->findById (id))
        return input;

    return outputList->findById (id);
}

juce::String MidiHandler::getInputDeviceName (int id) const
{
    // The two special ids are answered before the lookup, since the add methods never give a
    // device an id of 0 or below.
    if (id == -1)
        return "Not Connected";

    if (id == 0)
        return "No Device Selected";

    if (auto* input = getInputDeviceById (id))
        return input->getName();

    return "Device Not Found";
}

bool MidiHandler::isIdTaken (int id) const
{
    // Asks the graph, so this covers nodes of every kind, not just MIDI devices.
    return router.hasNode ((juce::uint32) id);
}

bool MidiHandler::isHeldByAnotherNode (int id) const
{
    // Tells a replaceable id from a foreign one: if 12 belongs to one of our inputs this is false
    // and that input may give way, but if 12 is in the graph and in neither list it is true and
    // the caller must pick another id.
    return isIdTaken (id) && ! inputList->hasId (id) && ! outputList->hasId (id);
}

int MidiHandler::getFirstFreeInputId (int start) const
{
    auto id = start;

    // Checks the graph as well as the list, as inputs, outputs and other nodes share one id space.
    // From 10, with 10 and 11 in use, the result is 12.
    while (inputList->hasId (id) || isIdTaken (id))
        ++id;

    return id;
}

int MidiHandler::getFirstFreeOutputId (int start) const
{
    auto id = start;

    while (outputList->hasId (id) || isIdTaken (id))
        ++id;

    return id;
}

// Both lists are searched whichever kind is being added, since an input and an output cannot share
// a graph id. Each removal tells the listeners synchronously, even during a batch.
void MidiHandler::removeOwnDeviceWithId (int id)
{
    // adding a node under a used id replaces that node in the graph: drop our pointer first
    while (auto* input = inputList->findById (id))
        removeInputDevice (input);

    while (auto* output = outputList->findById (id))
        removeOutputDevice (output);
}

MidiInputDevice* MidiHandler::addInputDevice (int hardwareIndex, int id, const juce::String& label, bool enabled)
{
    auto device = std::make_unique<MidiInputDevice> (MidiDeviceProcessor::noPort);
    // Comes before the label: opening a port fills an empty label with the port's name, and a
    // label passed in then overwrites it.
    device->setHardwareIndex (hardwareIndex);

    if (label.isNotEmpty())
        device->setLabel (label);

    // 0 means "no device" everywhere (and "next free" to the graph): never a device's id.
    // A stored id that another kind of node holds (the audio nodes, a chain, a plug-in)
    // is not ours to take: adding under it would replace that node.
    if (id <= 0 || isHeldByAnotherNode (id))
        id = getFirstFreeInputId (firstInputId);
    else
        removeOwnDeviceWithId (id);

    // The unique_ptr is empty once the router takes the device, so the remaining steps and the
    // caller use this plain pointer. It is valid only as long as the graph keeps the node.
    auto* node = device.get();
    node->setId ((juce::uint32) id);
    inputList->addDevice (node);
    router.addNode (std::move (device), (juce::uint32) id);
    node->setEnabled (enabled);

    // In a batch the method that set the flag sends one message for the whole set.
    if (! batch)
        sendChangeMessage();

    return node;
}

// Works like addInputDevice(), with free ids searched from 64. The id may differ from the one
// asked for, so a caller that needs it must read it back from the returned device.
MidiOutputDevice* MidiHandler::addOutputDevice (int hardwareIndex, int id, const juce::String& label, bool enabled)
{
    auto device = std::make_unique<MidiOutputDevice> (MidiDeviceProcessor::noPort);
    device->setHardwareIndex (hardwareIndex);

    if (label.isNotEmpty())
        device->setLabel (label);

    // 0 means "no device" everywhere (and "next free" to the graph): never a device's id.
    // A stored id that another kind of node holds (the audio nodes, a chain, a plug-in)
    // is not ours to take: adding under it would replace that node.
    if (id <= 0 || isHeldByAnotherNode (id))
        id = getFirstFreeOutputId (firstOutputId);
    else
        removeOwnDeviceWithId (id);

    auto* node = device.get();
    node->setId ((juce::uint32) id);
    outputList->addDevice (node);
    router.addNode (std::move (device), (juce::uint32) id);
    node->setEnabled (enabled);

    if (! batch)
        sendChangeMessage();

    return node;
}

MidiInputDevice* MidiHandler::addNewInputDevice()
{
    // The node starts without a port, so it is given a label here; there is no port name to take.
    // The id is already free, so no existing device is displaced.
    return addInputDevice (MidiDeviceProcessor::noPort, getFirstFreeInputId (firstInputId), "New Input Device", true);
}

MidiOutputDevice* MidiHandler::addNewOutputDevice()
{
    return addOutputDevice (MidiDeviceProcessor::noPort, getFirstFreeOutputId (firstOutputId), "New Output Device", true);
}

void MidiHandler::removeInputDevice (int index)
{
    auto* device = inputList->getDevice (index);

    if (device == nullptr)
        return;

    if (device->getHardwareIndex() != MidiDeviceProcessor::noPort)
        device->closePort();

    // The graph deletes the node, so closing the port and reading the id must come before this.
    router.removeNode (device->getId());
    inputList->removeDevice (device);
    // Synchronous and not muted by batch: listeners have heard of the removal before this returns.
    sendSynchronousChangeMessage();
}

void MidiHandler::removeInputDevice (MidiInputDevice* device)
{
    const auto index = indexInList (*inputList, device);

    if (index >= 0)
        removeInputDevice (index);
}

// Inputs that use this output as thru are not changed here. They hold it through weak references
// and keep its id, so getThruName() gives empty text for them once the node is gone.
void MidiHandler::removeOutputDevice (int index)
{
    auto* device = outputList->getDevice (index);

    if (device == nullptr)
        return;

    if (device->getHardwareIndex() != MidiDeviceProcessor::noPort)
        device->closePort();

    router.removeNode (device->getId());
    outputList->removeDevice (device);
    sendSynchronousChangeMessage();
}

void MidiHandler::removeOutputDevice (MidiOutputDevice* device)
{
    const auto index = indexInList (*outputList, device);

    if (index >= 0)
        removeOutputDevice (index);
}

void MidiHandler::removeAllInputDevices()
{
    // Removes from the front until the list is empty, with one synchronous message per device, so
    // listeners see the set shrink step by step.
    while (inputList->getNumDevices() > 0)
        removeInputDevice (0);

    inputList->clearDevices();
}

void MidiHandler::removeAllOutputDevices()
{
    while (outputList->getNumDevices() > 0)
        removeOutputDevice (0);

    outputList->clearDevices();
}

void MidiHandler::createDefaultDevices()
{
    auto& layer = MidiPortLayer::get();
    const auto inputs = layer.getInputNames();
    const auto outputs = layer.getOutputNames();

    // A plain flag, not a counter: this method and loadDeviceSetup() both clear it on leaving, so
    // batches must not be nested.
    batch = true;

    for (int i = 0; i < inputs.size(); ++i)
        addInputDevice (i, getFirstFreeInputId (firstInputId + i), {}, true);

    for (int i = 0; i < outputs.size(); ++i)
        addOutputDevice (i, getFirstFreeOutputId (firstOutputId + i), {}, true);

    batch = false;
    sendChangeMessage();
}

void MidiHandler::resetToDefaultDevices()
{
    removeAllInputDevices();
    removeAllOutputDevices();

    if (! loadDefaultDeviceSetup())
        createDefaultDevices();

    // A loaded default file has sent no final message yet, as it is read with notify off. After
    // createDefaultDevices() this call also replaces the asynchronous message still pending.
    if (! batch)
        sendSynchronousChangeMessage();
}

int MidiHandler::findInputPortIndex (const juce::String& name) const
{
    const auto index = MidiPortLayer::get().getInputNames().indexOf (name);
    // A name that is not found gives portMissing rather than noPort, so "port gone" stays distinct
    // from "no port chosen".
    return index >= 0 ? index : MidiDeviceProcessor::portMissing;
}

int MidiHandler::findOutputPortIndex (const juce::String& name) const
{
    const auto index = MidiPortLayer::get().getOutputNames().indexOf (name);
    return index >= 0 ? index : MidiDeviceProcessor::portMissing;
}

// The tree is passed by value, but a ValueTree is a handle to shared data, so the children
// appended here show up in the caller's tree.
void MidiHandler::saveDeviceSetup (juce::ValueTree tree) const
{
    juce::ValueTree inputs (midiInputDevicesType);

    for (int i = 0; i < inputList->getNumDevices(); ++i)
    {
        auto* device = inputList->getDevice (i);
        juce::ValueTree child (inputDeviceType);
        // Ids are unsigned 32-bit; stored as a plain int, those from 2^31 up would turn negative.
        child.setProperty (idProperty, (juce::int64) device->getId(), nullptr);
        child.setProperty (hwNameProperty, device->getStoredPortName(), nullptr);
        // Loading uses the index only to see whether a port was chosen; the port itself is found
        // again by its name.
        child.setProperty (hwIndexProperty, device->getHardwareIndex(), nullptr);
        child.setProperty (userLabelProperty, device->getLabel(), nullptr);
        child.setProperty (thruDeviceIdProperty, device->getThruDeviceId(), nullptr);
        child.setProperty (thruDeviceNameProperty, device->getThruName(), nullptr);
        child.setProperty (enabledProperty, device->isEnabled(), nullptr);
        inputs.appendChild (child, nullptr);
    }

    juce::ValueTree outputs (midiOutputDevicesType);

    for (int i = 0; i < outputList->getNumDevices(); ++i)
    {
        auto* device = outputList->getDevice (i);
        juce::ValueTree child (outputDeviceType);
        child.setProperty (idProperty, (juce::int64) device->getId(), nullptr);
        child.setProperty (hwNameProperty, device->getStoredPortName(), nullptr);
        child.setProperty (hwIndexProperty, device->getHardwareIndex(), nullptr);
        child.setProperty (userLabelProperty, device->getLabel(), nullptr);
        child.setProperty (enabledProperty, device->isEnabled(), nullptr);
        outputs.appendChild (child, nullptr);
    }

    // Appends without replacing. Loading reads the first child of each type, so the tree should
    // not already hold a saved set.
    tree.appendChild (inputs, nullptr);
    tree.appendChild (outputs, nullptr);
}

void MidiHandler::loadDeviceSetup (const juce::ValueTree& tree, bool notify)
{
    batch = true;

    // outputs first, so that inputs find their thru outputs (under the ids they got)
    juce::HashMap<int, int> outputIds;
    const auto outputs = tree.getChildWithName (midiOutputDevicesType);

    // A tree without this section leaves the current outputs alone, while an empty section removes
    // them all.
    if (outputs.isValid())
    {
        removeAllOutputDevices();

        for (const auto& child : outputs)
        {
            auto index = InputChecks::readInt (child.getProperty (hwIndexProperty), MidiDeviceProcessor::noPort);

            // System port order can change between runs, so any index but -1 is replaced by a
            // lookup. A port stored as 3 and now listed second gives 1; one no longer listed gives
            // -2.
            if (index != MidiDeviceProcessor::noPort)
                index = findOutputPortIndex (child[hwNameProperty].toString());

            const auto storedId = readId (child);
            auto* output = addOutputDevice (index, storedId, child[userLabelProperty].toString(),
                                            (bool) child.getProperty (enabledProperty, true));
            // Remembers which id each stored one became. If another node holds 64 and the output
            // got 65, an input stored with thru 64 is still connected to 65.
            outputIds.set (storedId, (int) output->getId());

            if (output->getHardwareIndex() == MidiDeviceProcessor::portMissing)
                output->setMissingPortName (child[hwNameProperty].toString());
        }
    }

    const auto inputs = tree.getChildWithName (midiInputDevicesType);

    if (inputs.isValid())
    {
        removeAllInputDevices();

        for (const auto& child : inputs)
        {
            auto index = InputChecks::readInt (child.getProperty (hwIndexProperty), MidiDeviceProcessor::noPort);

            if (index != MidiDeviceProcessor::noPort)
                index = findInputPortIndex (child[hwNameProperty].toString());

            const auto thruId = InputChecks::readInt (child.getProperty (thruDeviceIdProperty), -1);
            auto* input = addInputDevice (index, readId (child), child[userLabelProperty].toString(),
                                          (bool) child.getProperty (enabledProperty, true));

            // Keeps the name of the absent port on the node. This has to follow the add, because
            // setHardwareIndex() clears the missing name whenever the index changes.
            if (index == MidiDeviceProcessor::portMissing)
                input->setMissingPortName (child[hwNameProperty].toString());

            if (thruId == -1)
            {
                input->setThruDevice (nullptr, false);
            }
            else
            {
                // An id without a map entry is tried as it stands, which serves a tree that has no
                // output section. A stored -2, or an output that is gone, finds nothing, and the
                // thru is marked missing instead of being reset to "Not Connected".
                auto* output = outputList->findById (outputIds.contains (thruId) ? outputIds[thruId] : thruId);
                input->setThruDevice (output, output == nullptr);
            }
        }
    }

    batch = false;

    // Governs the closing message only; the removals above have already sent their own.
    if (notify)
        sendSynchronousChangeMessage();
}

void MidiHandler::saveDefaultDeviceSetup() const
{
    juce::ValueTree setup (midiDeviceSetupType);
    saveDeviceSetup (setup);

    if (auto xml = setup.createXml())
        xml->writeTo (getSettingsFile (defaultSetupFileName));
}

bool MidiHandler::loadDefaultDeviceSetup()
{
    const auto file = getSettingsFile (defaultSetupFileName);

    if (! file.existsAsFile())
        return false;

    auto xml = InputChecks::readSettingsXmlFile (file);

    if (xml == nullptr)
        return false;

    // Loads without the closing message, leaving that to the caller.
    loadDeviceSetup (juce::ValueTree::fromXml (*xml), false);
    return true;
}

void MidiHandler::connectLearnerToInputs()
{
    // Covers the inputs present now; one added later is not connected. Connecting twice is
    // harmless, as a device ignores a listener it already has.
    for (int i = 0; i < inputList->getNumDevices(); ++i)
        inputList->getDevice (i)->addMidiListener (learner.get());
}

void MidiHandler::disconnectLearnerFromInputs()
{
    for (int i = 0; i < inputList->getNumDevices(); ++i)
        inputList->getDevice (i)->removeMidiListener (learner.get());
}

void MidiHandler::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A change message from the learner ends the learn on all inputs and is not passed on; changes
    // in either list are forwarded as this object's own message.
    if (source == learner.get())
        disconnectLearnerFromInputs();

    if (source == inputList.get() || source == outputList.get())
        sendChangeMessage();
}
