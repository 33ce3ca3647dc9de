#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The row background of the program's tables: the selection colour or the dark
    background, a black line along the bottom, and white left as the colour for the
    cell text that follows. Every row alike; the row number is not used. */
void paintTableRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool selected);
