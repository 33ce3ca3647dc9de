#include "views/PatchGridView.h"

#include "app/DataModule.h"

PatchGridView::PatchGridView (DataModule& dm)
    : dataModule (dm)
{
    setName ("patchGridView");
    dataModule.addProcessorAddRemoveListener (this);
}

PatchGridView::~PatchGridView()
{
    dataModule.removeProcessorAddRemoveListener (this);
}

void PatchGridView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1c1c));
}
