/*
 * Keeps each processor's own selected flag in step with the set, as items enter and leave it.
 */
#include "pluginwindows/pluginSelection.h"

void pluginSelection::selectOnly (QvProcessorBase* processor)
{
    // The qualified name reaches the base version; without it this would call itself without end.
    juce::SelectedItemSet<QvProcessorBase*>::selectOnly (processor);
}

void pluginSelection::itemSelected (QvProcessorBase* processor)
{
    if (processor != nullptr)
        processor->setSelected (true);
}

void pluginSelection::itemDeselected (QvProcessorBase* processor)
{
    if (processor != nullptr)
        processor->setSelected (false);
}
