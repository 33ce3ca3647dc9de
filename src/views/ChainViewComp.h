#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ChainManager.h"

class DataModule;
class PluginWindowManager;
class ProcessorChain;

/** Main view 1 ("Chains"): one row per signal chain, in view order. The rows with
    their plug-in boxes come with the chain views; this keeps the row order that the
    data module and the chains rely on. Message thread.
*/
class ChainViewComp : public juce::Component,
                      private ChainManager::Listener
{
public:
    ChainViewComp (DataModule& dataModule, ChainManager& chainManager, PluginWindowManager& pluginWindowManager);
    ~ChainViewComp() override;

    int getNumRows() const noexcept                         { return rows.size(); }
    ProcessorChain* getChainAtRow (int row) const noexcept  { return rows[row]; }

    /** Moves the chain's row to the index (clamped to the rows) and writes every row's
        position into its chain's view order. Nothing for a chain without a row. */
    void moveChainToIndex (ProcessorChain* chain, int index);

    void paint (juce::Graphics& g) override;

private:
    void processorAdded (QvProcessorBase* processor) override;
    void processorAboutToBeRemoved (QvProcessorBase* processor) override;
    void rebuildRows();

    DataModule& dataModule;
    ChainManager& chainManager;
    PluginWindowManager& pluginWindowManager;
    juce::Array<ProcessorChain*> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainViewComp)
};
