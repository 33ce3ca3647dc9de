/*
 * Keeps the id of one workspace in a cue and, when the cue runs, looks for it among the current
 * workspaces and recalls it. The lookup happens at run time, so a changed order of the workspaces
 * does not change which one is recalled.
 */
#include "cues/WorkspaceCue.h"

#include "app/DataModule.h"
#include "app/UiComponent.h"
#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "cues/CueFactory.h"
#include "cues/RecallCueIdentifiers.h"
#include "engine/InputChecks.h"

WorkspaceCue::WorkspaceCue()
    : CueAction (CueFactory::workspaceCue)
{
    WorkspaceCue::setDefaultName();
}

WorkspaceCue::~WorkspaceCue() = default;

std::unique_ptr<Cue> WorkspaceCue::clone() const
{
    auto copy = std::make_unique<WorkspaceCue>();
    copyStateTo (*copy);
    return copy;
}

void WorkspaceCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);
    // Widened by way of uint32 so that a negative int is written as its unsigned value, -2 as
    // 4294967294.
    tree.setProperty (IDs::workspaceId, (juce::int64) (juce::uint32) workspaceId, nullptr);
}

void WorkspaceCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);
    workspaceId = (int) InputChecks::readId (tree.getProperty (IDs::workspaceId));
}

void WorkspaceCue::setDefaultName()
{
    setDefaultNameText (TRANS ("Recall Workspace"));
}

void WorkspaceCue::setWorkspace (Workspace* workspace)
{
    if (workspace != nullptr)
    {
        workspaceId = workspace->getId();
        setDefaultNameText (TRANS ("Recall Workspace ") + workspace->getName());
    }
    else
    {
        workspaceId = 0;
    }

    edited();
}

bool WorkspaceCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();
    const juce::MessageManagerLock lock;

    if (auto* ui = dataModule != nullptr ? dataModule->getUiComponent() : nullptr)
    {
        if (auto* workspaces = ui->getWorkspaceManager())
        {
            // recallWorkspace takes a position, not an id, so the id is matched first: for id 7 in
            // a list with ids 3, 7 and 9 it gets 1. An id that is not in the list recalls nothing.
            for (int i = 0; i < workspaces->getNumWorkspaces(); ++i)
            {
                if (workspaces->getWorkspace (i)->getId() == workspaceId)
                {
                    workspaces->recallWorkspace (i);
                    break;
                }
            }
        }
    }

    return true;
}
