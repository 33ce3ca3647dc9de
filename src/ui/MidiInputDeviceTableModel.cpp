/*
 * Binds the shared table model to the list of input nodes and adds the thru column. The small
 * overrides pass row and port indices unchanged to the list, so a table row is an index into that
 * list. Thru clicks are taken here: a menu of outputs opens, and the chosen id goes to the list
 * before the table is repainted.
 */
#include "ui/MidiInputDeviceTableModel.h"

#include "engine/MidiInputDevice.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiPortLayer.h"
#include "ui/MidiOutputDeviceTableModel.h"

MidiInputDeviceTableModel::MidiInputDeviceTableModel (MidiInputDeviceList& inputs)
    : list (inputs)
{
}

MidiInputDeviceTableModel::~MidiInputDeviceTableModel() = default;

MidiInputDevice* MidiInputDeviceTableModel::getInput (int row) const
{
    return list.getDevice (row);
}

MidiDeviceProcessor* MidiInputDeviceTableModel::getDeviceAt (int row) const
{
    return getInput (row);
}

juce::StringArray MidiInputDeviceTableModel::getPortNames() const
{
    return MidiPortLayer::get().getInputNames();
}

bool MidiInputDeviceTableModel::isPortUsed (int portIndex, int ownPortIndex) const
{
    return list.isHardwareIndexUsed (portIndex, ownPortIndex);
}

void MidiInputDeviceTableModel::toggleDeviceEnabled (int row)
{
    list.toggleEnabled (row);
}

void MidiInputDeviceTableModel::setDevicePort (int row, int portIndex)
{
    list.setDevicePort (row, portIndex);
}

void MidiInputDeviceTableModel::setDeviceLabel (int row, const juce::String& label)
{
    list.setDeviceLabel (row, label);
}

int MidiInputDeviceTableModel::getNumRows()
{
    return list.getNumDevices();
}

void MidiInputDeviceTableModel::paintCell (juce::Graphics& g, int rowNumber, int columnId,
                                           int width, int height, bool rowIsSelected)
{
    auto* device = getInput (rowNumber);

    if (device == nullptr)
        return;

    juce::String text;

    // Other columns keep an empty text, since paintDeviceCell draws the "Use" mark from the node
    // and leaves the label column to its own component.
    if (columnId == hardwareColumn)
        text = device->getPortName();
    else if (columnId == thruColumn)
        text = device->getThruName();

    paintDeviceCell (g, *device, columnId, width, height, rowIsSelected, text);
}

void MidiInputDeviceTableModel::cellClicked (int rowNumber, int columnId, const juce::MouseEvent& e)
{
    if (columnId != thruColumn)
    {
        MidiDeviceTableModel::cellClicked (rowNumber, columnId, e);
        return;
    }

    // The menu answers later, so the lambda keeps the row number instead of a node pointer that
    // could be stale by then.
    if (getInput (rowNumber) != nullptr)
        showMenuAtCell (createThruMenu(), rowNumber, columnId,
                        [this, rowNumber] (int itemId) { thruMenuItemChosen (rowNumber, itemId); });
}

juce::PopupMenu MidiInputDeviceTableModel::createThruMenu() const
{
    juce::PopupMenu menu;

    // Without an output list the menu stays empty.
    if (auto* outputs = list.getOutputList())
        MidiOutputDeviceTableModel::fillOutputMenu (*outputs, menu);

    return menu;
}

void MidiInputDeviceTableModel::thruMenuItemChosen (int row, int itemId)
{
    if (itemId == 0)
        return;

    // The item id is the output's own id, not its place in the menu: picking the output with id 7
    // passes 7, and "Not Connected" passes -1.
    list.setThruOutput (row, itemId);
    repaintTable();
}

void MidiInputDeviceTableModel::fillDeviceComboBox (const MidiInputDeviceList& inputs, juce::ComboBox& box)
{
    const auto& devices = inputs.getDevices();
    // An array of derived pointers does not convert to one of base pointers, so the pointers are
    // copied; the nodes themselves are not.
    fillComboBoxWithDevices (juce::Array<MidiDeviceProcessor*> (devices.begin(), devices.size()), box);
}
