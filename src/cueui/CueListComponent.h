#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cues/CueList.h"

#include <memory>

class CueEditorArea;
class CueListManager;
class CueListStatusBar;
class CueListUi;
class CuelistToolbar;
class DataModule;

/** The working surface of one cue list: the cue-kind toolbar, the cue tree, the tabbed
    editor of the selected cue below a draggable bar, and the status bar. In Edit mode
    everything shows; in Show mode (the list's ShowMode flag) only the tree and the
    status bar. It is the drag container for the toolbar's items and the tree's rows,
    renames a cue-list window around it after its list, and keeps the tree's openness in
    the list's window state. The cue-list windows and the live view each hold one.

    Message thread only.
*/
class CueListComponent  : public juce::Component,
                          public juce::DragAndDropContainer,
                          public juce::ChangeListener
{
public:
    static constexpr int toolbarHeight = 30;
    static constexpr int statusBarHeight = 30;
    static constexpr int barThickness = 6;

    /** No list is shown yet. */
    CueListComponent (CueListManager* cueListManager, DataModule* dataModule);
    ~CueListComponent() override;

    /** Shows the list (none empties and disables the tree), applying its mode at once. */
    void setCueList (juce::WeakReference<CueList> newList);
    CueList* getCueList() const                         { return list.get(); }

    /** Writes the tree's openness, scroll position and selection into the window state
        as "CueListOpennessState"; without rows nothing is written. */
    void saveOpennessState (juce::ValueTree& windowState) const;
    /** Reads it back; a missing or unreadable text changes nothing. */
    void restoreOpennessState (const juce::ValueTree& windowState);

    bool isShowModeApplied() const noexcept             { return showModeApplied; }

    CuelistToolbar& getToolbar() const noexcept         { return *toolbar; }
    CueEditorArea& getEditorArea() const noexcept       { return *editorArea; }
    CueListUi& getTree() const noexcept                 { return *tree; }
    CueListStatusBar& getStatusBar() const noexcept     { return *statusBar; }
    juce::Component& getResizerBar() const noexcept     { return *resizerBar; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    juce::WeakReference<CueList> list;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    bool showModeApplied = false;
    std::unique_ptr<CuelistToolbar> toolbar;
    std::unique_ptr<CueEditorArea> editorArea;
    std::unique_ptr<CueListUi> tree;
    std::unique_ptr<CueListStatusBar> statusBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListComponent)
};
