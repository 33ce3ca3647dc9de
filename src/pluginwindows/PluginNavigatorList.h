#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ProcessorAddRemoveListener.h"
#include "engine/qvProcessorListener.h"
#include "ui/FolderTree.h"
#include "ui/IconButton.h"

class DataModule;
class PluginContainer;
class PluginWindowManager;
class ProcessorChain;
class QvProcessorBase;

/** The navigator's tree: chains at the top level with their plug-ins inside, stand-alone
    plug-ins at the top level, and folders of the user's. It follows the engine (entries
    come and go with their processors, move with the plug-ins, keep the chains view's
    order and each chain's) and mirrors the program's plug-in selection. Message thread.
*/
class PluginNavigatorList  : public FolderTree,
                             public juce::ChangeListener
{
public:
    class PluginNavigatorItem;

    /** A folder of the user's; it may hold stand-alone plug-ins and other folders. */
    class PluginNavigatorFolder  : public FolderItem
    {
    public:
        explicit PluginNavigatorFolder (const juce::String& name);

        int getItemHeight() const override      { return 20; }
        void addSubFolder (const juce::String& name) override;
        /** Chain entries move their chains in the chains view (the entries follow its
            order); any other item moves into this folder. */
        void moveItemsHere (juce::Array<juce::TreeViewItem*> items, int insertIndex) override;

        /** The entry of the processor below this folder, depth first; none when absent. */
        PluginNavigatorItem* findItemForProcessor (const QvProcessorBase* processor);
    };

    /** One processor's entry: a chain (with its plug-ins below it) or a plug-in. */
    class PluginNavigatorItem  : public FolderTreeItem,
                                 public qvProcessorListener
    {
    public:
        PluginNavigatorItem (QvProcessorBase& processor, PluginWindowManager& windows);
        ~PluginNavigatorItem() override;

        static constexpr const char* dragDescription = "PluginNavigatorItem";
        static constexpr int rowHeight = 27;

        /** While the chain behind the entry is alive. */
        bool isChain() const noexcept;
        /** The processor, while the chain or plug-in behind the entry is alive. */
        QvProcessorBase* getProcessor() const noexcept;
        PluginContainer* getPlugin() const noexcept;
        ProcessorChain* getChain() const noexcept;
        virtual juce::String getIdText() const;

        PluginNavigatorItem* findItemForProcessor (const QvProcessorBase* processor);

        /** The processor's rename box. */
        void rename();

        juce::String getItemName() const override;
        bool mightContainSubItems() override        { return isChain(); }
        int getItemHeight() const override          { return rowHeight; }
        juce::String getUniqueName() const override;
        void paintItem (juce::Graphics&, int width, int height) override;
        std::unique_ptr<juce::Component> createItemComponent() override;
        void itemClicked (const juce::MouseEvent&) override;
        void itemDoubleClicked (const juce::MouseEvent&) override;
        juce::var getDragSourceDescription() override;
        bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override  { return false; }

        void processorChanged (QvProcessorBase*) override;
        void structureChanged (QvProcessorBase*, int changeCode) override;
        void nameChanged (QvProcessorBase*) override;

        class NavigatorItemContent;

        /** The chain entry's menu item. */
        enum { addPluginToChainItem = 100 };

    private:
        PluginNavigatorList* getList() const;

        juce::WeakReference<PluginContainer> plugin;
        juce::WeakReference<ProcessorChain> chain;
        QvProcessorBase* processor;
        std::unique_ptr<juce::Drawable> openIcon, closedIcon;
        PluginWindowManager& windows;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginNavigatorItem)
    };

    PluginNavigatorList (PluginWindowManager& windows, DataModule& dataModule);
    ~PluginNavigatorList() override;

    /** A new entry: inside its chain's entry when it is a chain member whose chain has
        one (which opens), else at the top level. */
    void addProcessorItem (QvProcessorBase* processor);
    /** Deletes the processor's entry, with what is below it. */
    void removeProcessorItem (QvProcessorBase* processor);
    /** The rename box of the first selected folder or entry. */
    void renameSelected();
    /** The top level in the chains view's order, stand-alone plug-ins last. */
    void sortByChainOrder();
    /** The entry's processor as the program's only selected processor (none when gone). */
    void selectProcessor (PluginNavigatorItem& entry);
    void showPluginMenu (PluginContainer& plugin);
    /** The menu of the tree's empty area: add a chain or a stand-alone plug-in. */
    void showEmptyAreaMenu();

    PluginNavigatorFolder& getRootFolder() noexcept     { return root; }
    PluginNavigatorItem* findItemForProcessor (const QvProcessorBase* processor) { return root.findItemForProcessor (processor); }
    DataModule& getDataModule() const noexcept          { return dataModule; }
    PluginWindowManager& getWindowManager() const noexcept { return windows; }

    enum { addNewChainItem = 100, addNewPluginItem = 200 };

    static constexpr const char* removeFolderTitle = "Delete Folder";
    static constexpr const char* removeFolderMessage = "Do you want to remove the selected folder and all the plugins inside it?";

    void addNewFolder (const juce::String& name) override;
    void removeFolder (juce::TreeViewItem* folder, bool askFirst) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    struct EmptyAreaClicks;

    PluginWindowManager& windows;
    DataModule& dataModule;
    PluginNavigatorFolder root { "PluginNavigatorList" };
    std::unique_ptr<EmptyAreaClicks> emptyAreaClicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginNavigatorList)
};

//==============================================================================
/** The buttons over one entry's row: Power, Bypass, Mute Audio, Mute Midi, Isolate
    and, for plug-ins, the editor window. Clicks elsewhere go to the row. */
class PluginNavigatorList::PluginNavigatorItem::NavigatorItemContent  : public juce::Component,
                                                                        public juce::Button::Listener,
                                                                        public juce::ChangeListener,
                                                                        public qvProcessorListener,
                                                                        public ProcessorAddRemoveListener
{
public:
    NavigatorItemContent (QvProcessorBase& processor, PluginWindowManager& windows);
    ~NavigatorItemContent() override;

    void resized() override;
    void visibilityChanged() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void processorChanged (QvProcessorBase*) override {}
    void stateChanged (QvProcessorBase*) override;

    void processorAdded (PluginContainer*) override {}
    void processorAboutToBeRemoved (PluginContainer*) override;
    void processorAddedByUser (PluginContainer*) override {}

    IconButton powerButton { "powerButton", {} };
    IconButton bypassButton { "bypassButton", {} };
    IconButton audioMuteButton { "audioMuteButton", {} };
    IconButton midiMuteButton { "midiMuteButton", {} };
    IconButton closeButton { "closeButton", {} };
    IconButton isolateButton { "isolateButton", {} };

private:
    void updateToggles();
    void updateWindowToggle();
    void letGo();

    juce::WeakReference<PluginContainer> plugin;
    juce::WeakReference<ProcessorChain> chain;
    QvProcessorBase* processor;
    bool isChainEntry;
    PluginWindowManager* windows;
    DataModule* dataModule;
};
