#pragma once

#include <juce_core/juce_core.h>

/** Appends one line to the debug log when the log is open; does nothing otherwise.
    Never call it from the audio thread. */
void writeToDebugLog (const juce::String& line);
