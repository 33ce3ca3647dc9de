/*
 * Applies four stored switches to the resolved processor in a single tick, with no fade. The base
 * class supplies the target and its id; this class adds the flags, which are saved and loaded
 * beside it.
 */
#include "cues/PluginStateCue.h"

#include "cues/CueFactory.h"
#include "cues/CueKindIdentifiers.h"
#include "engine/QvProcessorBase.h"

PluginStateCue::PluginStateCue()
    : PluginCueAction (CueFactory::pluginStateCue)
{
    // Needs no target, so the name can be given at once.
    setDefaultName();
}

PluginStateCue::~PluginStateCue() = default;

std::unique_ptr<Cue> PluginStateCue::clone() const
{
    auto copy = std::make_unique<PluginStateCue>();
    copyStateTo (*copy);
    return copy;
}

void PluginStateCue::saveToTree (juce::ValueTree& tree) const
{
    PluginCueAction::saveToTree (tree);
    tree.setProperty (IDs::enableProcessing, enableProcessing, nullptr);
    tree.setProperty (IDs::bypass, bypass, nullptr);
    tree.setProperty (IDs::audioMute, audioMute, nullptr);
    tree.setProperty (IDs::midiMute, midiMute, nullptr);
}

void PluginStateCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    PluginCueAction::loadFromTree (tree, freshUid);
    enableProcessing = (bool) tree.getProperty (IDs::enableProcessing, true);
    // A new cue starts with bypass and both mutes off, yet a tree lacking them loads with them on.
    bypass = (bool) tree.getProperty (IDs::bypass, true);
    audioMute = (bool) tree.getProperty (IDs::audioMute, true);
    midiMute = (bool) tree.getProperty (IDs::midiMute, true);
}

bool PluginStateCue::runStep (CueListManager*, DataModule*)
{
    setDirty();
    // Taken before the processor is fetched and held until the last switch is set.
    const juce::MessageManagerLock lock;

    // Bypass comes after processing: where switching processing also bypasses, the
    // cue's own bypass is what stays.
    if (auto* processor = getProcessor(); processor != nullptr && ! processor->isIsolated())
    {
        processor->setProcessingEnabled (enableProcessing, true);
        processor->setBypassed (bypass, true);
        processor->setAudioMuted (audioMute, true);
        processor->setMidiMuted (midiMute, true);
    }

    // Also done when there is no processor or it is isolated; nothing is retried.
    return true;
}

void PluginStateCue::setDefaultName()
{
    setDefaultNameText (TRANS ("Change Bypass & On/Off state of plugin"));
}
