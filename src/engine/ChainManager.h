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
    void setUserPrompts (UserPrompts* prompts) noexcept                 { userPrompts = prompts; }
    /** Who loads, duplicates and removes plug-ins (the data module); handed on to
        every chain, those already made included. May be none. */
    void setPluginLifecycle (PluginLifecycle* lifecycle);
    PluginLifecycle* getPluginLifecycle() const noexcept                { return pluginLifecycle; }

    //==============================================================================
    /** Makes a chain, appends it, gives it the next view order and adds it to the
        graph under its id. Chains from a tree are not read yet; the name is used. */
    ProcessorChain* createChain (const juce::String& name);

    /** The "Chain Settings" dialog for new chains; with OK, chainCount chains are
        made and patched to consecutive blocks of device channels. */
    void addNewChainFromUser();
    void showChainSettings (ProcessorChain* chain);

    /** A copy named after the chain plus "Copy", with the chain's settings, placed last. */
    ProcessorChain* duplicateChain (ProcessorChain* chain);

    /** With ask, only when the user says "Yes". Deletes the chain's members and its node
        and closes the gap in the view order. */
    void removeChain (juce::WeakReference<ProcessorChain> chain, bool ask);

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
    void appendChain (ProcessorChain* chain);
    void tellAdded (ProcessorChain* chain);

    juce::Array<ProcessorChain*> chains;
    DataModule* dataModule;
    Router& router;
    ProcessorEnvironment* environment = nullptr;
    UserPrompts* userPrompts = nullptr;
    PluginLifecycle* pluginLifecycle = nullptr;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainManager)
};
