#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ProcessorChain.h"

class DataModule;
class PluginLifecycle;
class ProcessorEnvironment;
class QvProcessorBase;
class Router;
class UserPrompts;

/** Keeps the project's signal chains. Each chain is owned by its graph node; the
    list here only refers to them, in creation order, while each chain's view order
    says where it is shown. New chains are graph nodes patched to the device nodes;
    the chains of one ADC group are time-aligned here.

    Change messages go out after chains were created, duplicated or removed.
    Message thread only.
*/
class ChainManager  : public juce::ChangeListener,
                      public juce::ChangeBroadcaster,
                      public ProcessorChain::DelayGroups
{
public:
    /** Told when a chain has been added and when one has been removed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void processorAdded (QvProcessorBase* processor) = 0;
        /** Null once the chain is gone. */
        virtual void processorAboutToBeRemoved (QvProcessorBase* processor) = 0;
    };

    ChainManager (DataModule* dataModule, Router& router);
    ~ChainManager() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    /** What the chains reach of the program (the data module); may be none. */
    void setProcessorEnvironment (ProcessorEnvironment* env) noexcept   { environment = env; }
    /** Who answers the questions to the user; without one nothing is removed that
        should have been asked about, and no chain is added from the user. */
    void setUserPrompts (UserPrompts* prompts);
    /** Who loads, duplicates and removes plug-ins (the data module); handed on to
        every chain, those already made included. May be none. */
    void setPluginLifecycle (PluginLifecycle* lifecycle);
    PluginLifecycle* getPluginLifecycle() const noexcept                { return pluginLifecycle; }

    //==============================================================================
    /** Makes a chain, appends it, gives it the next view order and adds it to the
        graph under its id. */
    ProcessorChain* createChain (const juce::String& name);

    /** The same; from a tree the chain then reads its settings and members from it.
        With restore it takes the stored id (unless the tree has none or the graph
        already has a node of that id), name, view order and member ids. */
    ProcessorChain* createChain (const juce::String& name, bool fromTree, const juce::ValueTree& tree, bool restore);

    /** One "Chain" child per chain, in list order, appended to the project's "Chains"
        element. */
    void saveToTree (juce::ValueTree& chainsElement);
    /** One restored chain per child of the "Chains" element, added to those there are. */
    void loadFromTree (const juce::ValueTree& chainsElement);

    /** The "Chain Settings" dialog for new chains; with OK, chainCount chains are
        made and patched to consecutive blocks of device channels. */
    void addNewChainFromUser();
    void showChainSettings (ProcessorChain* chain);

    /** The items of the chain's context menu. */
    enum ChainMenuItem
    {
        settingsItem = 1,
        removeChainItem = 2,
        duplicateChainItem = 3,
        saveToFileItem = 4,
        loadFromFileItem = 5
    };

    /** The context menu at the mouse position, through the prompts (none without them);
        the chosen item is carried out. */
    void showChainMenu (ProcessorChain* chain);
    juce::PopupMenu createChainMenu() const;
    /** Carries out a menu item for the chain; 0 (dismissed) and unknown ids do nothing. */
    void performChainMenuItem (ProcessorChain* chain, int itemId);

    /** A copy named after the chain plus "Copy", read from the chain's tree: the same
        settings and copies of its plug-ins, a new id, placed last. */
    ProcessorChain* duplicateChain (ProcessorChain* chain);

    /** With ask, only when the user says "Yes". Deletes the chain's members and its node
        and closes the gap in the view order. */
    void removeChain (juce::WeakReference<ProcessorChain> chain, bool ask);
    /** A chain's removal is under way (its members are going). */
    bool isRemovingAChain() const noexcept      { return ! chainsBeingRemoved.isEmpty(); }

    /** Patches the chain's main buses to the nodes from the first channels on; -1 leaves
        a side alone. Input node 0 empties the chain's inputs instead. */
    void connectChainToHardware (ProcessorChain* chain, juce::uint32 inputNodeId, juce::uint32 outputNodeId,
                                 int firstInputChannel, int firstOutputChannel);

    /** Every chain in ADC group mode of that group reports the latency of the slowest. */
    void updateAdcGroupDelay (int group) override;

    //==============================================================================
    ProcessorChain* getChainById (juce::uint32 processorId) const;
    /** None outside 0 .. count - 1. */
    ProcessorChain* getChain (int index) const;
    int getNumChains() const;

    /** By view order, wrapping to the last (or first) chain of the list. */
    ProcessorChain* getPreviousChain (ProcessorChain* chain) const;
    ProcessorChain* getNextChain (ProcessorChain* chain) const;

    /** Appends a chain the graph already owns, as createChain does after making one. */
    void addChain (ProcessorChain* chain);
    /** Adds the chain to the graph again under its id; the graph takes ownership. */
    void addChainNode (ProcessorChain* chain);

    /** Ignores listeners already present. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void addChainsWith (ChainSettingsValues values);

    void appendChain (ProcessorChain* chain);
    void tellAdded (ProcessorChain* chain);

    juce::Array<ProcessorChain*> chains;
    DataModule* dataModule;
    Router& router;
    ProcessorEnvironment* environment = nullptr;
    UserPrompts* userPrompts = nullptr;
    PluginLifecycle* pluginLifecycle = nullptr;
    juce::Array<Listener*> listeners;
    juce::Array<ProcessorChain*> chainsBeingRemoved;   // compared only, never followed

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChainManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainManager)
};
