/*
 * Fires the recall of one global snapshot, of which the cue holds nothing but the id. Choosing a
 * snapshot, saving and loading all come down to that id. When the cue runs, the id is looked up
 * afresh in the data module's list and the result is handed to the recall.
 */
#include "cues/GlobalSnapshotCue.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "cues/RecallCueIdentifiers.h"
#include "engine/InputChecks.h"
#include "snapshots/GlobalSnapshotList.h"

GlobalSnapshotCue::GlobalSnapshotCue()
    : CueAction (CueFactory::globalSnapshotCue)
{
}

GlobalSnapshotCue::~GlobalSnapshotCue() = default;

std::unique_ptr<Cue> GlobalSnapshotCue::clone() const
{
    auto copy = std::make_unique<GlobalSnapshotCue>();
    copyStateTo (*copy);
    return copy;
}

void GlobalSnapshotCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);
    tree.setProperty (IDs::GlobalSnapshotId, (juce::int64) globalSnapshotId, nullptr);
}

void GlobalSnapshotCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);
    globalSnapshotId = InputChecks::readId (tree.getProperty (IDs::GlobalSnapshotId));
}

void GlobalSnapshotCue::setGlobalSnapshot (GlobalSnapshot* snapshot)
{
    if (snapshot != nullptr)
    {
        globalSnapshotId = snapshot->getId();
        setDefaultNameText (snapshot->getName());
    }
    else
    {
        globalSnapshotId = 0;
    }

    edited();
}

bool GlobalSnapshotCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();
    // Held until the return, so the message thread cannot change the list between the lookup and
    // the recall.
    const juce::MessageManagerLock lock;

    if (auto* list = dataModule != nullptr ? dataModule->getGlobalSnapshotList() : nullptr)
        list->recallSnapshot (list->findSnapshotById (globalSnapshotId));

    return true;
}
