/*
 * Stores an audio patch and a mute flag for one processor and applies both in a single step when
 * the cue runs. Listening to its own patch turns an edit there into an edit of the cue. Saving,
 * loading and cloning carry the two values after the base class has handled the common ones.
 */
#include "cues/AudioRouteCue.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "engine/AudioCore.h"
#include "cues/CueKindIdentifiers.h"
#include "engine/QvProcessorBase.h"
#include "engine/Router.h"

AudioRouteCue::AudioRouteCue()
    : PluginCueAction (CueFactory::audioRouteCue)
{
    patch.addChangeListener (this);
}

AudioRouteCue::~AudioRouteCue()
{
    // The patch is destroyed after this body, so it drops its listeners while the cue is still
    // whole.
    patch.removeAllChangeListeners();
}

std::unique_ptr<Cue> AudioRouteCue::clone() const
{
    auto copy = std::make_unique<AudioRouteCue>();
    copyStateTo (*copy);
    return copy;
}

void AudioRouteCue::saveToTree (juce::ValueTree& tree) const
{
    PluginCueAction::saveToTree (tree);
    tree.setProperty (IDs::audioMute, audioMute, nullptr);

    juce::ValueTree stored (IDs::audioPatch);
    patch.saveToTree (stored);
    tree.appendChild (stored, nullptr);
}

void AudioRouteCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    PluginCueAction::loadFromTree (tree, freshUid);
    audioMute = (bool) tree.getProperty (IDs::audioMute, false);
    patch.loadFromTree (tree.getChildWithName (IDs::audioPatch));
}

bool AudioRouteCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();
    const juce::MessageManagerLock lock;

    if (auto* processor = getProcessor(); processor != nullptr && ! processor->isIsolated())
    {
        // Without a data module or audio core the patch is skipped, yet the mute below is still
        // set.
        if (dataModule != nullptr && dataModule->getAudioCore() != nullptr)
            dataModule->getAudioCore()->getRouter().applyNodeAudioPatch ((juce::uint32) getPluginId(), patch);

        processor->setAudioMuted (audioMute, true);
    }

    // Done after one tick, also when no processor was found.
    return true;
}

void AudioRouteCue::setDefaultName()
{
    if (auto* processor = getProcessor())
        setDefaultNameText (TRANS ("Change routing on ") + processor->getName());
    else
        setDefaultNameText (TRANS ("Re-Route Audio"));
}
