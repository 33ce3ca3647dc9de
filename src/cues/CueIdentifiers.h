#pragma once

#include "engine/Identifiers.h"

/** The names the cue engine stores beside the common ones: the MIDI trigger record, the
    list's properties and the project's MIDI Show Control settings. Spelled as on disk. */
namespace IDs
{
    inline const juce::Identifier MidiTrigger { "MidiTrigger" };
    inline const juce::Identifier active { "active" };
    inline const juce::Identifier cueId { "cueId" };
    inline const juce::Identifier triggerMessage { "triggerMessage" };
    inline const juce::Identifier tempTree { "tempTree" };
    inline const juce::Identifier CueList { "CueList" };
    inline const juce::Identifier MidiTriggerDeviceId { "MidiTriggerDeviceId" };
    inline const juce::Identifier ShowMode { "ShowMode" };
    inline const juce::Identifier ArmedMidi { "ArmedMidi" };
    inline const juce::Identifier ListNumber { "ListNumber" };
    inline const juce::Identifier MSCenabled { "MSCenabled" };
    inline const juce::Identifier MSCid { "MSCid" };
    inline const juce::Identifier CueListWindowState { "CueListWindowState" };
    // What the cue-list windows show: the tree's open rows, scroll and selection, and the
    // list the live view shows.
    inline const juce::Identifier CueListOpennessState { "CueListOpennessState" };
    inline const juce::Identifier SelectedLiveListId { "SelectedLiveListId" };
}
