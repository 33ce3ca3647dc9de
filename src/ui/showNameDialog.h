#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Asks for a name in a modal box with one text editor ("NameBox") holding the
    current name, "OK" (Return) and "Cancel" (Escape). True with the typed name (which
    may be empty) in name on OK; false with name untouched otherwise. Title and label
    come translated from the caller. Goes through WidgetPrompts. Message thread. */
bool showNameDialog (const juce::String& title, const juce::String& label, juce::String& name);
