/*
 * Wraps a preset list in a titled panel of fixed initial size. The list box uses the preset list
 * itself as its model, so row content, painting and double-clicks are handled there.
 */
#include "controllers/ControllerMapPresetListBox.h"

#include "controllers/ControllerMapPresetList.h"
#include "ui/OrvelleLookAndFeel.h"

ControllerMapPresetListBox::ControllerMapPresetListBox (ControllerMapPresetList& list, const juce::String& controllableId)
    : presets (list),
      targetId (controllableId)
{
    setName ("mapPresetList");

    headLabel.setName ("headLabel");
    headLabel.setText ("Map Presets:", juce::dontSendNotification);
    headLabel.setFont (OrvelleLookAndFeel::makeFont (17.0f));
    headLabel.setJustificationType (juce::Justification::centredLeft);
    headLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    headLabel.setEditable (false);
    addAndMakeVisible (headLabel);

    listBox.setName ("listBox");
    listBox.setModel (&presets);
    addAndMakeVisible (listBox);

    buttonBar.setName ("buttonBar");
    addAndMakeVisible (buttonBar);

    // Setting the size calls resized(), which lays out the children added above.
    setSize (300, 350);
    listBox.updateContent();
}

ControllerMapPresetListBox::~ControllerMapPresetListBox()
{
    // The model is only borrowed, so the list box lets go of it before being destroyed.
    listBox.setModel (nullptr);
}

void ControllerMapPresetListBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff454545));
}

void ControllerMapPresetListBox::resized()
{
    const int w = getWidth(), h = getHeight();
    headLabel.setBounds (0, 3, 150, 24);
    // At 300 by 350 the list runs from y 28 to 315 and the bar from 318 to 350.
    listBox.setBounds (2, 28, w - 4, h - 63);
    buttonBar.setBounds (2, h - 32, w - 4, 32);
}
