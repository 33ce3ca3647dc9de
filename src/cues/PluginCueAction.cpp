/*
 * Keeps a cue's aim as a number and turns it into a live processor on demand. The id is what is
 * saved and loaded; the weak target is looked up again in prepareToFire, so a processor deleted
 * meanwhile reads as null.
 */
#include "cues/PluginCueAction.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "engine/ChainManager.h"
#include "engine/InputChecks.h"
#include "cues/CueIdentifiers.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "plugins/PluginManager.h"

PluginCueAction::PluginCueAction (int typeId)
    : CueAction (typeId)
{
}

PluginCueAction::~PluginCueAction()
{
    target = nullptr;
}

void PluginCueAction::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);
    // Goes through unsigned so that an id with its top bit set is stored as a positive number: -1
    // is written as 4294967295.
    tree.setProperty (IDs::PluginId, (juce::int64) (juce::uint32) pluginId, nullptr);
}

void PluginCueAction::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);
    pluginId = (int) InputChecks::readId (tree.getProperty (IDs::PluginId));
}

void PluginCueAction::prepareToFire (DataModule* dataModule)
{
    resolveProcessor (dataModule);
    CueAction::prepareToFire (dataModule);
}

void PluginCueAction::setProcessor (QvProcessorBase* processor)
{
    target = processor;
    pluginId = processor != nullptr ? (int) processor->getId() : 0;
    setDefaultName();
    edited();
}

QvProcessorBase* PluginCueAction::resolveProcessor (DataModule* dataModule)
{
    // Cleared first, so a failed lookup leaves no target from an earlier firing.
    target = nullptr;

    if (dataModule == nullptr)
        return nullptr;

    if (auto* plugins = dataModule->getPluginManager())
        target = plugins->getPluginById (pluginId);

    if (target == nullptr)
        if (auto* core = dataModule->getAudioCore())
            target = core->getChainManager().getChainById ((juce::uint32) pluginId);

    return target.get();
}
