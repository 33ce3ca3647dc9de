#include "ui/MidiOutputDeviceTableModel.h"

#include "engine/MidiOutputDevice.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/MidiPortLayer.h"
#include "ui/tableEditLabel.h"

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

int MidiOutputDeviceTableModel::getNumRows()
{
    return list.getNumDevices();
}

void MidiOutputDeviceTableModel::paintCell (juce::Graphics& g, int rowNumber, int columnId,
                                            int width, int height, bool rowIsSelected)
{
    if (auto* device = getOutput (rowNumber))
        paintDeviceCell (g, *device, columnId, width, height, rowIsSelected,
                         columnId == hardwareColumn ? device->getPortName() : juce::String());
}

void MidiOutputDeviceTableModel::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    if (getOutput (rowNumber) == nullptr)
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
}

juce::PopupMenu MidiOutputDeviceTableModel::createPortMenu (int row) const
{
    juce::PopupMenu menu;
    menu.addItem (1, "No Device");

    if (auto* device = getOutput (row))
    {
        const auto ports = MidiPortLayer::get().getOutputNames();

        for (int i = 0; i < ports.size(); ++i)
            if (! list.isHardwareIndexUsed (i, device->getHardwareIndex()))
                menu.addItem (i + 2, ports[i]);
    }

    return menu;
}

void MidiOutputDeviceTableModel::portMenuItemChosen (int row, int itemId)
{
    if (itemId <= 0)
        return;

    list.setDevicePort (row, itemId - 2);
    repaintTable();
}

void MidiOutputDeviceTableModel::labelTextChanged (juce::Label* label)
{
    if (auto* editLabel = dynamic_cast<tableEditLabel*> (label))
        if (getOutput (editLabel->getRow()) != nullptr)
            list.setDeviceLabel (editLabel->getRow(), editLabel->getText());
}

void MidiOutputDeviceTableModel::fillDeviceComboBox (const MidiOutputDeviceList& outputs, juce::ComboBox& box)
{
    box.clear (juce::dontSendNotification);
    box.addItem ("No Device Selected", -1);

    for (auto* device : outputs.getDevices())
        if (device != nullptr && device->isEnabled() && device->getLabel().isNotEmpty() && device->getId() != 0)
            box.addItem (device->getLabel(), (int) device->getId());
}

void MidiOutputDeviceTableModel::fillOutputMenu (const MidiOutputDeviceList& outputs, juce::PopupMenu& menu)
{
    menu.clear();
    menu.addItem (-1, "Not Connected");

    for (auto* device : outputs.getDevices())
        if (device != nullptr && device->isEnabled())
            menu.addItem ((int) device->getId(), device->getLabel());
}
