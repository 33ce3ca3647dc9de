/*
 * Shows the controller maps in a list box whose rows are manager indices, read afresh through the
 * data module at each call, so no map pointer is kept. A click writes the map's id to the cue, and
 * updateFromCue turns the stored id back into a row. Selecting that row writes nothing, which
 * keeps a refresh from storing anything.
 */
#include "cueui/ControllerMapCueEditor.h"

#include "app/DataModule.h"
#include "controllers/ControllerManager.h"
#include "controllers/ControllerMap.h"
#include "cues/ControllerMapCue.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/paintListBoxRow.h"

namespace
{
    ControllerManager* controllerManagerOf (DataModule* dataModule)
    {
        return dataModule != nullptr ? dataModule->getControllerManagerObject() : nullptr;
    }
}

ControllerMapCueEditor::ControllerMapCueEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    mapList.setName ("mapList");
    addAndMakeVisible (mapList);

    setSize (600, 400);
    updateFromCue();
}

ControllerMapCueEditor::~ControllerMapCueEditor()
{
    // The list box holds this page as its model, so the link is cut while the page's overrides can
    // still answer.
    mapList.setModel (nullptr);
}

void ControllerMapCueEditor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (OrvelleLookAndFeel::makeFont (18.0f));
    g.drawText (TRANS ("Select Controller Map:"), 2, 4, 200, 20, juce::Justification::centredLeft, true);
}

void ControllerMapCueEditor::resized()
{
    mapList.setBounds (2, 28, juce::roundToInt (getWidth() / 2.0), getHeight() - 30);
}

// Checks the row against the current count, as maps may have gone since the last refresh: with 3
// maps, rows 0 to 2 give a map, and -1 or 3 gives null.
ControllerMap* ControllerMapCueEditor::getMapAt (int row) const
{
    auto* manager = controllerManagerOf (dataModule);
    return manager != nullptr && juce::isPositiveAndBelow (row, manager->getNumMaps()) ? manager->getMap (row) : nullptr;
}

void ControllerMapCueEditor::updateFromCue()
{
    // Comes before selectRow, which checks the row against the count the list box last read; a map
    // added since then could not be selected otherwise.
    mapList.updateContent();

    auto* mapCue = dynamic_cast<ControllerMapCue*> (cue.get());
    auto* manager = controllerManagerOf (dataModule);

    if (mapCue == nullptr)
        return;

    // Without a manager the row is -1, which clears the selection.
    const int row = manager != nullptr ? manager->indexOfMap (manager->findMapById (mapCue->getMapId())) : -1;
    mapList.selectRow (row);
}

int ControllerMapCueEditor::getNumRows()
{
    auto* manager = controllerManagerOf (dataModule);
    return manager != nullptr ? manager->getNumMaps() : 0;
}

void ControllerMapCueEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isRowSelected)
{
    auto* map = getMapAt (row);
    paintListBoxRow (map != nullptr ? map->getName() : juce::String(), row, g, width, height, isRowSelected);
}

void ControllerMapCueEditor::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    auto* mapCue = dynamic_cast<ControllerMapCue*> (cue.get());
    auto* map = getMapAt (row);

    if (mapCue != nullptr && map != nullptr)
        mapCue->setMapId (map->getMapId());
}
