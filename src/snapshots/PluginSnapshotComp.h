#pragma once

#include "pluginwindows/PluginEditorBase.h"
#include "ui/DraggableListBoxItem.h"
#include "ui/IconButton.h"
#include "ui/LiquidButtonBar.h"
#include "ui/PropertiesPanelBase.h"

class PluginSnapshot;
class PluginSnapshotList;
class SnapshotUserPrompts;

/** The content of the "Plugin Snapshots" dock panel: the current plug-in's snapshots
    with the active one named below, buttons and menus that run the snapshot list's
    operations on the selected row, double-click to recall, and rows that can be
    dragged onto a plug-in window header or a cue list. Chains are not shown.

    The list asks its own questions; when nobody gave it prompts the panel lends it
    the program's for the one operation, so that names and confirmations are asked
    and failures reported. Message thread only.
*/
class PluginSnapshotComp : public PropertiesPanelBase,
                           public PluginEditorBase,
                           public juce::ListBoxModel,
                           public juce::Button::Listener
{
public:
    /** Row menu item ids. */
    enum MenuItems
    {
        renameItem = 1,
        deleteItem = 2,
        updateItem = 3,
        saveToFileItem = 4,
        loadFromFileItem = 5
    };

    PluginSnapshotComp (PluginWindowManager& windowManager, DataModule& dataModule);
    ~PluginSnapshotComp() override;

    /** What a dragged row carries; drop targets check for it and for a source that is
        a snapshotListItem. */
    static constexpr const char* dragDescription = "PluginSnapshotListItem";

    /** One row: its snapshot, held weakly ("Null" once deleted). */
    class snapshotListItem : public DraggableListBoxItem
    {
    public:
        snapshotListItem (juce::ListBox& list, PluginSnapshotComp& owner);
        ~snapshotListItem() override;

        void setSnapshot (PluginSnapshot* snapshot);
        PluginSnapshot* getSnapshot() const;
        PluginSnapshotComp& getOwnerPanel() const noexcept  { return ownerPanel; }

        juce::String getText() override;
        juce::String getDragDescription() override          { return dragDescription; }

    private:
        juce::WeakReference<PluginSnapshot> snapshot;
        PluginSnapshotComp& ownerPanel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (snapshotListItem)
    };

    juce::ListBox& getList() noexcept                   { return listBox; }
    juce::Label& getActiveLabel() noexcept              { return labelActive; }
    IconButton& getCreateButton() noexcept              { return createButton; }
    IconButton& getUpdateButton() noexcept              { return updateButton; }
    IconButton& getRecallButton() noexcept              { return recallButton; }
    IconButton& getRenameButton() noexcept              { return renameButton; }
    IconButton& getDeleteButton() noexcept              { return deleteButton; }

    /** The shown plug-in's list, or none. */
    PluginSnapshotList* getSnapshotList() const;

    /** Carries out a row menu choice on the selected row. */
    void performMenuItem (int itemId);

    /** Reloads the rows and the active-snapshot label. */
    virtual void refresh();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;

    void buttonClicked (juce::Button*) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

protected:
    void showProcessor() override;
    void showNoProcessor() override;
    void attachToProcessor() override;
    void detachFromProcessor() override;

private:
    int getSelectedRow() const;
    void showLoadOnlyMenu();
    void saveSelectedToFile();
    void loadFromFile();

    /** Runs the operation with the program's prompts lent to a list that has none. */
    template <typename Operation>
    void withPrompts (PluginSnapshotList& list, Operation&& operation);

    IconButton createButton { "createbutton", {} };
    IconButton updateButton { "updateButton", {} };
    IconButton recallButton { "recallButton", {} };
    IconButton renameButton { "renameButton", {} };
    IconButton deleteButton { "deleteButton", {} };
    juce::ListBox listBox { "listBox", this };
    juce::Label labelActive { "labelActive", "Active: No Snapshot" };
    LiquidButtonBar buttonBar;

    std::unique_ptr<SnapshotUserPrompts> lentPrompts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSnapshotComp)
};
