#include "pluginwindows/ViewSetBar.h"

#include "pluginwindows/PluginWindowManager.h"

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

    constexpr int cellWidth = 30;
    const auto current = windowManager->getCurrentViewSetIndex();
    g.setFont (juce::Font (13.0f));

    for (int i = 0; i < windowManager->getNumViewSets() && (i + 1) * cellWidth <= getWidth(); ++i)
    {
        const juce::Rectangle<int> cell (i * cellWidth, 4, cellWidth - 3, getHeight() - 8);
        g.setColour (juce::Colour (i == current ? 0xff379bc0 : 0xff4a4a4a));
        g.fillRect (cell);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (i + 1), cell, juce::Justification::centred, false);
    }
}
