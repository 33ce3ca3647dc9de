/*
 * Turns a stored or requested type id into a new cue object through one switch. The cue comes back
 * in its constructor state and owned by the caller; CueGroup::loadFromTree() then places it among
 * its children and has it read its stored values. An id therefore has to keep its kind, or stored
 * projects would come back with cues of another type.
 */
#include "cues/CueFactory.h"

#include "cues/CueGroup.h"

// Headers of the cue kinds, in type id order.
#include "cues/PluginSnapshotCue.h"
#include "cues/GlobalSnapshotCue.h"
#include "cues/AudioRouteCue.h"
#include "cues/GainChangeCue.h"
#include "cues/PluginStateCue.h"
#include "cues/TempoChangeCue.h"
#include "cues/MidiSendCue.h"
#include "cues/MidiRouteCue.h"
#include "cues/MidiMuteCue.h"
#include "cues/CueControlCue.h"
#include "cues/CommentCue.h"
#include "cues/WorkspaceCue.h"
#include "cues/ViewSetCue.h"
#include "cues/ControllerMapCue.h"
#include "cues/AudioCue.h"

std::unique_ptr<Cue> CueFactory::createCue (int typeId)
{
    // Each kind's constructor sets its own type id. A kind is added here, one case
    // each, when it exists; the ids without a case make nothing.
    switch (typeId)
    {
        case plainCue:              return std::make_unique<Cue> (plainCue);

        // Comes back without children; it fills itself through loadFromTree(), which calls this
        // function again for each stored child, so nested groups are rebuilt level by level.
        case group:                 return std::make_unique<CueGroup>();

        case pluginSnapshotCue:     return std::make_unique<PluginSnapshotCue>();

        case globalSnapshotCue:     return std::make_unique<GlobalSnapshotCue>();

        case audioRouteCue:         return std::make_unique<AudioRouteCue>();

        case gainChangeCue:         return std::make_unique<GainChangeCue>();

        case pluginStateCue:        return std::make_unique<PluginStateCue>();

        case tempoChangeCue:        return std::make_unique<TempoChangeCue>();

        case midiSendCue:           return std::make_unique<MidiSendCue>();

        case midiRouteCue:          return std::make_unique<MidiRouteCue>();

        case midiMuteCue:           return std::make_unique<MidiMuteCue>();

        case cueControlCue:         return std::make_unique<CueControlCue>();

        case commentCue:            return std::make_unique<CommentCue>();

        case workspaceCue:          return std::make_unique<WorkspaceCue>();

        case viewSetCue:            return std::make_unique<ViewSetCue>();

        case controllerMapCue:      return std::make_unique<ControllerMapCue>();

        case audioCue:              return std::make_unique<AudioCue>();

        default:                    break;
    }

    // The empty pointer is a normal result: addSubCue() turns it into a null return, and the
    // loading group skips that entry.
    return {};
}
