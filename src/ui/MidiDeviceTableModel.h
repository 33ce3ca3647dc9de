#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MidiDeviceProcessor;

/** What the MIDI page's input and output tables share: one row per device node, a
    check mark in the "Use" column, an editable label in the "User Label" column,
    texts in the others, and pop-up menus opened over a clicked cell.

    The model edits the nodes through the engine's device list it is made for and
    never owns them. Message thread.
*/
class MidiDeviceTableModel  : public juce::TableListBoxModel,
                              public juce::Label::Listener
{
public:
    enum ColumnIds
    {
        useColumn = 1,
        labelColumn = 2,
        hardwareColumn = 3,
        thruColumn = 4
    };

    MidiDeviceTableModel();
    ~MidiDeviceTableModel() override;

    /** The table showing this model (not owned), used for repainting and to place menus. */
    void setTable (juce::TableListBox* newTable) noexcept   { table = newTable; }
    juce::TableListBox* getTable() const noexcept           { return table; }

    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;

    /** "Use" switches the node on or off; "Hardware Device" opens the port menu. */
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void labelTextChanged (juce::Label* label) override;

    /** "No Device" (1), then the system ports (index + 2) that no other node of the list uses. */
    juce::PopupMenu createPortMenu (int row) const;
    void portMenuItemChosen (int row, int itemId);

    /** Black on a selected row, the look's text colour otherwise. */
    static juce::Colour getTextColour (bool rowIsSelected);

    /** The 13 x 13 green mark of an enabled device. */
    static const juce::Image& getCheckMark();

protected:
    virtual MidiDeviceProcessor* getDeviceAt (int row) const = 0;

    // The list edits and the system ports of the derived table's kind of node.
    virtual juce::StringArray getPortNames() const = 0;
    virtual bool isPortUsed (int portIndex, int ownPortIndex) const = 0;
    virtual void toggleDeviceEnabled (int row) = 0;
    virtual void setDevicePort (int row, int portIndex) = 0;
    virtual void setDeviceLabel (int row, const juce::String& label) = 0;

    /** "No Device Selected" (-1), then every enabled node with a label and an id, by id. */
    static void fillComboBoxWithDevices (const juce::Array<MidiDeviceProcessor*>& devices, juce::ComboBox& box);

    /** Column 1's mark, or the text of another column; nothing for column 2, whose label paints itself. */
    void paintDeviceCell (juce::Graphics&, const MidiDeviceProcessor&, int columnId, int width, int height,
                          bool rowIsSelected, const juce::String& text) const;

    /** Opens the menu over the cell; the chosen item id (never 0, which is a dismissal)
        reaches onChosen while this model still exists. */
    void showMenuAtCell (juce::PopupMenu menu, int row, int columnId, std::function<void (int)> onChosen);

    void repaintTable();

private:
    juce::TableListBox* table = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiDeviceTableModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDeviceTableModel)
};
