#include "views/ChainsContainer.h"

#include "app/CommandIDs.h"
#include "ui/ThemeColours.h"
#include "views/ProcessorButtonIcons.h"

ChainsContainer::ChainsContainer (ChainManager& chains, DataModule& dm, PluginWindowManager& windows,
                                  juce::ApplicationCommandManager* commandManager)
    : chainManager (chains),
      dataModule (dm),
      pluginWindowManager (windows)
{
    setName ("chainsContainer");
    chainManager.addChangeListener (this);
    setOpaque (true);

    addChainButton = std::make_unique<IconButton> ("addChainButton", juce::translate ("Click to add a new signal chain to the project"));
    ProcessorButtonIcons::setAddImage (*addChainButton);
    addChainButton->setRound (true);
    addChainButton->setOpaque (false);

    // The command asks for the new chains' settings and makes them; without a command
    // manager (a view on its own) the button asks the chain manager directly.
    if (commandManager != nullptr)
        addChainButton->setCommandToTrigger (commandManager, CommandIDs::addNewChain, true);
    else
        addChainButton->onClick = [this] { chainManager.addNewChainFromUser(); };

    addAndMakeVisible (*addChainButton);
}

ChainsContainer::~ChainsContainer()
{
    chainManager.removeChangeListener (this);
    addChainButton.reset();

    while (! rows.isEmpty())
        rows.removeLast();
}

int ChainsContainer::indexOfRowShowing (const ProcessorChain* chain) const
{
    if (chain == nullptr)
        return -1;

    for (int i = 0; i < rows.size(); ++i)
        if (rows.getUnchecked (i)->getChain() == chain)
            return i;

    return -1;
}

void ChainsContainer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto n = chainManager.getNumChains();

    if (rows.size() != n)
    {
        while (rows.size() > n)
            rows.remove (0);

        while (rows.size() < n)
            addAndMakeVisible (rows.add (std::make_unique<ChainUiComp> (dataModule, pluginWindowManager)));

        setSize (getWidth(), (rowHeight + 4) * (n + 1));
    }

    for (int i = 0; i < n; ++i)
        if (auto* chain = chainManager.getChain (i))
            if (auto* row = rows[chain->getViewOrder()])
                row->setProcessor (chain);

    resized();
}

void ChainsContainer::updateViewOrder()
{
    for (int k = 0; k < rows.size(); ++k)
        if (auto* chain = rows.getUnchecked (k)->getChain())
            chain->setViewOrder (k);

    resized();
}

void ChainsContainer::resized()
{
    for (int i = 0; i < rows.size(); ++i)
        rows.getUnchecked (i)->setBounds (0, i * (rowHeight + 4), getWidth(), rowHeight);

    addChainButton->setBounds (53 - addButtonSize / 2,
                               (rowHeight + 4) * rows.size() + rowHeight / 2 - addButtonSize / 2,
                               addButtonSize, addButtonSize);
}

void ChainsContainer::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::panelBackground.darker (0.4f));
}
