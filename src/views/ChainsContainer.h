#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ChainManager.h"
#include "ui/IconButton.h"
#include "views/ChainUiComp.h"

class DataModule;
class PluginWindowManager;

/** The scrolled content of the chain view: one row per chain of the chain manager,
    row k showing the chain whose view order is k, and the round add-chain button
    where a further row would be. Rows are made at the end and deleted from the front
    when the number of chains changes; a kept row is handed whatever chain its index
    now names. Message thread.
*/
class ChainsContainer : public juce::Component,
                        public juce::ChangeListener
{
public:
    ChainsContainer (ChainManager& chainManager, DataModule& dataModule, PluginWindowManager& pluginWindowManager,
                     juce::ApplicationCommandManager* commandManager = nullptr);
    ~ChainsContainer() override;

    /** Brings the rows in line with the chain manager's chains. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Writes each row's index into its chain's view order, then lays the rows out. */
    void updateViewOrder();

    int getNumRows() const noexcept                     { return rows.size(); }
    ChainUiComp* getRow (int index) const noexcept      { return rows[index]; }
    int indexOfRowShowing (const ProcessorChain* chain) const;
    void moveRow (int fromIndex, int toIndex)           { rows.move (fromIndex, toIndex); }
    IconButton& getAddChainButton() noexcept            { return *addChainButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    const int rowHeight = ChainUiComp::rowHeight;
    const int addButtonSize = 34;

private:
    ChainManager& chainManager;
    juce::OwnedArray<ChainUiComp> rows;
    DataModule& dataModule;
    PluginWindowManager& pluginWindowManager;
    std::unique_ptr<IconButton> addChainButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainsContainer)
};
