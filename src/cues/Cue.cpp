#include "cues/Cue.h"

Cue::~Cue()
{
    // Processors holding this cue see it gone before its members are.
    ProcessorCue::masterReference.clear();
}

void Cue::requestStop()
{
    stopRequested = true;
    actionDone = true;
}

void Cue::fire()
{
    stopRequested = false;
    actionDone = false;
    ++timesFired;
}
