#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FolderItem;

/** A tree whose rows can be grouped into user folders (the plug-in chooser's tree,
    the navigator and the global snapshot tree derive from it). Multi-selection, root
    hidden, folders draw their own triangles. Message thread.
*/
class FolderTree  : public juce::TreeView
{
public:
    FolderTree();
    ~FolderTree() override;

    /** Adds a folder at the top level; an empty name means: ask the user. */
    virtual void addNewFolder (const juce::String& name) = 0;

    /** Removes the folder and all in it, asking the user first when askFirst. */
    virtual void removeFolder (juce::TreeViewItem* folder, bool askFirst) = 0;

    /** Adds a sub-folder to parent; an empty name asks for one in a "New Folder" box
        (nothing is added on Cancel or for an empty answer). */
    static void createFolder (FolderItem* parent, const juce::String& name);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderTree)
};

//==============================================================================
/** The base of the rows of a folder tree that are not folders. */
class FolderTreeItem  : public juce::TreeViewItem
{
public:
    /** The row's own name, as the derived tree shows and stores it. */
    virtual juce::String getItemName() const = 0;
};

//==============================================================================
/** A folder row: its name with a disclosure triangle, a menu to rename or remove it,
    and a drop target that moves the dragged rows of its own tree into it. Derived
    trees derive their folders from it. Message thread.
*/
class FolderItem  : public juce::TreeViewItem
{
public:
    explicit FolderItem (const juce::String& name);
    ~FolderItem() override;

    static constexpr const char* dragPrefix = "ListFolder";

    juce::String folderName;
    const int folderId;
    bool locked = false;

    /** Appends a folder of that name as the last sub-item. */
    virtual void addSubFolder (const juce::String& name);
    /** Removes this folder and its contents through the tree, asking first. */
    virtual void removeFolder();
    /** Moves the items into this folder at insertIndex; items whose parent is listed
        too stay inside that parent. */
    virtual void moveItemsHere (juce::Array<juce::TreeViewItem*> items, int insertIndex);

    /** Asks for a new name ("Rename Folder") without waiting; OK renames, even to an
        empty name, when the folder is still there. */
    void renameFolder();

    juce::TreeViewItem* findItemRecursive (const juce::String& uniqueName);
    void removeItemNamed (const juce::String& uniqueName);
    juce::Array<juce::TreeViewItem*> getSelectedItems();

    /** The menu of the right button (ids 1 rename, 2 remove). */
    static juce::PopupMenu createFolderMenu();

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

    /** The triangle images (open points down). */
    static juce::Image getTriangleImage (bool open);

private:
    bool isOpenShown() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FolderItem)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderItem)
};
