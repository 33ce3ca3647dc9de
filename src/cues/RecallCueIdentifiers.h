#pragma once

#include "engine/Identifiers.h"

/** The names the snapshot, controller map, view set, workspace and comment cues store
    beside the common cue properties. Spelled as on disk. */
namespace IDs
{
    inline const juce::Identifier GlobalSnapshotId { "GlobalSnapshotId" };
    inline const juce::Identifier SnapshotId { "SnapshotId" };
    inline const juce::Identifier LoadChunks { "LoadChunks" };
    inline const juce::Identifier Filter { "Filter" };
    inline const juce::Identifier state { "state" };
    inline const juce::Identifier viewSetId { "viewSetId" };
    inline const juce::Identifier workspaceId { "workspaceId" };
    inline const juce::Identifier Comment { "Comment" };
}
