#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiFilterEntry;
class MidiFilterList;

/** The list editor of a MIDI filter, run as the modal "Midi Filter Editor" dialog:
    entries are added, removed and changed on the live list, so every edit is heard
    at once (the list hands its entries to the audio thread safely itself); there is
    no cancel. The selected entry is kept as a row, read again at each use, so that an
    entry removed meanwhile is never touched. Message thread only.
*/
class MidiFilterEditor : public juce::Component,
                         public juce::ListBoxModel,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener,
                         public juce::Slider::Listener
{
public:
    MidiFilterEditor();
    ~MidiFilterEditor() override;

    void setFilterList (MidiFilterList* list);
    /** Reads the list through the source at every use: a list that goes while the
        dialog runs (its processor deleted) then reads as none. */
    void setFilterSource (std::function<MidiFilterList*()> source);
    MidiFilterList* getFilterList() const               { return filterSource != nullptr ? filterSource() : nullptr; }

    /** The entry the controls edit, or none. */
    MidiFilterEntry* getSelectedEntry() const;

    /** Appends a new entry and makes it the selected one. */
    void addEntry();

    void refresh();
    void setEntryControlsEnabled (bool shouldBeEnabled);

    juce::ListBox& getList() noexcept                   { return listBox; }
    juce::ToggleButton& getTypeToggle (int messageType);
    juce::ComboBox& getModeCombo() noexcept             { return modeCombo; }
    juce::Slider& getNumberSlider() noexcept            { return sliderMessageNr; }
    juce::Slider& getFromSlider() noexcept              { return sliderFrom; }
    juce::Slider& getToSlider() noexcept                { return sliderTo; }
    juce::TextButton& getAddButton() noexcept           { return addButton; }
    juce::TextButton& getRemoveButton() noexcept        { return removeButton; }
    juce::TextButton& getOkButton() noexcept            { return okButton; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool isRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void setupToggle (juce::ToggleButton& toggle, const char* name, const char* text, const char* tooltip);
    void setupSlider (juce::Slider& slider, const char* name);
    void setupLabel (juce::Label& label);
    void reloadList();

    std::function<MidiFilterList*()> filterSource;
    int selectedRow = -1;

    juce::ListBox listBox { "listBox", this };
    juce::ToggleButton toggleNoteOn, toggleNoteOff, toggleNoteOnOff, toggleController,
                       toggleProgram, togglePitch, toggleAfterTouch, toggleActiveSense;
    juce::Label labelMsgType { "labelMsgType", "Message Type:" };
    juce::TextButton addButton { "Add New" }, removeButton { "Remove" }, okButton { "Ok" };
    juce::ComboBox modeCombo { "modeCombo" };
    juce::Label labelMode { "labelMode", "Mode:" };
    juce::Slider sliderMessageNr { "sliderMessageNr" }, sliderFrom { "sliderFrom" }, sliderTo { "sliderTo" };
    juce::Label labelRange { "labelRange", "Range:" }, labelTo { "labelTo", "To" },
                labelMessageNr { "labelMessageNr", "Message Nr:" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFilterEditor)
};
