/*
 * Shows one control's mappings as a heading above the target tree. setControl moves the change
 * registration from the old control to the new one, then hands the new one to the tree. Later
 * change messages from that control renew the heading and rebuild the tree.
 */
#include "controllers/ControlMapEditor.h"

#include "controllers/ControllerEditor.h"
#include "ui/OrvelleLookAndFeel.h"

ControlMapEditor::ControlMapEditor (ControllerEditor& owner)
    : editor (owner),
      mapTree (owner.getControllerManager())
{
    setName ("controlMapEditor");

    controlLabel.setName ("controlLabel");
    // This prompt stands until the first setControl call; after that, having no control reads "No
    // Control Selected".
    controlLabel.setText ("Select Control To Map", juce::dontSendNotification);
    controlLabel.setFont (OrvelleLookAndFeel::makeFont (20.0f));
    controlLabel.setJustificationType (juce::Justification::centredLeft);
    controlLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    controlLabel.setEditable (false);
    addAndMakeVisible (controlLabel);
    addAndMakeVisible (mapTree);

    setSize (600, 400);
}

ControlMapEditor::~ControlMapEditor()
{
    if (auto* c = control.get())
        c->removeChangeListener (this);
}

void ControlMapEditor::setControl (QvControl* newControl)
{
    // Unregistering first also covers being given the same control twice, which ends with a single
    // registration.
    if (auto* previous = control.get())
        previous->removeChangeListener (this);

    control = newControl;

    if (newControl != nullptr)
    {
        newControl->addChangeListener (this);
        controlLabel.setText ("Mapping For " + newControl->getName(), juce::dontSendNotification);
    }
    else
    {
        controlLabel.setText ("No Control Selected", juce::dontSendNotification);
    }

    mapTree.setCurrentControl (newControl);
    // With no control there is nothing to map, so the tree takes no clicks.
    mapTree.setEnabled (newControl != nullptr);
}

void ControlMapEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The name is read again because it may be what changed.
    if (auto* c = control.get())
        controlLabel.setText ("Mapping For " + c->getName(), juce::dontSendNotification);

    mapTree.rebuild();
}

void ControlMapEditor::resized()
{
    controlLabel.setBounds (2, 0, getWidth() - 2, 32);
    // At 600 by 400 the tree is 596 by 366, which leaves 2 pixels at the left, right and bottom.
    mapTree.setBounds (2, 32, getWidth() - 4, getHeight() - 34);
}
