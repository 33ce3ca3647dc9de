/*
 * Handles user folders in a tree view: adding, renaming, removing, finding and moving rows. A
 * right click leads through the menu to renameFolder() or to the tree's own removeFolder(), while
 * a drop gathers the tree's selection and hands it to moveItemsHere(). Menus and name boxes answer
 * later, so their callbacks hold weak references and do nothing once the folder is gone. A parent
 * item owns its sub-items, so each move has to detach a row without deleting it.
 */
#include "ui/FolderTree.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/WidgetPrompts.h"

using namespace juce;

FolderTree::FolderTree()
{
    setMultiSelectEnabled (true);
    setRootItemVisible (false);
    // The stock buttons would double the triangle that FolderItem::paintItem() draws;
    // itemClicked() handles presses on it.
    setOpenCloseButtonsVisible (false);
    setIndentSize (10);
}

FolderTree::~FolderTree() = default;

void FolderTree::createFolder (FolderItem* parent, const String& name)
{
    // A given name is used at once, without the box. With a null parent neither path adds
    // anything.
    if (name.isNotEmpty())
    {
        if (parent != nullptr)
            parent->addSubFolder (name);

        return;
    }

    WidgetPrompts::NameBox box;
    box.title = TRANS ("New Folder");
    box.label = TRANS ("Folder Name:");

    // The box shows without waiting: the parent may be gone by the answer.
    WidgetPrompts::get().askForNameAsync (box, TRANS ("New Folder"),
                                          [target = WeakReference<FolderItem> (parent)] (bool accepted, const String& folderName)
                                          {
                                              if (auto* p = target.get(); p != nullptr && accepted && folderName.isNotEmpty())
                                                  p->addSubFolder (folderName);
                                          });
}

//==============================================================================
FolderItem::FolderItem (const String& name)
    : folderName (name),
      folderId (Random::getSystemRandom().nextInt())
{
}

FolderItem::~FolderItem() = default;

void FolderItem::addSubFolder (const String& name)
{
    // The new folder belongs to this item from here on; the tree deletes it with its parent.
    addSubItem (new FolderItem (name));
}

void FolderItem::removeFolder()
{
    // The derived tree decides how a folder goes. One that is in no FolderTree is left as it is.
    if (auto* tree = dynamic_cast<FolderTree*> (getOwnerView()))
        tree->removeFolder (this, true);
}

void FolderItem::moveItemsHere (Array<TreeViewItem*> items, int insertIndex)
{
    if (items.isEmpty())
        return;

    // Read before anything moves, since each removal shifts the rows behind it. With A B C D and
    // C, D dropped at 1, firstIndex is 2, so C goes to 1 and D to 1 + 1, giving A C D B.
    const int firstIndex = items.getFirst()->getParentItem() != nullptr ? items.getFirst()->getIndexInParent() : -1;

    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items.getUnchecked (i);
        auto* parent = item->getParentItem();

        // An item without a parent has nothing to be taken out of.
        if (parent == nullptr || items.contains (parent))
            continue;

        // False keeps the item alive for addSubItem(), which takes it over. The index is asked for
        // anew because earlier rounds may have shifted it.
        parent->removeSubItem (item->getIndexInParent(), false);
        addSubItem (item, insertIndex < firstIndex ? insertIndex + i : insertIndex);
    }
}

void FolderItem::renameFolder()
{
    WidgetPrompts::NameBox box;
    box.title = TRANS ("Rename Folder");
    box.label = TRANS ("New name:");
    box.okText = "OK";
    box.cancelText = "Cancel";

    // The box shows without waiting: the folder may be gone by the answer.
    WidgetPrompts::get().askForNameAsync (box, folderName,
                                          [self = WeakReference<FolderItem> (this)] (bool accepted, const String& name)
                                          {
                                              auto* folder = self.get();

                                              if (folder == nullptr || ! accepted)
                                                  return;

                                              // getUniqueName() contains the name, so a unique
                                              // name noted before the rename no longer matches
                                              // this folder.
                                              folder->folderName = name;

                                              // The view isn't told of a changed name, so it has
                                              // to be repainted. A folder outside a tree has no
                                              // view.
                                              if (auto* tree = folder->getOwnerView())
                                                  tree->repaint();
                                          });
}

// Searches depth first in row order and returns the first match, or null. Folders are searched but
// never returned, even when their own unique name matches, and sub-items of other rows are not
// looked at.
TreeViewItem* FolderItem::findItemRecursive (const String& uniqueName)
{
    for (int i = 0; i < getNumSubItems(); ++i)
    {
        auto* item = getSubItem (i);

        if (auto* folder = dynamic_cast<FolderItem*> (item))
        {
            if (auto* found = folder->findItemRecursive (uniqueName))
                return found;
        }
        else if (item->getUniqueName() == uniqueName)
        {
            return item;
        }
    }

    return nullptr;
}

void FolderItem::removeItemNamed (const String& uniqueName)
{
    // Deletes the first match only; pointers to that item are dead afterwards.
    if (auto* item = findItemRecursive (uniqueName))
        if (auto* parent = item->getParentItem())
            parent->removeSubItem (item->getIndexInParent(), true);
}

Array<TreeViewItem*> FolderItem::getSelectedItems()
{
    // Covers the whole tree's selection, not just the rows in this folder. Being a separate list,
    // it stays the same while the rows are moved.
    Array<TreeViewItem*> items;

    if (auto* tree = getOwnerView())
        for (int i = 0; i < tree->getNumSelectedItems(); ++i)
            items.add (tree->getSelectedItem (i));

    return items;
}

PopupMenu FolderItem::createFolderMenu()
{
    PopupMenu menu;
    // The ids must match the switch in itemClicked(); a dismissed menu gives 0, which does nothing
    // there.
    menu.addItem (1, TRANS ("Rename Folder"));
    menu.addItem (2, TRANS ("Remove Folder And Contents"));
    return menu;
}

bool FolderItem::mightContainSubItems()
{
    // True for an empty folder too, so the view still treats it as one that can hold rows.
    return true;
}

String FolderItem::getUniqueName() const
{
    // The id keeps folders of the same name apart: "Drums" with id 42 gives "Drums-42". The
    // constructor draws it at random, so a rebuilt folder gets another one.
    return folderName + "-" + String (folderId);
}

bool FolderItem::isOpenShown() const
{
    return isOpen();
}

Image FolderItem::getTriangleImage (bool open)
{
    // All folders share two cached images. The cache serves the whole application, so no other
    // image may use these codes.
    const int64 hash = open ? 0x7f01de0 : 0x7f01de1;
    auto image = ImageCache::getFromHashCode (hash);

    // The cache may drop an image that is no longer in use, so it is drawn again when missing.
    if (! image.isValid())
    {
        image = Image (Image::ARGB, 14, 12, true);
        Graphics g (image);
        Path triangle;

        if (open)
            triangle.addTriangle (1.5f, 1.5f, 12.5f, 1.5f, 7.0f, 10.5f);
        else
            triangle.addTriangle (3.5f, 0.5f, 11.5f, 6.0f, 3.5f, 11.5f);

        g.setColour (Colour (0xffe5e5e5));
        g.fillPath (triangle);
        g.setColour (Colours::black);
        g.strokePath (triangle, PathStrokeType (1.0f));
        ImageCache::addImageToCache (image, hash);
    }

    return image;
}

void FolderItem::paintItem (Graphics& g, int width, int height)
{
    g.setColour (isSelected() ? ThemeColours::selection : ThemeColours::folderBackground);
    g.fillRect (g.getClipBounds());

    g.setColour (isSelected() ? Colours::black : Colours::white);
    g.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    g.drawFittedText (folderName, 23, 0, width, height, Justification::centredLeft, 1);

    const bool open = isOpenShown();
    g.drawImageAt (getTriangleImage (open), 4, open ? 4 : 5);
}

void FolderItem::itemClicked (const MouseEvent& e)
{
    // The triangle starts at 4 and is 14 wide, so it ends at 18; a left press below 20 counts as
    // on it.
    if (e.mods.isLeftButtonDown() && e.x < 20)
    {
        setOpen (! isOpen());
        return;
    }

    // The lock only withholds the menu; opening and closing by the triangle still works.
    if (e.mods.isRightButtonDown() && ! locked)
    {
        // The menu shows without waiting: the folder may be gone by the answer.
        WidgetPrompts::get().showMenuAsync (createFolderMenu(),
                                            PopupMenu::Options().withTargetComponent (getOwnerView()).withMousePosition(),
                                            [self = WeakReference<FolderItem> (this)] (int choice)
                                            {
                                                auto* folder = self.get();

                                                if (folder == nullptr)
                                                    return;

                                                switch (choice)
                                                {
                                                    case 1: folder->renameFolder(); break;
                                                    case 2: folder->removeFolder(); break;
                                                    default: break;
                                                }
                                            });
    }
}

var FolderItem::getDragSourceDescription()
{
    // A non-empty description is what makes the row draggable. Id 42 gives "ListFolder42".
    return String (dragPrefix) + String (folderId);
}

bool FolderItem::isInterestedInDragSource (const DragAndDropTarget::SourceDetails& details)
{
    // only rows of this very tree: the drop moves this tree's selection
    auto* tree = getOwnerView();
    return tree != nullptr && details.sourceComponent.get() == tree;
}

void FolderItem::itemDropped (const DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    if (! isInterestedInDragSource (details))
        return;

    const auto selected = getSelectedItems();

    // Walks from this folder up to the root. Moving a selected folder into itself or its own
    // descendant would cut that branch off the tree, so one such item cancels the whole drop.
    for (auto* item = static_cast<TreeViewItem*> (this); item != nullptr; item = item->getParentItem())
        if (selected.contains (item))
            return;

    moveItemsHere (selected, insertIndex);
}
