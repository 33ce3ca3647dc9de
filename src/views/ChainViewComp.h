#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ChainManager.h"
#include "views/ChainsContainer.h"

class DataModule;
class PluginWindowManager;
class ProcessorChain;

/** Main view 1 ("Chains"): a vertically scrolling column of chain rows in view order,
    with the add-chain button under the last row. It scrolls a chain into sight when
    the chain is selected and moves a chain to another place in the column (the
    navigator's chain drags come here). Message thread.
*/
class ChainViewComp : public juce::Component,
                      public juce::ChangeListener,
                      private juce::ComponentListener
{
public:
    /** With a command manager the add-chain button runs "Add New Chain" through it. */
    ChainViewComp (DataModule& dataModule, ChainManager& chainManager, PluginWindowManager& pluginWindowManager,
                   juce::ApplicationCommandManager* commandManager = nullptr);
    ~ChainViewComp() override;

    int getNumRows() const noexcept                         { return chainsContainer->getNumRows(); }
    /** The chain row k shows, or none. */
    ProcessorChain* getChainAtRow (int row) const noexcept;

    ChainsContainer& getContainer() noexcept                { return *chainsContainer; }
    juce::Viewport& getViewport() noexcept                  { return *viewport; }

    /** Moves the chain's row to the index (past the end or negative: the last place),
        writes every row's index into its chain's view order and tells the chain's
        listeners. Nothing for a chain no row shows. */
    void moveChainToIndex (ProcessorChain* chain, int newIndex);

    /** The selection changed: a selected chain whose row is out of sight scrolls to the top. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** What the chain's listeners are told when its row moved to another place. */
    static constexpr int movedInViewReason = 3;

private:
    /** A container that grew or shrank may have brought or taken the scroll bar. */
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    DataModule& dataModule;
    ChainManager& chainManager;
    std::unique_ptr<ChainsContainer> chainsContainer;
    PluginWindowManager& pluginWindowManager;
    std::unique_ptr<juce::Viewport> viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainViewComp)
};
