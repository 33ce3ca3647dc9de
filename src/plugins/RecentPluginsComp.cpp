/*
 * Fills a grid from the stored recent identifiers and turns a click in it into a closed call-out
 * box. The grid broadcasts a change, the strip checks that a cell was chosen, tells its owner
 * through onChosen and then ends the box's modal run.
 */
#include "plugins/RecentPluginsComp.h"

#include "plugins/PluginManager.h"
#include "plugins/PluginMenuComponent.h"
#include "ui/OrvelleLookAndFeel.h"

using namespace juce;

RecentPluginsComp::RecentPluginsComp (PluginManager& pluginManager)
{
    grid.setName ("plugList");
    addAndMakeVisible (grid);

    label.setName ("recentLabel");
    label.setText (TRANS ("Recent:"), dontSendNotification);
    label.setFont (OrvelleLookAndFeel::makeFont (18.0f));
    label.setJustificationType (Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (Label::textColourId, Colours::white);
    label.setColour (TextEditor::textColourId, Colours::black);
    label.setColour (TextEditor::backgroundColourId, Colours::transparentBlack);
    addAndMakeVisible (label);

    const auto recent = pluginManager.getRecentPlugins();
    auto& known = pluginManager.getKnownPluginList();

    for (auto& identifier : recent)
        if (auto description = known.getTypeForIdentifierString (identifier))
            grid.addPlugin (*description);

    grid.addChangeListener (this);
    setSize (600, 400);
}

RecentPluginsComp::~RecentPluginsComp()
{
    grid.removeChangeListener (this);
}

void RecentPluginsComp::paint (Graphics& g)
{
    g.fillAll (Colour (0xff313131));
}

void RecentPluginsComp::resized()
{
    const int w = getWidth(), h = getHeight();
    grid.setBounds (1, 22, w - 2, h - 23);

    // A fifth of the height left after 30 pixels, capped by the width: at 600 x 400 it is min
    // (592, 74) = 74. The width is replaced below, so the order of the two calls matters.
    const int side = jmin (w - 8, (h - 30) / 5);

    if (side > 0)
        grid.setCellSize (side, side);

    label.setBounds (1, 0, 150, 24);

    // one column as wide as the grid
    grid.setCellWidth (grid.getWidth() - 2);
}

void RecentPluginsComp::changeListenerCallback (ChangeBroadcaster*)
{
    // A change without a chosen cell must not close the box as a pick.
    if (grid.getChosenPlugin() == nullptr)
        return;

    if (onChosen)
        onChosen();

    PluginMenuComponent::closeAsPick (this);
}
