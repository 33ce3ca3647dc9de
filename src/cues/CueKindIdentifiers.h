#pragma once

#include "engine/Identifiers.h"

/** The names the cue kinds acting on processors, the tempo, MIDI and other cue lists
    store beside the common ones. Spelled as on disk.

    The properties of "MuteStates" are named by processor ids in decimal, names that
    XML does not allow: cue trees travel only in the binary value-tree form.
*/
namespace IDs
{
    inline const juce::Identifier enableProcessing { "enableProcessing" };
    inline const juce::Identifier bypass { "bypass" };
    inline const juce::Identifier TimeSigUpper { "TimeSigUpper" };
    inline const juce::Identifier TimeSigLower { "TimeSigLower" };
    inline const juce::Identifier MessageFormat { "MessageFormat" };
    inline const juce::Identifier outputId { "outputId" };
    inline const juce::Identifier ExtraMessages { "ExtraMessages" };
    inline const juce::String Extra { "Extra" };
    inline const juce::Identifier ExternalCueId { "ExternalCueId" };
    inline const juce::Identifier ExternalListId { "ExternalListId" };
    inline const juce::Identifier controlAction { "controlAction" };
    inline const juce::Identifier MidiProps { "MidiProps" };
    inline const juce::Identifier recallPatch { "recallPatch" };
    inline const juce::Identifier recallFilters { "recallFilters" };
    inline const juce::Identifier recallModifiers { "recallModifiers" };
    inline const juce::Identifier recallMute { "recallMute" };
    inline const juce::Identifier recallZones { "recallZones" };
    inline const juce::Identifier MuteStates { "MuteStates" };
}
