/*
 * Supplies the combo page with the project's workspaces and points the cue at the chosen one. The
 * manager is reached through the data module and its UI component on each call, so a page without
 * them shows an empty list and ignores a choice.
 */
#include "cueui/WorkspaceCueEditor.h"

#include "app/DataModule.h"
#include "app/UiComponent.h"
#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "cues/WorkspaceCue.h"

namespace
{
    WorkspaceManager* workspaceManagerOf (DataModule* dataModule)
    {
        auto* ui = dataModule != nullptr ? dataModule->getUiComponent() : nullptr;
        return ui != nullptr ? ui->getWorkspaceManager() : nullptr;
    }
}

WorkspaceCueEditor::WorkspaceCueEditor (Cue* cueToEdit, DataModule* dm)
    : TargetComboCueEditor (cueToEdit, dm, TRANS ("Workspace to recall:"), { 5, 28, 283, 24 })
{
    // The first fill has to wait for this constructor, since the base class cannot call
    // readTargets while it is being built.
    updateFromCue();
}

juce::StringArray WorkspaceCueEditor::readTargets (int& chosen) const
{
    juce::StringArray names;
    auto* workspaceCue = dynamic_cast<WorkspaceCue*> (cue.get());
    auto* workspaces = workspaceManagerOf (dataModule);

    if (workspaceCue == nullptr || workspaces == nullptr)
        return names;

    for (int i = 0; i < workspaces->getNumWorkspaces(); ++i)
    {
        auto* workspace = workspaces->getWorkspace (i);
        names.add (workspace != nullptr ? workspace->getName() : juce::String());

        // The match is by id, not by name, so workspaces of the same name are told apart. The loop
        // goes on after a match because the names are still to be collected.
        if (workspace != nullptr && workspace->getId() == workspaceCue->getWorkspaceId())
            chosen = i;
    }

    return names;
}

void WorkspaceCueEditor::chooseTarget (int index)
{
    auto* workspaceCue = dynamic_cast<WorkspaceCue*> (cue.get());
    auto* workspaces = workspaceManagerOf (dataModule);

    if (workspaces != nullptr && workspaceCue != nullptr)
        workspaceCue->setWorkspace (juce::isPositiveAndBelow (index, workspaces->getNumWorkspaces()) ? workspaces->getWorkspace (index) : nullptr);
}
