#include "pluginwindows/ViewSetBar.h"

#include "pluginwindows/PluginWindowManager.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

ViewSetBar::ViewSetBar (PluginWindowManager* manager)
    : windowManager (manager)
{
    setName ("viewSetBar");

    if (windowManager != nullptr)
        windowManager->addChangeListener (this);
}

ViewSetBar::~ViewSetBar()
{
    if (windowManager != nullptr)
        windowManager->removeChangeListener (this);
}

void ViewSetBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void ViewSetBar::paint (juce::Graphics& g)
{
    if (windowManager == nullptr)
        return;

    // On a narrow window the strip is narrow too; the first set still shows.
    const auto cellWidth = juce::jmin (30, getWidth());

    if (cellWidth < 10)
        return;
    const auto current = windowManager->getCurrentViewSetIndex();
    g.setFont (OrvelleLookAndFeel::makeFont (13.0f));

    for (int i = 0; i < windowManager->getNumViewSets() && (i + 1) * cellWidth <= getWidth(); ++i)
    {
        const juce::Rectangle<int> cell (i * cellWidth, 4, cellWidth - 3, getHeight() - 8);
        g.setColour (i == current ? ThemeColours::highlight : ThemeColours::editorBackground);
        g.fillRect (cell);
        g.setColour (ThemeColours::text);
        g.drawText (juce::String (i + 1), cell, juce::Justification::centred, false);
    }
}
