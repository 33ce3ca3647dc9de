/*
 * Switches the controller manager to the map whose id the cue holds, looking the map up by that id
 * when the cue runs. The id is stored in the project tree after the common cue properties.
 */
#include "cues/ControllerMapCue.h"

#include "app/DataModule.h"
#include "controllers/ControllerManager.h"
#include "cues/CueFactory.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"

ControllerMapCue::ControllerMapCue()
    : CueAction (CueFactory::controllerMapCue)
{
    // Named with its class because a virtual call in a constructor stops at this class anyway.
    ControllerMapCue::setDefaultName();
}

ControllerMapCue::~ControllerMapCue() = default;

std::unique_ptr<Cue> ControllerMapCue::clone() const
{
    auto copy = std::make_unique<ControllerMapCue>();
    copyStateTo (*copy);
    return copy;
}

void ControllerMapCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);
    // Going through uint32 keeps a negative id positive in the tree: -1 is written as 4294967295.
    tree.setProperty (IDs::mapId, (juce::int64) (juce::uint32) mapId, nullptr);
}

void ControllerMapCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);
    mapId = (int) InputChecks::readId (tree.getProperty (IDs::mapId));
}

void ControllerMapCue::setDefaultName()
{
    setDefaultNameText (TRANS ("Change Controller Map"));
}

void ControllerMapCue::setMapId (int newMapId)
{
    mapId = newMapId;
    edited();
}

bool ControllerMapCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();
    const juce::MessageManagerLock lock;

    if (auto* maps = dataModule != nullptr ? dataModule->getControllerManagerObject() : nullptr)
        maps->setActiveMap (maps->findMapById (mapId));

    // Also done when there is no manager to switch.
    return true;
}
