#include "ui/MidiInputDeviceTableModel.h"

#include "engine/MidiInputDevice.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiPortLayer.h"
#include "ui/MidiOutputDeviceTableModel.h"
#include "ui/tableEditLabel.h"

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

    if (columnId == hardwareColumn)
        text = device->getPortName();
    else if (columnId == thruColumn)
        text = device->getThruName();

    paintDeviceCell (g, *device, columnId, width, height, rowIsSelected, text);
}

void MidiInputDeviceTableModel::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    if (getInput (rowNumber) == nullptr)
        return;

    if (columnId == useColumn)
    {
        list.toggleEnabled (rowNumber);
        repaintTable();
    }
    else if (columnId == hardwareColumn)
    {
        showMenuAtCell (createPortMenu (rowNumber), rowNumber, columnId,
                        [this, rowNumber] (int itemId) { portMenuItemChosen (rowNumber, itemId); });
    }
    else if (columnId == thruColumn)
    {
        showMenuAtCell (createThruMenu(), rowNumber, columnId,
                        [this, rowNumber] (int itemId) { thruMenuItemChosen (rowNumber, itemId); });
    }
}

juce::PopupMenu MidiInputDeviceTableModel::createPortMenu (int row) const
{
    juce::PopupMenu menu;
    menu.addItem (1, "No Device");

    if (auto* device = getInput (row))
    {
        const auto ports = MidiPortLayer::get().getInputNames();

        for (int i = 0; i < ports.size(); ++i)
            if (! list.isHardwareIndexUsed (i, device->getHardwareIndex()))
                menu.addItem (i + 2, ports[i]);
    }

    return menu;
}

void MidiInputDeviceTableModel::portMenuItemChosen (int row, int itemId)
{
    if (itemId <= 0)
        return;

    list.setDevicePort (row, itemId - 2);
    repaintTable();
}

juce::PopupMenu MidiInputDeviceTableModel::createThruMenu() const
{
    juce::PopupMenu menu;

    if (auto* outputs = list.getOutputList())
        MidiOutputDeviceTableModel::fillOutputMenu (*outputs, menu);

    return menu;
}

void MidiInputDeviceTableModel::thruMenuItemChosen (int row, int itemId)
{
    if (itemId == 0)
        return;

    list.setThruOutput (row, itemId);
    repaintTable();
}

void MidiInputDeviceTableModel::labelTextChanged (juce::Label* label)
{
    if (auto* editLabel = dynamic_cast<tableEditLabel*> (label))
        if (getInput (editLabel->getRow()) != nullptr)
            list.setDeviceLabel (editLabel->getRow(), editLabel->getText());
}

void MidiInputDeviceTableModel::fillDeviceComboBox (const MidiInputDeviceList& inputs, juce::ComboBox& box)
{
    box.clear (juce::dontSendNotification);
    box.addItem ("No Device Selected", -1);

    for (auto* device : inputs.getDevices())
        if (device != nullptr && device->isEnabled() && device->getLabel().isNotEmpty() && device->getId() != 0)
            box.addItem (device->getLabel(), (int) device->getId());
}
