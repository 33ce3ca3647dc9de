/*
 * Supplies what tables of MIDI devices share: cell painting, an editable label column, click
 * handling and a port menu. Clicks and label edits look the row up through getDeviceAt() and are
 * ignored when it has no device. The port menu is asynchronous: cellClicked() opens it, and
 * portMenuItemChosen() applies the choice later.
 */
#include "ui/MidiDeviceTableModel.h"

#include "engine/MidiDeviceProcessor.h"
#include "ui/paintTableRowBackground.h"
#include "ui/tableEditLabel.h"

MidiDeviceTableModel::MidiDeviceTableModel() = default;
MidiDeviceTableModel::~MidiDeviceTableModel() = default;

void MidiDeviceTableModel::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    paintTableRowBackground (g, rowNumber, width, height, rowIsSelected);
}

juce::Component* MidiDeviceTableModel::refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                                                juce::Component* existingComponentToUpdate)
{
    if (columnId != labelColumn)
    {
        // The table hands over ownership of the old component here, so a cell that needs none has
        // to delete it.
        delete existingComponentToUpdate;
        return nullptr;
    }

    // Null both for a new cell and for a component of another type; either way a new label is
    // made, and it is registered as a listener's source just once.
    auto* label = dynamic_cast<tableEditLabel*> (existingComponentToUpdate);

    if (label == nullptr)
    {
        delete existingComponentToUpdate;
        label = new tableEditLabel();
        label->addListener (this);
    }

    // Set on every refresh, because a reused label may have stood for another row and
    // labelTextChanged() takes the row from it.
    label->setRowAndColumn (rowNumber, labelColumn);
    label->setColour (juce::Label::textColourId, isRowSelected ? juce::Colours::black : juce::Colours::white);

    // Without notification, so that filling in the text does not come back through
    // labelTextChanged() as an edit.
    if (auto* device = getDeviceAt (rowNumber))
        label->setText (device->getLabel(), juce::dontSendNotification);

    return label;
}

void MidiDeviceTableModel::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    if (getDeviceAt (rowNumber) == nullptr)
        return;

    if (columnId == useColumn)
    {
        toggleDeviceEnabled (rowNumber);
        repaintTable();
    }
    else if (columnId == hardwareColumn)
    {
        // The row is captured by value for the later call; showMenuAtCell() checks that the model
        // still exists before the captured this is used.
        showMenuAtCell (createPortMenu (rowNumber), rowNumber, columnId,
                        [this, rowNumber] (int itemId) { portMenuItemChosen (rowNumber, itemId); });
    }
}

void MidiDeviceTableModel::labelTextChanged (juce::Label* label)
{
    if (auto* editLabel = dynamic_cast<tableEditLabel*> (label))
        if (getDeviceAt (editLabel->getRow()) != nullptr)
            setDeviceLabel (editLabel->getRow(), editLabel->getText());
}

juce::PopupMenu MidiDeviceTableModel::createPortMenu (int row) const
{
    juce::PopupMenu menu;
    // Item ids are the port index plus 2, as a menu result of 0 means dismissed and 1 is this
    // entry.
    menu.addItem (1, "No Device");

    if (auto* device = getDeviceAt (row))
    {
        const auto ports = getPortNames();

        // Leaving out a used port does not shift the other ids: with port 1 of 3 in use, the menu
        // offers ids 2 and 4.
        for (int i = 0; i < ports.size(); ++i)
            if (! isPortUsed (i, device->getHardwareIndex()))
                menu.addItem (i + 2, ports[i]);
    }

    return menu;
}

void MidiDeviceTableModel::portMenuItemChosen (int row, int itemId)
{
    if (itemId <= 0)
        return;

    // Undoes the offset of createPortMenu(): id 2 is port 0, and "No Device" (id 1) becomes -1.
    setDevicePort (row, itemId - 2);
    repaintTable();
}

void MidiDeviceTableModel::fillComboBoxWithDevices (const juce::Array<MidiDeviceProcessor*>& devices, juce::ComboBox& box)
{
    box.clear (juce::dontSendNotification);
    // A ComboBox reserves id 0 for "nothing selected", hence -1 here and the test for a zero
    // device id below.
    box.addItem ("No Device Selected", -1);

    for (auto* device : devices)
        if (device != nullptr && device->isEnabled() && device->getLabel().isNotEmpty() && device->getId() != 0)
            box.addItem (device->getLabel(), (int) device->getId());
}

juce::Colour MidiDeviceTableModel::getTextColour (bool rowIsSelected)
{
    return rowIsSelected ? juce::Colours::black
                         : juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId);
}

const juce::Image& MidiDeviceTableModel::getCheckMark()
{
    // Drawn on the first call and kept, so that painting a row only copies the image.
    static const juce::Image mark = []
    {
        juce::Image image (juce::Image::ARGB, 13, 13, true);
        juce::Graphics g (image);
        juce::Path tick;
        tick.startNewSubPath (2.0f, 7.0f);
        tick.lineTo (5.5f, 10.5f);
        tick.lineTo (11.0f, 2.5f);
        g.setColour (juce::Colour (0xff2ec22e));
        g.strokePath (tick, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return image;
    }();

    return mark;
}

void MidiDeviceTableModel::paintDeviceCell (juce::Graphics& g, const MidiDeviceProcessor& device, int columnId,
                                            int width, int height, bool rowIsSelected, const juce::String& text) const
{
    g.setFont (13.0f);
    g.setColour (getTextColour (rowIsSelected));

    if (columnId == useColumn)
    {
        if (device.isEnabled())
            g.drawImageAt (getCheckMark(), 6, 5);

        return;
    }

    // The label component from refreshComponentForCell() shows this column's text.
    if (columnId == labelColumn)
        return;

    g.drawText (text, 2, 0, width - 2, height, juce::Justification::centredLeft, true);
}

void MidiDeviceTableModel::showMenuAtCell (juce::PopupMenu menu, int row, int columnId,
                                           std::function<void (int)> onChosen)
{
    auto options = juce::PopupMenu::Options();

    if (table != nullptr)
        options = options.withTargetScreenArea (table->localAreaToGlobal (table->getCellPosition (columnId, row, true)));

    // The menu may still be open when the model is deleted; the weak reference then turns null and
    // the choice is dropped.
    juce::WeakReference<MidiDeviceTableModel> self (this);

    menu.showMenuAsync (options, [self, onChosen] (int result)
    {
        if (result != 0 && self != nullptr)
            onChosen (result);
    });
}

void MidiDeviceTableModel::repaintTable()
{
    if (table != nullptr)
        table->repaint();
}
