/*
 * Runs one command against a cue list and finishes in the same step. Each run finds the list
 * through the manager by its stored id, then searches that list's direct children for the stored
 * cue id, and switches on the action. Because only ids are kept, a deleted list or cue is simply
 * not found, and no pointer can go stale.
 */
#include "cues/CueControlCue.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "cues/CueListManager.h"
#include "cues/CueKindIdentifiers.h"
#include "engine/InputChecks.h"

namespace
{
    juce::uint32 readId (const juce::ValueTree& tree, const juce::Identifier& name)
    {
        return InputChecks::readId (tree.getProperty (name));
    }
}

CueControlCue::CueControlCue()
    : CueAction (CueFactory::cueControlCue)
{
    setDefaultName();
}

CueControlCue::~CueControlCue() = default;

std::unique_ptr<Cue> CueControlCue::clone() const
{
    auto copy = std::make_unique<CueControlCue>();
    copyStateTo (*copy);
    return copy;
}

void CueControlCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);
    // The unsigned id is widened to 64 bits, so 4000000000 is stored as itself and not as a
    // negative 32-bit integer.
    tree.setProperty (IDs::ExternalCueId, (juce::int64) externalCueId, nullptr);
    tree.setProperty (IDs::ExternalListId, (juce::int64) externalListId, nullptr);
    tree.setProperty (IDs::controlAction, controlAction, nullptr);
}

void CueControlCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);
    externalCueId = readId (tree, IDs::ExternalCueId);
    externalListId = readId (tree, IDs::ExternalListId);
    controlAction = InputChecks::readInt (tree.getProperty (IDs::controlAction), 0);
}

bool CueControlCue::runStep (CueListManager* manager, DataModule* dataModule)
{
    setDirty();
    const juce::MessageManagerLock lock;

    // Without a manager from the caller, the data module's own is used; if that is missing too,
    // list stays null and the step ends.
    if (manager == nullptr && dataModule != nullptr)
        manager = dataModule->getCueListManager();

    auto* list = manager != nullptr ? manager->getCueListById (externalListId) : nullptr;

    if (list == nullptr)
        return true;

    // Only top-level cues are targets; a cue inside a group is never found.
    Cue* target = nullptr;

    if (externalCueId != 0)
    {
        for (int i = 0; i < list->getNumSubCues(); ++i)
        {
            if (auto* cue = list->getSubCue (i); cue != nullptr && cue->getUid() == externalCueId)
            {
                target = cue;
                break;
            }
        }
    }

    // An action number outside the enum falls to the default: nothing is done and the step still
    // finishes.
    switch (controlAction)
    {
        case goNext:
            list->goNext();
            break;

        case fireCue:
            if (target != nullptr)
                list->fireCue (target, true);
            break;

        case setNextCue:
            // A null target clears the list's marker, so the next GO starts from the first cue.
            list->setNextCue (target);
            break;

        case armList:
            manager->setListArmed (list, true);
            break;

        default:
            break;
    }

    return true;
}

void CueControlCue::setDefaultName()
{
    switch (controlAction)
    {
        case goNext:        setDefaultNameText (TRANS ("Go Next")); break;
        case fireCue:       setDefaultNameText (TRANS ("Fire Cue")); break;
        case setNextCue:    setDefaultNameText (TRANS ("Set Next Cue")); break;
        case armList:       setDefaultNameText (TRANS ("Arm List")); break;
        default:            break;
    }
}

void CueControlCue::setControlAction (int action)
{
    controlAction = action;
    // The name is chosen from controlAction, so the new action has to be stored first.
    setDefaultName();
    edited();
}

void CueControlCue::setExternalListId (juce::uint32 listUid)
{
    externalListId = listUid;
    edited();
}

void CueControlCue::setExternalCueId (juce::uint32 cueUid)
{
    externalCueId = cueUid;
    edited();
}
