#pragma once

#include "app/ProcessorAddRemoveListener.h"
#include "engine/ChainManager.h"
#include "pluginwindows/PluginNavigatorList.h"
#include "ui/PropertiesPanelBase.h"

class PluginWindowManager;

/** The "Navigator" dock panel: every chain and plug-in of the project as a tree, with
    each processor's state buttons, the program's selection, the plug-in windows on a
    double click and menus that add chains and plug-ins. It lists what is added after
    it was made (it is made with the main window, before any project is loaded).
    Message thread.
*/
class PluginNavigator  : public PropertiesPanelBase,
                         public ProcessorAddRemoveListener,
                         public ChainManager::Listener,
                         public juce::ChangeListener,
                         public juce::Button::Listener
{
public:
    PluginNavigator (DataModule* dataModule, PluginWindowManager& windows);
    ~PluginNavigator() override;

    PluginNavigatorList& getList() noexcept     { return list; }

    // Plug-ins, from the data module.
    void processorAdded (PluginContainer* plugin) override;
    void processorAboutToBeRemoved (PluginContainer* plugin) override;
    void processorAddedByUser (PluginContainer*) override {}

    // Chains, from the chain manager.
    void processorAdded (QvProcessorBase* processor) override;
    void processorAboutToBeRemoved (QvProcessorBase* processor) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void resized() override;

private:
    ChainManager* getChainManager() const;

    PluginWindowManager& windows;
    PluginNavigatorList list;
    juce::ImageButton renameButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginNavigator)
};
