#include "cues/CueFactory.h"

#include "cues/CueGroup.h"

// Headers of the cue kinds, in type id order.
#include "cues/AudioRouteCue.h"
#include "cues/GainChangeCue.h"
#include "cues/PluginStateCue.h"
#include "cues/TempoChangeCue.h"
#include "cues/MidiSendCue.h"
#include "cues/MidiRouteCue.h"
#include "cues/MidiMuteCue.h"
#include "cues/CueControlCue.h"

std::unique_ptr<Cue> CueFactory::createCue (int typeId)
{
    // Each kind's constructor sets its own type id. A kind is added here, one case
    // each, when it exists; the ids without a case make nothing.
    switch (typeId)
    {
        case plainCue:              return std::make_unique<Cue> (plainCue);

        case group:                 return std::make_unique<CueGroup>();

        case pluginSnapshotCue:     break;

        case globalSnapshotCue:     break;

        case audioRouteCue:         return std::make_unique<AudioRouteCue>();

        case gainChangeCue:         return std::make_unique<GainChangeCue>();

        case pluginStateCue:        return std::make_unique<PluginStateCue>();

        case tempoChangeCue:        return std::make_unique<TempoChangeCue>();

        case midiSendCue:           return std::make_unique<MidiSendCue>();

        case midiRouteCue:          return std::make_unique<MidiRouteCue>();

        case midiMuteCue:           return std::make_unique<MidiMuteCue>();

        case cueControlCue:         return std::make_unique<CueControlCue>();

        case commentCue:            break;

        case workspaceCue:          break;

        case viewSetCue:            break;

        case controllerMapCue:      break;

        case audioCue:              break;

        default:                    break;
    }

    return {};
}
