#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/Workspace.h"

class DataModule;
class UiComponent;

/** The project's list of workspaces and the active one, with the commands that add
    one, update the active one and recall workspaces 1 to 10. Owned by the main
    content component; broadcasts after adding, recalling and loading.
    Message thread.
*/
class WorkspaceManager : public juce::ChangeBroadcaster,
                         public juce::ApplicationCommandTarget
{
public:
    enum CommandIds
    {
        addWorkspaceCommand = 0x100570,
        updateActiveWorkspaceCommand = 0x100571,
        firstRecallWorkspaceCommand = 0x100572   // to 0x10057B, workspaces 1 to 10
    };

    WorkspaceManager (DataModule& dataModule, UiComponent& owner);
    ~WorkspaceManager() override;

    /** Appends "Workspace " + the new count, makes it active and captures into it. */
    void addWorkspace();
    void updateActiveWorkspace();
    void updateWorkspace (int index);
    /** Makes the workspace active and recalls it with its view set; nothing for an
        index outside the list. */
    void recallWorkspace (int index);
    void recallWorkspaceById (int id);

    int getNumWorkspaces() const noexcept                   { return workspaces.size(); }
    Workspace* getWorkspace (int index) const noexcept      { return workspaces[index]; }
    Workspace* getActiveWorkspace() const noexcept          { return activeWorkspace.get(); }

    /** Appends one "Workspace" tree per workspace. */
    void saveToProject (juce::ValueTree& tree) const;
    /** For a "Workspaces" tree: replaces the list; no workspace is active after it. */
    void loadFromProject (const juce::ValueTree& tree);

    juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    DataModule& dataModule;
    UiComponent& owner;
    juce::OwnedArray<Workspace> workspaces;
    juce::WeakReference<Workspace> activeWorkspace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceManager)
};
