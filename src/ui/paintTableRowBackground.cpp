#include "ui/paintTableRowBackground.h"

void paintTableRowBackground (juce::Graphics& g, int, int width, int height, bool selected)
{
    g.fillAll (juce::Colour (selected ? 0xffa9b3c2 : 0xff212125));
    g.setColour (juce::Colours::black);
    g.drawLine (0.0f, (float) height, (float) width, (float) height);
    g.setColour (juce::Colours::white);
}
