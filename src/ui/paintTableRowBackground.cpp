/*
 * Paints a table row's fill and bottom rule, and leaves the graphics context set for the text
 * drawn next.
 */
#include "ui/paintTableRowBackground.h"
#include "ui/ThemeColours.h"

void paintTableRowBackground (juce::Graphics& g, int, int width, int height, bool selected)
{
    g.fillAll (selected ? ThemeColours::selection : ThemeColours::darkBackground);
    g.setColour (juce::Colours::black);
    g.drawLine (0.0f, (float) height, (float) width, (float) height);
    g.setColour (juce::Colours::white);
}
