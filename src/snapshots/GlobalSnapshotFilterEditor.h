#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/IconButton.h"

class DataModule;
class GlobalSnapshot;
class SnapshotFilter;

/** The categories of a global snapshot's filter as a tree of coloured rows: green
    recalled, pink-red not recalled, orange partly. It reaches the filter through the
    snapshot, so a snapshot deleted meanwhile leaves it showing none. Message thread.
*/
class GsFilterTree  : public juce::TreeView
{
public:
    GsFilterTree();
    ~GsFilterTree() override;

    void setSnapshot (GlobalSnapshot* snapshot);
    /** None without a snapshot (or once it is gone). */
    SnapshotFilter* getFilter() const;

    /** The row with that flag or category identifier, else none. */
    juce::TreeViewItem* findRow (const juce::Identifier& id) const;

private:
    std::unique_ptr<juce::TreeViewItem> root;
    juce::WeakReference<GlobalSnapshot> snapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GsFilterTree)
};

//==============================================================================
/** One row of the filter tree: a flag or, with sub-rows, a category of flags. */
class GsFilterTreeItem  : public juce::TreeViewItem
{
public:
    GsFilterTreeItem (GsFilterTree& tree, const juce::String& text, const juce::Identifier& id);

    const juce::Identifier& getId() const noexcept      { return id; }
    const juce::String& getText() const noexcept        { return text; }
    bool isCategory() const                             { return getNumSubItems() > 0; }

    /** Its colour for the filter shown. */
    juce::Colour getRowColour (const SnapshotFilter& filter) const;

    /** A left click at x within the row: the first 20 pixels open or close a category;
        further right a category is excluded whole when none of it is, else included
        whole, and a flag is toggled. Other buttons do nothing. */
    void clickAt (int x, const juce::ModifierKeys& modifiers);

    bool mightContainSubItems() override                { return isCategory(); }
    int getItemHeight() const override                  { return 20; }
    juce::String getUniqueName() const override         { return id.toString(); }
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;

private:
    GsFilterTree& tree;
    juce::String text;
    juce::Identifier id;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GsFilterTreeItem)
};

//==============================================================================
/** The rows of the filter editor's plug-in list: every loaded plug-in, each
    excluded or included on its own; plug-ins the snapshot holds nothing of are
    shown in italics as "Not Included". Message thread.
*/
class GlobalSnapPluginFilterListModel  : public juce::ListBoxModel
{
public:
    GlobalSnapPluginFilterListModel (DataModule& dataModule, juce::ListBox& listBox);

    void setSnapshot (GlobalSnapshot* snapshot);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool isRowSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    /** Toggles the plug-in of the row. */
    void toggleRow (int row);

private:
    juce::WeakReference<GlobalSnapshot> snapshot;
    DataModule& dataModule;
    juce::ListBox& listBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapPluginFilterListModel)
};

//==============================================================================
/** Edits the filter of one global snapshot: the category tree, the plug-in list,
    "All" (recall nothing) and "None" (recall everything), and the presets menu.

    The presets are named filters kept in "filterPresets.xml" in the settings folder;
    its first element is the snapshot list's default filter. The file is read once,
    when the editor is made, and written (through a temporary file) after "Use as
    Default Filter", a new preset and a deleted one. A damaged file is set aside and
    reported, and the defaults stay; a failed write is reported and leaves the old
    file. Disabled while bound to no snapshot. Message thread.
*/
class GlobalSnapshotFilterEditor  : public juce::Component,
                                    public juce::Button::Listener
{
public:
    enum PresetMenuItems
    {
        useAsDefaultItem = 1,
        saveNewPresetItem = 2,
        firstLoadPresetItem = 100,
        firstDeletePresetItem = 1000,
        maxPresetsInMenu = 900
    };

    static constexpr const char* presetsFileName = "filterPresets.xml";
    static constexpr const char* presetsRootName = "GlobalSnapshotFilterPresets";

    GlobalSnapshotFilterEditor (GlobalSnapshot* snapshot, DataModule& dataModule);
    ~GlobalSnapshotFilterEditor() override;

    /** Binds the editor to the snapshot (or to none, which disables it). */
    void setSnapshot (GlobalSnapshot* snapshot);
    GlobalSnapshot* getSnapshot() const;

    juce::PopupMenu createPresetsMenu() const;
    void performPresetsMenuItem (int itemId);

    /** Asks for a name ("Filter Preset"); OK appends a copy of the snapshot's filter
        as a preset and writes the file. */
    void saveNewPreset();
    void deletePreset (int index);

    int getNumPresets() const noexcept                  { return presets.size(); }
    SnapshotFilter* getPreset (int index) const noexcept { return presets[index]; }

    void loadPresets();
    /** True when written; a failure is reported to the user. */
    bool savePresets();

    static juce::File getPresetsFile();

    GsFilterTree& getFilterTree() noexcept              { return filterTree; }
    juce::ListBox& getPluginList() noexcept             { return pluginList; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    SnapshotFilter* getFilter() const;
    void refresh();

    juce::ListBox pluginList;
    std::unique_ptr<GlobalSnapPluginFilterListModel> model;
    juce::WeakReference<GlobalSnapshot> snapshot;
    DataModule& dataModule;
    juce::OwnedArray<SnapshotFilter> presets;

    juce::Label functionsLabel, pluginsLabel, titleLabel, recalledLabel, notRecalledLabel;
    GsFilterTree filterTree;
    IconButton presetsButton { "Presets", "Filter Presets" };
    juce::TextButton allButton { "allButton" }, noneButton { "noneButton" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapshotFilterEditor)
};

//==============================================================================
/** The floating "Global Snapshot Filter" window around one editor. Closing hides it,
    and so does any click elsewhere once it has been active. Message thread.
*/
class GlobalSnapshotFilterDialog  : public juce::DialogWindow
{
public:
    explicit GlobalSnapshotFilterDialog (DataModule& dataModule);
    ~GlobalSnapshotFilterDialog() override;

    GlobalSnapshotFilterEditor& getEditor() const noexcept  { return *editor; }

    /** Puts the window on the desktop (over the owner's window, when it has one),
        shows it at the position and brings it to the front. */
    void showAt (juce::Point<int> topLeft, juce::Component* owner);

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;

private:
    GlobalSnapshotFilterEditor* editor = nullptr;
    bool hasBeenActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSnapshotFilterDialog)
};
