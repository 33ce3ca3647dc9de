#include "engine/DebugLog.h"

void writeToDebugLog (const juce::String&)
{
}
