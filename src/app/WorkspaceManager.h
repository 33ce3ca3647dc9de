#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/Workspace.h"
#include "snapshots/GlobalSnapshotList.h"

class DataModule;
class UiComponent;

/** The project's list of workspaces and the active one, with the commands that add
    one, update the active one and recall workspaces 1 to 10. Owned by the main
    content component; broadcasts after adding, recalling, renaming, deleting, loading
    and clearing (the Workspaces panel listens); capturing into an existing workspace
    sends nothing.

    The list belongs to the open project: when a project closes, the data module
    clears the global snapshot list, and the manager, listening to it, empties its own
    list, so that the next project starts without the old one's workspaces.
    Message thread.
*/
class WorkspaceManager : public juce::ChangeBroadcaster,
                         public juce::ApplicationCommandTarget,
                         private GlobalSnapshotListener
{
public:
    enum CommandIds
    {
        addWorkspaceCommand = 0x100570,
        updateActiveWorkspaceCommand = 0x100571,
        firstRecallWorkspaceCommand = 0x100572   // to 0x10057B, workspaces 1 to 10
    };

    static constexpr int numRecallCommands = 10;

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

    /** With an empty name, asks for one ("Rename Workspace") starting from the
        current name; a cancelled question keeps the current name. Broadcasts in
        either case; nothing for an index outside the list. */
    void renameWorkspace (int index, const juce::String& name);

    /** Asks "Delete Workspace" and deletes the workspace on OK. An active workspace
        stops being active as soon as it is asked about, whatever the answer. */
    void deleteWorkspace (int index);

    /** Deletes every workspace; none is active afterwards. */
    void clearWorkspaces();

    int getNumWorkspaces() const noexcept                   { return workspaces.size(); }
    Workspace* getWorkspace (int index) const noexcept      { return workspaces[index]; }
    Workspace* getActiveWorkspace() const noexcept          { return activeWorkspace.get(); }

    /** Appends one "Workspace" tree per workspace. */
    void saveToProject (juce::ValueTree& tree) const;
    /** For a "Workspaces" tree: replaces the list; no workspace is active after it.
        Any other tree (none included) keeps the list. */
    void loadFromProject (const juce::ValueTree& tree);

    juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    void globalSnapshotAdded (GlobalSnapshot*) override     {}
    void globalSnapshotRemoved (GlobalSnapshot*) override   {}
    void globalSnapshotsChanged() override                  {}
    void globalSnapshotsCleared() override;

    DataModule& dataModule;
    UiComponent& owner;
    juce::OwnedArray<Workspace> workspaces;
    juce::WeakReference<Workspace> activeWorkspace;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WorkspaceManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceManager)
};
