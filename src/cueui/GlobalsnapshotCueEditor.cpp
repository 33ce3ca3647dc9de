/*
 * Lists the global snapshots and lets a click choose the one the cue recalls. The rows come
 * straight from the data module's list on each request, so no copy has to be kept in step. The cue
 * stores an id, which updateFromCue() resolves to the snapshot that painting compares each row
 * with. A click writes to the cue first and then takes the same refresh path.
 */
#include "cueui/GlobalsnapshotCueEditor.h"

#include "app/DataModule.h"
#include "cueui/CuePageWidgets.h"
#include "cues/GlobalSnapshotCue.h"
#include "snapshots/GlobalSnapshot.h"
#include "snapshots/GlobalSnapshotList.h"
#include "ui/paintListBoxRow.h"

GlobalsnapshotCueEditor::GlobalsnapshotCueEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    addAndMakeVisible (listBox);
    listBox.setName ("listBox");

    CuePageWidgets::setUpLabel (label, "new label", "Select Snapshot To Recall:", *this);

    listBox.setModel (this);
    setSize (600, 400);
    updateFromCue();
}

GlobalsnapshotCueEditor::~GlobalsnapshotCueEditor()
{
    // The page is the list box's model, so it is detached before the page's members are destroyed.
    listBox.setModel (nullptr);
}

void GlobalsnapshotCueEditor::paint (juce::Graphics&)
{
}

void GlobalsnapshotCueEditor::resized()
{
    listBox.setBounds (2, 17, getWidth() - 4, getHeight() - 17);
    label.setBounds (0, 0, 230, 17);
}

GlobalSnapshotCue* GlobalsnapshotCueEditor::getSnapshotCue() const
{
    return dynamic_cast<GlobalSnapshotCue*> (cue.get());
}

GlobalSnapshot* GlobalsnapshotCueEditor::getSnapshotAt (int row) const
{
    auto* snapshots = dataModule != nullptr ? dataModule->getGlobalSnapshotList() : nullptr;

    // Guards against rows that no longer exist: with three snapshots, rows 0 to 2 pass, while -1
    // and 3 give null. Painting and clicking both rely on this.
    if (snapshots == nullptr || ! juce::isPositiveAndBelow (row, snapshots->getNumSnapshots()))
        return nullptr;

    return snapshots->getSnapshot (row);
}

void GlobalsnapshotCueEditor::updateFromCue()
{
    auto* snapshotCue = getSnapshotCue();
    auto* snapshots = dataModule != nullptr ? dataModule->getGlobalSnapshotList() : nullptr;

    // Becomes null when the cue or the list is absent or the id is not found; no row is then drawn
    // as chosen.
    currentSnapshot = (snapshotCue != nullptr && snapshots != nullptr)
                        ? snapshots->findSnapshotById (snapshotCue->getGlobalSnapshotId())
                        : nullptr;

    // Makes the list box ask getNumRows() again, so added or removed snapshots show up.
    listBox.updateContent();

    if (snapshotCue == nullptr)
        return;

    // A click selects its row; the chosen snapshot shows by its green alone.
    listBox.setSelectedRows ({}, juce::sendNotification);
}

int GlobalsnapshotCueEditor::getNumRows()
{
    auto* snapshots = dataModule != nullptr ? dataModule->getGlobalSnapshotList() : nullptr;
    return snapshots != nullptr ? snapshots->getNumSnapshots() : 0;
}

void GlobalsnapshotCueEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isRowSelected)
{
    auto* snapshot = getSnapshotAt (row);

    if (snapshot == nullptr)
        return;

    // The row's snapshot is known to exist here, so an empty current snapshot cannot match it by
    // both being null.
    const bool chosen = snapshot == currentSnapshot.get();
    const auto none = juce::Colours::transparentBlack;

    paintListBoxRow (snapshot->getName(), row, g, width, height, isRowSelected,
                     chosen ? juce::Colour (0xff99eb3f) : none,
                     chosen ? juce::Colour (0xff000000) : none, 3);
}

void GlobalsnapshotCueEditor::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    auto* snapshotCue = getSnapshotCue();

    if (snapshotCue == nullptr)
        return;

    // A row without a snapshot leaves the cue's choice as it was.
    if (auto* snapshot = getSnapshotAt (row))
        snapshotCue->setGlobalSnapshot (snapshot);

    updateFromCue();
    // The choice shows only in the row colours, which can change while the number of rows stays
    // the same, so the old and the new row are redrawn explicitly.
    listBox.repaint();
}
