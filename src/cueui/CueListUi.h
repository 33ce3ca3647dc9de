#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cues/CueList.h"
#include "cueui/CueSelectionListener.h"

#include <functional>
#include <memory>

class CueListUiItem;

/** The icon of a cue kind by its cue type id (the default one for the plain cue and
    every unknown id), drawn in the program's icon set. The caller owns it. */
std::unique_ptr<juce::Drawable> createCueTypeIcon (int typeId);

//==============================================================================
/** The tree view of one cue list: a row per cue, groups with their children below
    them, the list itself as the hidden root. It follows its list's change messages,
    polls the run state every 150 ms to repaint the rows whose cue asks for it and to
    keep the next cue in view, deletes the selected cues after a question, and tells
    its selection listeners which cues are selected. Running cues send no change
    message per engine tick, so the poll is what keeps the rows moving.

    Message thread only.
*/
class CueListUi  : public juce::TreeView,
                   public juce::ChangeListener,
                   private juce::Timer,
                   public juce::KeyListener
{
public:
    static constexpr int pollMilliseconds = 150;

    CueListUi();
    ~CueListUi() override;

    void setCueList (juce::WeakReference<CueList> newList);
    CueList* getCueList() const                         { return list.get(); }

    /** Ignores null and a listener already registered. Listeners are not removed: they
        live as long as the tree. */
    void addSelectionListener (CueSelectionListener* listener);

    /** The selected cues in tree order, each once, none that lies inside another. */
    juce::Array<Cue*> getSelectedCues() const;

    /** The current selection to every listener, the last registered first. */
    void notifySelectionListeners();

    /** The same, only when the selection is not the one the listeners heard last: a
        change of the list that leaves the selection alone does not rebuild the editor,
        whose field may be being typed into. */
    void notifySelectionListenersIfChanged();

    /** Asks "Do you want to delete the selected cues?" and deletes them on "Yes"; asks
        nothing when no row is selected. */
    virtual void deleteSelectedCues();

    bool getShowMode() const noexcept                   { return showMode; }
    void setShowMode (bool shouldBeInShowMode);

    void scrollToCue (Cue* cue);
    void setNextCueAndShow (Cue* cue);
    void fireCue (Cue* cue);
    void goNext();

    CueListUiItem* getRootCueItem() const noexcept      { return rootItem.get(); }

    /** One poll: repaints the rows that ask for it and scrolls a new next cue into
        view. The timer calls it; benchmarks and tests may too. */
    void poll();

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool isInterestedInDragSource (const SourceDetails&) override  { return true; }

    // A drop onto the middle of an open group's row goes into that group, after its last
    // cue, as onto a closed or empty one; the framework would put it beside the group.
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void fileDragMove (const juce::StringArray&, int x, int y) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int x, int y) override;

    /** The open group whose row's middle half lies at the point and that takes the drop,
        or none. */
    CueListUiItem* findOpenGroupToDropInto (juce::Point<int> position,
                                            const std::function<bool (juce::TreeViewItem&)>& takesTheDrop) const;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::TreeView::keyPressed;

private:
    void timerCallback() override                       { poll(); }
    void rebuildTree (bool fullRebuild);
    /** Marks the group as the drop's target, in place of the framework's marker. */
    void showGroupDropMarker (CueListUiItem* group);

    class GroupDropMarker;
    std::unique_ptr<GroupDropMarker> groupDropMarker;

    bool showMode = false;
    juce::Array<CueSelectionListener*> selectionListeners;
    juce::WeakReference<CueList> list;
    std::unique_ptr<CueListUiItem> rootItem;
    juce::Array<juce::WeakReference<Cue>> lastNotifiedSelection;
    juce::WeakReference<Cue> nextCueShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListUi)
};
