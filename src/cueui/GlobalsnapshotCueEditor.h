#pragma once

#include "cueui/CueEditorContentBase.h"

class GlobalSnapshot;
class GlobalSnapshotCue;

/** The "Global Snapshot" page of a global snapshot cue: every global snapshot of the
    project by name, the one the cue recalls in green; a click makes a snapshot the
    cue's. The names are read from the project's snapshot list at each paint and
    refresh; the page does not listen to that list. Message thread.
*/
class GlobalsnapshotCueEditor  : public CueEditorContentBase,
                                 public juce::ListBoxModel
{
public:
    GlobalsnapshotCueEditor (Cue* cue, DataModule* dataModule);
    ~GlobalsnapshotCueEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isRowSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

    juce::ListBox& getList() noexcept                   { return listBox; }
    GlobalSnapshot* getCurrentSnapshot() const          { return currentSnapshot.get(); }

private:
    GlobalSnapshotCue* getSnapshotCue() const;
    GlobalSnapshot* getSnapshotAt (int row) const;

    juce::WeakReference<GlobalSnapshot> currentSnapshot;
    juce::ListBox listBox;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalsnapshotCueEditor)
};
