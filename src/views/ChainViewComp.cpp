#include "views/ChainViewComp.h"

#include "engine/ProcessorChain.h"

ChainViewComp::ChainViewComp (DataModule& dm, ChainManager& chains, PluginWindowManager& windows)
    : dataModule (dm),
      chainManager (chains),
      pluginWindowManager (windows)
{
    setName ("chainView");
    chainManager.addListener (this);
    rebuildRows();
}

ChainViewComp::~ChainViewComp()
{
    chainManager.removeListener (this);
}

void ChainViewComp::rebuildRows()
{
    rows.clearQuick();

    for (int i = 0; i < chainManager.getNumChains(); ++i)
        if (auto* chain = chainManager.getChain (i))
            rows.add (chain);

    std::stable_sort (rows.begin(), rows.end(), [] (ProcessorChain* a, ProcessorChain* b)
    {
        return a->getViewOrder() < b->getViewOrder();
    });

    repaint();
}

void ChainViewComp::moveChainToIndex (ProcessorChain* chain, int index)
{
    const int current = rows.indexOf (chain);

    if (current < 0)
        return;

    rows.move (current, juce::jlimit (0, rows.size() - 1, index));

    for (int i = 0; i < rows.size(); ++i)
        rows.getUnchecked (i)->setViewOrder (i);

    repaint();
}

void ChainViewComp::processorAdded (QvProcessorBase* processor)
{
    if (auto* chain = dynamic_cast<ProcessorChain*> (processor))
        if (! rows.contains (chain))
            rows.add (chain);

    repaint();
}

void ChainViewComp::processorAboutToBeRemoved (QvProcessorBase* processor)
{
    if (processor == nullptr)
    {
        rebuildRows();
        return;
    }

    rows.removeAllInstancesOf (dynamic_cast<ProcessorChain*> (processor));
    repaint();
}

void ChainViewComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
    g.setColour (juce::Colours::lightgrey);

    for (int i = 0; i < rows.size(); ++i)
        g.drawText (rows.getUnchecked (i)->getName(), 8, 4 + i * 24, getWidth() - 16, 20,
                    juce::Justification::centredLeft, true);
}
