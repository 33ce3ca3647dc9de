/*
 * Shows the entries of a filter list on the right and edits the selected one with the controls on
 * the left. Control callbacks write straight into the entry and then reload the list, whose rows
 * are painted from the entries' descriptions. In the other direction, a change of selection runs
 * refresh, which copies the entry into the controls without notifying, so that loading never
 * counts as an edit. The two directions share selectedRow, where -1 stands for no selection; the
 * list and the entry are looked up again in each callback.
 */
#include "pluginwindows/MidiFilterEditor.h"

#include "engine/MidiFilterList.h"
#include "ui/paintListBoxRow.h"

MidiFilterEditor::MidiFilterEditor()
{
    listBox.setRowHeight (20);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff2b2b2b));
    addAndMakeVisible (listBox);

    setupToggle (toggleNoteOn, "toggleNoteOn", "Note On", "Sent when key is pressed");
    setupToggle (toggleNoteOff, "toggleNoteOff", "Note Off", "Sent when key is released");
    setupToggle (toggleNoteOnOff, "toggleNoteOnOff", "Note On & Off", "Sent when key is changed");
    setupToggle (toggleController, "toggleController", "Controller", "Sent when a controller is changed");
    setupToggle (toggleProgram, "toggleProgram", "Program Change", "Sent to change preset on a device");
    setupToggle (togglePitch, "togglePitch", "Pitch Wheel", nullptr);
    setupToggle (toggleAfterTouch, "toggleAfterTouch", "Aftertouch", nullptr);
    setupToggle (toggleActiveSense, "toggleActiveSense", "Active Sense",
                 "Some devices send this message to let other devices know that there is still a good MIDI connection between the two");

    // These labels got their untranslated text as members; setupLabel swaps it for the
    // translation.
    for (auto* label : { &labelMsgType, &labelMode, &labelRange, &labelTo, &labelMessageNr })
        setupLabel (*label);

    addButton.setName ("AddButton");
    addButton.setTooltip (TRANS ("Add a new filter with the current settings"));
    removeButton.setName ("RemoveButton");
    removeButton.setTooltip (TRANS ("Remove selected filter"));
    okButton.setName ("okButton");
    okButton.setTooltip (TRANS ("Close filter editor"));

    for (auto* b : { &addButton, &removeButton, &okButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    modeCombo.setEditableText (false);
    modeCombo.setTooltip (TRANS ("Change how the message is filtered"));
    // The ids start at 1 because JUCE keeps 0 for "nothing selected". The rest of the class works
    // with the item index, 0 to 2, and stores it as the entry's filter mode, so the order of the
    // items must match the mode values.
    modeCombo.addItem (TRANS ("Specific"), 1);
    modeCombo.addItem (TRANS ("Range"), 2);
    modeCombo.addItem (TRANS ("All"), 3);
    modeCombo.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    modeCombo.addListener (this);
    addAndMakeVisible (modeCombo);

    setupSlider (sliderMessageNr, "sliderMessageNr");
    setupSlider (sliderFrom, "sliderFrom");
    setupSlider (sliderTo, "sliderTo");

    setSize (600, 300);
    // No source is set yet, so this finds no entry and starts with the entry controls disabled.
    refresh();
}

MidiFilterEditor::~MidiFilterEditor()
{
    // Detaches the list box first, so that it can't ask for rows while this object, which is its
    // model, is being taken apart.
    listBox.setModel (nullptr);
}

void MidiFilterEditor::setupToggle (juce::ToggleButton& toggle, const char* name, const char* text, const char* tooltip)
{
    toggle.setName (name);
    toggle.setButtonText (TRANS (text));
    // The shared group id makes the type toggles exclusive: switching one on switches the others
    // off.
    toggle.setRadioGroupId (1);
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xfff2f2f2));

    if (tooltip != nullptr)
        toggle.setTooltip (TRANS (tooltip));

    toggle.addListener (this);
    addAndMakeVisible (toggle);
}

void MidiFilterEditor::setupSlider (juce::Slider& slider, const char* name)
{
    slider.setName (name);
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 30, 20);
    // Whole steps from 0 to 127, the range of a MIDI data byte.
    slider.setRange (0.0, 127.0, 1.0);
    slider.setTooltip (TRANS ("Set the message number to filter"));
    slider.addListener (this);
    addAndMakeVisible (slider);
}

void MidiFilterEditor::setupLabel (juce::Label& label)
{
    label.setText (TRANS (label.getText()), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (0xfff2f2f2));
    addAndMakeVisible (label);
}

juce::ToggleButton& MidiFilterEditor::getTypeToggle (int messageType)
{
    // The position in this array is the message type stored in an entry, so a new or moved type
    // has to change here too. The index is limited to the array: -1 gives Note On and 9 gives
    // Active Sense. Callers for whom an unknown type matters must test it first, as refresh does.
    juce::ToggleButton* toggles[] = { &toggleNoteOn, &toggleNoteOff, &toggleNoteOnOff, &toggleController,
                                      &toggleProgram, &togglePitch, &toggleAfterTouch, &toggleActiveSense };
    return *toggles[juce::jlimit (0, 7, messageType)];
}

//==============================================================================
void MidiFilterEditor::setFilterList (MidiFilterList* list)
{
    // Null becomes an empty function, which getFilterList reads as no list. Otherwise the raw
    // pointer is captured, so the caller must keep the list alive while the editor uses it;
    // setFilterSource suits lists that may go earlier.
    setFilterSource (list != nullptr ? std::function<MidiFilterList*()> ([list] { return list; })
                                     : std::function<MidiFilterList*()>());
}

void MidiFilterEditor::setFilterSource (std::function<MidiFilterList*()> source)
{
    filterSource = std::move (source);
    // Cleared before the refresh, or the controls would load whatever entry has the same row in
    // the new list.
    selectedRow = -1;
    refresh();
    reloadList();
}

MidiFilterEntry* MidiFilterEditor::getSelectedEntry() const
{
    auto* list = getFilterList();
    // Relies on getEntry returning null for a row that isn't in the list, which covers -1 as well
    // as a row removed elsewhere.
    return list != nullptr ? list->getEntry (selectedRow) : nullptr;
}

void MidiFilterEditor::reloadList()
{
    // updateContent picks up a changed number of rows. The repaint is for edits that keep the
    // number but change a row's description.
    listBox.updateContent();
    listBox.repaint();
}

void MidiFilterEditor::setEntryControlsEnabled (bool shouldBeEnabled)
{
    for (int type = 0; type < MidiFilterEntry::numMessageTypes; ++type)
        getTypeToggle (type).setEnabled (shouldBeEnabled);

    // The add and Ok buttons and the list aren't included: with nothing selected the user must
    // still be able to add an entry, pick one or close the dialog.
    for (auto* c : std::initializer_list<juce::Component*> { &modeCombo, &sliderMessageNr, &sliderFrom, &sliderTo, &removeButton })
        c->setEnabled (shouldBeEnabled);
}

void MidiFilterEditor::refresh()
{
    auto* entry = getSelectedEntry();

    if (entry == nullptr)
    {
        // With no entry, Note On is shown as a neutral choice and everything that edits is
        // disabled. The sliders and the mode keep their last values and visibility.
        toggleNoteOn.setToggleState (true, juce::dontSendNotification);
        setEntryControlsEnabled (false);
        return;
    }

    setEntryControlsEnabled (true);

    // Each value is read once into a local, so the range checks and the code after them see the
    // same number.
    const int type = entry->messageType.load();
    const int mode = entry->filterMode.load();

    // An unknown type leaves the toggles as they are, where getTypeToggle alone would light the
    // first or the last one.
    if (juce::isPositiveAndBelow (type, (int) MidiFilterEntry::numMessageTypes))
        getTypeToggle (type).setToggleState (true, juce::dontSendNotification);

    modeCombo.setSelectedItemIndex (mode, juce::dontSendNotification);
    sliderMessageNr.setValue (entry->msgNumber.load(), juce::dontSendNotification);
    sliderFrom.setValue (entry->rangeStart.load(), juce::dontSendNotification);
    sliderTo.setValue (entry->rangeEnd.load(), juce::dontSendNotification);

    // "Specific" shows the single number, "Range" shows From and To, and "All" hides both groups,
    // since no number applies. A mode outside these three leaves the visibility unchanged.
    if (mode >= MidiFilterEntry::singleNumber && mode <= MidiFilterEntry::allNumbers)
    {
        const bool single = mode == MidiFilterEntry::singleNumber;
        const bool range = mode == MidiFilterEntry::numberRange;

        sliderMessageNr.setVisible (single);
        labelMessageNr.setVisible (single);

        for (auto* c : std::initializer_list<juce::Component*> { &sliderFrom, &sliderTo, &labelRange, &labelTo })
            c->setVisible (range);
    }
}

void MidiFilterEditor::addEntry()
{
    auto* list = getFilterList();

    if (list == nullptr)
        return;

    list->addEntry (MidiFilterEntry());
    // The new entry is the last one: with two entries before, the count is now 3 and the row 2.
    // The row must be set before refresh, which loads the controls from it. The list box's own
    // selection isn't touched here; buttonClicked does that afterwards.
    selectedRow = list->getNumEntries() - 1;
    reloadList();
    refresh();
}

//==============================================================================
int MidiFilterEditor::getNumRows()
{
    auto* list = getFilterList();
    return list != nullptr ? list->getNumEntries() : 0;
}

void MidiFilterEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isRowSelected)
{
    auto* list = getFilterList();

    // A list box may ask for rows past the end of the list, and the list itself may be gone, so a
    // row without an entry is left unpainted.
    if (auto* entry = list != nullptr ? list->getEntry (row) : nullptr)
        paintListBoxRow (entry->getDescription(), row, g, width, height, isRowSelected);
}

void MidiFilterEditor::selectedRowsChanged (int lastRowSelected)
{
    auto* list = getFilterList();
    // Deselecting reports -1, which has no entry and so ends as "none"; refresh then disables the
    // controls.
    selectedRow = list != nullptr && list->getEntry (lastRowSelected) != nullptr ? lastRowSelected : -1;
    refresh();
}

void MidiFilterEditor::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
    {
        addEntry();
        // Brings the list box's highlight in line with the row that addEntry chose.
        listBox.selectRow (selectedRow);
    }
    else if (button == &removeButton)
    {
        const int row = listBox.getSelectedRow();
        auto* list = getFilterList();

        if (list != nullptr && list->getEntry (row) != nullptr)
        {
            list->removeEntry (row);
            // The list box must learn the new row count before a row is selected in it.
            listBox.updateContent();

            // The entry above the removed one is selected next: removing row 2 selects row 1,
            // while removing row 0 selects nothing, even if entries remain.
            if (row > 0)
                listBox.selectRow (row - 1);
            else
                listBox.deselectAllRows();

            // Set directly as well, because the list box calls selectedRowsChanged just when its
            // own selection changes, and the controls must leave the removed entry in any case.
            selectedRow = row > 0 ? row - 1 : -1;
            refresh();
        }
    }
    else if (button == &okButton)
    {
        // The editor normally sits inside a dialog window, so the modal component is usually a
        // parent. The test keeps Ok from closing a modal component that doesn't hold this editor.
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            if (modal == this || modal->isParentOf (this))
                modal->exitModalState (1);
    }
    else if (auto* entry = getSelectedEntry())
    {
        for (int type = 0; type < MidiFilterEntry::numMessageTypes; ++type)
            if (button == &getTypeToggle (type) && button->getToggleState())
                entry->messageType = type;
    }

    reloadList();
}

void MidiFilterEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &modeCombo)
        return;

    if (auto* entry = getSelectedEntry())
    {
        const int mode = modeCombo.getSelectedItemIndex();

        // The index is -1 when no item is selected, and that must not be stored as a mode.
        if (mode >= 0)
            entry->filterMode = mode;
    }

    // A new mode changes which sliders are visible, so the controls are refreshed as well as the
    // list.
    refresh();
    reloadList();
}

void MidiFilterEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* entry = getSelectedEntry();

    if (entry == nullptr)
        return;

    const int value = juce::roundToInt (slider->getValue());

    if (slider == &sliderMessageNr)
        entry->msgNumber = value;
    else if (slider == &sliderFrom)
        entry->rangeStart = value;
    else if (slider == &sliderTo)
        entry->rangeEnd = value;

    // A number changes the row's description at most, not which controls show, so reloading the
    // list is enough.
    reloadList();
}

//==============================================================================
void MidiFilterEditor::resized()
{
    // The list takes all the width right of x 276, 324 pixels at the initial width of 600. The
    // controls on the left stay fixed except for Ok, which follows the bottom edge.
    listBox.setBounds (276, 0, getWidth() - 276, getHeight());
    labelMsgType.setBounds (0, 0, 150, 24);

    const int ys[] = { 24, 40, 56, 72, 88, 104, 120, 136 };
    // Top to bottom in the order of getTypeToggle, with one y position in ys for each toggle.
    juce::ToggleButton* inOrder[] = { &toggleNoteOn, &toggleNoteOff, &toggleNoteOnOff, &toggleController,
                                      &toggleProgram, &togglePitch, &toggleAfterTouch, &toggleActiveSense };

    for (int i = 0; i < 8; ++i)
        inOrder[i]->setBounds (8, ys[i], 150, 20);

    labelMode.setBounds (0, 152, 150, 24);
    modeCombo.setBounds (8, 176, 112, 24);
    labelMessageNr.setBounds (128, 152, 80, 24);
    sliderMessageNr.setBounds (136, 176, 64, 24);
    labelRange.setBounds (0, 200, 64, 24);
    sliderFrom.setBounds (8, 224, 64, 24);
    labelTo.setBounds (80, 224, 24, 24);
    sliderTo.setBounds (112, 224, 64, 24);
    addButton.setBounds (192, 21, 77, 24);
    removeButton.setBounds (192, 49, 77, 24);
    okButton.setBounds (6, getHeight() - 32, 62, 24);
}

void MidiFilterEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3b3b3b));
}
