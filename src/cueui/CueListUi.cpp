/*
 * Shows a cue list as a tree of rows, reports the selection and carries out what the user does
 * with the rows. setCueList rebuilds the rows, while a change message only makes sure that a root
 * exists and checks whether the selection is still the same; poll() repaints rows and follows the
 * next cue. Listeners get the selection as getSelectedCues reduces it. Drags over the middle of an
 * open group are taken from the framework, so that the drop lands at the group's end. Deleting
 * asks first and does its work in the answer.
 */
#include "cueui/CueListUi.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "cueui/CueListUiItem.h"
#include "engine/UserPrompts.h"
#include "ui/CorvaneIcons.h"

namespace
{
    // Walks up the parents, so a cue does not count as inside itself. cue must not be null; a null
    // ancestor gives false, because the walk ends before it would be compared.
    bool isInside (const Cue* cue, const Cue* possibleAncestor)
    {
        for (auto* p = cue->getParent(); p != nullptr; p = p->getParent())
            if (p == possibleAncestor)
                return true;

        return false;
    }

    // A type without a case of its own gets the default icon, so an unknown id still gives a
    // usable result.
    CorvaneIcons::Id iconForType (int typeId)
    {
        using Id = CorvaneIcons::Id;

        switch (typeId)
        {
            case CueFactory::group:             return Id::cueGroup;
            case CueFactory::pluginSnapshotCue: return Id::cuePluginSnapshot;
            case CueFactory::globalSnapshotCue: return Id::cueGlobalSnapshot;
            case CueFactory::audioRouteCue:     return Id::cueAudioRoute;
            case CueFactory::gainChangeCue:     return Id::cueGainChange;
            case CueFactory::pluginStateCue:    return Id::cuePluginState;
            case CueFactory::tempoChangeCue:    return Id::cueTempoChange;
            case CueFactory::midiSendCue:       return Id::cueMidiSend;
            case CueFactory::midiRouteCue:      return Id::cueMidiRoute;
            case CueFactory::midiMuteCue:       return Id::cueMidiMute;
            case CueFactory::cueControlCue:     return Id::cueControl;
            case CueFactory::commentCue:        return Id::cueComment;
            case CueFactory::workspaceCue:      return Id::cueWorkspace;
            case CueFactory::viewSetCue:        return Id::cueViewSet;
            case CueFactory::controllerMapCue:  return Id::cueControllerMap;
            case CueFactory::audioCue:          return Id::cueAudio;
            default:                            return Id::cueDefault;
        }
    }
}

std::unique_ptr<juce::Drawable> createCueTypeIcon (int typeId)
{
    return CorvaneIcons::createDrawable (iconForType (typeId));
}

//==============================================================================
/** The group a drop goes into: its row framed, and the insert line below its last row,
    in the framework's drag colour. */
class CueListUi::GroupDropMarker  : public juce::Component
{
public:
    GroupDropMarker()
    {
        setName ("groupDropMarker");
        setAlwaysOnTop (true);
        // The marker lies under the pointer during a drag, so it must let the mouse through to the
        // tree.
        setInterceptsMouseClicks (false, false);
    }

    /** The group's whole area (its row and all rows below it), and its row's height and
        its children's indent within that area. */
    void place (juce::Rectangle<int> groupArea, int newRowHeight, int newChildIndent)
    {
        rowHeight = newRowHeight;
        childIndent = newChildIndent;
        // Half a line height is added so that the insert line is centred on the group's bottom
        // edge. A group area 100 high gives a marker 106 high; the line's strip covers 94 to 106
        // and its centre is at 100.
        setBounds (groupArea.withHeight (groupArea.getHeight() + lineHeight / 2));
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        // true lets the search go on to the parents, so the marker gets the colour that setCueList
        // sets on the tree.
        g.setColour (findColour (juce::TreeView::dragAndDropIndicatorColourId, true));
        // The inset of 1 pixel keeps the 2 pixel stroke inside the marker's bounds.
        g.drawRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) rowHeight - 2.0f, 3.0f, 2.0f);

        const auto h = (float) lineHeight;
        const auto y = (float) (getHeight() - lineHeight);
        const auto x = (float) childIndent;
        juce::Path line;
        // A small ring with a line from its right edge. With an indent of 20 the ring covers x 22
        // to 30, and the line runs from 30 to the right edge at the ring's middle height.
        line.addEllipse (x + 2.0f, y + 2.0f, h - 4.0f, h - 4.0f);
        line.startNewSubPath (x + h - 2.0f, y + h / 2.0f);
        line.lineTo ((float) getWidth(), y + h / 2.0f);
        g.strokePath (line, juce::PathStrokeType (2.0f));
    }

private:
    static constexpr int lineHeight = 12;
    int rowHeight = 0, childIndent = 0;
};

//==============================================================================
CueListUi::CueListUi()
{
    setName ({});
    // The root stands for the list itself, so its row is hidden and the top-level cues form the
    // first level.
    setRootItemVisible (false);
    setDefaultOpenness (true);
    setMultiSelectEnabled (true);
    setOpenCloseButtonsVisible (false);
    // The tree is its own key listener, so keyPressed gets a key before the TreeView's own key
    // handling does.
    addKeyListener (this);
}

CueListUi::~CueListUi()
{
    stopTimer();
    groupDropMarker.reset();

    if (auto* l = list.get())
        l->removeChangeListener (this);

    // TreeView keeps only a plain pointer to its root, so the root is detached before it is
    // deleted. rebuildTree keeps the same order.
    setRootItem (nullptr);
    rootItem.reset();
    list = nullptr;
    removeKeyListener (this);
}

void CueListUi::setCueList (juce::WeakReference<CueList> newList)
{
    if (auto* old = list.get())
        old->removeChangeListener (this);

    list = newList;
    nextCueShown = nullptr;

    if (auto* l = list.get())
    {
        // The view a list opens with (a window's stored scroll position) stays until
        // its next cue moves.
        nextCueShown = l->getNextCue();
        l->addChangeListener (this);
        setEnabled (true);
    }
    else
    {
        // Without a list the tree takes no input.
        setEnabled (false);
    }

    rebuildTree (true);
    setColour (juce::TreeView::dragAndDropIndicatorColourId, juce::Colour (0xff00ff00));
}

// With fullRebuild all rows are dropped and the root is given the current list. Without it an
// existing root stays untouched and only a missing one is made. With no list the root is detached
// and deleted.
void CueListUi::rebuildTree (bool fullRebuild)
{
    // Stopped while the rows are exchanged and started again at the end, also when there is no
    // list; poll() then finds nothing to do.
    stopTimer();

    if (auto* l = list.get())
    {
        if (rootItem != nullptr)
        {
            if (fullRebuild)
            {
                // The old rows go first, since they belong to the cues of the list shown before.
                rootItem->clearSubItems();
                rootItem->setCue (l);
            }
        }
        else
        {
            rootItem = std::make_unique<CueListUiItem> (l);
        }

        if (getRootItem() != rootItem.get())
            setRootItem (rootItem.get());
    }
    else
    {
        setRootItem (nullptr);
        rootItem.reset();
    }

    startTimer (pollMilliseconds);
}

void CueListUi::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildTree (false);
    // A change of the list can take selected cues away without a click, so the selection is
    // compared here as well.
    notifySelectionListenersIfChanged();
}

void CueListUi::poll()
{
    if (rootItem != nullptr)
        rootItem->repaintIfNeeded();

    // Firing moves the next cue and says so once; a step or "Set as next cue" moves it
    // without a word, and another tree on the same list may have taken the word: a next
    // cue other than the one last brought into view is brought into view too.
    if (auto* l = list.get())
    {
        auto* next = l->getNextCue();
        // The consuming call stands first because || skips its right side once the left is true.
        // The other way round, a differing pointer would leave the flag set, and the next poll
        // would scroll a second time.
        const auto moved = l->consumeNextCueChanged() || next != nextCueShown.get();
        nextCueShown = next;

        if (moved && next != nullptr)
            scrollToCue (next);
    }
}

void CueListUi::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282832));
}

void CueListUi::addSelectionListener (CueSelectionListener* listener)
{
    // Null and repeated listeners are ignored, so a caller may register again at will. The
    // pointers are not owned.
    if (listener != nullptr)
        selectionListeners.addIfNotAlreadyThere (listener);
}

// Reduces the selected rows to the topmost cues, so that moving or deleting the result handles no
// cue twice. With a group and a cue inside it both selected, only the group is returned. If the
// group's row comes first, the inner cue is skipped; if the cue comes first, it is taken out again
// when the group is reached.
juce::Array<Cue*> CueListUi::getSelectedCues() const
{
    juce::Array<Cue*> result;

    for (int i = 0; i < getNumSelectedItems(); ++i)
    {
        auto* row = dynamic_cast<CueListUiItem*> (getSelectedItem (i));

        if (row == nullptr)
            continue;

        auto* cue = row->getCue();

        // A row can have lost its cue by now; it then counts as not selected.
        if (cue == nullptr)
            continue;

        if (std::any_of (result.begin(), result.end(), [cue] (Cue* c) { return isInside (cue, c); }))
            continue;

        // Only a row with rows below it can contain cues already collected, so the search is
        // spared for the others.
        if (row->getNumSubItems() > 0)
            result.removeIf ([cue] (Cue* c) { return isInside (c, cue); });

        result.add (cue);
    }

    return result;
}

void CueListUi::notifySelectionListeners()
{
    const auto selected = getSelectedCues();
    // The record is renewed before the listeners are called, so a listener that asks for
    // notifySelectionListenersIfChanged meanwhile finds nothing new and starts no second round.
    lastNotifiedSelection.clearQuick();

    for (auto* c : selected)
        lastNotifiedSelection.add (c);

    // Runs from the last to the first, so an entry removed during its own call does not shift
    // those still to be called.
    for (int i = selectionListeners.size(); --i >= 0;)
        selectionListeners.getUnchecked (i)->selectedCuesChanged (selected);
}

void CueListUi::notifySelectionListenersIfChanged()
{
    const auto selected = getSelectedCues();
    // Order counts too: the same two cues in another order are a change.
    bool same = selected.size() == lastNotifiedSelection.size();

    // Held weakly: a cue deleted since, and another made where it lay, is a change.
    for (int i = 0; same && i < selected.size(); ++i)
        same = lastNotifiedSelection.getReference (i).get() == selected.getUnchecked (i);

    if (! same)
        notifySelectionListeners();
}

void CueListUi::deleteSelectedCues()
{
    if (rootItem == nullptr || getNumSelectedItems() == 0)
        return;

    // Without a data module there is nobody to ask, which reads as "No".
    auto* l = list.get();
    auto* dataModule = l != nullptr ? l->getDataModule() : nullptr;

    if (dataModule == nullptr)
        return;

    // The question shows without waiting, and the tree may be rebuilt or show another
    // list meanwhile: "Yes" deletes what was selected when it was asked, as far as it
    // is still there, while the tree still shows that list. Cues are held weakly:
    // deleting a group takes any later entry inside it along.
    juce::Array<juce::WeakReference<Cue>> toDelete;

    for (auto* c : getSelectedCues())
        toDelete.add (c);

    const juce::String question ("Do you want to delete the selected cues?");
    dataModule->getUserPrompts().askOkCancelAsync (question, question, "Yes", "No",
                                                   [safeThis = juce::Component::SafePointer<CueListUi> (this), toDelete,
                                                    askedList = juce::WeakReference<CueList> (l)] (bool yes)
    {
        if (! yes || safeThis == nullptr || askedList == nullptr || safeThis->getCueList() != askedList.get())
            return;

        // Cleared before the cues go, so that no row of a deleted cue is left selected.
        safeThis->clearSelectedItems();

        // Each position is looked up just before its removal, because earlier removals shift it:
        // of two cues at 2 and 3, the second is at 2 once the first is gone. A cue without a
        // parent is left alone.
        for (auto& ref : toDelete)
            if (auto* c = ref.get())
                if (auto* parent = c->getParent())
                    parent->removeSubCue (parent->indexOfSubCue (c), true);

        // Tested again, in case the tree was closed in the course of the removals.
        if (safeThis != nullptr)
            safeThis->notifySelectionListeners();
    });
}

bool CueListUi::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Delete, or Backspace with Ctrl; Backspace alone is passed on. The key counts as used even if
    // nothing is selected.
    if (key.getKeyCode() == juce::KeyPress::deleteKey
        || (key.getKeyCode() == juce::KeyPress::backspaceKey && key.getModifiers().isCtrlDown()))
    {
        deleteSelectedCues();
        return true;
    }

    return false;
}

void CueListUi::setShowMode (bool shouldBeInShowMode)
{
    if (showMode != shouldBeInShowMode)
    {
        // Set before treeHasChanged, so that the rows are measured with the new mode.
        showMode = shouldBeInShowMode;
        if (rootItem != nullptr)
            rootItem->treeHasChanged();   // group rows change height
    }
}

void CueListUi::scrollToCue (Cue* cue)
{
    // Scrolls no further than needed to show the row; a cue that has no row leaves the view as it
    // is.
    if (rootItem != nullptr && cue != nullptr)
        if (auto* row = rootItem->findItemForCue (cue))
            scrollToKeepItemVisible (row);
}

void CueListUi::setNextCueAndShow (Cue* cue)
{
    if (auto* l = list.get())
    {
        // Scrolls at once instead of leaving it to the next poll().
        l->setNextCue (cue);
        scrollToCue (cue);
    }
}

void CueListUi::fireCue (Cue* cue)
{
    if (auto* l = list.get())
        l->fireCue (cue, true);
}

void CueListUi::goNext()
{
    if (auto* l = list.get())
        l->goNext();
}

//==============================================================================
CueListUiItem* CueListUi::findOpenGroupToDropInto (juce::Point<int> position,
                                                   const std::function<bool (juce::TreeViewItem&)>& takesTheDrop) const
{
    // The row is found by height alone, so a pointer left of a group's indent or right of its text
    // still hits it. Below the last row there is no item.
    auto* item = dynamic_cast<CueListUiItem*> (getItemAt (position.y));

    // Closed and empty groups the framework drops into itself.
    if (item == nullptr || item->getNumSubItems() == 0 || ! item->isOpen() || ! takesTheDrop (*item))
        return nullptr;

    // The middle half of the row, as the framework takes it for a closed group; above
    // and below it the drop goes between the rows.
    const auto row = item->getItemPosition (true).withHeight (item->getItemHeight());
    // The position covers the rows below the group as well, so it was cut to the height of the
    // group's own row. For a row 24 high at y = 100 the quarter is 6, and y 107 to 117 goes into
    // the group.
    const auto quarter = row.getHeight() / 4;

    return position.y > row.getY() + quarter && position.y < row.getBottom() - quarter ? item : nullptr;
}

void CueListUi::showGroupDropMarker (CueListUiItem* group)
{
    // Null ends the marking, and the marker is deleted rather than hidden.
    if (group == nullptr)
    {
        groupDropMarker.reset();
        return;
    }

    if (groupDropMarker == nullptr)
    {
        groupDropMarker = std::make_unique<GroupDropMarker>();
        addAndMakeVisible (*groupDropMarker);
    }

    // Placed again on each move, since the tree can scroll during a drag. Children start one
    // indent to the right of their group, which is where the insert line begins.
    groupDropMarker->place (group->getItemPosition (true), group->getItemHeight(), getIndentSize());
}

void CueListUi::itemDragMove (const SourceDetails& details)
{
    // The framework handles the move first, which keeps its scrolling at the edges. Its own marker
    // is taken back afterwards if the drop is meant for an open group.
    juce::TreeView::itemDragMove (details);
    auto* group = findOpenGroupToDropInto (details.localPosition,
                                           [&details] (juce::TreeViewItem& i) { return i.isInterestedInDragSource (details); });

    if (group != nullptr)
        juce::TreeView::itemDragExit (details);   // the framework's marker would point beside the group

    showGroupDropMarker (group);
}

void CueListUi::itemDragExit (const SourceDetails& details)
{
    showGroupDropMarker (nullptr);
    juce::TreeView::itemDragExit (details);
}

void CueListUi::itemDropped (const SourceDetails& details)
{
    showGroupDropMarker (nullptr);

    // Asks the same question as itemDragMove with the drop position, so the drop goes where the
    // marker was shown.
    if (auto* group = findOpenGroupToDropInto (details.localPosition,
                                               [&details] (juce::TreeViewItem& i) { return i.isInterestedInDragSource (details); }))
    {
        // TreeView's itemDropped is passed over on this path, so its drag state is ended here.
        juce::TreeView::itemDragExit (details);
        // The number of rows in the group is the index behind the last one: a group of three takes
        // the drop at index 3.
        group->itemDropped (details, group->getNumSubItems());
        return;
    }

    juce::TreeView::itemDropped (details);
}

void CueListUi::fileDragMove (const juce::StringArray& files, int x, int y)
{
    // Files take the same path as dragged cues, except that a row is asked about them through
    // isInterestedInFileDrag.
    juce::TreeView::fileDragMove (files, x, y);
    auto* group = findOpenGroupToDropInto ({ x, y }, [&files] (juce::TreeViewItem& i) { return i.isInterestedInFileDrag (files); });

    if (group != nullptr)
        juce::TreeView::fileDragExit (files);

    showGroupDropMarker (group);
}

void CueListUi::fileDragExit (const juce::StringArray& files)
{
    showGroupDropMarker (nullptr);
    juce::TreeView::fileDragExit (files);
}

void CueListUi::filesDropped (const juce::StringArray& files, int x, int y)
{
    showGroupDropMarker (nullptr);

    if (auto* group = findOpenGroupToDropInto ({ x, y }, [&files] (juce::TreeViewItem& i) { return i.isInterestedInFileDrag (files); }))
    {
        // As for dropped cues, the framework's drag is ended by hand before the group takes the
        // files at its end.
        juce::TreeView::fileDragExit (files);
        group->filesDropped (files, group->getNumSubItems());
        return;
    }

    juce::TreeView::filesDropped (files, x, y);
}
