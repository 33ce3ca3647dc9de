#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CueList;
class CueListManager;
class CueListWindow;
class DataModule;

/** Keeps the floating cue-list windows, at most one per list, remembers each window's
    place and tree state in its list, and writes and reads the set of open windows as
    part of a workspace, with the uid of the list the live view shows. A window whose
    list is deleted goes at the cue-list manager's next change message.

    Message thread only.
*/
class CueListWindowManager : public juce::ChangeListener,
                             public juce::ChangeBroadcaster
{
public:
    CueListWindowManager (DataModule& dataModule, CueListManager* cueListManager);
    ~CueListWindowManager() override;

    CueListWindow* findWindowForList (CueList* list) const;

    /** Opens the list's window (at its stored place, or centred), or shows it again
        when hidden or minimised; a shown window stays where it is. Returns the window. */
    CueListWindow* openWindowForList (CueList* list);

    /** Stores the window's state in its list and deletes the window. */
    void closeWindow (CueListWindow* window);

    /** Whether the windows below a closed one paint at once where it stood. */
    enum class RepaintBelow { no, yes };

    /** Deletes every window, the last opened first, storing nothing. The windows below
        paint at once only when asked: the destructors that call this tear the program's
        windows down. */
    void closeAllWindows (RepaintBelow repaintBelow = RepaintBelow::no);

    int getNumOpenWindows() const noexcept      { return (int) windows.size(); }
    CueListWindow* getWindow (int index) const;

    /** Replaces the tree's entries with one "CueListWorkspaceEntry" per list, in the
        manager's order, and sets "SelectedLiveListId". */
    void saveToWorkspace (juce::ValueTree& tree);

    /** Opens, places and closes the windows of the tree's entries in order (lists
        without an entry keep their windows), selects its live list and sends a change
        message. */
    void restoreFromWorkspace (const juce::ValueTree& tree);

    /** The uid of the list the live view shows, 0 for none. */
    juce::uint32 getSelectedLiveListId() const noexcept  { return selectedLiveListId; }
    void setSelectedLiveListId (juce::uint32 id)         { selectedLiveListId = id; }

    /** Deletes the windows whose list is gone. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    DataModule& dataModule;
    CueListManager* cueListManager;
    juce::uint32 selectedLiveListId = 0;
    std::vector<std::unique_ptr<CueListWindow>> windows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListWindowManager)
};
