/*
 * Shared firing, copying and fade arithmetic for cues that act over time. Firing clears the run
 * state, sets the active flag and only then calls the virtual prepareFade(), so a derived kind
 * captures its start values last.
 */
#include "cues/CueAction.h"

#include "cues/CueIdentifiers.h"

CueAction::CueAction (int typeId)
    : Cue (typeId)
{
}

CueAction::~CueAction() = default;

std::unique_ptr<Cue> CueAction::clone() const
{
    // The stored type id restores the kind's id.
    auto copy = std::make_unique<CueAction> (plainTypeId);
    copyStateTo (*copy);
    return copy;
}

void CueAction::prepareToFire (DataModule* dataModule)
{
    resetRunState();
    setActiveFlag (true);
    prepareFade (dataModule);
}

void CueAction::setDefaultName()
{
    setDefaultNameText ("Empty Cue Action");
}

void CueAction::setFadeTime (juce::int64 milliseconds)
{
    setFadeTimeValue (milliseconds);
    edited();
}

void CueAction::prepareFade (DataModule*)
{
    fadeStep = 0.0;
}

void CueAction::copyStateTo (Cue& target) const
{
    juce::ValueTree temp (IDs::tempTree);
    saveToTree (temp);
    target.loadFromTree (temp, true);
}

double CueAction::computeFadeStep (double target, double current) const
{
    if (target == current)
        return 0.0;

    if ((float) getFadeTime() == 0.0f)
        return target;

    // Going from 1.0 to 0.0 over 4 ticks gives a step of -0.25; the sign follows the direction of
    // the fade.
    const auto ticks = getFadeTime() / tickMilliseconds;
    return (double) (float) ((target - current) / (double) ticks);
}
