/*
 * Shows each global snapshot as a tree row and turns double clicks, row buttons and menu choices
 * into calls on the snapshot list. Rows are added and removed only in the listener methods, when
 * the list announces a change, so the view follows changes made elsewhere too. A store takes
 * another path: the snapshot broadcasts, its row sets a flash count, and the tree's timer repaints
 * until the colour has faded. Menus and questions are answered later, so their callbacks hold weak
 * pointers. A row can briefly outlive its snapshot, hence the null checks in the row code.
 */
#include "snapshots/GlobalSnapshotTree.h"

#include "app/DataModule.h"
#include "engine/Identifiers.h"
#include "engine/UserPrompts.h"
#include "snapshots/GlobalSnapshotFilterEditor.h"
#include "snapshots/SnapshotIcons.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/WidgetPrompts.h"

namespace
{
    const juce::Colour rowColour { 0xff282828 };
    const juce::Colour selectedRowColour { 0xffa9b3c2 };
    const juce::Colour activeRowColour { 0xff379bc0 };
    // Also fills the marks of the items a snapshot does recall, not just the flash after a store.
    const juce::Colour flashColour { 0xff99eb3f };
    // Marks a category of which only some parts are excluded.
    const juce::Colour partlyColour { 0xfffca525 };

    juce::Colour halfwayToWhite (juce::Colour c)
    {
        // Adds half the distance to 255, so it cannot overflow: the active colour's red, green and
        // blue of 55, 155 and 192 become 155, 205 and 223.
        auto up = [] (juce::uint8 v) { return (juce::uint8) (v + (255 - v) / 2); };
        return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
    }

    /** The root holds the rows in the list's order; rows dropped on it would only
        reorder the view, so it takes no drops. */
    struct SnapshotRoot  : FolderItem
    {
        SnapshotRoot() : FolderItem ("root") {}
        bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override  { return false; }
    };
}

//==============================================================================
GlobalSnapshotTree::GlobalSnapshotTreeItem::GlobalSnapshotTreeItem (GlobalSnapshotTree& owner, GlobalSnapshot& s)
    : snapshot (&s), tree (owner)
{
    // The snapshot broadcasts when it is stored, which starts this row's flash.
    s.addChangeListener (this);
}

GlobalSnapshotTree::GlobalSnapshotTreeItem::~GlobalSnapshotTreeItem()
{
    // In a single deletion the row goes first and has to unregister, or the snapshot would keep a
    // dead listener. After clear() the snapshot is already gone and there is nothing to unregister
    // from.
    if (auto* s = snapshot.get())
        s->removeChangeListener (this);
}

juce::String GlobalSnapshotTree::GlobalSnapshotTreeItem::getItemName() const
{
    auto* s = snapshot.get();
    return s != nullptr ? s->getName() : juce::String();
}

// The id rather than the name, so a rename does not change it. findRow() searches with the same
// text, so the two have to stay in step.
juce::String GlobalSnapshotTree::GlobalSnapshotTreeItem::getUniqueName() const
{
    auto* s = snapshot.get();
    return s != nullptr ? juce::String (s->getId()) : juce::String();
}

std::unique_ptr<juce::Component> GlobalSnapshotTree::GlobalSnapshotTreeItem::createItemComponent()
{
    return std::make_unique<GlobalSnapItemContent> (tree, snapshot.get());
}

// Gives 0 for recalled, 1 for partly excluded and 2 for excluded; paintItem() picks the mark's
// colour from it.
int GlobalSnapshotTree::GlobalSnapshotTreeItem::getMarkState (const SnapshotFilter& filter, int mark)
{
    // The order here is the order of the marks from left to right.
    static const juce::Identifier marks[numMarks] = {
        IDs::bypassProcessing, SnapshotFilter::routingCategory, IDs::pluginGain, IDs::audioMute, IDs::midiMute,
        SnapshotFilter::signalChainsCategory, SnapshotFilter::midiCategory, IDs::controllerMap, IDs::workspace,
        IDs::viewSet, IDs::tempoSync
    };

    if (! juce::isPositiveAndBelow (mark, numMarks))
        return 0;

    const auto& id = marks[mark];

    // These three stand for groups of settings, so the filter sums up their parts and can answer
    // "partly". The other marks are single flags and give just 0 or 2.
    if (id == SnapshotFilter::routingCategory || id == SnapshotFilter::signalChainsCategory || id == SnapshotFilter::midiCategory)
        return filter.getCategoryState (id);

    return filter.isExcluded (id) ? 2 : 0;
}

void GlobalSnapshotTree::GlobalSnapshotTreeItem::paintItem (juce::Graphics& g, int w, int h)
{
    auto* s = snapshot.get();

    if (s == nullptr)
        return;

    const bool selected = isSelected();
    auto background = selected ? selectedRowColour : rowColour;

    // The active colour replaces the selection colour; whitening it keeps a row that is both
    // active and selected apart from one that is only active.
    if (s->isActive())
        background = selected ? halfwayToWhite (activeRowColour) : activeRowColour;

    if (flash > 0)
    {
        // Counts 8 to 4 paint solid green, since 4 * 0.25 is full alpha; 3, 2 and 1 then give
        // 0.75, 0.5 and 0.25. The flash covers the active and selected colours while it lasts.
        background = flash < 5 ? flashColour.withAlpha ((float) flash * 0.25f) : flashColour;
        // Counted per paint, not per timer tick, so a repaint for another reason shortens the
        // flash.
        --flash;
    }

    g.fillAll (background);

    // Keeps h + 11 pixels at the right free for the two buttons. With eleven marks, w = 300 and h
    // = 40, m is 249 / 11 = 22, and the last box ends at 242, short of the filter button at 250.
    const int m = (w - h - 11) / numMarks;

    for (int i = 0; i < numMarks; ++i)
    {
        juce::Colour colour;

        switch (getMarkState (s->getFilter(), i))
        {
            case 1:     colour = partlyColour; break;
            case 2:     colour = selected ? SnapshotIcons::notRecalled : SnapshotIcons::notRecalled.withAlpha ((juce::uint8) 230); break;
            default:    colour = selected ? flashColour : flashColour.withAlpha ((juce::uint8) 127); break;
        }

        // Each box is two pixels narrower than its step, which leaves a gap to the next one.
        const juce::Rectangle<int> box (m * i + 2, h - 7, m - 2, 5);
        g.setColour (colour);
        g.fillRect (box);
        g.setColour (juce::Colours::black);
        g.drawRect (box, 1);
    }

    g.setColour (selected ? juce::Colours::black : juce::Colours::white);
    g.setFont (OrvelleLookAndFeel::makeFont ((float) h * 0.5f));
    g.drawFittedText (s->getName(), 5, 1, w, h / 2, juce::Justification::centredLeft, 1);
}

void GlobalSnapshotTree::GlobalSnapshotTreeItem::itemDoubleClicked (const juce::MouseEvent&)
{
    if (auto* s = snapshot.get())
        tree.list.recallSnapshot (s);
}

void GlobalSnapshotTree::GlobalSnapshotTreeItem::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Every store: the row fades out from green over eight ticks.
    flash = 8;
    // The row's count decides the colour and the tree's timer brings the repaints; the flash needs
    // both.
    tree.startFlash();
}

//==============================================================================
GlobalSnapshotTree::GlobalSnapshotTreeItem::GlobalSnapItemContent::GlobalSnapItemContent (GlobalSnapshotTree& owner,
                                                                                           GlobalSnapshot* s)
    : tree (owner), snapshot (s)
{
    // Clicks beside the buttons fall through to the row beneath, so selecting and double-clicking
    // still work; the buttons themselves do get theirs.
    setInterceptsMouseClicks (false, true);

    filterButton.setName ("filterButton");
    filterButton.setTooltip (TRANS ("Edit the snapshot's filter"));
    filterButton.setImages (SnapshotIcons::create (SnapshotIcons::Id::filter, juce::Colours::black).get());
    optionsButton.setName ("options");
    optionsButton.setTooltip (TRANS ("Snapshot options"));
    optionsButton.setImages (SnapshotIcons::create (SnapshotIcons::Id::options, juce::Colours::black).get());

    for (auto* button : { &filterButton, &optionsButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }
}

GlobalSnapshotTree::GlobalSnapshotTreeItem::GlobalSnapItemContent::~GlobalSnapItemContent() = default;

void GlobalSnapshotTree::GlobalSnapshotTreeItem::GlobalSnapItemContent::resized()
{
    const int w = getWidth(), h = getHeight();
    // For w = 300 and h = 40, b is 24, which puts the filter button at 250 and the options button
    // at 275. paintItem() leaves room for this width, so change the two together.
    const int b = h / 2 + 4;

    filterButton.setBounds (w - (2 * b + 2), 1, b, h - 2);
    optionsButton.setBounds (w - b - 1, 1, b, h - 2);
}

void GlobalSnapshotTree::GlobalSnapshotTreeItem::GlobalSnapItemContent::buttonClicked (juce::Button* button)
{
    auto* s = snapshot.get();

    if (s == nullptr)
        return;

    if (button == &filterButton)
        tree.showFilterEditor (s);
    else if (button == &optionsButton)
        tree.showSnapshotMenu (button, s);
}

//==============================================================================
GlobalSnapshotTree::GlobalSnapshotTree (DataModule& dm)
    : list (*dm.getGlobalSnapshotList()),
      dataModule (dm),
      root (std::make_unique<SnapshotRoot>())
{
    setName ("snapshotTree");
    // The tree view does not take ownership of its root; the root member does that.
    setRootItem (root.get());
    list.addListener (this);

    // The editor reads the presets, and with them the default filter, as it is made.
    filterDialog = std::make_unique<GlobalSnapshotFilterDialog> (dataModule);

    // The list announces only what is added from now on, so rows for the snapshots already there
    // are made by hand, through the same method.
    for (int i = 0; i < list.getNumSnapshots(); ++i)
        globalSnapshotAdded (list.getSnapshot (i));
}

GlobalSnapshotTree::~GlobalSnapshotTree()
{
    stopTimer();

    // The data module may have replaced its list; only the current one is alive.
    if (dataModule.getGlobalSnapshotList() == &list)
        list.removeListener (this);

    filterDialog.reset();
    // The view has to let go of the root before it is deleted, or the base class destructor would
    // reach into a dead item. Deleting the root deletes the rows, which refer to this tree.
    setRootItem (nullptr);
    root.reset();
}

//==============================================================================
GlobalSnapshotTree::GlobalSnapshotTreeItem* GlobalSnapshotTree::findRow (const GlobalSnapshot* snapshot) const
{
    if (snapshot == nullptr)
        return nullptr;

    // Null if no item has this id or the item found is not a snapshot row.
    return dynamic_cast<GlobalSnapshotTreeItem*> (root->findItemRecursive (juce::String (snapshot->getId())));
}

GlobalSnapshot* GlobalSnapshotTree::getSelectedSnapshot (int n) const
{
    auto* row = dynamic_cast<GlobalSnapshotTreeItem*> (getSelectedItem (n));
    return row != nullptr ? row->getSnapshot() : nullptr;
}

void GlobalSnapshotTree::globalSnapshotAdded (GlobalSnapshot* snapshot)
{
    // The root takes ownership of the row. The list appends too, so adding at the end keeps both
    // in the same order.
    if (snapshot != nullptr)
        root->addSubItem (new GlobalSnapshotTreeItem (*this, *snapshot));
}

// Called while the snapshot still exists, so the row's destructor can unregister from it. Counting
// down keeps the remaining indices valid as rows go.
void GlobalSnapshotTree::globalSnapshotRemoved (GlobalSnapshot* snapshot)
{
    // By the row's own pointer: two snapshots may share an id.
    for (int i = root->getNumSubItems(); --i >= 0;)
        if (auto* row = dynamic_cast<GlobalSnapshotTreeItem*> (root->getSubItem (i)); row != nullptr && row->getSnapshot() == snapshot)
            root->removeSubItem (i, true);
}

void GlobalSnapshotTree::globalSnapshotsChanged()
{
    // Rows read the name, filter and active state from the snapshot as they paint, so nothing has
    // to be copied into them.
    repaint();
}

void GlobalSnapshotTree::globalSnapshotsCleared()
{
    // The snapshots are already deleted here; the rows only find their pointers empty.
    root->clearSubItems();
}

//==============================================================================
void GlobalSnapshotTree::startFlash()
{
    // Eight ticks of 100 ms, one for each step of a row's count. Another store during a flash
    // starts the full time again, and one timer serves all rows.
    flashCountdown = 8;
    startTimer (100);
}

void GlobalSnapshotTree::timerCallback()
{
    // Comes before the countdown check, so that the last tick still paints.
    repaint();

    if (--flashCountdown <= 0)
        stopTimer();
}

//==============================================================================
void GlobalSnapshotTree::deleteSelected()
{
    // Weak references, since a snapshot may be deleted in some other way while the question is
    // open.
    juce::Array<juce::WeakReference<GlobalSnapshot>> doomed;

    for (int i = 0; i < getNumSelectedItems(); ++i)
        if (auto* s = getSelectedSnapshot (i))
            doomed.add (s);

    if (getNumSelectedItems() == 0)
        return;

    // Taken first: each deletion takes its row away. The question shows without
    // waiting: the tree or the snapshots may be gone by the answer.
    dataModule.getUserPrompts().askOkCancelAsync (TRANS ("Delete Global Snapshot"),
                                                  TRANS ("Do you want to delete the selected snapshots?"), {}, {},
                                                  [safeThis = juce::Component::SafePointer<GlobalSnapshotTree> (this), doomed] (bool yes)
                                                  {
                                                      if (! yes || safeThis == nullptr)
                                                          return;

                                                      // Works from the saved references, not the
                                                      // selection, which may have changed since the
                                                      // question. Each call comes back through
                                                      // globalSnapshotRemoved(), which deletes the row.
                                                      for (auto& s : doomed)
                                                          if (auto* snapshot = s.get())
                                                              safeThis->list.deleteSnapshot (snapshot);
                                                  });
}

juce::PopupMenu GlobalSnapshotTree::createSnapshotMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (renameItem, TRANS ("Rename Snapshot"));
    menu.addItem (copyFilterItem, TRANS ("Copy Snapshot Filter"));
    // Greyed out until there is a snapshot to copy a filter from.
    menu.addItem (pasteFilterItem, TRANS ("Paste Snapshot Filter"), clipboard != nullptr);
    menu.addItem (updateItem, TRANS ("Update Snapshot"));
    menu.addItem (recallItem, TRANS ("Recall Snapshot"));
    menu.addItem (deleteItem, TRANS ("Delete Snapshot"));
    return menu;
}

void GlobalSnapshotTree::showSnapshotMenu (juce::Component*, GlobalSnapshot* snapshot)
{
    // The menu shows without waiting: the tree or the snapshot may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (createSnapshotMenu(), juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<GlobalSnapshotTree> (this),
                                         target = juce::WeakReference<GlobalSnapshot> (snapshot)] (int choice)
                                        {
                                            // The target may be null by now;
                                            // performSnapshotMenuItem() checks for that.
                                            if (safeThis != nullptr)
                                                safeThis->performSnapshotMenuItem (target.get(), choice);
                                        });
}

void GlobalSnapshotTree::performSnapshotMenuItem (GlobalSnapshot* snapshot, int itemId)
{
    // A snapshot can still exist and yet no longer belong to this list, so membership is checked
    // as well.
    if (snapshot == nullptr || list.indexOf (snapshot) < 0)
        return;

    switch (itemId)
    {
        case renameItem:
            // The empty name makes the list ask for one.
            list.renameSnapshot (snapshot, {});
            break;

        case copyFilterItem:
            // Keeps a reference to the snapshot, not a copy of its filter.
            clipboard = snapshot;
            break;

        case pasteFilterItem:
            // The source's filter as it is now, not as it was when copied.
            if (auto* source = clipboard.get(); source != nullptr && source != snapshot)
                snapshot->getFilter().copyFrom (source->getFilter());
            break;

        case updateItem:
            list.updateSnapshot (snapshot);
            break;

        case recallItem:
            list.recallSnapshot (snapshot);
            break;

        case deleteItem:
            dataModule.getUserPrompts().askOkCancelAsync (TRANS ("Delete Global Snapshot"),
                                                          TRANS ("Do you want to delete the snapshot ") + snapshot->getName() + "?",
                                                          {}, {},
                                                          [safeThis = juce::Component::SafePointer<GlobalSnapshotTree> (this),
                                                           target = juce::WeakReference<GlobalSnapshot> (snapshot)] (bool yes)
                                                          {
                                                              // Checked again, because the list may have changed
                                                              // between the menu choice and this answer.
                                                              if (yes && safeThis != nullptr && target != nullptr
                                                                   && safeThis->list.indexOf (target.get()) >= 0)
                                                                  safeThis->list.deleteSnapshot (target.get());
                                                          });
            break;

        default:
            break;
    }
}

//==============================================================================
juce::Point<int> GlobalSnapshotTree::placeFilterDialog (juce::Rectangle<int> tree, juce::Rectangle<int> dialog, int displayHeight)
{
    // Prefers the left side of the tree. With the tree at x = 200 and a dialog 400 wide, x would
    // be -200, under the margin of 10, so the dialog goes to the tree's right edge instead.
    auto x = tree.getX() - dialog.getWidth();

    if (x < 10)
        x = tree.getRight();

    auto y = tree.getY();

    // Moves the dialog up until its bottom edge meets the display's: at y = 500, with a height of
    // 400 on a display of 800, it lands at 400.
    if (y + dialog.getHeight() > displayHeight)
        y = displayHeight - dialog.getHeight();

    return { x, y };
}

void GlobalSnapshotTree::showFilterEditor (GlobalSnapshot* snapshot)
{
    // One dialog serves all rows, so it is pointed at the clicked row's snapshot before it is
    // shown.
    filterDialog->getEditor().setSnapshot (snapshot);

    // Used when no primary display is reported.
    int displayHeight = 800;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        displayHeight = display->totalArea.getHeight();

    // Only the dialog's size matters for the placement; its previous position is ignored.
    filterDialog->showAt (placeFilterDialog (getScreenBounds(), filterDialog->getBounds(), displayHeight), this);
}
