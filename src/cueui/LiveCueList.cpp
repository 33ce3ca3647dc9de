#include "cueui/LiveCueList.h"

LiveCueList::LiveCueList (CueListWindowManager& windows, CueListManager* manager, DataModule& dm)
    : windowManager (windows),
      cueListManager (manager),
      dataModule (dm)
{
    setName ("liveCueList");
}

LiveCueList::~LiveCueList() = default;

void LiveCueList::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff151515));
}
