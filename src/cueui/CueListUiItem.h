#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cues/Cue.h"

#include <array>
#include <functional>
#include <memory>

class CueGroup;
class CueListUi;
class IconButton;

/** One row of a cue tree: follows one cue (the hidden root row follows the list),
    builds the rows of a group's children, answers clicks, is the drag source that
    moves cues and the drop target that turns tool items, snapshots and sound files
    into new cues or moves and copies existing ones. Rows do not survive a rebuild of
    their group; across rebuilds they are known by their unique names (the cue's uid).

    Message thread only.
*/
class CueListUiItem  : public juce::TreeViewItem,
                       public juce::ChangeListener
{
public:
    /** Menu item ids of the row's pop-up menu. */
    enum MenuIds
    {
        renameItem = 1,
        removeItem = 2,
        setNextItem = 3
    };

    explicit CueListUiItem (Cue* cue);
    ~CueListUiItem() override;

    void setCue (Cue* newCue);
    Cue* getCue() const                                 { return cue.get(); }

    /** Replaces all sub-rows by one per child of the group, keeping openness and
        selection. */
    void updateSubItems();

    /** Whether the sub-rows show the group's children, each once and in its order. */
    bool subItemsMatchTheGroup() const;

    /** Rebuilds the sub-rows of this row and of every row below it whose group's
        children are no longer the ones its rows show. A move takes cues out of some
        groups and puts them into others, and a reorder keeps the counts. */
    void updateSubItemsWhereChanged();

    /** The poll's pass: repaints this row when its cue asks for it, then visits the
        sub-rows. */
    void repaintIfNeeded();

    CueListUiItem* findItemForCue (Cue* target);

    void insertNewCue (std::unique_ptr<Cue> newCue, int insertIndex);
    void createSnapshotCue (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex);

    /** Moves (or copies) the cues into the target group at the index, keeping their
        order there. */
    static void moveCuesInto (const juce::Array<Cue*>& cues, Cue* target, int insertIndex, bool copy);

    /** The pop-up menu of a row, and what each of its items does. */
    static juce::PopupMenu createMenu();
    void performMenuAction (int menuItemId);

    /** Does what the menu item says to the cue in the tree. The menu and the rename box
        show without waiting, so the row may be rebuilt, the tree show another list and
        the cue be deleted before the answer comes: a choice applies only while the cue
        is still in the tree's list. */
    static void performMenuAction (juce::Component::SafePointer<CueListUi> tree, juce::WeakReference<Cue> cue,
                                   int menuItemId);

    /** The rename box's texts: the program's name box. */
    static constexpr const char* renameTitle = "Rename Cue";
    static constexpr const char* renameLabel = "New name:";

    /** Makes the cue for a dropped sound file; the application's audio cue kind loads
        the file into it. Tests may replace it. */
    static std::function<std::unique_ptr<Cue> (const juce::File&, DataModule*)> audioCueMaker;

    /** The owning tree, or none. */
    CueListUi* getCueListUi() const;

    //==============================================================================
    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool) override           {}
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    /** What a row shows: state colour, group number, kind icon, name, duration or its
        progress, the waits with their progress, and the buttons of the time call-outs. */
    class CueListUiItemContent  : public juce::Component,
                                  public juce::Button::Listener
    {
    public:
        explicit CueListUiItemContent (juce::WeakReference<CueListUiItem> item);
        ~CueListUiItemContent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;

        juce::Rectangle<int> getNumberArea() const noexcept   { return numberArea; }
        juce::Rectangle<int> getNameArea() const noexcept     { return nameArea; }
        juce::Rectangle<int> getDurationArea() const noexcept { return durationArea; }
        juce::Rectangle<int> getWaitArea() const noexcept     { return waitArea; }

        /** Where the duration, the pre-wait and the post-wait may be written: the duration
            area and the two halves of the wait area, each kept timeGap clear of its
            neighbours and of the buttons, the post-wait also of the MIDI-trigger icon. */
        std::array<juce::Rectangle<int>, 3> getTimeTextColumns() const;

        /** The part of the column a time takes: centred, on one line, squeezed to no less
            than minimumTimeScale of its width. Empty when that does not fit: the time is
            then left out, so that as a row narrows the widest times go first. */
        static juce::Rectangle<int> placeTimeText (const juce::String& text, const juce::Font& font,
                                                   juce::Rectangle<int> column);

        static constexpr int timeGap = 3;
        static constexpr float minimumTimeScale = 0.8f;

        IconButton* getFadeButton() const noexcept            { return fadeButton.get(); }
        IconButton* getWaitButton() const noexcept            { return waitButton.get(); }

        static juce::Colour getStateColour (const Cue& cue);

        /** The cue this row component draws, looked up through its row; none once
            either has gone. */
        Cue* getCue() const;

    private:

        juce::WeakReference<CueListUiItem> item;
        std::unique_ptr<IconButton> fadeButton, waitButton;
        std::unique_ptr<juce::Drawable> closedGroupIcon, openGroupIcon, midiTriggerIcon;
        juce::Rectangle<int> numberArea, nameArea, durationArea, waitArea;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListUiItemContent)
    };

private:
    juce::WeakReference<Cue> cue;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CueListUiItem)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListUiItem)
};
