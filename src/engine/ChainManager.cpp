/*
 * Keeps the list of processor chains in step with the audio graph while they are made, loaded,
 * duplicated, patched and removed, and shows their dialogs and menu. The list holds plain pointers
 * and the router's nodes own the chains, so on removal a chain leaves the list before its node
 * goes. A new chain passes through appendChain(), which hands it the shared prompts and lifecycle,
 * then becomes a graph node, and only then are listeners told. Dialogs and menus answer later, so
 * their callbacks hold weak references and check them before touching anything. View order is a
 * number on each chain, separate from its place in the list.
 */
#include "engine/ChainManager.h"

#include "engine/AudioCore.h"
#include "engine/DebugLog.h"
#include "engine/Identifiers.h"
#include "engine/PluginLifecycle.h"
#include "engine/Router.h"
#include "engine/UserPrompts.h"

namespace
{
    const juce::Identifier bufferType { "Buffer" };
}

ChainManager::ChainManager (DataModule* module, Router& graph)
    : dataModule (module), router (graph)
{
    juce::ignoreUnused (dataModule);
}

// The graph is cleared first, which deletes the chains: the list is not touched here.
ChainManager::~ChainManager() = default;

//==============================================================================
ProcessorChain* ChainManager::createChain (const juce::String& name)
{
    return createChain (name, false, {}, false);
}

// The tree's settings are read only with fromTree; restore also asks for the stored id back, as
// loading a project needs. Returns null when the router takes no node, and then no listener has
// heard of the chain.
ProcessorChain* ChainManager::createChain (const juce::String& name, bool fromTree, const juce::ValueTree& tree, bool restore)
{
    auto* core = router.getAudioCore();
    // Without an audio core the chain still needs a valid format to be built with, hence the fixed
    // fallbacks.
    const auto blockSize = core != nullptr ? core->getCurrentBufferSize() : 512;
    const auto sampleRate = core != nullptr ? core->getCurrentSampleRate() : 48000.0;

    auto owned = std::make_unique<ProcessorChain> (environment, &router, sampleRate, blockSize);
    auto* chain = owned.get();
    chain->setName (name, false);

    // A tree without stored settings, or an id the graph already has, keeps the drawn id.
    if (fromTree && restore)
        if (const auto storedId = ProcessorChain::readStoredId (tree); storedId != 0 && ! router.hasNode (storedId))
            chain->setId (storedId);

    // The id has to be settled by now, since the node is registered under it just below.
    appendChain (chain);

    if (router.addNode (std::move (owned), chain->getId()) == nullptr)
    {
        // Ownership was moved into the call, so the chain may already be deleted: the pointer is
        // only compared here, never followed.
        chains.removeFirstMatchingValue (chain);
        return nullptr;
    }

    sendChangeMessage();
    tellAdded (chain);

    // Loading comes after the node exists and the listeners were told, so in processorAdded() a
    // chain from a tree still has its starting state.
    if (fromTree)
        chain->loadFromTree (tree, restore);

    return chain;
}

// Writes one child per chain in list order, which is the order loadFromTree() creates them in
// again.
void ChainManager::saveToTree (juce::ValueTree& chainsElement)
{
    for (auto* chain : chains)
    {
        juce::ValueTree element (IDs::Chain);
        chain->saveToTree (element);
        chainsElement.appendChild (element, nullptr);
    }
}

void ChainManager::loadFromTree (const juce::ValueTree& chainsElement)
{
    // Chains already present stay, and the loaded ones are appended after them. The name is a
    // placeholder passed until the element's settings are read.
    for (const auto& element : chainsElement)
        createChain ("tmp", true, element, true);
}

// The pointer is kept as well as passed on, so that appendChain() can give it to chains made
// later. With null, the dialogs and menu of this class do not show.
void ChainManager::setUserPrompts (UserPrompts* prompts)
{
    userPrompts = prompts;

    for (auto* chain : chains)
        chain->setUserPrompts (prompts);
}

void ChainManager::setPluginLifecycle (PluginLifecycle* lifecycle)
{
    pluginLifecycle = lifecycle;

    for (auto* chain : chains)
        chain->setPluginLifecycle (lifecycle);
}

void ChainManager::appendChain (ProcessorChain* chain)
{
    chains.add (chain);
    chain->setPluginLifecycle (pluginLifecycle);
    chain->setUserPrompts (userPrompts);
    // The chain is already in the list, so the first one gets order 0 and the third gets 2.
    chain->setViewOrder (chains.size() - 1);
    chain->setDelayGroups (this);
}

void ChainManager::tellAdded (ProcessorChain* chain)
{
    // Counting down with a checked index lets a listener remove itself, or others, during the
    // call: an index past the new end reads as null and is skipped.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->processorAdded (chain);
}

void ChainManager::addNewChainFromUser()
{
    if (userPrompts == nullptr)
        return;

    ChainSettingsValues values;
    auto colour = juce::Colour (0xFF99EB3Fu);
    // Turns the hue by a random amount and wraps it into 0 to 1, keeping saturation and
    // brightness: the base hue of about 0.25 plus 0.90 gives 1.15, which wraps to 0.15.
    colour = colour.withHue (std::fmod (colour.getHue() + juce::Random::getSystemRandom().nextFloat(), 1.0f));
    values.colour = colour.getARGB();
    values.layout.inputBuses.add (juce::AudioChannelSet::mono());
    values.layout.outputBuses.add (juce::AudioChannelSet::mono());
    values.name = "Chain";
    values.chainCount = 1;

    // The dialog shows without waiting: the manager may be gone by the answer.
    userPrompts->editChainSettingsAsync (values, true, [self = juce::WeakReference<ChainManager> (this)] (bool confirmed,
                                                                                                        const ChainSettingsValues& edited)
    {
        if (confirmed && self != nullptr)
            self->addChainsWith (edited);
    });
}

// Takes the values by copy because the colour changes from chain to chain. Three mono chains named
// "Chain" from input 0 become "Chain 1" to "Chain 3" on inputs 0, 1 and 2. The channels and the
// colour move on even when a chain could not be made.
void ChainManager::addChainsWith (ChainSettingsValues values)
{
    auto firstIn = values.firstInputChannel;
    auto firstOut = values.firstOutputChannel;

    for (int i = 1; i <= values.chainCount; ++i)
    {
        const auto name = values.chainCount > 1 ? values.name + " " + juce::String (i) : values.name;

        if (auto* chain = createChain (name))
        {
            // The numbered name goes into a separate copy; written to values, it would make the
            // second chain "Chain 1 2".
            auto chainValues = values;
            chainValues.name = name;
            chain->applySettings (chainValues, false, false);
            connectChainToHardware (chain, values.inputNodeId, values.outputNodeId, firstIn, firstOut);
        }

        // -1 stays -1: that side is left unpatched for every chain.
        if (firstIn != -1)
            firstIn += values.getMainInputChannels();

        if (firstOut != -1)
            firstOut += values.getMainOutputChannels();

        // Each chain's hue lies 0.05 past the one before, so the colours come round again after
        // about twenty chains.
        const auto c = juce::Colour (values.colour);
        values.colour = c.withHue (std::fmod (c.getHue() + 0.05f, 1.0f)).getARGB();
    }

    sendChangeMessage();
}

void ChainManager::showChainSettings (ProcessorChain* chain)
{
    if (chain == nullptr || userPrompts == nullptr)
        return;

    ChainSettingsValues values;
    chain->storeSettings (values);

    // The dialog shows without waiting: the chain may be gone by the answer.
    userPrompts->editChainSettingsAsync (values, false, [self = juce::WeakReference<ChainManager> (this),
                                                         target = juce::WeakReference<ProcessorChain> (chain)] (bool confirmed,
                                                                                                             const ChainSettingsValues& edited)
    {
        auto* c = target.get();

        // A live weak reference is not enough: a chain that has left the list may still exist for
        // a while, and must not be edited.
        if (! confirmed || self == nullptr || c == nullptr || ! self->chains.contains (c))
            return;

        c->applySettings (edited, true, true);
        c->sendProcessorChanged();
    });
}

ProcessorChain* ChainManager::duplicateChain (ProcessorChain* chain)
{
    if (chain == nullptr)
        return nullptr;

    juce::ValueTree buffer (bufferType);
    chain->saveToTree (buffer);

    // Restore is false so that the copy keeps its newly drawn id; the original still occupies the
    // stored one in the graph.
    auto* copy = createChain (chain->getName() + "Copy", true, buffer, false);

    if (copy != nullptr)
    {
        copy->updateLatency();
        copy->updateHostDisplay();
        sendChangeMessage();
    }

    return copy;
}

juce::PopupMenu ChainManager::createChainMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (settingsItem, juce::translate ("Settings"));
    menu.addItem (removeChainItem, juce::translate ("Remove Chain"));
    menu.addItem (duplicateChainItem, juce::translate ("Duplicate Chain"));
    menu.addItem (saveToFileItem, juce::translate ("Save Chain To File"));
    menu.addItem (loadFromFileItem, juce::translate ("Load From File"));
    return menu;
}

void ChainManager::showChainMenu (ProcessorChain* chain)
{
    if (chain == nullptr)
        return;

    if (userPrompts == nullptr)
        return;

    // The menu shows without waiting: the chain, or the manager, may be gone by the answer.
    userPrompts->showMenuAsync (createChainMenu(), {}, [self = juce::WeakReference<ChainManager> (this),
                                                        ref = juce::WeakReference<ProcessorChain> (chain)] (int result)
    {
        if (auto* manager = self.get())
            manager->performChainMenuItem (ref.get(), result);
    });
}

// Membership is tested by comparing pointers. A result that matches no item does nothing.
void ChainManager::performChainMenuItem (ProcessorChain* chain, int itemId)
{
    if (chain == nullptr || ! chains.contains (chain))
        return;

    switch (itemId)
    {
        case settingsItem:        showChainSettings (chain); break;
        case removeChainItem:     removeChain (chain, true); break;
        case duplicateChainItem:  duplicateChain (chain); break;
        case saveToFileItem:      chain->saveToFile(); break;
        case loadFromFileItem:    chain->loadFromFile(); break;
        default:                  break;
    }
}

// Runs in two passes: with ask it only puts the question and returns, and a yes calls it again
// without ask. If there are no prompts to ask with, nothing is removed.
void ChainManager::removeChain (juce::WeakReference<ProcessorChain> ref, bool ask)
{
    auto* chain = ref.get();

    if (chain == nullptr)
        return;

    if (ask)
    {
        // The question shows without waiting: the chain may be gone by the answer, or
        // the project closing or loading, which refuses it.
        if (userPrompts != nullptr)
            userPrompts->askRemoveChainAsync (chain->getName(), [self = juce::WeakReference<ChainManager> (this), ref] (bool yes)
            {
                if (yes && self != nullptr && ref != nullptr
                     && (self->pluginLifecycle == nullptr || self->pluginLifecycle->mayEditProject ("Remove chain")))
                    self->removeChain (ref, false);
            });

        return;
    }

    // One removal of a chain at a time: a second one asked for while its members go
    // (by a listener) does nothing.
    if (chainsBeingRemoved.contains (chain))
        return;

    chainsBeingRemoved.add (chain);
    // Captures the pointer by value because chain is read again further down and may then be null,
    // while the mark to clear is the original one. The guard clears it on every way out.
    const juce::ScopeGuard unmark { [this, removing = chain] { chainsBeingRemoved.removeAllInstancesOf (removing); } };

    writeToDebugLog ("Delete Chain");

    // Order and id are read now, as the chain may no longer exist once its members are gone.
    const auto removedOrder = chain->getViewOrder();
    const auto chainId = chain->getId();

    // Nothing is dispatched before the members and the node go: messages queued for the
    // chain hold weak references, and the audio thread is kept off the members by the
    // chain's removal lock and off the node by the graph's.
    chain->removeAllProcessors();

    // A listener told of a member's removal may have taken the chain itself.
    chain = ref.get();

    if (chain != nullptr)
    {
        // From here the order matters: the chain is detached and taken off the list while its node
        // still keeps it alive, since removing the node may delete it.
        chain->setDelayGroups (nullptr);
        chains.removeAllInstancesOf (chain);

        // The id alone does not prove ownership, so the node is removed only if it really holds
        // this chain.
        if (router.getProcessorForId (chainId) == chain)
            router.removeNode (chainId);

        // Closes the gap in the view order: with orders 0, 1, 2 and 3, removing 1 turns 2 and 3
        // into 1 and 2.
        for (auto* other : chains)
            if (other->getViewOrder() > removedOrder)
                other->setViewOrder (other->getViewOrder() - 1);
    }

    sendChangeMessage();

    // The chain has already left the list and the reference is read afresh for each listener, so
    // listeners have to accept null.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->processorAboutToBeRemoved (ref.get());
}

// Patches the main buses channel by channel from the given first hardware channels; -1 leaves that
// side alone. With first input 2, a stereo chain gets hardware channel 2 on its input 0 and
// channel 3 on its input 1.
void ChainManager::connectChainToHardware (ProcessorChain* chain, juce::uint32 inputNodeId, juce::uint32 outputNodeId,
                                           int firstInputChannel, int firstOutputChannel)
{
    if (chain == nullptr)
        return;

    const auto chainId = chain->getId();
    constexpr int budget = 1000;
    bool edited = false;

    if (firstInputChannel != -1)
    {
        const auto numIn = chain->getChannelCountOfBus (true, 0);

        for (int i = 0; i < numIn; ++i)
        {
            // The graph does not test for loops when connecting, so a channel is skipped if the
            // chain already leads to the input node.
            if (router.getNodeForId (chainId) == nullptr || router.isAnInputToRecursive (chainId, inputNodeId, budget))
                continue;

            if (inputNodeId == 0)
            {
                // The call stands before the "or" on purpose: the other way round, the first
                // success would short-circuit all later removals.
                for (auto& c : router.getConnectionsToInput (chainId, i))
                    edited = router.removeConnection (c.sourceNodeId, c.sourceChannelIndex, chainId, i) || edited;
            }
            else if (router.getNodeForId (inputNodeId) != nullptr)
            {
                edited = router.addConnection (inputNodeId, firstInputChannel + i, chainId, i) || edited;
            }
        }
    }

    if (firstOutputChannel != -1)
    {
        const auto numOut = chain->getChannelCountOfBus (false, 0);

        for (int i = 0; i < numOut; ++i)
        {
            // The same loop test mirrored: the output node must not already lead back into the
            // chain.
            if (router.getNodeForId (outputNodeId) == nullptr || router.isAnInputToRecursive (outputNodeId, chainId, budget))
                continue;

            if (chainId != 0)
            {
                if (router.getNodeForId (chainId) != nullptr)
                    edited = router.addConnection (chainId, i, outputNodeId, firstOutputChannel + i) || edited;
            }
            else
            {
                for (auto& c : router.getConnectionsToInput (outputNodeId, firstOutputChannel + i))
                    edited = router.removeConnection (c.sourceNodeId, c.sourceChannelIndex, outputNodeId, firstOutputChannel + i) || edited;
            }
        }
    }

    // The patch grid and the wire view draw what the router tells them.
    if (edited)
        router.sendChangeMessage();
}

void ChainManager::updateAdcGroupDelay (int group)
{
    ProcessorChain::alignAdcGroup (chains, group);
}

//==============================================================================
ProcessorChain* ChainManager::getChainById (juce::uint32 processorId) const
{
    for (auto* chain : chains)
        if (chain->getId() == processorId)
            return chain;

    return nullptr;
}

// An index out of range gives null.
ProcessorChain* ChainManager::getChain (int index) const
{
    return juce::isPositiveAndBelow (index, chains.size()) ? chains.getUnchecked (index) : nullptr;
}

int ChainManager::getNumChains() const
{
    return chains.size();
}

// Neighbours are found by view order, not list position. The chain at order 0 has none before it
// and falls through to the list's last entry; a lone chain is its own neighbour.
ProcessorChain* ChainManager::getPreviousChain (ProcessorChain* chain) const
{
    if (chain == nullptr || chains.size() < 2)
        return chain;

    for (auto* c : chains)
        if (c->getViewOrder() + 1 == chain->getViewOrder())
            return c;

    return chains.getLast();
}

// Mirrors getPreviousChain(): a chain with no successor in view order wraps to the list's first
// entry.
ProcessorChain* ChainManager::getNextChain (ProcessorChain* chain) const
{
    if (chain == nullptr || chains.size() < 2)
        return chain;

    for (auto* c : chains)
        if (c->getViewOrder() == chain->getViewOrder() + 1)
            return c;

    return chains.getFirst();
}

// Takes in a chain built elsewhere; unless the router already holds it, its ownership passes to
// the graph here, so the caller must not delete it.
void ChainManager::addChain (ProcessorChain* chain)
{
    if (chain == nullptr)
        return;

    appendChain (chain);
    addChainNode (chain);
    sendChangeMessage();
    tellAdded (chain);
}

void ChainManager::addChainNode (ProcessorChain* chain)
{
    // Wrapping the pointer only when the router does not hold it yet prevents a second owner,
    // which would delete the chain twice.
    if (chain != nullptr && router.getProcessorForId (chain->getId()) != chain)
        router.addNode (std::unique_ptr<juce::AudioProcessor> (chain), chain->getId());
}

void ChainManager::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ChainManager::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}
