#pragma once

#include "cues/Cue.h"

#include <memory>

/** Makes a cue of a kind from its cue type id: the group reader rebuilding a project's
    cues, the cue rows when a kind is dropped, and the cue-kind toolbar items, which are
    factories of their own kind.

    Type ids: 0 the plain cue, 16 the group, 17 to 31 the cue kinds; every other id makes
    nothing. Each kind joins the one table in createCue() (CueFactory.cpp) when it is
    built; until then its id makes nothing, like an unknown one. Lists, bare cue actions
    and plug-in cue actions are never made here. Message thread.
*/
class CueFactory
{
public:
    virtual ~CueFactory() = default;

    /** A new cue of this factory's kind, or none. */
    virtual std::unique_ptr<Cue> createNewCue() = 0;

    /** A new cue of the kind, or none for an id no kind has. */
    static std::unique_ptr<Cue> createCue (int typeId);

    enum TypeIds
    {
        plainCue = 0,
        group = 16,
        pluginSnapshotCue = 17,
        globalSnapshotCue = 18,
        audioRouteCue = 19,
        gainChangeCue = 20,
        pluginStateCue = 21,
        tempoChangeCue = 22,
        midiSendCue = 23,
        midiRouteCue = 24,
        midiMuteCue = 25,
        cueControlCue = 26,
        commentCue = 27,
        workspaceCue = 28,
        viewSetCue = 29,
        controllerMapCue = 30,
        audioCue = 31
    };
};
