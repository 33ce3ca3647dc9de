/*
 * Moves the player's tempo to a stored value, at once or over a fade, and sets the time signature
 * with it. prepareFade works out the change per tick from the tempo at that moment; runStep adds
 * it to the player's current tempo until the fade time has passed, then sets the exact target.
 * Values from setters and from files are range-checked before they are kept.
 */
#include "cues/TempoChangeCue.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "engine/AudioCore.h"
#include "engine/GraphProcessor.h"
#include "cues/CueKindIdentifiers.h"
#include "engine/InputChecks.h"

#include <cmath>
#include <limits>

namespace
{
    // None when the data module or its audio core is missing; runStep then ends at once.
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
    // The finite check also turns away NaN and infinity; 1.0 itself is accepted.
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
    // A tempo beyond what a float holds, or a signature beyond any bar, reads as missing too.
    constexpr auto maxTempo = (double) std::numeric_limits<float>::max();
    constexpr juce::int64 maxTimeSigValue = 1024;

    // A missing or unusable value falls back to the tempo the cue already has, not to a fixed
    // default.
    if (const auto stored = InputChecks::readNumberOr (tree.getProperty (IDs::Tempo), 1.0, maxTempo, (double) tempo);
        isValidTempo (stored))
        tempo = (float) stored;

    timeSigUpper = (int) InputChecks::readWholeNumberOr (tree.getProperty (IDs::TimeSigUpper), 1, maxTimeSigValue, timeSigUpper);
    timeSigLower = (int) InputChecks::readWholeNumberOr (tree.getProperty (IDs::TimeSigLower), 1, maxTimeSigValue, timeSigLower);
}

void TempoChangeCue::setTempo (float beatsPerMinute)
{
    // A refused value changes nothing and sends no change message; the time signature setters do
    // the same.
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

    // A fade time of 0 skips this branch, so the target is set on the first tick.
    if (getRunElapsed() < getFadeTime())
    {
        setRunElapsed (getRunElapsed() + tickMilliseconds);

        const auto current = player->getTempo();
        const auto target = (double) tempo;
        auto next = current + fadeStep;

        // Keeps a step from passing the target: at 119.5 with a step of 0.7 towards 120, the sum
        // 120.2 is cut to 120. Once there, the tempo is held while the remaining ticks run.
        if (current > target)
            next = juce::jmax (next, target);
        else if (current < target)
            next = juce::jmin (next, target);
        else
            next = target;

        // The new time signature applies from the first tick on; only the tempo moves gradually.
        player->setTempoAndTimeSignature (next, timeSigUpper, timeSigLower);
        return false;
    }

    // Lands on the exact tempo, whatever rounding the added steps left.
    player->setTempoAndTimeSignature (tempo, timeSigUpper, timeSigLower);
    return true;
}
