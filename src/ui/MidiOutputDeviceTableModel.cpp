/*
 * Binds the shared table model to the list of output nodes, passing row and port indices unchanged
 * to that list. Unlike the input table it adds no column, so clicks stay with the base class. Its
 * static methods fill pickers from an output list without needing a table; the input table builds
 * its thru menu with one of them.
 */
#include "ui/MidiOutputDeviceTableModel.h"

#include "engine/MidiOutputDevice.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/MidiPortLayer.h"

MidiOutputDeviceTableModel::MidiOutputDeviceTableModel (MidiOutputDeviceList& outputs)
    : list (outputs)
{
}

MidiOutputDeviceTableModel::~MidiOutputDeviceTableModel() = default;

MidiOutputDevice* MidiOutputDeviceTableModel::getOutput (int row) const
{
    return list.getDevice (row);
}

MidiDeviceProcessor* MidiOutputDeviceTableModel::getDeviceAt (int row) const
{
    return getOutput (row);
}

juce::StringArray MidiOutputDeviceTableModel::getPortNames() const
{
    return MidiPortLayer::get().getOutputNames();
}

bool MidiOutputDeviceTableModel::isPortUsed (int portIndex, int ownPortIndex) const
{
    return list.isHardwareIndexUsed (portIndex, ownPortIndex);
}

void MidiOutputDeviceTableModel::toggleDeviceEnabled (int row)
{
    list.toggleEnabled (row);
}

void MidiOutputDeviceTableModel::setDevicePort (int row, int portIndex)
{
    list.setDevicePort (row, portIndex);
}

void MidiOutputDeviceTableModel::setDeviceLabel (int row, const juce::String& label)
{
    list.setDeviceLabel (row, label);
}

int MidiOutputDeviceTableModel::getNumRows()
{
    return list.getNumDevices();
}

void MidiOutputDeviceTableModel::paintCell (juce::Graphics& g, int rowNumber, int columnId,
                                            int width, int height, bool rowIsSelected)
{
    // A row without a node paints nothing. Only the hardware column needs a text; the mark comes
    // from the node and the label paints itself.
    if (auto* device = getOutput (rowNumber))
        paintDeviceCell (g, *device, columnId, width, height, rowIsSelected,
                         columnId == hardwareColumn ? device->getPortName() : juce::String());
}

void MidiOutputDeviceTableModel::fillDeviceComboBox (const MidiOutputDeviceList& outputs, juce::ComboBox& box)
{
    const auto& devices = outputs.getDevices();
    // Copies the pointers into an array of the base type, which the shared filler takes; the list
    // keeps its nodes.
    fillComboBoxWithDevices (juce::Array<MidiDeviceProcessor*> (devices.begin(), devices.size()), box);
}

void MidiOutputDeviceTableModel::fillOutputMenu (const MidiOutputDeviceList& outputs, juce::PopupMenu& menu)
{
    // Clearing first lets a caller pass a menu that was filled before without doubling its items.
    menu.clear();
    menu.addItem (-1, "Not Connected");

    // Each item carries the node's id, so skipped nodes do not shift the result: with output 3
    // disabled and output 5 enabled, the menu holds -1 and 5, and choosing the latter returns 5.
    for (auto* device : outputs.getDevices())
        if (device != nullptr && device->isEnabled())
            menu.addItem ((int) device->getId(), device->getLabel());
}
