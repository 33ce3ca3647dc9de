#include "views/ViewBar.h"

#include "engine/QvProcessorBase.h"
#include "pluginwindows/PluginWindowManager.h"

ViewBar::ViewBar (PluginWindowManager& windows, DataModule& dm)
    : pluginWindowManager (windows),
      dataModule (dm)
{
    setName ("viewBar");
}

ViewBar::~ViewBar() = default;

void ViewBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* processor = pluginWindowManager.getSelectedProcessor();
    selectedName = processor != nullptr ? processor->getName() : juce::String();
    repaint();
}

void ViewBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2a2a));
    g.setColour (juce::Colours::lightgrey);
    g.drawText (selectedName, getLocalBounds().reduced (8, 0), juce::Justification::centredLeft, true);
}
