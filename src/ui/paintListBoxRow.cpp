/*
 * Paints one list row in layers, fills first and text last, so that the text stays readable over
 * both.
 */
#include "ui/paintListBoxRow.h"
#include "ui/OrvelleLookAndFeel.h"

void paintListBoxRow (const juce::String& text, int, juce::Graphics& g, int width, int height,
                      bool selected, juce::Colour background, juce::Colour textColour, int indent)
{
    const auto none = juce::Colours::transparentBlack;

    if (background != none)
        g.fillAll (background);

    if (selected)
    {
        g.fillAll (background == none ? ThemeColours::selection : ThemeColours::selection.withAlpha ((juce::uint8) 0x7f));
        g.setColour (juce::Colours::black);
    }
    else
    {
        g.setColour (textColour == none ? juce::Colours::white : textColour);
    }

    g.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    // With an indent of 3, a 200-wide row leaves 194 pixels for the text; longer text is squeezed
    // to 80 % of its width before it is shortened.
    g.drawFittedText (text, indent, 0, width - indent - 3, height, juce::Justification::centredLeft, 1, 0.8f);
}
