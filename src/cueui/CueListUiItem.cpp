/*
 * Turns a cue tree into rows of a juce::TreeView and turns what the user does on those rows into
 * changes of the cues. A row holds its cue weakly and listens to it; a group's row builds one
 * sub-row per sub-cue and rebuilds them when they no longer match the group. Clicks, menu choices
 * and drops call the cues or the owning tree, and the rows catch up through change messages or,
 * after a row drop, through an immediate comparison from the root. The nested content component
 * lays out and paints a row, reading the cue afresh at each paint. Rebuilding deletes row objects,
 * so code that runs later holds weak references to tree and cue instead of the row.
 */
#include "cueui/CueListUiItem.h"
#include "ui/ShowThroughBoxes.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "cues/CueGroup.h"
#include "cues/CueList.h"
#include "cues/AudioCue.h"
#include "cues/GlobalSnapshotCue.h"
#include "cues/PluginSnapshotCue.h"
#include "engine/PluginContainer.h"
#include "engine/UserPrompts.h"
#include "cueui/CueListUi.h"
#include "cueui/DropDownTimeEditor.h"
#include "ui/CorvaneIcons.h"
#include "ui/IconButton.h"
#include "ui/WidgetPrompts.h"
#include "snapshots/GlobalSnapshotTree.h"
#include "snapshots/PluginSnapshotComp.h"

namespace
{
    const juce::String rowDragDescription ("CueListItem");
    const juce::String toolDragDescription ("CueListToolItem");
    const juce::String pluginSnapshotDragDescription ("PluginSnapshotListItem");
    const juce::String globalSnapshotDragDescription ("GlobalSnapshotTreeItem");

    /** Each row is a component of its own: a group's area is its row and the rows of
        its open sub-items, which all need painting when the group asks. */
    void repaintWithOpenSubItems (juce::TreeViewItem& item)
    {
        item.repaintItem();

        if (item.isOpen())
            for (int i = 0; i < item.getNumSubItems(); ++i)
                repaintWithOpenSubItems (*item.getSubItem (i));
    }

    // Looks at strict ancestors only: a cue does not count as inside itself, which is why
    // moveCuesInto tests for the target separately.
    bool isInside (const Cue* cue, const Cue* possibleAncestor)
    {
        for (auto* p = cue->getParent(); p != nullptr; p = p->getParent())
            if (p == possibleAncestor)
                return true;

        return false;
    }

    std::unique_ptr<IconButton> makeTimeButton (const char* name, const char* tooltip, CorvaneIcons::Id icon)
    {
        auto button = std::make_unique<IconButton> (name, tooltip);
        auto image = CorvaneIcons::createDrawable (icon);
        button->setImages (image.get());
        return button;
    }

    // The frame of a progress bar, 4 pixels in at the left and right: a column 100 wide gives a
    // bar 92 wide, and one narrower than 8 gives width 0 instead of a negative one.
    juce::Rectangle<int> barArea (juce::Rectangle<int> area)
    {
        return { area.getX() + 4, area.getY(), juce::jmax (0, area.getWidth() - 8), juce::jmax (0, area.getHeight()) };
    }

    // Leaves the bar's dark grey as the current colour, so a caller must set its text colour again
    // before it draws the time on top.
    void drawBar (juce::Graphics& g, juce::Rectangle<int> area, float progress)
    {
        const auto bar = barArea (area);
        g.setColour (juce::Colour (0xff323232));
        g.drawRect (bar, 1);
        g.fillRect (bar.withWidth (juce::roundToInt (progress * (float) bar.getWidth())));
    }

    // The part still to come, in the unit of the total: 10000 at progress 0.25 leaves 7500. The
    // elapsed part is cut to a whole number before it is subtracted.
    juce::int64 remaining (juce::int64 total, float progress)
    {
        return total - (juce::int64) (progress * (float) total);
    }

    // Measures with the font currently set on the Graphics, so paint must set it before the first
    // time is drawn. A time that does not fit its column even when squeezed is left out
    // altogether.
    void drawTime (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> column)
    {
        using Content = CueListUiItem::CueListUiItemContent;
        const auto area = Content::placeTimeText (text, g.getCurrentFont(), column);

        if (! area.isEmpty())
            g.drawFittedText (text, area, juce::Justification::centred, 1, Content::minimumTimeScale);
    }
}

// A replaceable function rather than a direct call: filesDropped makes its cues through it, so
// another maker can be put in its place. The data module handed to it may be null, when the cue
// dropped on belongs to no list or the list has none.
std::function<std::unique_ptr<Cue> (const juce::File&, DataModule*)> CueListUiItem::audioCueMaker =
    [] (const juce::File& file, DataModule* dataModule) -> std::unique_ptr<Cue>
    {
        auto newCue = std::make_unique<AudioCue>();
        newCue->setAudioFile (dataModule, file.getFullPathName());
        return newCue;
    };

//==============================================================================
CueListUiItem::CueListUiItem (Cue* c)
{
    setCue (c);
}

// The cue may have been deleted before its row, in which case the weak reference is null and there
// is nothing to unregister from. Clearing the master reference turns the weak references to this
// row null, among them the one its content component holds.
CueListUiItem::~CueListUiItem()
{
    if (auto* c = cue.get())
        c->removeChangeListener (this);

    masterReference.clear();
}

// Leaves the old cue before joining the new one, so the row listens to one cue at a time. As the
// constructor comes through here too, a row made for a group builds its whole subtree at once,
// each sub-row doing the same for its own cue.
void CueListUiItem::setCue (Cue* newCue)
{
    if (auto* old = cue.get())
        old->removeChangeListener (this);

    cue = newCue;

    if (newCue != nullptr)
        newCue->addChangeListener (this);

    repaintItem();
    updateSubItems();
}

// Null as long as the row has not been added to a tree, and also when the tree is of another
// class, so callers check the result.
CueListUi* CueListUiItem::getCueListUi() const
{
    return dynamic_cast<CueListUi*> (getOwnerView());
}

// Throws all sub-rows away and makes new ones, so pointers to rows below this one are invalid
// afterwards. The tree's open groups and selection are saved before and restored after, matched by
// getUniqueName. A row under construction has no tree yet and skips both steps.
void CueListUiItem::updateSubItems()
{
    auto* tree = getOwnerView();
    std::unique_ptr<juce::XmlElement> state;

    // False leaves the scroll position out of the saved state, so restoring it does not move the
    // view.
    if (tree != nullptr)
        state = tree->getOpennessState (false);

    if (auto* group = dynamic_cast<CueGroup*> (cue.get()))
    {
        clearSubItems();

        for (int i = 0; i < group->getNumSubCues(); ++i)
            addSubItem (new CueListUiItem (group->getSubCue (i)));
    }

    // True brings the selection back along with the open groups; without it each rebuild would
    // deselect the rows it replaced.
    if (state != nullptr)
        tree->restoreOpennessState (*state, true);
}

// Compares one level, cue by cue in order. Rows A, B, C against a group now holding B, A, C have
// the same count but differ at index 0, so the answer is false. A cue that is not a group has
// nothing to compare and counts as matching.
bool CueListUiItem::subItemsMatchTheGroup() const
{
    auto* group = dynamic_cast<CueGroup*> (cue.get());

    if (group == nullptr)
        return true;

    if (getNumSubItems() != group->getNumSubCues())
        return false;

    for (int i = 0; i < getNumSubItems(); ++i)
    {
        auto* row = dynamic_cast<CueListUiItem*> (getSubItem (i));

        if (row == nullptr || row->getCue() != group->getSubCue (i))
            return false;
    }

    return true;
}

// Walks down until it meets a group whose rows differ and rebuilds there. The rebuild makes
// everything below anew, so the walk stops on that branch; rows in branches that still match stay
// the same objects.
void CueListUiItem::updateSubItemsWhereChanged()
{
    if (! subItemsMatchTheGroup())
    {
        updateSubItems();
        return;
    }

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* row = dynamic_cast<CueListUiItem*> (getSubItem (i)))
            row->updateSubItemsWhereChanged();
}

void CueListUiItem::repaintIfNeeded()
{
    auto* c = cue.get();

    if (c == nullptr)
        return;

    // A group's answer consumes its children's requests, so it repaints their rows too.
    if (c->needsRepaint())
        repaintWithOpenSubItems (*this);

    // Goes down whether or not this row was repainted and whether or not it is open, since a
    // sub-cue can ask while its group does not.
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* row = dynamic_cast<CueListUiItem*> (getSubItem (i)))
            row->repaintIfNeeded();
}

// Depth first, this row before its sub-rows. Closed groups are searched as well, because their
// sub-rows exist whether they are shown or not.
CueListUiItem* CueListUiItem::findItemForCue (Cue* target)
{
    // Needed before the comparison below: a row whose cue has been deleted holds null and would
    // otherwise be found for a null target.
    if (target == nullptr)
        return nullptr;

    if (cue.get() == target)
        return this;

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* row = dynamic_cast<CueListUiItem*> (getSubItem (i)))
            if (auto* found = row->findItemForCue (target))
                return found;

    return nullptr;
}

//==============================================================================
bool CueListUiItem::mightContainSubItems()
{
    // Goes by the kind of cue and not by the number of sub-rows, so an empty group still counts as
    // a container.
    auto* c = cue.get();
    return c != nullptr && c->isGroup();
}

// The tree files open groups and selection under this name, so it must stay the same when
// updateSubItems replaces the row object. The uid belongs to the cue and therefore does.
juce::String CueListUiItem::getUniqueName() const
{
    if (auto* c = cue.get())
        return juce::String (c->getUid());

    return "No Cue";
}

// A group is 35 pixels high, or 63 in show mode; without a tree to ask it counts as not in show
// mode. The content component derives its fonts, icons and column starts from this height.
int CueListUiItem::getItemHeight() const
{
    auto* c = cue.get();

    if (c == nullptr)
        return 20;

    if (! c->isGroup())
        return 30;

    auto* tree = getCueListUi();
    return tree != nullptr && tree->getShowMode() ? 63 : 35;
}

std::unique_ptr<juce::Component> CueListUiItem::createItemComponent()
{
    return std::make_unique<CueListUiItemContent> (this);
}

void CueListUiItem::itemClicked (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && ! e.mods.isPopupMenu())
    {
        // The x counts from the row's own left edge, where the content paints the open or closed
        // icon, so a click on that strip toggles the group.
        if (auto* tree = getOwnerView())
            if (e.x < tree->getIndentSize())
                setOpen (! isOpen());
    }
    else if (e.mods.isRightButtonDown())
    {
        auto* tree = getCueListUi();
        const auto options = juce::PopupMenu::Options().withTargetComponent (tree).withMousePosition();
        // The answer comes after this method has returned, and a rebuild may have deleted the row
        // by then. The callback therefore captures the tree and the cue weakly and calls the
        // static overload, which needs no row.
        WidgetPrompts::get().showMenuAsync (createMenu(), options,
                                            [safeTree = juce::Component::SafePointer<CueListUi> (tree), target = cue] (int id)
                                            {
                                                performMenuAction (safeTree, target, id);
                                            });
    }

    if (auto* tree = getCueListUi())
        tree->notifySelectionListeners();
}

juce::PopupMenu CueListUiItem::createMenu()
{
    juce::PopupMenu menu;
    menu.addItem (setNextItem, "Set as next cue");
    menu.addItem (renameItem, "Rename Cue");
    menu.addItem (removeItem, "Remove Cue");
    return menu;
}

void CueListUiItem::performMenuAction (int menuItemId)
{
    performMenuAction (getCueListUi(), cue, menuItemId);
}

// Works without a row, on whatever is left of the tree and the cue when the answer arrives.
void CueListUiItem::performMenuAction (juce::Component::SafePointer<CueListUi> tree, juce::WeakReference<Cue> cue,
                                       int menuItemId)
{
    auto* t = tree.getComponent();
    auto* c = cue.get();

    // Does nothing if the tree or cue is gone, or if the cue no longer belongs to the list the
    // tree shows, as after a move to another list while the menu was open.
    if (t == nullptr || c == nullptr || t->getCueList() == nullptr || c->getListOfTree() != t->getCueList())
        return;

    switch (menuItemId)
    {
        case setNextItem:
            t->setNextCueAndShow (c);
            break;

        case renameItem:
            // A second wait for the user, so the cue is again captured weakly and checked before
            // it is renamed.
            WidgetPrompts::get().askForNameAsync ({ renameTitle, renameLabel }, c->getDisplayName(),
                                                  [cue] (bool accepted, const juce::String& name)
                                                  {
                                                      if (auto* renamed = cue.get(); renamed != nullptr && accepted)
                                                          renamed->setName (name);
                                                  });
            break;

        case removeItem:
            // Goes by the tree's selection and not by the cue the menu was opened for, so several
            // selected cues are removed with one question.
            t->deleteSelectedCues();
            break;

        // Also reached when the menu is closed without a choice, which JUCE reports as 0.
        default:
            break;
    }
}

// Replaces the framework's default, which opens or closes the item: a double click on a group
// fires it.
void CueListUiItem::itemDoubleClicked (const juce::MouseEvent&)
{
    if (auto* tree = getCueListUi())
        if (auto* c = cue.get())
            tree->fireCue (c);
}

// The same text for all rows. It says what kind of drag this is; which cues are meant is read from
// the source tree's selection at the drop.
juce::var CueListUiItem::getDragSourceDescription()
{
    return rowDragDescription;
}

// Cues and tools can be dropped into groups only. Snapshots are taken by plain rows as well,
// because insertNewCue then puts the new cue into the row's parent group.
bool CueListUiItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto description = details.description.toString();

    if (description == toolDragDescription || description == rowDragDescription)
    {
        auto* c = cue.get();
        return c != nullptr && c->isGroup();
    }

    return description == pluginSnapshotDragDescription || description == globalSnapshotDragDescription;
}

void CueListUiItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    // Index 0 with a drop point lower than one row height is turned into the end: with a height of
    // 35, y at 50 and four sub-rows, the index becomes 4.
    if (insertIndex == 0 && details.localPosition.y > getItemHeight())
        insertIndex = getNumSubItems();

    // The source component is tested before the description, so whatever implements CueFactory
    // makes its own cue here and the rest is skipped.
    if (auto* factory = dynamic_cast<CueFactory*> (details.sourceComponent.get()))
    {
        insertNewCue (factory->createNewCue(), insertIndex);
        return;
    }

    if (details.description.toString() == rowDragDescription)
    {
        auto* sourceTree = dynamic_cast<CueListUi*> (details.sourceComponent.get());

        if (sourceTree == nullptr)
            return;

        const auto copy = juce::ModifierKeys::currentModifiers.isCtrlDown();
        // Fetched before the move, while this row is certain to exist.
        auto* ownTree = getCueListUi();
        moveCuesInto (sourceTree->getSelectedCues(), cue.get(), insertIndex, copy);

        // At once, in this tree and the one dragged from: every group the move took a
        // cue from or put one into, wherever it stands. This row may be deleted by it,
        // so nothing of it is used afterwards. Other trees of the lists follow the
        // groups' change messages.
        for (auto* tree : { ownTree, sourceTree != ownTree ? sourceTree : nullptr })
            if (tree != nullptr)
                if (auto* root = tree->getRootCueItem())
                    root->updateSubItemsWhereChanged();

        return;
    }

    createSnapshotCue (details, insertIndex);
}

// Moves or copies the cues into the target in the order given, starting at the index. Does nothing
// if the target is not a group.
void CueListUiItem::moveCuesInto (const juce::Array<Cue*>& cues, Cue* target, int insertIndex, bool copy)
{
    auto* targetGroup = dynamic_cast<CueGroup*> (target);

    if (targetGroup == nullptr)
        return;

    juce::Array<Cue*> movable;

    // Leaves out cues without a parent, which cannot be taken from anywhere, the target itself,
    // and groups the target lies in, since moving one of those would put it inside itself.
    for (auto* c : cues)
        if (c != nullptr && c->hasParent() && c != target && ! isInside (target, c))
            movable.add (c);

    // Nothing leaves its place when copying, so the index needs no correction; adding k keeps the
    // clones in order.
    if (copy)
    {
        for (int k = 0; k < movable.size(); ++k)
            targetGroup->addSubCue (movable.getUnchecked (k)->clone(), insertIndex + k, true);

        return;
    }

    // The index was taken with the moved cues still in place; those standing above it
    // in the target leave a gap that would put the cues one row too low per cue.
    auto index = insertIndex;

    // Take A, B, C, D with A and C dropped at 3, before D. Both stand above, so the index becomes
    // 1; B and D remain, A goes in at 1 and C at 2, giving B, A, C, D. The count must be finished
    // before the first removal, which would shift the positions it compares.
    for (auto* c : movable)
        if (c->getParent() == targetGroup && targetGroup->indexOfSubCue (c) < insertIndex)
            --index;

    // Owns the cues between removal and insertion. All are taken out before any is put in, because
    // the corrected index holds for the target without them. Each is taken from its own parent, as
    // the selection may span several groups.
    std::vector<std::unique_ptr<Cue>> taken;

    for (auto* c : movable)
        taken.push_back (c->getParent()->removeSubCueObject (c, false));

    for (size_t k = 0; k < taken.size(); ++k)
        targetGroup->addSubCue (std::move (taken[k]), index + (int) k, false);
}

void CueListUiItem::insertNewCue (std::unique_ptr<Cue> newCue, int insertIndex)
{
    if (newCue == nullptr)
        return;

    auto* c = cue.get();
    CueGroup* target = nullptr;

    if (auto* group = dynamic_cast<CueGroup*> (c))
    {
        // A group that is not a sub-group does not get a plain cue directly: a sub-group is made
        // at the index and the cue goes into that. A group cue is added as it is.
        if (! group->isSubGroup() && ! newCue->isGroup())
            target = group->createSubGroup (insertIndex);
        else
            target = group;
    }
    else if (c != nullptr)
    {
        target = c->getParent();
    }

    // Without a target, as on a row whose cue is gone, the new cue is destroyed when this method
    // returns.
    if (target != nullptr)
        target->addSubCue (std::move (newCue), insertIndex, true);
}

// Makes the cue even when the source component is not of the expected class or has nothing
// selected; it is then inserted without a plugin or snapshot set. Other descriptions create
// nothing.
void CueListUiItem::createSnapshotCue (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    const auto description = details.description.toString();
    std::unique_ptr<Cue> newCue;

    if (description == pluginSnapshotDragDescription)
    {
        auto snapshotCue = std::make_unique<PluginSnapshotCue>();

        if (auto* row = dynamic_cast<PluginSnapshotComp::snapshotListItem*> (details.sourceComponent.get()))
        {
            if (auto* plugin = row->getOwnerPanel().getShownPlugin())
                snapshotCue->setProcessor (plugin);

            if (auto* snapshot = row->getSnapshot())
                snapshotCue->setSnapshot (snapshot);
        }

        newCue = std::move (snapshotCue);
    }
    else if (description == globalSnapshotDragDescription)
    {
        auto snapshotCue = std::make_unique<GlobalSnapshotCue>();

        if (auto* tree = dynamic_cast<GlobalSnapshotTree*> (details.sourceComponent.get()))
            if (auto* snapshot = tree->getSelectedSnapshot (0))
                snapshotCue->setGlobalSnapshot (snapshot);

        newCue = std::move (snapshotCue);
    }
    else
    {
        return;
    }

    insertNewCue (std::move (newCue), insertIndex);
}

void CueListUiItem::filesDropped (const juce::StringArray& files, int insertIndex)
{
    auto* c = cue.get();

    if (c == nullptr)
        return;

    auto* list = c->getListOfTree();
    auto* dataModule = list != nullptr ? list->getDataModule() : nullptr;
    juce::StringArray refused;
    int k = 0;

    for (auto& path : files)
    {
        if (! AudioCue::isOfferedSoundFile (path))
        {
            refused.add (path);
            continue;
        }

        // Each file after the one before, not above it.
        insertNewCue (audioCueMaker (juce::File (path), dataModule), insertIndex + k);
        // Counts accepted files only, so a refused one leaves no gap: sound, refused, sound
        // dropped at 2 get the indexes 2 and 3.
        ++k;
    }

    // One line for the whole drop, rather than files vanishing without a word.
    if (! refused.isEmpty() && dataModule != nullptr)
        dataModule->getUserPrompts().showNotice (AudioCue::refusedFilesTitle, AudioCue::describeRefusedFiles (refused));
}

void CueListUiItem::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Not only the count: a move within the group, or one out and one in, keeps it.
    if (auto* c = cue.get())
        if (c->isGroup() && ! subItemsMatchTheGroup())
            updateSubItems();

    // Still valid after updateSubItems, which deletes the rows below this one but not the row
    // itself. Runs for each change message, as a new name or state changes the picture without
    // changing the sub-rows.
    repaintItem();
}

//==============================================================================
CueListUiItem::CueListUiItemContent::CueListUiItemContent (juce::WeakReference<CueListUiItem> rowItem)
    : item (rowItem)
{
    setOpaque (false);
    // Clicks beside the buttons pass through to the tree, which needs them for selecting, dragging
    // and itemClicked; the buttons still receive their own.
    setInterceptsMouseClicks (false, true);

    closedGroupIcon = CorvaneIcons::createDrawable (CorvaneIcons::Id::groupClosed);
    openGroupIcon = CorvaneIcons::createDrawable (CorvaneIcons::Id::groupOpen);
    midiTriggerIcon = CorvaneIcons::createDrawable (CorvaneIcons::Id::midiTrigger, juce::Colour (0xff99eb3f));

    // Decided once, when the component is made. The buttons a cue does not need stay null, and
    // resized relies on that.
    if (auto* c = getCue())
    {
        if (c->usesFadeTime())
        {
            fadeButton = makeTimeButton ("fadeButton", "Change Fade Time", CorvaneIcons::Id::fadeTime);
            fadeButton->addListener (this);
            addAndMakeVisible (*fadeButton);
        }

        if (! c->isGroup())
        {
            waitButton = makeTimeButton ("waitButton", "Change Wait Times", CorvaneIcons::Id::waitTime);
            waitButton->addListener (this);
            addAndMakeVisible (*waitButton);
        }
    }
}

CueListUiItem::CueListUiItemContent::~CueListUiItemContent() = default;

// Null when either the row or its cue has gone, so callers have one thing to check.
Cue* CueListUiItem::CueListUiItemContent::getCue() const
{
    auto* row = item.get();
    return row != nullptr ? row->getCue() : nullptr;
}

// Later tests override earlier ones: next wins over running, and running over current. A cue that
// is both current and running shows the running colour.
juce::Colour CueListUiItem::CueListUiItemContent::getStateColour (const Cue& c)
{
    auto colour = juce::Colour (0xff373737);

    if (c.isCurrentCue())
        colour = juce::Colour (0xff1cade1);

    if (c.isRunning())
        colour = juce::Colour (0xff71cbec);

    if (c.isNextCue())
        colour = juce::Colour (0xffa3e757);

    return colour;
}

// Sets the areas from left to right: number, name, fade button, duration, wait button, waits. The
// two buttons stand in gaps as wide as they are, kept free even where a button is absent.
void CueListUiItem::CueListUiItemContent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto hf = (float) h;
    auto* c = getCue();
    const auto isGroup = c != nullptr && c->isGroup();

    const auto side = juce::roundToInt (0.7f * hf);
    numberArea = { side, 2, isGroup ? juce::roundToInt (1.7f * hf) : 1, h - 4 };
    const auto nameX = side + numberArea.getWidth() + juce::roundToInt (0.75f * hf);

    // m: the width from the wait button's left edge to the row's right edge.
    auto place = [&] (int nameWidth, int m)
    {
        nameArea = { nameX, 2, nameWidth, h - 4 };
        waitArea = { w - m + side, 2, m - side, h - 4 };
        const auto durationX = nameArea.getRight() + side;
        durationArea = { durationX, 2, w - m - durationX, h - 4 };
    };

    auto placeWithName = [&] (int nameWidth)
    {
        place (nameWidth, juce::roundToInt (0.66f * (float) (w - (nameX + nameWidth))));
    };

    // In a plain row 600 by 30 the name starts at x 44 and gets 210, up to 254. Of the 346 left,
    // 66 percent or 228 go to the waits with their button. The fade button takes 254 to 275, the
    // duration 275 to 372, the wait button 372 to 393, and the waits the rest.
    placeWithName (juce::roundToInt (0.35f * (float) w));

    // In a narrow row the length (the time left while it runs) is the time to keep: the
    // name gives up width to it, down to a few characters, and then the waits do.
    if (c != nullptr && c->hasDuration())
    {
        const juce::Font font (0.7f * hf);
        // The width placeTimeText asks for at the smallest scale, plus the gap getTimeTextColumns
        // takes off at both sides; the two must agree or the time would be dropped from a column
        // this loop had accepted.
        const auto needed = (int) std::ceil (font.getStringWidthFloat ("00:00:00") * minimumTimeScale) + 1 + 2 * timeGap;
        const auto smallestName = juce::jmin (nameArea.getWidth(), juce::roundToInt (3.0f * hf));

        // Each pixel taken from the name gives the duration only about a third of one, as the rest
        // goes to the waits, hence the steps with a full new layout each time.
        while (durationArea.getWidth() < needed && nameArea.getWidth() > smallestName)
            placeWithName (nameArea.getWidth() - 1);

        // The name has reached its minimum, so the waits shrink until the duration fits. The lower
        // limit of side keeps the wait area's width from going negative.
        if (durationArea.getWidth() < needed)
            place (nameArea.getWidth(), juce::jmax (side, w - durationArea.getX() - needed));
    }

    if (fadeButton != nullptr)
        fadeButton->setBounds (nameArea.getRight(), (h - side) / 2, side, side);

    if (waitButton != nullptr)
        waitButton->setBounds (waitArea.getX() - side, (h - side) / 2, side, side);
}

// The order is duration, pre-wait, post-wait, and paint indexes by it. With an active MIDI trigger
// the post-wait ends where that icon's square begins, at 570 in a row 600 by 30. Columns too
// narrow for their gaps come back empty.
std::array<juce::Rectangle<int>, 3> CueListUiItem::CueListUiItemContent::getTimeTextColumns() const
{
    const auto h = getHeight();
    const auto half = waitArea.getWidth() / 2;
    const auto pre = waitArea.withWidth (half);
    auto post = waitArea.withLeft (waitArea.getX() + half);

    if (auto* c = getCue(); c != nullptr && c->getMidiTrigger().isActive())
        post.setRight (juce::jmin (post.getRight(), getWidth() - h));

    // The duration area already stands between the fade and the wait button.
    auto clear = [] (juce::Rectangle<int> r) { return r.getWidth() > 2 * timeGap ? r.reduced (timeGap, 0)
                                                                                  : juce::Rectangle<int>(); };
    return { clear (durationArea), clear (pre), clear (post) };
}

// Gives an empty rectangle when the text would not fit even at the smallest scale. Otherwise the
// text is centred at its own width: one 50.2 wide gets 52 pixels in a column of 70, while a column
// of 51 is used whole.
juce::Rectangle<int> CueListUiItem::CueListUiItemContent::placeTimeText (const juce::String& text, const juce::Font& font,
                                                                        juce::Rectangle<int> column)
{
    const auto width = font.getStringWidthFloat (text);
    const auto needed = (int) std::ceil (width * minimumTimeScale) + 1;

    if (text.isEmpty() || column.isEmpty() || column.getWidth() < needed)
        return {};

    return column.withSizeKeepingCentre (juce::jmin (column.getWidth(), (int) std::ceil (width) + 1), column.getHeight());
}

void CueListUiItem::CueListUiItemContent::paint (juce::Graphics& g)
{
    auto* row = item.get();
    auto* c = getCue();

    if (row == nullptr || c == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();
    const auto wf = (float) w, hf = (float) h;
    const auto state = getStateColour (*c);
    const auto isGroup = c->isGroup();

    if (isGroup)
        g.setGradientFill (juce::ColourGradient (state.brighter (0.3f), 0.0f, 0.0f,
                                                 state.brighter (0.1f), 0.0f, hf / 2.0f, false));
    else
        g.setColour (state);

    // Fills with the gradient or colour set just above. The selection's translucent white goes
    // over it, so the state colour still shows through.
    g.fillAll();

    if (row->isSelected())
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x33));

    if (isGroup)
        (row->isOpen() ? openGroupIcon : closedGroupIcon)
            ->drawWithin (g, { 2.0f, hf / 4.0f, hf / 2.0f, hf / 2.0f }, juce::RectanglePlacement::centred, 1.0f);

    if (c->getMidiTrigger().isActive())
        midiTriggerIcon->drawWithin (g, { wf - hf, hf / 4.0f, hf / 2.0f, hf / 2.0f }, juce::RectanglePlacement::centred, 1.0f);

    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);

    // These three states have light backgrounds, on which black text is readable; the plain dark
    // grey takes white.
    const auto lit = c->isRunning() || c->isCurrentCue() || c->isNextCue();
    const auto textColour = lit ? juce::Colours::black : juce::Colours::white;
    const auto grey = juce::Colour (0xff828282);
    // Must be the size resized measures with, and drawTime reads it back from the Graphics.
    g.setFont (juce::Font (0.7f * hf));
    g.setColour (textColour);

    if (isGroup)
        g.drawText (c->getNumber(), numberArea, juce::Justification::centred, false);

    if (auto icon = createCueTypeIcon (c->getTypeId()))
        icon->drawWithin (g, { (float) numberArea.getRight() + 2.0f, 2.0f, hf / 2.0f, hf - 4.0f },
                          juce::RectanglePlacement::centred, 1.0f);

    g.drawFittedText (c->getDisplayName(), nameArea, juce::Justification::centredLeft, 2);

    if (isGroup)
        return;

    const auto timeColumns = getTimeTextColumns();

    if (c->hasDuration())
    {
        const auto duration = c->getDuration();
        const auto progress = c->getProgress();
        auto text = formatCueTime (duration);

        if (duration == 0)
            g.setColour (grey);

        // Strictly between 0 and 1: before the start and after the end the full length is shown,
        // without a bar.
        if (progress > 0.0f && progress < 1.0f)
        {
            drawBar (g, durationArea, progress);
            g.setColour (juce::Colours::white);
            text = formatCueTime (remaining (duration, progress));
        }

        drawTime (g, text, timeColumns[0]);
        g.setColour (juce::Colours::white);
    }

    const auto half = waitArea.getWidth() / 2;
    // The bars fill the plain halves of the wait area, while the texts use the narrower columns
    // that keep clear of the gaps and the MIDI icon.
    const juce::Rectangle<int> halves[] = { waitArea.withWidth (half), waitArea.withX (waitArea.getX() + half).withWidth (half) };
    const juce::int64 waits[] = { c->getPreWait(), c->getPostWait() };
    const juce::int64 elapsed[] = { c->getPreWaitElapsed(), c->getPostWaitElapsed() };
    const float progresses[] = { c->getPreWaitProgress(), c->getPostWaitProgress() };

    for (int i = 0; i < 2; ++i)
    {
        auto text = formatCueTime (waits[i]);

        // Shows the time left only while a wait is under way. One not yet begun or already over
        // shows its full length again.
        if (waits[i] > 0 && elapsed[i] > 0 && elapsed[i] < waits[i])
        {
            drawBar (g, halves[i], progresses[i]);
            g.setColour (juce::Colours::white);
            text = formatCueTime (remaining (waits[i], progresses[i]));
        }
        else if (waits[i] == 0)
        {
            g.setColour (grey);
        }

        drawTime (g, text, timeColumns[(size_t) i + 1]);
        g.setColour (juce::Colours::white);
    }
}

void CueListUiItem::CueListUiItemContent::buttonClicked (juce::Button* button)
{
    auto* c = getCue();

    if (c == nullptr)
        return;

    // A row without a fade button holds null there, which never equals the clicked button, so the
    // wait times are chosen.
    const auto mode = button == fadeButton.get() ? DropDownTimeEditor::fadeTime : DropDownTimeEditor::waitTimes;
    auto editor = std::make_unique<DropDownTimeEditor> (c, mode);
    editor->setSize (200, 40);      // the fields are 8 pixels in from its top: as far from its bottom
    ShowThroughBoxes::launchCallOut (std::move (editor), button->getScreenBounds(), nullptr);
}
