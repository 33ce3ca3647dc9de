/*
 * Shows a MIDI controller's name and devices and writes them back when OK is clicked. The
 * constructor fills the device boxes; setValues() then selects entries in them and stores the
 * controller pointer. Edits stay in the widgets until buttonClicked() reads them through
 * getName(), getInputId() and getOutputId(), the same getters a caller uses when no controller is
 * attached.
 */
#include "controllers/MidiControllerSettings.h"

#include "app/DataModule.h"
#include "controllers/MidiController.h"
#include "engine/AudioCore.h"
#include "engine/MidiHandler.h"
#include "ui/MidiInputDeviceTableModel.h"
#include "ui/MidiOutputDeviceTableModel.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace
{
    void setUpLabel (juce::Label& label, const juce::String& text)
    {
        // Callers pass the untranslated text, because it is the key for the translation lookup
        // here.
        label.setText (TRANS (text), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, ThemeColours::text);
    }

    void setUpDeviceBox (juce::ComboBox& box, const juce::String& name)
    {
        box.setName (name);
        box.setEditableText (false);
        box.setJustificationType (juce::Justification::centredLeft);
        box.setTextWhenNothingSelected ({});
        box.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    }

    // "No Device Selected" is -1, and so is a box with nothing chosen.
    int selectedDevice (const juce::ComboBox& box)
    {
        // A combo box reports 0 when nothing is selected, so 0 becomes -1; other ids pass through,
        // for example 3 stays 3 and -1 stays -1.
        const int id = box.getSelectedId();
        return id != 0 ? id : -1;
    }
}

MidiControllerSettings::MidiControllerSettings (DataModule& module, bool showSaveButton)
    : dataModule (module)
{
    nameEditor.setName ("controllerName");
    nameEditor.setMultiLine (false);
    nameEditor.setText (TRANS ("New Midi Controller"), false);
    addAndMakeVisible (nameEditor);

    nameLabel.setName ("nameLabel");
    setUpLabel (nameLabel, "Controller Name:");
    addAndMakeVisible (nameLabel);

    setUpDeviceBox (inputBox, "cmbMidiInput");
    inputBox.addListener (this);
    addAndMakeVisible (inputBox);

    setUpDeviceBox (outputBox, "cmbMidiOutput");
    outputBox.addListener (this);
    addAndMakeVisible (outputBox);

    inputLabel.setName ("inputLabel");
    setUpLabel (inputLabel, "Input Device:");
    addAndMakeVisible (inputLabel);

    outputLabel.setName ("outputLabel");
    setUpLabel (outputLabel, "Output Device:");
    addAndMakeVisible (outputLabel);

    // OK is handled here, so that the values are applied before the dialog ends;
    // Cancel keeps the pair's own handling.
    okButtons.setName ("okButtons");
    okButtons.getOkButton().removeListener (&okButtons);
    okButtons.getOkButton().addListener (this);
    addAndMakeVisible (okButtons);

    saveButton.setName ("saveButton");
    saveButton.setButtonText (TRANS ("Save To File"));
    saveButton.setTooltip (TRANS ("Save the hardware setup to a file so you can use it again in other projects"));
    saveButton.addListener (this);
    // Added hidden, since addAndMakeVisible() would show it; setVisible() then follows the
    // constructor argument.
    addChildComponent (saveButton);
    saveButton.setVisible (showSaveButton);

    // Without an audio core the MIDI handler is not asked for devices. Both boxes then stay empty
    // and both id getters return -1.
    if (dataModule.getAudioCore() != nullptr)
    {
        auto& handler = dataModule.getMidiHandler();
        MidiInputDeviceTableModel::fillDeviceComboBox (handler.getInputDeviceList(), inputBox);
        MidiOutputDeviceTableModel::fillDeviceComboBox (handler.getOutputDeviceList(), outputBox);
    }

    setSize (400, 300);
}

MidiControllerSettings::~MidiControllerSettings()
{
    inputBox.removeListener (this);
    outputBox.removeListener (this);
    okButtons.getOkButton().removeListener (this);
    saveButton.removeListener (this);
}

void MidiControllerSettings::setValues (const juce::String& name, int inputId, int outputId, MidiController* newController)
{
    // The boxes must already hold their items: an id that is not in a box leaves it with no valid
    // selection, which the getters report as -1. Passing a null controller detaches the panel from
    // any controller.
    nameEditor.setText (name, false);
    inputBox.setSelectedId (inputId, juce::sendNotificationAsync);
    outputBox.setSelectedId (outputId, juce::sendNotificationAsync);
    controller = newController;
}

juce::String MidiControllerSettings::getName() const
{
    return nameEditor.getText();
}

int MidiControllerSettings::getInputId() const
{
    return selectedDevice (inputBox);
}

int MidiControllerSettings::getOutputId() const
{
    return selectedDevice (outputBox);
}

// A new selection needs no action here, because OK reads both boxes.
void MidiControllerSettings::comboBoxChanged (juce::ComboBox*)
{
}

void MidiControllerSettings::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        // Saves what the controller holds at this moment; edits in the fields join it only after
        // OK.
        if (controller != nullptr)
            controller->saveToFileWithDialog();
    }
    else if (button == &okButtons.getOkButton())
    {
        // With no controller attached, OK just closes the dialog with result 1, and the typed
        // values remain readable through the getters.
        if (controller != nullptr)
        {
            controller->setName (getName());
            controller->setInputDevice (getInputId());
            controller->setOutputDevice (getOutputId());
        }

        if (auto* top = getTopLevelComponent())
            top->exitModalState (1);
    }
}

void MidiControllerSettings::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3b3b3b));
}

void MidiControllerSettings::resized()
{
    const int w = getWidth(), h = getHeight();
    nameLabel.setBounds (2, 8, w - 4, 24);
    nameEditor.setBounds (10, 32, w - 20, 24);
    inputLabel.setBounds (2, 56, w - 4, 24);
    inputBox.setBounds (10, 80, w - 20, 24);
    outputLabel.setBounds (2, 104, w - 4, 24);
    outputBox.setBounds (10, 128, w - 20, 24);
    saveButton.setBounds (10, 168, 150, 24);
    // Anchored to the bottom right corner: at 400 by 300 the pair starts at (170, 255) and ends at
    // x = 395, 5 pixels from the edge.
    okButtons.setBounds (w - 230, h - 45, 225, 38);
}
