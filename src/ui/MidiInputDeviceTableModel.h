#pragma once

#include "ui/MidiDeviceTableModel.h"

class MidiInputDevice;
class MidiInputDeviceList;
class MidiOutputDeviceList;

/** The MIDI page's input table: per input node its "Use" flag, "User Label",
    "Hardware Device" (the system port, chosen from a menu) and "MIDI Thru / Direct Out"
    (the output that receives its messages directly). Switching a node on or off tells
    the list's listeners; the other edits do not. Message thread.
*/
class MidiInputDeviceTableModel  : public MidiDeviceTableModel
{
public:
    explicit MidiInputDeviceTableModel (MidiInputDeviceList& list);
    ~MidiInputDeviceTableModel() override;

    MidiInputDeviceList& getList() const noexcept   { return list; }

    int getNumRows() override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    /** Adds the thru menu to the shared columns. */
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;

    /** The output list's menu: "Not Connected" (-1) and the enabled outputs by id. */
    juce::PopupMenu createThruMenu() const;
    void thruMenuItemChosen (int row, int itemId);

    /** "No Device Selected" (-1), then every enabled input with a label and an id, by id. */
    static void fillDeviceComboBox (const MidiInputDeviceList& list, juce::ComboBox& box);

protected:
    MidiDeviceProcessor* getDeviceAt (int row) const override;
    juce::StringArray getPortNames() const override;
    bool isPortUsed (int portIndex, int ownPortIndex) const override;
    void toggleDeviceEnabled (int row) override;
    void setDevicePort (int row, int portIndex) override;
    void setDeviceLabel (int row, const juce::String& label) override;

private:
    MidiInputDevice* getInput (int row) const;

    MidiInputDeviceList& list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputDeviceTableModel)
};
