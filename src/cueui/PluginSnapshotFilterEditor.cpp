/*
 * Lists the parameters of a snapshot cue's plug-in and lets clicks leave some out of the recall.
 * updateFromCue looks up the plug-in and then the snapshot by the ids in the cue, and the list
 * asks this object, as its model, for rows. The filter is not cached: painting reads it from the
 * cue, and clicks and buttons change it there. Plug-in and snapshot are held weakly, so either may
 * go away between updates.
 */
#include "cueui/PluginSnapshotFilterEditor.h"

#include "app/DataModule.h"
#include "cues/PluginSnapshotCue.h"
#include "cueui/CuePageWidgets.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshotList.h"
#include "plugins/PluginManager.h"
#include "ui/paintListBoxRow.h"

PluginSnapshotFilterEditor::PluginSnapshotFilterEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    filterList.setComponentID ("filterList");
    filterList.setModel (this);
    addAndMakeVisible (filterList);

    CuePageWidgets::setUpLabel (filterLabel, "filterLabel", "Snapshot Filter", *this);
    CuePageWidgets::setUpButton (btnClear, "btnClear", "Clear", "Clear the filter", *this, *this);
    CuePageWidgets::setUpButton (btnAll, "btnAll", "Filter All", "Filter All Parameters", *this, *this);
    CuePageWidgets::setUpLabel (dontRecallLabel, "filterLabel", "Don't Recall", *this);
    CuePageWidgets::setUpLabel (recallLabel, "filterLabel", "Recall", *this);

    setSize (600, 400);
    updateFromCue();
}

PluginSnapshotFilterEditor::~PluginSnapshotFilterEditor()
{
    // The list keeps a plain pointer to its model, so it lets go while this object is still whole.
    filterList.setModel (nullptr);
}

void PluginSnapshotFilterEditor::paint (juce::Graphics& g)
{
    // The legend squares have their own colour values; changing dontRecallColour or recallColour
    // does not change them.
    g.setColour (juce::Colour (0xffff005c));
    g.fillRect (114, 6, 12, 12);
    g.setColour (juce::Colour (0xff86ed56));
    g.fillRect (228, 6, 12, 12);
}

void PluginSnapshotFilterEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    filterList.setBounds (0, 24, w, h - 25);
    filterLabel.setBounds (0, 0, 112, 24);
    btnClear.setBounds (w - 182, 0, 86, 24);
    btnAll.setBounds (w - 89, 0, 86, 24);
    dontRecallLabel.setBounds (128, 0, 112, 24);
    recallLabel.setBounds (240, 0, 112, 24);
}

void PluginSnapshotFilterEditor::updateFromCue()
{
    snapshotCue = dynamic_cast<PluginSnapshotCue*> (cue.get());
    plugin = nullptr;
    snapshot = nullptr;

    if (snapshotCue != nullptr && dataModule != nullptr)
    {
        if (auto* plugins = dataModule->getPluginManager())
            plugin = plugins->getPluginById (snapshotCue->getPluginId());

        if (auto* p = plugin.get())
            snapshot = p->getSnapshotList().findSnapshotById (snapshotCue->getSnapshotId());
    }

    // updateContent asks for the row count again; repaint is needed as well because the same count
    // can carry other names and filter states.
    filterList.updateContent();
    filterList.repaint();
}

int PluginSnapshotFilterEditor::getNumRows()
{
    // snapshotCue is a plain pointer, so cue.get() is tested first.
    if (cue.get() == nullptr || snapshotCue == nullptr)
        return 0;

    auto* p = plugin.get();
    return p != nullptr && snapshot.get() != nullptr ? p->getNumParameters() : 0;
}

void PluginSnapshotFilterEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto* p = plugin.get();

    // The list can still paint old rows after the plug-in has gone, until its content is updated.
    if (p == nullptr)
    {
        g.fillRect (0, 0, width, height);
        return;
    }

    const auto text = row < p->getNumParameters() ? p->getParameterName (row) : juce::String();
    const bool leftOut = cue.get() != nullptr && snapshotCue != nullptr && snapshotCue->isParameterFiltered (row);

    paintListBoxRow (text, row, g, width, height, selected,
                     juce::Colour (leftOut ? dontRecallColour : recallColour), juce::Colours::black, 3);
}

void PluginSnapshotFilterEditor::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (cue.get() == nullptr || snapshotCue == nullptr)
        return;

    // The new state is the opposite of the cue's, so a second click undoes the first.
    snapshotCue->setParameterFiltered (row, ! snapshotCue->isParameterFiltered (row));
    filterList.repaintRow (row);
}

void PluginSnapshotFilterEditor::buttonClicked (juce::Button* button)
{
    if (cue.get() == nullptr || snapshotCue == nullptr)
        return;

    if (button == &btnClear)
        snapshotCue->clearFilter();
    else if (button == &btnAll)
        snapshotCue->filterAllParameters();
}
