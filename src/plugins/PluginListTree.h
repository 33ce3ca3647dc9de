#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugins/PluginGrid.h"
#include "ui/FolderTree.h"

#include <functional>
#include <optional>

class DataModule;
class PluginManager;

/** The chooser's tree of known plug-ins: grouped by folder, vendor or category, or one
    list by name; as text rows or as one thumbnail grid per level; narrowed by the
    search text. A click on a row or a grid cell closes the call-out box the tree sits
    in as a pick. Message thread.
*/
class PluginListTree  : public FolderTree,
                        public juce::ChangeListener,
                        public juce::TextEditor::Listener
{
public:
    enum SortMode
    {
        sortByFolder = 0,
        sortByVendor = 1,
        sortByName = 2,
        sortByCategory = 3
    };

    /** One group or folder of plug-ins; no menu, no sub-folders of the user's. */
    class PluginListFolder  : public FolderItem
    {
    public:
        explicit PluginListFolder (const juce::String& name);

        void addSubFolder (const juce::String&) override {}
        int getItemHeight() const override      { return 22; }
        void paintItem (juce::Graphics&, int width, int height) override;

        /** The open and closed folder pictures, 14 x 12, kept in the image cache. */
        static juce::Image getFolderImage (bool open);
    };

    /** One plug-in as a text row. */
    class PluginListItem  : public FolderTreeItem
    {
    public:
        explicit PluginListItem (const juce::PluginDescription& d) : description (d) {}

        juce::String getItemName() const override   { return description.descriptiveName; }
        bool mightContainSubItems() override        { return false; }
        bool canBeSelected() const override         { return true; }
        int getItemHeight() const override          { return 20; }
        juce::String getUniqueName() const override { return description.descriptiveName; }
        void paintItem (juce::Graphics&, int width, int height) override;
        void itemClicked (const juce::MouseEvent&) override     { choose(); }
        juce::String getTooltip() override          { return description.descriptiveName; }

        /** Closes the chooser as a pick; the caller then reads this row's plug-in. */
        void choose();

        const juce::PluginDescription description;
    };

    /** In thumbnail view, all plug-ins of one level of the tree in one grid. */
    class ThumbnailListItem  : public FolderTreeItem,
                               public juce::ComponentListener
    {
    public:
        ThumbnailListItem() = default;
        ~ThumbnailListItem() override;

        static constexpr int cellSize = 120;

        juce::String getItemName() const override   { return {}; }
        bool mightContainSubItems() override        { return false; }
        bool canBeSelected() const override         { return false; }
        int getItemHeight() const override;
        void paintItem (juce::Graphics&, int, int) override {}
        std::unique_ptr<juce::Component> createItemComponent() override;
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

        /** Rows of cells a grid of that width needs for the cells, times the cell height. */
        static int heightFor (int gridWidth, int numCells);

        juce::Array<juce::PluginDescription> plugins;

    private:
        juce::Component::SafePointer<PluginGrid> grid;
        int storedHeight = 200;
    };

    PluginListTree (DataModule& dataModule, PluginManager& pluginManager);
    ~PluginListTree() override;

    /** Empties the tree and fills it again from the known list; a non-empty filter
        lists by name the plug-ins whose description (the name the chooser shows) or
        name (the one the Plugin Manager shows) contains it, ignoring case. The filter
        stays the tree's until the next rebuild names another. */
    void rebuild (const juce::String& filter);

    /** Each stores the mode and rebuilds with the filter of the last rebuild, so that
        both views and every order show what the search field says; in text view the
        first match is then selected, as after typing. */
    void setSortMode (int newMode);
    void setViewMode (bool showThumbnails);

    const juce::String& getFilter() const noexcept  { return currentFilter; }

    int getSortMode() const noexcept            { return sortMode; }
    bool isThumbnailView() const noexcept       { return thumbnailView; }

    /** The first selected row's plug-in, else the plug-in last picked in a grid. */
    const juce::PluginDescription* getSelectedPlugin() const;
    const juce::PluginDescription* getGridChoice() const noexcept   { return gridChoice ? &*gridChoice : nullptr; }

    /** The first selected row, when it is a plug-in row; none otherwise. */
    PluginListItem* getSelectedPluginItem() const;
    void chooseSelectedPlugin();

    PluginListFolder& getRootFolder() noexcept  { return root; }

    /** Told when a row or a grid cell was picked, just before the box closes. */
    std::function<void (bool fromGrid)> onChosen;

    void addNewFolder (const juce::String&) override {}
    void removeFolder (juce::TreeViewItem*, bool) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorTextChanged (juce::TextEditor&) override;

private:
    void addTreeLevel (const juce::KnownPluginList::PluginTree& node, juce::TreeViewItem& parent,
                       const juce::String& filter);
    void rebuildAndSelectFirstMatch (const juce::String& newFilter);

    DataModule& dataModule;
    PluginManager& pluginManager;
    int sortMode = sortByFolder;
    PluginListFolder root { "Root" };
    bool thumbnailView = false;
    juce::String currentFilter;
    std::optional<juce::PluginDescription> gridChoice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListTree)
};
