/*
 * Binds a text field and two buttons to whichever control getControl() currently returns.
 * controlChanged() pulls the address and learn state out of the control into the widgets, while
 * the listener callbacks push edits the other way. The rename switch belongs to the application
 * settings instead of a control, so it is read from there even when no OSC control is selected.
 */
#include "controllers/OSCcontrollerInputEditor.h"

#include "controllers/OSCcontroller.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

OSCcontrollerInputEditor::OSCcontrollerInputEditor()
{
    editAddress.setName ("editAddress");
    editAddress.setMultiLine (false);
    editAddress.setTooltip (TRANS ("This should be the address of the control, like \"/Mixer/Fader1\" or such"));
    editAddress.addListener (this);
    addAndMakeVisible (editAddress);

    learnButton.setName ("learnButton");
    learnButton.setButtonText (TRANS ("Learn"));
    // A click must not light the button by itself: buttonClicked() flips the flag in the control,
    // and controlChanged() shows that flag.
    learnButton.setClickingTogglesState (false);
    learnButton.addListener (this);
    addAndMakeVisible (learnButton);

    addressLabel.setName ("addressLabel");
    addressLabel.setText (TRANS ("OSC Address:"), juce::dontSendNotification);
    addressLabel.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    addressLabel.setJustificationType (juce::Justification::centredLeft);
    addressLabel.setEditable (false, false, false);
    addressLabel.setColour (juce::Label::textColourId, ThemeColours::text);
    addAndMakeVisible (addressLabel);

    renameButton.setName ("renameButton");
    renameButton.setButtonText (TRANS ("Learn Name"));
    renameButton.setTooltip (TRANS ("Rename the control to match the OSC Address"));
    renameButton.setColour (juce::ToggleButton::textColourId, ThemeColours::text);
    renameButton.addListener (this);
    addAndMakeVisible (renameButton);

    setSize (600, 400);
    controlChanged();
}

OSCcontrollerInputEditor::~OSCcontrollerInputEditor()
{
    editAddress.removeListener (this);
    learnButton.removeListener (this);
    renameButton.removeListener (this);
}

void OSCcontrollerInputEditor::controlChanged()
{
    // The cast gives null both for no control and for a control of another kind; either way the
    // fields are emptied and the whole editor is disabled.
    auto* osc = dynamic_cast<OSCcontrol*> (getControl());

    if (osc != nullptr)
    {
        // Passing false suppresses textEditorTextChanged(), which would otherwise write the text
        // straight back into the control.
        editAddress.setText (osc->getAddress(), false);
        learnButton.setToggleState (osc->isLearning(), juce::dontSendNotification);
    }
    else
    {
        editAddress.setText ({}, false);
        learnButton.setToggleState (false, juce::dontSendNotification);
    }

    setEnabled (osc != nullptr);
    // Counts as on until the user has stored a choice.
    renameButton.setToggleState (AppSettings::get().getBoolValue (IDs::renameOSCLearn, true), juce::dontSendNotification);
}

void OSCcontrollerInputEditor::textEditorTextChanged (juce::TextEditor&)
{
    if (auto* osc = dynamic_cast<OSCcontrol*> (getControl()))
        osc->setAddress (editAddress.getText());
}

void OSCcontrollerInputEditor::buttonClicked (juce::Button* button)
{
    if (button == &learnButton)
    {
        if (auto* control = getControl())
            control->toggleLearning();
    }
    else if (button == &renameButton)
    {
        // A ToggleButton has already flipped when its click arrives, so this stores the new state.
        AppSettings::get().setValue (IDs::renameOSCLearn, renameButton.getToggleState());
    }
}

void OSCcontrollerInputEditor::resized()
{
    addressLabel.setBounds (6, 11, 302, 24);
    editAddress.setBounds (10, 43, getWidth() - 20, 24);
    learnButton.setBounds (10, 75, 87, 24);
    renameButton.setBounds (105, 75, 150, 24);
}
