#include "cues/TempoChangeCue.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "engine/AudioCore.h"
#include "engine/GraphProcessor.h"
#include "cues/CueKindIdentifiers.h"

#include <cmath>

namespace
{
    GraphProcessor* playerOf (DataModule* dataModule)
    {
        if (dataModule == nullptr || dataModule->getAudioCore() == nullptr)
            return nullptr;

        return &dataModule->getAudioCore()->getGraphProcessor();
    }
}

TempoChangeCue::TempoChangeCue()
    : CueAction (CueFactory::tempoChangeCue)
{
    // The kind names the cue itself, not its default name.
    setName ("Tempo Change Action");
}

TempoChangeCue::~TempoChangeCue() = default;

bool TempoChangeCue::isValidTempo (double beatsPerMinute) noexcept
{
    return std::isfinite (beatsPerMinute) && beatsPerMinute >= 1.0;
}

std::unique_ptr<Cue> TempoChangeCue::clone() const
{
    auto copy = std::make_unique<TempoChangeCue>();
    copyStateTo (*copy);
    return copy;
}

void TempoChangeCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);
    tree.setProperty (IDs::Tempo, (double) tempo, nullptr);
    tree.setProperty (IDs::TimeSigUpper, timeSigUpper, nullptr);
    tree.setProperty (IDs::TimeSigLower, timeSigLower, nullptr);
}

void TempoChangeCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);

    // Checked as the setters check: a denominator of 0 or a tempo below 1 must not
    // reach the play head from a file.
    if (const auto stored = (double) tree.getProperty (IDs::Tempo, (double) tempo); isValidTempo (stored))
        tempo = (float) stored;

    if (const auto stored = (int) tree.getProperty (IDs::TimeSigUpper, timeSigUpper); isValidTimeSigValue (stored))
        timeSigUpper = stored;

    if (const auto stored = (int) tree.getProperty (IDs::TimeSigLower, timeSigLower); isValidTimeSigValue (stored))
        timeSigLower = stored;
}

void TempoChangeCue::setTempo (float beatsPerMinute)
{
    if (! isValidTempo (beatsPerMinute))
        return;

    tempo = beatsPerMinute;
    edited();
}

void TempoChangeCue::setTimeSigUpper (int numerator)
{
    if (! isValidTimeSigValue (numerator))
        return;

    timeSigUpper = numerator;
    edited();
}

void TempoChangeCue::setTimeSigLower (int denominator)
{
    if (! isValidTimeSigValue (denominator))
        return;

    timeSigLower = denominator;
    edited();
}

void TempoChangeCue::prepareFade (DataModule* dataModule)
{
    CueAction::prepareFade (dataModule);

    if (auto* player = playerOf (dataModule))
        fadeStep = computeFadeStep (tempo, (double) (float) player->getTempo());
}

bool TempoChangeCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();
    auto* player = playerOf (dataModule);

    if (player == nullptr)
        return true;

    if (getRunElapsed() < getFadeTime())
    {
        setRunElapsed (getRunElapsed() + tickMilliseconds);

        const auto current = player->getTempo();
        const auto target = (double) tempo;
        auto next = current + fadeStep;

        if (current > target)
            next = juce::jmax (next, target);
        else if (current < target)
            next = juce::jmin (next, target);
        else
            next = target;

        player->setTempoAndTimeSignature (next, timeSigUpper, timeSigLower);
        return false;
    }

    player->setTempoAndTimeSignature (tempo, timeSigUpper, timeSigLower);
    return true;
}
