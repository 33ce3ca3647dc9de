#pragma once

#include "ui/MidiDeviceTableModel.h"

class MidiOutputDevice;
class MidiOutputDeviceList;

/** The MIDI page's output table: per output node its "Use" flag, "User Label" and
    "Hardware Device" (the system port, chosen from a menu). Switching a node on or off
    and renaming it tell the list's listeners; choosing a port does not. It also fills
    the pickers other pages offer for outputs. Message thread.
*/
class MidiOutputDeviceTableModel  : public MidiDeviceTableModel
{
public:
    explicit MidiOutputDeviceTableModel (MidiOutputDeviceList& list);
    ~MidiOutputDeviceTableModel() override;

    MidiOutputDeviceList& getList() const noexcept  { return list; }

    int getNumRows() override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;

    /** "No Device Selected" (-1), then every enabled output with a label and an id, by id. */
    static void fillDeviceComboBox (const MidiOutputDeviceList& list, juce::ComboBox& box);

    /** Cleared, then "Not Connected" (-1) and every enabled output by id, in list order. */
    static void fillOutputMenu (const MidiOutputDeviceList& list, juce::PopupMenu& menu);

protected:
    MidiDeviceProcessor* getDeviceAt (int row) const override;
    juce::StringArray getPortNames() const override;
    bool isPortUsed (int portIndex, int ownPortIndex) const override;
    void toggleDeviceEnabled (int row) override;
    void setDevicePort (int row, int portIndex) override;
    void setDeviceLabel (int row, const juce::String& label) override;

private:
    MidiOutputDevice* getOutput (int row) const;

    MidiOutputDeviceList& list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputDeviceTableModel)
};
