/*
 * Holds the open project's workspaces in an owned array, with a weak reference to the one last
 * added or recalled, and maps commands and list positions onto them. Capturing and applying a
 * layout is left to the Workspace objects; the code here picks which one and tells listeners
 * afterwards. Renaming without a given name and deleting go through a question answered later, so
 * their callbacks carry weak references and check them again before touching the list. Saving and
 * loading keep the list order, because the recall commands address workspaces by position.
 */
#include "app/WorkspaceManager.h"

#include "app/DataModule.h"
#include "engine/Identifiers.h"
#include "engine/UserPrompts.h"

WorkspaceManager::WorkspaceManager (DataModule& dm, UiComponent& ui)
    : dataModule (dm),
      owner (ui)
{
    // The data module may have no snapshot list, in which case the manager is not told when the
    // snapshots are cleared.
    if (auto* snapshots = dataModule.getGlobalSnapshotList())
        snapshots->addListener (this);
}

WorkspaceManager::~WorkspaceManager()
{
    // The data module may have replaced its list since; the current one is the only
    // one still alive.
    if (auto* snapshots = dataModule.getGlobalSnapshotList())
        snapshots->removeListener (this);

    // Let go before the workspaces it may point into are deleted.
    activeWorkspace = nullptr;
    workspaces.clear();
}

void WorkspaceManager::addWorkspace()
{
    // The array owns the new object; add() hands the same pointer back.
    auto* workspace = workspaces.add (new Workspace (owner));
    // The size already counts the new entry, so the first one is "Workspace 1". It is a count and
    // not a unique number: with three in the list, deleting the first makes the next one
    // "Workspace 3" again. Only the id tells such workspaces apart.
    workspace->setName ("Workspace " + juce::String (workspaces.size()));
    activeWorkspace = workspace;
    workspace->storeCurrentLayout();
    sendChangeMessage();
}

void WorkspaceManager::updateActiveWorkspace()
{
    // Null after a load, a clear or a delete question about the active workspace; the command then
    // does nothing.
    if (auto* workspace = activeWorkspace.get())
        workspace->storeCurrentLayout();
}

void WorkspaceManager::updateWorkspace (int index)
{
    // The array returns null for an index outside its range, negative ones included, so no
    // separate range check is needed.
    if (auto* workspace = workspaces[index])
        workspace->storeCurrentLayout();
}

void WorkspaceManager::recallWorkspace (int index)
{
    auto* workspace = workspaces[index];

    if (workspace == nullptr)
        return;

    // Set before the recall, so that code asking for the active workspace while the layout is
    // being applied gets the new one.
    activeWorkspace = workspace;
    workspace->recall (true);
    sendChangeMessage();
}

void WorkspaceManager::recallWorkspaceById (int id)
{
    for (int i = 0; i < workspaces.size(); ++i)
    {
        if (workspaces.getUnchecked (i)->getId() == id)
        {
            // Goes through the index version so that the active workspace and the change message
            // are handled in one place. An unknown id falls out of the loop and changes nothing.
            recallWorkspace (i);
            return;
        }
    }
}

void WorkspaceManager::renameWorkspace (int index, const juce::String& name)
{
    // Held weakly because the answer to the question can arrive after the workspace has been
    // deleted.
    juce::WeakReference<Workspace> workspace (workspaces[index]);

    if (workspace.get() == nullptr)
        return;

    // Cancel keeps the name, and the change message is sent all the same.
    auto rename = [self = juce::WeakReference<WorkspaceManager> (this), workspace] (const juce::String& newName)
    {
        auto* manager = self.get();

        if (manager == nullptr)
            return;

        // If only the workspace has gone, the name is skipped but listeners are still told.
        if (auto* w = workspace.get())
            w->setName (newName);

        manager->sendChangeMessage();
    };

    if (name.isNotEmpty())
    {
        // With a name given, the same function runs at once, without a question.
        rename (name);
        return;
    }

    // The box shows without waiting: the workspace may be gone by the answer.
    const auto currentName = workspace->getName();
    // The callback holds a copy of the rename function and its weak references, not a plain
    // pointer to the manager.
    dataModule.getUserPrompts().askForTextAsync (TRANS ("Rename Workspace"), TRANS ("Workspace Name:"), currentName,
                                                 [rename, currentName] (bool accepted, const juce::String& typed)
                                                 {
                                                     rename (accepted ? typed : currentName);
                                                 });
}

void WorkspaceManager::deleteWorkspace (int index)
{
    juce::WeakReference<Workspace> workspace (workspaces[index]);

    if (workspace.get() == nullptr)
        return;

    // From here updateActiveWorkspace() has no effect until a workspace is added or recalled.
    if (activeWorkspace.get() == workspace.get())
        activeWorkspace = nullptr;

    dataModule.getUserPrompts().askOkCancelAsync (TRANS ("Delete Workspace"),
                                                  TRANS ("Do you want to delete the workspace ") + workspace->getName() + "?",
                                                  {}, {},
                                                  [self = juce::WeakReference<WorkspaceManager> (this), workspace] (bool confirmed)
    {
        auto* manager = self.get();

        if (! confirmed || manager == nullptr)
            return;

        // Found again: the list may have changed while the question was open.
        const auto position = manager->workspaces.indexOf (workspace.get());

        // A workspace deleted in the meantime reads as null, which the list does not hold, so the
        // position is -1.
        if (position < 0)
            return;

        // Removing from the owned array also deletes the workspace.
        manager->workspaces.remove (position);
        manager->sendChangeMessage();
    });
}

void WorkspaceManager::clearWorkspaces()
{
    activeWorkspace = nullptr;

    // An already empty list sends no message.
    if (workspaces.isEmpty())
        return;

    workspaces.clear();
    sendChangeMessage();
}

void WorkspaceManager::globalSnapshotsCleared()
{
    // Only a project close clears the snapshot list; the old project's layouts must
    // not be recalled by keys in the next one.
    clearWorkspaces();
}

void WorkspaceManager::saveToProject (juce::ValueTree& tree) const
{
    for (auto* workspace : workspaces)
    {
        juce::ValueTree child (IDs::Workspace);
        workspace->saveToValueTree (child);
        tree.appendChild (child, nullptr);
    }
}

void WorkspaceManager::loadFromProject (const juce::ValueTree& tree)
{
    if (! tree.hasType (IDs::Workspaces))
        return;

    activeWorkspace = nullptr;
    workspaces.clear();

    for (const auto& child : tree)
    {
        // Children of other types are skipped and take up no position in the list.
        if (! child.hasType (IDs::Workspace))
            continue;

        workspaces.add (new Workspace (owner))->loadFromValueTree (child);
    }

    // Sent even when the tree held no workspaces, so that listeners drop the old entries.
    sendChangeMessage();
}

void WorkspaceManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (addWorkspaceCommand);
    commands.add (updateActiveWorkspaceCommand);

    for (int k = 0; k < numRecallCommands; ++k)
        commands.add (firstRecallWorkspaceCommand + k);
}

void WorkspaceManager::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    const juce::String category ("Workspaces");

    if (id == addWorkspaceCommand)
    {
        result.setInfo ("Add New Workspace", "Create a new workspace to save the current window layout", category, 0);
    }
    else if (id == updateActiveWorkspaceCommand)
    {
        result.setInfo ("Update Active Workspace", "Update the active workspace with the current window layout", category, 0);
    }
    else if (id >= firstRecallWorkspaceCommand && id < firstRecallWorkspaceCommand + numRecallCommands)
    {
        // For example, 0x100574 is two above the first recall id, which gives workspace 3 and
        // Alt+3.
        const int number = id - firstRecallWorkspaceCommand + 1;
        result.setInfo ("Recall Workspace " + juce::String (number),
                        "Recall the layout of workspace number " + juce::String (number), category, 0);

        // The last digit of the number: Alt+0 is workspace 10.
        result.addDefaultKeypress ('0' + number % 10, juce::ModifierKeys::altModifier);
    }
}

bool WorkspaceManager::perform (const InvocationInfo& info)
{
    const auto id = info.commandID;

    if (id == addWorkspaceCommand)
    {
        addWorkspace();
        return true;
    }

    if (id == updateActiveWorkspaceCommand)
    {
        updateActiveWorkspace();
        return true;
    }

    // A key for a workspace that does not exist is still consumed.
    if (id >= firstRecallWorkspaceCommand && id < firstRecallWorkspaceCommand + numRecallCommands)
    {
        // The offset is the list index, one less than the number shown: "Recall Workspace 10"
        // passes 9.
        recallWorkspace (id - firstRecallWorkspaceCommand);
        return true;
    }

    // False reports an id that is not one of this target's commands.
    return false;
}
