#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/DraggableListBoxItem.h"
#include "ui/IconButton.h"
#include "ui/LiquidButtonBar.h"
#include "ui/PropertiesPanelBase.h"

class Workspace;
class WorkspaceManager;

/** The content of the "Workspaces" dock panel: the project's workspaces in the
    manager's order with the active one highlighted, and buttons and a row menu to
    add, update, recall, rename and delete them. It keeps no workspace data: every
    action goes to the workspace manager, and the list is re-read on the manager's
    change messages. Message thread only.
*/
class WorkspacePanel : public PropertiesPanelBase,
                       public juce::ListBoxModel,
                       public juce::ChangeListener,
                       public juce::Button::Listener
{
public:
    /** Row menu item ids. */
    enum MenuItems
    {
        renameItem = 1,
        deleteItem = 2,
        updateItem = 3
    };

    /** Without a command manager the application's is used; without either the create
        and update buttons are left unbound. */
    WorkspacePanel (DataModule& dataModule, WorkspaceManager& workspaceManager,
                    juce::ApplicationCommandManager* commandManager = nullptr);
    ~WorkspacePanel() override;

    /** The component of one row; follows its workspace through a weak reference. */
    class WorkspaceListItem : public DraggableListBoxItem
    {
    public:
        explicit WorkspaceListItem (juce::ListBox& owner);
        ~WorkspaceListItem() override;

        void setWorkspace (Workspace* newWorkspace);
        Workspace* getWorkspace() const;

        juce::String getText() override;
        juce::String getDragDescription() override;

    private:
        juce::WeakReference<Workspace> workspace;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspaceListItem)
    };

    juce::ListBox& getList() noexcept               { return workspaceList; }

    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isRowSelected) override;
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

private:
    int getSelectedRow() const;

    WorkspaceManager& workspaceManager;

    juce::ListBox workspaceList { "workspaceList", this };
    juce::Label labelActive { "labelActive", "Active: No Workspace" };
    LiquidButtonBar buttonBar;
    IconButton createButton { "createButton", {} };
    IconButton updateButton { "updateButton", {} };
    IconButton recallButton { "recallButton", {} };
    IconButton renameButton { "renameButton", {} };
    IconButton deleteButton { {}, {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkspacePanel)
};
