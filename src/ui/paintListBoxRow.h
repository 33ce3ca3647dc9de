#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The row painter of the program's lists: the background (transparent black for
    none), the selection over it (half-transparent over a background) with black text,
    else the text colour (white for transparent black), and the text one line from
    the indent. The row number is not used. */
void paintListBoxRow (const juce::String& text, int rowNumber, juce::Graphics& g, int width, int height,
                      bool selected, juce::Colour background = juce::Colours::transparentBlack,
                      juce::Colour textColour = juce::Colours::transparentBlack, int indent = 3);
