/*
 * Moves a plugin's input and output gain to stored targets over a fade, then applies a mute state.
 * prepareFade must run before the first runStep, since it derives both step sizes from the gains
 * the processor has at that moment. Each runStep call then advances the elapsed time and both
 * gains by one tick, returning false until the fade time is used up and true on the call that sets
 * the final values. The targets and the mute flag are what is saved and loaded; the steps are not
 * stored.
 */
#include "cues/GainChangeCue.h"

#include "cues/CueFactory.h"
#include "cues/CueKindIdentifiers.h"
#include "engine/InputChecks.h"
#include "engine/QvProcessorBase.h"

namespace
{
    /** One step from the current value that never passes the target. */
    float stepTowards (float current, float step, float target)
    {
        // The step carries its own sign, so a falling gain needs a negative one. From 1.0 to 0.25
        // with a step of -0.5, the results are 0.5 and then 0.25, as jmax stops the second at the
        // target.
        if (current > target)
            return juce::jmax (current + step, target);

        if (current < target)
            return juce::jmin (current + step, target);

        return target;
    }
}

GainChangeCue::GainChangeCue()
    : PluginCueAction (CueFactory::gainChangeCue)
{
    setDefaultName();
}

GainChangeCue::~GainChangeCue() = default;

std::unique_ptr<Cue> GainChangeCue::clone() const
{
    auto copy = std::make_unique<GainChangeCue>();
    copyStateTo (*copy);
    return copy;
}

void GainChangeCue::saveToTree (juce::ValueTree& tree) const
{
    PluginCueAction::saveToTree (tree);
    tree.setProperty (IDs::inputGain, (double) inputGain, nullptr);
    tree.setProperty (IDs::outputGain, (double) outputGain, nullptr);
    tree.setProperty (IDs::audioMute, audioMute, nullptr);
}

void GainChangeCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    PluginCueAction::loadFromTree (tree, freshUid);
    // As the page offers them: no finite number reads as missing, the rest 0 to 4.
    inputGain = (float) InputChecks::readClampedNumber (tree.getProperty (IDs::inputGain), 0.0, maxGain, 1.0);
    outputGain = (float) InputChecks::readClampedNumber (tree.getProperty (IDs::outputGain), 0.0, maxGain, 1.0);
    audioMute = (bool) tree.getProperty (IDs::audioMute, false);
}

void GainChangeCue::prepareFade (DataModule* dataModule)
{
    PluginCueAction::prepareFade (dataModule);

    if (auto* processor = getProcessor())
    {
        inputStep = (float) computeFadeStep (inputGain, processor->getInputGain());
        outputStep = (float) computeFadeStep (outputGain, processor->getOutputGain());
    }
    else
    {
        // Without a processor there is no starting gain to measure from, so no step from an
        // earlier run is left behind.
        inputStep = 0.0f;
        outputStep = 0.0f;
    }
}

bool GainChangeCue::runStep (CueListManager*, DataModule*)
{
    setDirty();
    auto* processor = getProcessor();

    // Returning true here ends the run at once, leaving gains and mute untouched.
    if (processor == nullptr || processor->isIsolated())
        return true;

    const juce::MessageManagerLock lock;

    // Elapsed time is tested before it is advanced: from 0, with 50 ms ticks and a fade time of
    // 100, two calls step and the third finishes. A fade time of 0 goes straight to the final
    // values.
    if (getRunElapsed() < getFadeTime())
    {
        setRunElapsed (getRunElapsed() + tickMilliseconds);
        processor->setInputGain (stepTowards (processor->getInputGain(), inputStep, inputGain), true);
        processor->setOutputGain (stepTowards (processor->getOutputGain(), outputStep, outputGain), true);
        return false;
    }

    // Lands exactly on the targets whatever the steps added up to, even if they were zero.
    processor->setInputGain (inputGain, true);
    processor->setOutputGain (outputGain, true);
    // Changed only after the fade, so muting does not cut it short.
    processor->setAudioMuted (audioMute, true);
    return true;
}

void GainChangeCue::setDefaultName()
{
    setDefaultNameText (TRANS ("Change Plugin Gain"));
}
