/*
 * Shows the chain rows in a vertically scrolling column and keeps the selected chain in view.
 * Selection changes arrive as change messages and move the viewport when the chain's row lies
 * outside it. Moving a chain reorders its row first, then updates the view order and announces the
 * change through the chain. Width follows the viewport, less its scroll bar when that shows.
 */
#include "views/ChainViewComp.h"

#include "engine/ProcessorChain.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/ThemeColours.h"

ChainViewComp::ChainViewComp (DataModule& dm, ChainManager& chains, PluginWindowManager& windows,
                              juce::ApplicationCommandManager* commandManager)
    : dataModule (dm),
      chainManager (chains),
      pluginWindowManager (windows)
{
    setName ("chainView");

    viewport = std::make_unique<juce::Viewport> ("new viewport");
    addAndMakeVisible (*viewport);

    chainsContainer = std::make_unique<ChainsContainer> (chainManager, dataModule, pluginWindowManager, commandManager);
    viewport->setViewedComponent (chainsContainer.get(), false);
    chainsContainer->setVisible (true);
    chainsContainer->setSize (100, 119);
    chainsContainer->addComponentListener (this);

    pluginWindowManager.getPluginSelection().addChangeListener (this);
    setSize (600, 400);
}

ChainViewComp::~ChainViewComp()
{
    pluginWindowManager.getPluginSelection().removeChangeListener (this);
    chainsContainer->removeComponentListener (this);
    // The viewport only refers to the container, so it goes first.
    viewport.reset();
    chainsContainer.reset();
}

ProcessorChain* ChainViewComp::getChainAtRow (int row) const noexcept
{
    auto* r = chainsContainer->getRow (row);
    return r != nullptr ? r->getChain() : nullptr;
}

void ChainViewComp::moveChainToIndex (ProcessorChain* chain, int newIndex)
{
    // Chains made or renumbered since the last change message are in their rows first.
    chainsContainer->changeListenerCallback (nullptr);

    const auto i = chainsContainer->indexOfRowShowing (chain);

    if (i < 0)
        return;

    if (i != newIndex)
    {
        const auto last = chainsContainer->getNumRows() - 1;
        // The unsigned comparison sends negative indexes to the end as well: with four rows, -1
        // and 9 both become 3, while 2 stays 2.
        chainsContainer->moveRow (i, (unsigned int) newIndex > (unsigned int) last ? last : newIndex);
    }

    chainsContainer->updateViewOrder();
    chain->sendStructureChanged (movedInViewReason);
}

void ChainViewComp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& selection = pluginWindowManager.getPluginSelection();

    if (selection.getNumSelected() == 0)
        return;

    auto* chain = dynamic_cast<ProcessorChain*> (selection.getSelectedItem (0));

    if (chain == nullptr)
        return;

    const auto index = chainsContainer->indexOfRowShowing (chain);
    const auto y = index >= 0 ? chainsContainer->getRow (index)->getY() : 0;
    const auto top = viewport->getViewPositionY();
    const auto height = viewport->getViewHeight();

    // A row counts as visible when its top is at least 120 pixels above the lower edge. In a view
    // 400 high scrolled to 0, a row at y 280 stays put and one at 300 is scrolled to the top.
    if (y < top || y > top + height - 120)
        viewport->setViewPosition (0, y);
}

void ChainViewComp::resized()
{
    viewport->setBounds (3, 3, getWidth() - 6, getHeight());

    // The viewport shows its vertical bar exactly when the column is taller than it.
    const auto barShown = chainsContainer->getHeight() > viewport->getHeight();
    const auto width = viewport->getWidth() - (barShown ? viewport->getScrollBarThickness() : 0);

    // Resizing the container calls resized() again through componentMovedOrResized(); the second
    // pass finds the width equal and stops.
    if (chainsContainer->getWidth() != width)
        chainsContainer->setSize (width, chainsContainer->getHeight());
}

void ChainViewComp::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (&c == chainsContainer.get() && wasResized)
        resized();
}

void ChainViewComp::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::panelBackground.darker (0.4f));
}
