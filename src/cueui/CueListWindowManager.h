#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CueList;
class CueListManager;
class DataModule;

/** Keeps the floating cue-list windows (at most one per list) and writes and reads
    the open set as part of a workspace, with the list the live view shows. The
    windows themselves come with the cue-list user interface; until then none opens
    and a workspace keeps only the live list. Message thread.
*/
class CueListWindowManager : public juce::ChangeListener,
                             public juce::ChangeBroadcaster
{
public:
    CueListWindowManager (DataModule& dataModule, CueListManager* cueListManager);
    ~CueListWindowManager() override;

    /** Opens the list's window, or shows it again when hidden; a shown window stays put. */
    void openWindowForList (CueList* list);
    void closeAllWindows();
    int getNumOpenWindows() const noexcept      { return 0; }

    /** Appends the workspace entries and sets "SelectedLiveListId" on the tree. It
        removes nothing: give it a new empty tree. */
    void saveToWorkspace (juce::ValueTree& tree) const;
    /** Reopens the windows of the tree's entries and selects its live list. */
    void restoreFromWorkspace (const juce::ValueTree& tree);

    /** The uid of the list the live view shows, 0 for none. */
    int getSelectedLiveListId() const noexcept  { return selectedLiveListId; }
    void setSelectedLiveListId (int id);

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

private:
    DataModule& dataModule;
    CueListManager* cueListManager;
    int selectedLiveListId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListWindowManager)
};
