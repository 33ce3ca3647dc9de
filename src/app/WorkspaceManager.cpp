#include "app/WorkspaceManager.h"

#include "engine/Identifiers.h"

WorkspaceManager::WorkspaceManager (DataModule& dm, UiComponent& ui)
    : dataModule (dm),
      owner (ui)
{
}

WorkspaceManager::~WorkspaceManager()
{
    activeWorkspace = nullptr;
    workspaces.clear();
}

void WorkspaceManager::addWorkspace()
{
    auto* workspace = workspaces.add (new Workspace (owner));
    workspace->setName ("Workspace " + juce::String (workspaces.size()));
    activeWorkspace = workspace;
    workspace->storeCurrentLayout();
    sendChangeMessage();
}

void WorkspaceManager::updateActiveWorkspace()
{
    if (auto* workspace = activeWorkspace.get())
        workspace->storeCurrentLayout();
}

void WorkspaceManager::updateWorkspace (int index)
{
    if (auto* workspace = workspaces[index])
        workspace->storeCurrentLayout();
}

void WorkspaceManager::recallWorkspace (int index)
{
    auto* workspace = workspaces[index];

    if (workspace == nullptr)
        return;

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
            recallWorkspace (i);
            return;
        }
    }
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
        if (! child.hasType (IDs::Workspace))
            continue;

        workspaces.add (new Workspace (owner))->loadFromValueTree (child);
    }

    sendChangeMessage();
}

void WorkspaceManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (addWorkspaceCommand);
    commands.add (updateActiveWorkspaceCommand);

    for (int k = 0; k < 10; ++k)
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
    else if (id >= firstRecallWorkspaceCommand && id < firstRecallWorkspaceCommand + 10)
    {
        const int number = id - firstRecallWorkspaceCommand + 1;
        result.setInfo ("Recall Workspace " + juce::String (number),
                        "Recall the layout of workspace number " + juce::String (number), category, 0);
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

    if (id >= firstRecallWorkspaceCommand && id < firstRecallWorkspaceCommand + 10)
    {
        recallWorkspace (id - firstRecallWorkspaceCommand);
        return true;
    }

    return false;
}
