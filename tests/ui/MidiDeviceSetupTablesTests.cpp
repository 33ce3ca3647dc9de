/*
 * Calls the table models of the MIDI device setup as a table would and reads what comes back: menu
 * ids, combo box entries, label components and painted pixels. The devices belong to each test,
 * while the device lists are handed plain pointers to them. Before each test the fixture installs
 * a loopback layer with three named ports, so opening one by index needs no hardware. A choice is
 * made by passing an item id to the model, and its effect is read from the device. Change messages
 * arrive through the message queue, so tests that count them deliver messages first.
 */
#include <gtest/gtest.h>

#include "common/ChangeCounter.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiOutputDevice.h"
#include "engine/MidiOutputDeviceList.h"
#include "ui/MidiInputDeviceTableModel.h"
#include "ui/MidiOutputDeviceTableModel.h"
#include "ui/paintTableRowBackground.h"
#include "ui/tableEditLabel.h"

namespace
{
    // The models are told row and column separately, so the event carries no useful position and
    // its component pointers are null. A click handler tested with it must not read them.
    juce::MouseEvent aClick()
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr,
                                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    }

    struct Item { int id; juce::String text; };

    // Lists the top level of a menu in display order, without entering submenus. Id and text are
    // copied, so the result stays valid after a temporary menu, such as the one from
    // createPortMenu, is gone.
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().itemID, it.getItem().text });

        return items;
    }

    /** The colour of the most opaque pixel: the body of painted text. */
    juce::Colour strongestPixel (const juce::Image& image)
    {
        // Starting from transparent black means an image nobody painted gives alpha 0, which the
        // tests below read as "nothing drawn".
        juce::Colour best = juce::Colours::transparentBlack;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);

        return best;
    }

    /** Paints one cell of the model at 22 pixels high. */
    juce::Image paintCell (juce::TableListBoxModel& model, int row, int column, int width, bool selected)
    {
        // The last argument clears the image to transparent, so a pixel with any alpha was put
        // there by the model.
        juce::Image image (juce::Image::ARGB, width, 22, true);
        {
            // The inner block ends the Graphics before the image is returned, because a drawing
            // context may finish its work only when it is destroyed.
            juce::Graphics g (image);
            model.paintCell (g, row, column, width, 22, selected);
        }
        return image;
    }

    // Makes devices and lists them without a MidiHandler. The caller owns what it gets back, and
    // the tests declare Nodes before the devices, so the devices are destroyed ahead of the lists.
    struct Nodes
    {
        std::unique_ptr<MidiInputDevice> input (int id, const juce::String& label, bool enabled = true)
        {
            return add<MidiInputDevice> (inputs, id, label, enabled);
        }

        std::unique_ptr<MidiOutputDevice> output (int id, const juce::String& label, bool enabled = true)
        {
            return add<MidiOutputDevice> (outputs, id, label, enabled);
        }

        template <typename Device, typename List>
        static std::unique_ptr<Device> add (List& list, int id, const juce::String& label, bool enabled)
        {
            // Id, label and enabled state are set before addDevice, so the list receives a device
            // that is already complete.
            auto d = std::make_unique<Device> (-1);
            d->setId ((juce::uint32) id);
            d->setLabel (label);
            d->setEnabled (enabled);
            list.addDevice (d.get());
            return d;
        }

        // Must stay above inputs, which is constructed with a pointer to it; members are built in
        // this order and destroyed in reverse.
        MidiOutputDeviceList outputs;
        MidiInputDeviceList inputs { &outputs };
    };

    class MidiDeviceTables : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The order of adding fixes the port indexes the tests use: Keys is 0, Pads is 1 and
            // Faders is 2.
            for (auto name : { "Keys", "Pads", "Faders" })
                layer.addPort (name);

            MidiPortLayer::install (&layer);
        }

        // The layer is a member of the fixture, so the installed pointer is withdrawn before the
        // object goes away.
        void TearDown() override    { MidiPortLayer::install (nullptr); }

        LoopbackMidiPortLayer layer;
    };
}

// Three of the four devices each break one rule for being listed: 11 is disabled, 12 has an empty
// label and the last has id 0. The stale entry shows that the box is emptied before it is filled.
TEST_F (MidiDeviceTables, ComboBoxListsEnabledLabelledDevicesById)
{
    Nodes nodes;
    auto a = nodes.input (10, "Keyboard");
    auto b = nodes.input (11, "Off", false);
    auto c = nodes.input (12, "");
    auto d = nodes.input (0, "No id");

    juce::ComboBox box;
    box.addItem ("stale", 99);
    MidiInputDeviceTableModel::fillDeviceComboBox (nodes.inputs, box);

    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "No Device Selected");
    EXPECT_EQ (box.getItemId (0), -1);
    EXPECT_EQ (box.getItemText (1), "Keyboard");
    EXPECT_EQ (box.getItemId (1), 10);

    // The box still holds the input entries here, so a count of 2 also shows that the output
    // version starts from an empty box.
    auto out = nodes.output (64, "Synth");
    MidiOutputDeviceTableModel::fillDeviceComboBox (nodes.outputs, box);
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemId (1), 64);
}

// Item ids in this menu are device ids, with -1 for no connection. thruMenuItemChosen takes the
// same values, so a change here has to be made there as well.
TEST_F (MidiDeviceTables, OutputMenuOffersNotConnectedAndTheEnabledOutputs)
{
    Nodes nodes;
    auto on = nodes.output (64, "Synth");
    auto off = nodes.output (65, "Sampler", false);

    juce::PopupMenu menu;
    menu.addItem (7, "stale");
    MidiOutputDeviceTableModel::fillOutputMenu (nodes.outputs, menu);

    auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].id, -1);
    EXPECT_EQ (items[0].text, "Not Connected");
    EXPECT_EQ (items[1].id, 64);
    EXPECT_EQ (items[1].text, "Synth");

    // The input table's thru menu is the same menu.
    MidiInputDeviceTableModel model (nodes.inputs);
    EXPECT_EQ (itemsOf (model.createThruMenu()).size(), 2u);
}

// A port at index n has menu id n + 2, since id 1 is "No Device": Keys, Pads and Faders are 2, 3
// and 4. Row 1 lacks id 2 because the first device holds port 0, while row 0 still offers it, as a
// device's own port is not left out.
TEST_F (MidiDeviceTables, PortMenuLeavesOutPortsOtherNodesUse)
{
    Nodes nodes;
    auto first = nodes.input (10, "First");
    auto second = nodes.input (11, "Second");
    first->setHardwareIndex (0);
    ASSERT_EQ (first->getHardwareIndex(), 0);

    MidiInputDeviceTableModel model (nodes.inputs);

    struct Case { int row; std::vector<int> ids; };

    for (auto c : { Case { 1, { 1, 3, 4 } }, Case { 0, { 1, 2, 3, 4 } } })
    {
        SCOPED_TRACE (c.row);
        auto items = itemsOf (model.createPortMenu (c.row));
        std::vector<int> ids;

        for (auto& item : items)
            ids.push_back (item.id);

        EXPECT_EQ (ids, c.ids);
        EXPECT_EQ (items[0].text, "No Device");
    }

    // Position and id drift apart once a port is left out: for row 1 the second entry is Pads,
    // whose id is 3. Code that handles a choice must therefore go by id.
    EXPECT_EQ (itemsOf (model.createPortMenu (1))[1].text, "Pads");

    // Choosing an item opens that port; "No Device" closes it.
    model.portMenuItemChosen (1, 4);
    EXPECT_EQ (second->getHardwareIndex(), 2);
    EXPECT_EQ (second->getPortName(), "Faders");
    model.portMenuItemChosen (1, 1);
    EXPECT_EQ (second->getHardwareIndex(), -1);
    EXPECT_EQ (second->getPortName(), "No Device");
    model.portMenuItemChosen (5, 3);    // no such row

    // Gives the port back while the layer is still installed.
    first->closePort();
}

// Uses the same ids as the input table's port menu. The size of 4 is "No Device" plus three ports,
// none of them taken, and id 3 opens index 1, which is Pads.
TEST_F (MidiDeviceTables, OutputPortMenuOpensAndClosesThePort)
{
    Nodes nodes;
    auto out = nodes.output (64, "Out");
    MidiOutputDeviceTableModel model (nodes.outputs);

    EXPECT_EQ (itemsOf (model.createPortMenu (0)).size(), 4u);
    model.portMenuItemChosen (0, 3);
    EXPECT_EQ (out->getPortName(), "Pads");
    model.portMenuItemChosen (0, 1);
    EXPECT_EQ (out->getHardwareIndex(), -1);
    EXPECT_EQ (out->getPortName(), "No Device");
}

// The model is given only the input list, so id 64 has to be resolved through the output list that
// the input list was constructed with.
TEST_F (MidiDeviceTables, ThruChoiceSetsOrClearsTheInputsDirectOut)
{
    Nodes nodes;
    auto in = nodes.input (10, "In");
    auto out = nodes.output (64, "Synth");
    MidiInputDeviceTableModel model (nodes.inputs);

    model.thruMenuItemChosen (0, 64);
    EXPECT_EQ (in->getThruDevice(), out.get());
    EXPECT_EQ (in->getThruName(), "Synth");

    model.thruMenuItemChosen (0, -1);
    EXPECT_EQ (in->getThruDevice(), nullptr);
    EXPECT_EQ (in->getThruName(), "Not Connected");
}

// Delivering after each click is what makes the count 2. Change messages are asynchronous, and
// several sent before one delivery are merged into a single callback.
TEST_F (MidiDeviceTables, ClickingUseTwiceRestoresTheFlagWithTwoChangeMessages)
{
    Nodes nodes;
    auto in = nodes.input (10, "In");
    MidiInputDeviceTableModel model (nodes.inputs);
    juce::TableListBox table ("inputs", &model);
    model.setTable (&table);

    ChangeCounter changes;
    nodes.inputs.addChangeListener (&changes);

    model.cellClicked (0, MidiDeviceTableModel::useColumn, aClick());
    EXPECT_FALSE (in->isEnabled());
    deliverMessages();
    model.cellClicked (0, MidiDeviceTableModel::useColumn, aClick());
    EXPECT_TRUE (in->isEnabled());
    deliverMessages();
    EXPECT_EQ (changes.count, 2);

    model.cellClicked (3, MidiDeviceTableModel::useColumn, aClick());    // beyond the list
    model.cellClicked (0, MidiDeviceTableModel::labelColumn, aClick());  // nothing to do there
    deliverMessages();
    EXPECT_EQ (changes.count, 2);
    EXPECT_TRUE (in->isEnabled());

    // Listener and table are locals that are destroyed before the list and the model, so both are
    // detached first.
    nodes.inputs.removeChangeListener (&changes);
    model.setTable (nullptr);
}

// Follows the contract of a table cell: the table offers the component it used before, and the
// model either returns it refreshed, or deletes it and returns another or none.
TEST_F (MidiDeviceTables, LabelCellIsAReusedEditLabelAndRenamesTheNode)
{
    Nodes nodes;
    auto in = nodes.input (10, "Keys In");
    auto out = nodes.output (64, "Synth Out");
    MidiInputDeviceTableModel inputModel (nodes.inputs);
    MidiOutputDeviceTableModel outputModel (nodes.outputs);

    // A newly made cell component belongs to the caller, which is normally the table and here the
    // unique_ptr.
    std::unique_ptr<juce::Component> cell (inputModel.refreshComponentForCell (0, 2, true, nullptr));
    auto* label = dynamic_cast<tableEditLabel*> (cell.get());
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Keys In");
    EXPECT_EQ (label->getRow(), 0);
    EXPECT_EQ (label->getColumnId(), 2);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::black);
    EXPECT_TRUE (label->isEditableOnDoubleClick());
    EXPECT_FALSE (label->isEditableOnSingleClick());

    // The same pointer must come back, because cell still owns it. The third argument says whether
    // the row is selected, and the text colour follows it: black when selected, white otherwise.
    EXPECT_EQ (inputModel.refreshComponentForCell (0, 2, false, label), label);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::white);

    // Other columns have no component; one given is done with.
    EXPECT_EQ (inputModel.refreshComponentForCell (0, 3, false, nullptr), nullptr);
    // Nothing else owns this new Label, so the model has to delete it when it answers with null.
    EXPECT_EQ (inputModel.refreshComponentForCell (0, 1, false, new juce::Label()), nullptr);

    ChangeCounter inputChanges, outputChanges;
    nodes.inputs.addChangeListener (&inputChanges);
    nodes.outputs.addChangeListener (&outputChanges);

    // The synchronous notification runs the label's callbacks before setText returns, so the
    // device's new name can be checked at once.
    label->setText ("Keyboard", juce::sendNotificationSync);
    EXPECT_EQ (in->getLabel(), "Keyboard");

    std::unique_ptr<juce::Component> outCell (outputModel.refreshComponentForCell (0, 2, false, nullptr));
    auto* outLabel = dynamic_cast<tableEditLabel*> (outCell.get());
    ASSERT_NE (outLabel, nullptr);
    EXPECT_EQ (outLabel->getText(), "Synth Out");
    outLabel->setText ("Synth", juce::sendNotificationSync);
    EXPECT_EQ (out->getLabel(), "Synth");

    // The two lists differ here: renaming an output sends one change message, renaming an input
    // sends none. Code that needs to hear of an input's new name cannot rely on its list for it.
    deliverMessages();
    EXPECT_EQ (inputChanges.count, 0);
    EXPECT_EQ (outputChanges.count, 1);

    // A label whose row has gone renames nothing.
    label->setRowAndColumn (4, 2);
    label->setText ("Ghost", juce::sendNotificationSync);
    EXPECT_EQ (in->getLabel(), "Keyboard");

    nodes.inputs.removeChangeListener (&inputChanges);
    nodes.outputs.removeChangeListener (&outputChanges);
}

TEST_F (MidiDeviceTables, PortNameIsBlackOnASelectedRowAndTheLooksColourOtherwise)
{
    Nodes nodes;
    auto in = nodes.input (10, "In");
    in->setHardwareIndex (1);
    MidiInputDeviceTableModel model (nodes.inputs);

    struct Case { bool selected; juce::Colour colour; };

    for (auto c : { Case { true, juce::Colours::black },
                    Case { false, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId) } })
    {
        SCOPED_TRACE (c.selected);
        const auto image = paintCell (model, 0, MidiDeviceTableModel::hardwareColumn, 155, c.selected);
        // Smoothed text may have no fully opaque pixel, so both colours are raised to alpha 255
        // and only red, green and blue are compared.
        EXPECT_EQ (strongestPixel (image).withAlpha ((juce::uint8) 255), c.colour.withAlpha ((juce::uint8) 255));
        EXPECT_EQ (image.getPixelAt (0, 11).getAlpha(), 0);     // text starts at x 2
    }

    in->closePort();
}

TEST_F (MidiDeviceTables, UseColumnShowsTheMarkOnlyForEnabledNodes)
{
    Nodes nodes;
    auto on = nodes.output (64, "On");
    auto off = nodes.output (65, "Off", false);
    MidiOutputDeviceTableModel model (nodes.outputs);

    const auto paintRow = [&] (int row)   { return paintCell (model, row, MidiDeviceTableModel::useColumn, 30, false); };

    const auto marked = paintRow (0);
    // Comparing green with red recognises the mark without fixing its exact shade.
    EXPECT_GT (strongestPixel (marked).getGreen(), strongestPixel (marked).getRed());
    EXPECT_EQ (marked.getPixelAt (5, 11).getAlpha(), 0);       // the mark starts at x 6
    // Row 1 is disabled, while -1 and 7 are not rows at all. All three must leave the cell
    // transparent, so the model has to check the range before it looks up a device.
    EXPECT_EQ (strongestPixel (paintRow (1)).getAlpha(), 0);
    EXPECT_EQ (strongestPixel (paintRow (-1)).getAlpha(), 0);
    EXPECT_EQ (strongestPixel (paintRow (7)).getAlpha(), 0);

    EXPECT_EQ (MidiDeviceTableModel::getCheckMark().getWidth(), 13);
    EXPECT_EQ (MidiDeviceTableModel::getCheckMark().getHeight(), 13);
}

TEST_F (MidiDeviceTables, ThruColumnNamesTheDirectOutput)
{
    Nodes nodes;
    auto in = nodes.input (10, "In");
    auto out = nodes.output (64, "Synth");
    MidiInputDeviceTableModel model (nodes.inputs);

    // Paints afresh at each call, so the second check sees the state after setThruDevice. It tells
    // only that something was drawn; which name it is comes from getThruName.
    const auto paintsText = [&]
    {
        return strongestPixel (paintCell (model, 0, MidiDeviceTableModel::thruColumn, 155, false)).getAlpha() > 0;
    };

    EXPECT_TRUE (paintsText());     // "Not Connected"
    in->setThruDevice (out.get(), false);
    EXPECT_EQ (in->getThruName(), "Synth");
    EXPECT_TRUE (paintsText());
}

TEST_F (MidiDeviceTables, TableShowsOneRowPerNodeWithItsLabelCell)
{
    Nodes nodes;
    auto a = nodes.input (10, "A");
    auto b = nodes.input (11, "B");
    MidiInputDeviceTableModel model (nodes.inputs);

    juce::TableListBox table ("inputs", &model);
    model.setTable (&table);
    // The ids 1 to 4 are the column numbers the model is asked about, so they must match its own.
    // The widths add up to 30 + 3 * 155 = 495, which fits the table's 520.
    table.getHeader().addColumn ("Use", 1, 30);
    table.getHeader().addColumn ("User Label", 2, 155);
    table.getHeader().addColumn ("Hardware Device", 3, 155);
    table.getHeader().addColumn ("MIDI Thru / Direct Out", 4, 155);
    table.setBounds (0, 0, 520, 200);
    // Needs the columns and bounds set above: a table without a size makes no rows, and the lookup
    // of row 1's label cell below would find nothing.
    table.updateContent();

    EXPECT_EQ (table.getNumRows(), 2);
    auto* cell = dynamic_cast<tableEditLabel*> (table.getCellComponent (2, 1));
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (cell->getText(), "B");

    juce::Image image (juce::Image::ARGB, 520, 200, true);
    juce::Graphics g (image);
    table.paintEntireComponent (g, true);     // paints rows and cells without a display

    model.setTable (nullptr);
}

TEST (TableRowBackground, FillsBySelectionWithALineBelowAndLeavesWhite)
{
    struct Case { bool selected; juce::uint32 fill; };

    for (auto c : { Case { true, 0xffa9b3c2 }, Case { false, 0xff212125 } })
    {
        SCOPED_TRACE (c.selected);
        juce::Image image (juce::Image::ARGB, 40, 10, true);
        juce::Graphics g (image);
        // Row 3 of 40 by 10 pixels: the point checked at y 2 lies well above the line along the
        // bottom.
        paintTableRowBackground (g, 3, 40, 10, c.selected);
        EXPECT_EQ (image.getPixelAt (20, 2).getARGB(), c.fill);
        // Fills with whichever colour the function left in the Graphics. White here means a caller
        // can draw its text next without setting a colour.
        g.fillRect (0, 0, 1, 1);
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white);
    }
}
