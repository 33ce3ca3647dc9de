#include "controllers/ControllerMapListComp.h"

#include "controllers/ControllerManager.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace
{
    constexpr int rowHeight = 22;
}

ControllerMapListComp::ControllerMapListComp (ControllerManager& m)
    : manager (m)
{
    setName ("controllerMapList");
    list.setName ("mapList");
    list.setModel (this);
    list.setRowHeight (rowHeight);
    addAndMakeVisible (list);

    manager.addChangeListener (this);
    showActiveMap();
    setSize (200, juce::jlimit (rowHeight, 10 * rowHeight, manager.getNumControllerMaps() * rowHeight) + 4);
}

ControllerMapListComp::~ControllerMapListComp()
{
    manager.removeChangeListener (this);
    list.setModel (nullptr);
}

void ControllerMapListComp::resized()
{
    list.setBounds (getLocalBounds().reduced (2));
}

int ControllerMapListComp::getNumRows()
{
    return manager.getNumControllerMaps();
}

void ControllerMapListComp::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (ThemeColours::selection);

    g.setColour (rowIsSelected ? ThemeColours::outline : ThemeColours::text);
    g.setFont (OrvelleLookAndFeel::makeFont (13.0f));
    g.drawText (manager.getControllerMapName (row), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

void ControllerMapListComp::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    manager.setActiveMap (row);
}

void ControllerMapListComp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    list.updateContent();
    showActiveMap();
}

void ControllerMapListComp::showActiveMap()
{
    const auto active = manager.getActiveMapIndex();

    if (active >= 0)
        list.selectRow (active, true, true);
    else
        list.deselectAllRows();

    list.repaint();
}
