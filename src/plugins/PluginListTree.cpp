/*
 * Builds the plug-in chooser tree: rebuild asks the known plug-in list for a sorted folder tree,
 * and addTreeLevel turns it into folders holding either one text row per plug-in or a single row
 * with a grid of thumbnails. A sort mode, a view mode and a search text are kept as state, and
 * changing one of them discards the rows and builds them anew. A pick reaches onChosen from a text
 * row through choose, or from a grid through changeListenerCallback, and then the menu is closed.
 */
#include "plugins/PluginListTree.h"

#include "plugins/PluginManager.h"
#include "plugins/PluginMenuComponent.h"
#include "ui/OrvelleLookAndFeel.h"

using namespace juce;

//==============================================================================
PluginListTree::PluginListFolder::PluginListFolder (const String& name)
    : FolderItem (name)
{
    locked = true;   // no rename or remove menu in the chooser
}

// The two states are drawn once each and shared through the image cache under separate keys. An
// image the cache no longer holds is simply drawn again.
Image PluginListTree::PluginListFolder::getFolderImage (bool open)
{
    const int64 hash = open ? 0x2f01d3a0 : 0x2f01d3a1;
    auto image = ImageCache::getFromHashCode (hash);

    if (! image.isValid())
    {
        image = Image (Image::ARGB, 14, 12, true);
        Graphics g (image);
        Path folder;

        // a tab on the back, the body in front (tilted when open)
        folder.startNewSubPath (0.5f, 1.5f);
        // Coordinates end in .5 so that the one pixel wide outline covers whole pixels instead of
        // blurring over two.
        folder.lineTo (5.0f, 1.5f);
        folder.lineTo (6.5f, 3.0f);
        folder.lineTo (12.5f, 3.0f);
        folder.lineTo (12.5f, 11.0f);
        folder.lineTo (0.5f, 11.0f);
        folder.closeSubPath();

        g.setColour (Colour (0xffe8c35a));
        g.fillPath (folder);
        g.setColour (Colour (0xff5c4a1a));
        g.strokePath (folder, PathStrokeType (1.0f));

        if (open)
        {
            Path flap;
            // The front flap leans two pixels to the right. Its corner at 13.5 plus half the
            // stroke just reaches the image width of 14.
            flap.addQuadrilateral (2.5f, 5.0f, 13.5f, 5.0f, 11.5f, 11.0f, 0.5f, 11.0f);
            g.setColour (Colour (0xfff6dc8c));
            g.fillPath (flap);
            g.setColour (Colour (0xff5c4a1a));
            g.strokePath (flap, PathStrokeType (1.0f));
        }

        ImageCache::addImageToCache (image, hash);
    }

    return image;
}

void PluginListTree::PluginListFolder::paintItem (Graphics& g, int width, int height)
{
    g.setColour (isSelected() ? Colour (0xffb9c8d8) : Colour (0xff9eb2c9));
    // Filling the clip bounds rather than 0 to width colours whatever part of the row the tree
    // lets the item paint.
    g.fillRect (g.getClipBounds());

    const auto clip = g.getClipBounds();
    g.setColour (Colour (0xff5c6876));
    g.fillRect (clip.getX(), height - 1, clip.getWidth(), 1);

    const bool open = isOpen();
    g.drawImageAt (getFolderImage (open), 1, open ? 4 : 5);

    g.setColour (Colours::black);
    g.setFont (OrvelleLookAndFeel::makeFont ((float) (height - 4)));
    g.drawText (folderName, 23, 0, width, height, Justification::centredLeft, true);
}

//==============================================================================
void PluginListTree::PluginListItem::paintItem (Graphics& g, int width, int height)
{
    // The end of a long name tells it from its neighbours, which often share its start.
    constexpr int left = 5;
    const auto font = OrvelleLookAndFeel::makeFont (16.0f);
    g.setColour (Colours::white);
    g.setFont (font);
    // For a width of 200 the name is fitted to 193 pixels: 5 are the left margin and 2 stay free
    // at the right. The last argument is false because the name has already been shortened to fit.
    g.drawText (PluginGrid::fitName (description.descriptiveName, font, (float) (width - left - 2)),
                left, 0, width, height, Justification::centredLeft, false);
}

// Passes false to onChosen, where a grid pick passes true. The item is still used after the
// callback, so onChosen must not rebuild the tree.
void PluginListTree::PluginListItem::choose()
{
    auto* tree = dynamic_cast<PluginListTree*> (getOwnerView());

    if (tree != nullptr && tree->onChosen)
        tree->onChosen (false);

    PluginMenuComponent::closeAsPick (getOwnerView());
}

//==============================================================================
PluginListTree::ThumbnailListItem::~ThumbnailListItem()
{
    // The tree view owns the grid component, so it may be gone already or may outlive this item; a
    // surviving grid must not keep a pointer to it.
    if (auto* g = grid.getComponent())
        g->removeComponentListener (this);
}

// Rounds the rows up: nine cells at four columns give (9 + 3) / 4 = 3 rows. Both minimums matter:
// a grid narrower than one cell would otherwise divide by zero, and an empty one would have no
// height.
int PluginListTree::ThumbnailListItem::heightFor (int gridWidth, int numCells)
{
    const int columns = jmax (1, gridWidth / cellSize);
    const int rows = jmax (1, (numCells + columns - 1) / columns);
    return rows * cellSize;
}

// Measures the live grid while there is one; otherwise the last computed height stands in.
int PluginListTree::ThumbnailListItem::getItemHeight() const
{
    if (auto* g = grid.getComponent())
        return heightFor (g->getWidth(), g->getNumCells());

    return storedHeight;
}

std::unique_ptr<Component> PluginListTree::ThumbnailListItem::createItemComponent()
{
    auto* owner = getOwnerView();
    auto newGrid = std::make_unique<PluginGrid>();
    newGrid->setSize (owner != nullptr ? owner->getWidth() : cellSize, cellSize);
    newGrid->setCellSize (cellSize, cellSize);

    for (auto& description : plugins)
        newGrid->addPlugin (description);

    // Listening starts after the grid is filled, so resizes while filling are not reported;
    // storedHeight is set from the finished grid below.
    newGrid->addComponentListener (this);

    if (auto* tree = dynamic_cast<PluginListTree*> (owner))
        newGrid->addChangeListener (tree);

    grid = newGrid.get();
    storedHeight = heightFor (newGrid->getWidth(), newGrid->getNumCells());
    return newGrid;
}

void PluginListTree::ThumbnailListItem::componentMovedOrResized (Component& component, bool, bool wasResized)
{
    if (! wasResized)
        return;

    const auto newHeight = heightFor (component.getWidth(), static_cast<PluginGrid&> (component).getNumCells());

    // Stops the cycle of layout, resize and new layout once the height has settled.
    if (newHeight == storedHeight)
        return;

    storedHeight = newHeight;

    // The tree is laying its rows out right now: the new height is taken on its next round.
    if (auto* owner = getOwnerView())
    {
        // The message runs later, when the tree may have been deleted or have lost its root, so
        // both are checked again then.
        Component::SafePointer<TreeView> safe (owner);
        MessageManager::callAsync ([safe]
        {
            if (safe != nullptr)
                if (auto* r = safe->getRootItem())
                    r->treeHasChanged();
        });
    }
}

//==============================================================================
PluginListTree::PluginListTree (DataModule& dm, PluginManager& manager)
    : dataModule (dm),
      pluginManager (manager)
{
    setName ("pluginList");
    // The tree view does not take ownership; root is a member of this class.
    setRootItem (&root);
    root.setOpen (true);

    // Not registered with the known list: the scan driver reloads it every ten seconds
    // while a scan runs, and each reload would wipe the user's search and selection.
}

PluginListTree::~PluginListTree()
{
    pluginManager.getKnownPluginList().removeChangeListener (this);
    // Members are destroyed before the TreeView base, so the root must be detached here, or the
    // base would still point to a dead item.
    setRootItem (nullptr);
    root.clearSubItems();
}

// Deletes every item below the root, so item pointers and descriptions obtained from
// getSelectedPlugin before the call are invalid afterwards.
void PluginListTree::rebuild (const String& newFilter)
{
    currentFilter = newFilter;
    root.clearSubItems();

    auto method = KnownPluginList::sortByFileSystemLocation;

    // A search overrides the sort mode: its matches come as one alphabetical list without folders.
    if (currentFilter.isNotEmpty())
        method = KnownPluginList::sortAlphabetically;
    else if (sortMode == sortByVendor)
        method = KnownPluginList::sortByManufacturer;
    else if (sortMode == sortByName)
        method = KnownPluginList::sortAlphabetically;
    else if (sortMode == sortByCategory)
        method = KnownPluginList::sortByCategory;

    if (auto plugins = KnownPluginList::createTree (pluginManager.getKnownPluginList().getTypes(), method))
        addTreeLevel (*plugins, root, currentFilter);

    root.treeHasChanged();
}

// Works depth first, folders before the level's own plug-ins. The filter is applied to plug-ins
// only, not to folder names.
void PluginListTree::addTreeLevel (const KnownPluginList::PluginTree& level, TreeViewItem& parent,
                                   const String& filter)
{
    const auto* node = &level;

    // a level of one folder and nothing else shows that folder's contents instead
    if (node->plugins.isEmpty() && node->subFolders.size() == 1)
        node = node->subFolders.getFirst();

    for (auto* sub : node->subFolders)
    {
        if (sortMode == sortByFolder && sub->plugins.size() == 1 && sub->subFolders.isEmpty())
        {
            // Passing the parent instead of a new folder puts the single plug-in directly among
            // the parent's rows.
            addTreeLevel (*sub, parent, filter);   // a folder of one plug-in is dissolved
        }
        else
        {
            auto folder = std::make_unique<PluginListFolder> (sub->folder);
            addTreeLevel (*sub, *folder, filter);
            parent.addSubItem (folder.release());
        }
    }

    Array<PluginDescription> taken;

    // Found by what either list shows of it: "3 Band EQ" here, "3BandEQ" in the Plugin Manager.
    for (auto& d : node->plugins)
        if (filter.isEmpty() || d.descriptiveName.containsIgnoreCase (filter) || d.name.containsIgnoreCase (filter))
            taken.add (d);

    if (! thumbnailView)
    {
        for (auto& d : taken)
            parent.addSubItem (new PluginListItem (d));

        return;
    }

    // A dissolved folder may already have given this parent a grid row. Its plug-ins are joined
    // there, so that a parent gets one grid rather than several.
    for (int i = 0; i < parent.getNumSubItems(); ++i)
    {
        if (auto* row = dynamic_cast<ThumbnailListItem*> (parent.getSubItem (i)))
        {
            row->plugins.addArray (taken);
            return;
        }
    }

    auto row = std::make_unique<ThumbnailListItem>();
    row->plugins.addArray (taken);
    parent.addSubItem (row.release());
}

void PluginListTree::setSortMode (int newMode)
{
    sortMode = newMode;
    // Hands over a copy, because rebuild assigns currentFilter while still reading its argument.
    rebuildAndSelectFirstMatch (juce::String (currentFilter));
}

void PluginListTree::setViewMode (bool showThumbnails)
{
    thumbnailView = showThumbnails;
    rebuildAndSelectFirstMatch (juce::String (currentFilter));
}

void PluginListTree::rebuildAndSelectFirstMatch (const String& newFilter)
{
    rebuild (newFilter);

    // In thumbnail view the first item is a grid row, which cannot be selected.
    if (newFilter.isNotEmpty() && root.getNumSubItems() > 0)
        if (auto* first = root.getSubItem (0); first->canBeSelected())
            first->setSelected (true, true);
}

PluginListTree::PluginListItem* PluginListTree::getSelectedPluginItem() const
{
    if (getNumSelectedItems() > 0)
        return dynamic_cast<PluginListItem*> (getSelectedItem (0));

    return nullptr;
}

// A selected text row wins over the grid choice. With a folder selected the cast gives null, so
// the grid choice is returned then too.
const PluginDescription* PluginListTree::getSelectedPlugin() const
{
    if (auto* item = getSelectedPluginItem())
        return &item->description;

    return getGridChoice();
}

// Acts on a selected text row only; a grid choice is reported by changeListenerCallback at the
// moment it is made.
void PluginListTree::chooseSelectedPlugin()
{
    if (auto* item = getSelectedPluginItem())
        item->choose();
}

void PluginListTree::changeListenerCallback (ChangeBroadcaster* source)
{
    if (source == &pluginManager.getKnownPluginList())
    {
        rebuild (juce::String (currentFilter));
        return;
    }

    if (auto* grid = dynamic_cast<PluginGrid*> (source))
    {
        if (auto* choice = grid->getChosenPlugin())
        {
            // Stored before onChosen is called, so that the callback already finds the new choice.
            gridChoice = *choice;

            if (onChosen)
                onChosen (true);

            PluginMenuComponent::closeAsPick (this);
        }
    }
}

void PluginListTree::textEditorTextChanged (TextEditor& editor)
{
    rebuild (editor.getText());

    // Unlike rebuildAndSelectFirstMatch, this also selects the first item when the text has just
    // been cleared.
    if (root.getNumSubItems() > 0)
        if (auto* first = root.getSubItem (0); first->canBeSelected())
            first->setSelected (true, true);
}
