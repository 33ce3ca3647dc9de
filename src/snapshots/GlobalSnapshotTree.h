#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "snapshots/GlobalSnapshotList.h"
#include "ui/FolderTree.h"
#include "ui/IconButton.h"

class DataModule;
class GlobalSnapshotFilterDialog;

/** The rows of the "Global Snapshots" panel: one per snapshot of the list, in the
    list's order, with its name, eleven marks of what its filter recalls, the active
    snapshot highlighted and a short flash after each store. Each row has a filter
    button (the filter editor in a floating window beside the tree) and an options
    menu. Follows the list as its listener and holds the snapshots weakly.
    Message thread only.
*/
class GlobalSnapshotTree  : public FolderTree,
                            public GlobalSnapshotListener,
                            private juce::Timer
{
public:
    /** The row menu's items. */
    enum MenuItems
    {
        renameItem = 1,
        copyFilterItem = 2,
        pasteFilterItem = 3,
        updateItem = 4,
        recallItem = 5,
        deleteItem = 6
    };

    static constexpr const char* dragDescription = "GlobalSnapshotTreeItem";

    //==============================================================================
    /** One snapshot's row. */
    class GlobalSnapshotTreeItem  : public FolderTreeItem,
                                    private juce::ChangeListener
    {
    public:
        GlobalSnapshotTreeItem (GlobalSnapshotTree& tree, GlobalSnapshot& snapshot);
        ~GlobalSnapshotTreeItem() override;

        GlobalSnapshot* getSnapshot() const noexcept    { return snapshot.get(); }
        int getFlash() const noexcept                   { return flash; }

        /** The buttons laid over the row; clicks elsewhere reach the row. */
        class GlobalSnapItemContent  : public juce::Component,
                                       public juce::Button::Listener
        {
        public:
            GlobalSnapItemContent (GlobalSnapshotTree& tree, GlobalSnapshot* snapshot);
            ~GlobalSnapItemContent() override;

            void resized() override;
            void buttonClicked (juce::Button*) override;

            IconButton filterButton { "filter", {} };
            IconButton optionsButton { "options", {} };

        private:
            GlobalSnapshotTree& tree;
            juce::WeakReference<GlobalSnapshot> snapshot;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapItemContent)
        };

        juce::String getItemName() const override;
        bool mightContainSubItems() override            { return false; }
        juce::String getUniqueName() const override;
        int getItemHeight() const override              { return 36; }
        std::unique_ptr<juce::Component> createItemComponent() override;
        void paintItem (juce::Graphics&, int width, int height) override;
        void itemDoubleClicked (const juce::MouseEvent&) override;
        juce::var getDragSourceDescription() override   { return dragDescription; }

        /** The state (0 recalled, 1 partly, 2 not) of mark 0 to 10. */
        static int getMarkState (const SnapshotFilter& filter, int mark);
        static constexpr int numMarks = 11;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        juce::WeakReference<GlobalSnapshot> snapshot;
        GlobalSnapshotTree& tree;
        int flash = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapshotTreeItem)
    };

    //==============================================================================
    explicit GlobalSnapshotTree (DataModule& dataModule);
    ~GlobalSnapshotTree() override;

    GlobalSnapshotList& getList() const noexcept        { return list; }
    DataModule& getDataModule() const noexcept          { return dataModule; }
    GlobalSnapshotFilterDialog& getFilterDialog() const noexcept { return *filterDialog; }

    /** The snapshot of the n-th selected row; none when there is none or it is gone. */
    GlobalSnapshot* getSelectedSnapshot (int n) const;
    /** The row of the snapshot, or none. */
    GlobalSnapshotTreeItem* findRow (const GlobalSnapshot* snapshot) const;

    /** Asks once ("Delete Global Snapshot"), then deletes every selected snapshot. */
    void deleteSelected();

    /** Binds the filter dialog to the snapshot and shows it beside the tree. */
    void showFilterEditor (GlobalSnapshot* snapshot);
    /** The row menu at the button, its choice carried out. */
    void showSnapshotMenu (juce::Component* button, GlobalSnapshot* snapshot);

    juce::PopupMenu createSnapshotMenu() const;
    void performSnapshotMenuItem (GlobalSnapshot* snapshot, int itemId);

    /** The snapshot whose filter was copied last, while it exists. */
    GlobalSnapshot* getClipboard() const noexcept       { return clipboard.get(); }
    int getFlashCountdown() const noexcept              { return flashCountdown; }

    /** Where the filter dialog goes: left of the tree, or right of it when that would
        leave less than 10 pixels of screen; raised so that its bottom stays on the
        main display. */
    static juce::Point<int> placeFilterDialog (juce::Rectangle<int> treeOnScreen, juce::Rectangle<int> dialogBounds,
                                               int displayHeight);

    //==============================================================================
    void globalSnapshotAdded (GlobalSnapshot*) override;
    void globalSnapshotRemoved (GlobalSnapshot*) override;
    void globalSnapshotsChanged() override;
    void globalSnapshotsCleared() override;

    void addNewFolder (const juce::String&) override                {}
    void removeFolder (juce::TreeViewItem*, bool) override          {}

private:
    void startFlash();
    void timerCallback() override;

    GlobalSnapshotList& list;
    DataModule& dataModule;
    std::unique_ptr<FolderItem> root;
    std::unique_ptr<GlobalSnapshotFilterDialog> filterDialog;
    juce::WeakReference<GlobalSnapshot> clipboard;
    int flashCountdown = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapshotTree)
};
