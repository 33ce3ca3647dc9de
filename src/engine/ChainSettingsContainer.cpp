/*
 * Carries a chain's settings between three places: a live ProcessorChain, the record held in
 * values and members, and a ValueTree. captureFrom and loadFromTree fill the record, saveToTree
 * writes it out, and restoreTo and recallFiltered put it back onto a chain. The first four of
 * these run the base class part before their own, while recallFiltered applies the base class part
 * last. checkStoredValues and checkAllBelow only inspect a tree. loadFromTree does not call them
 * and cannot report failure, so a loader that wants to refuse bad numbers has to check first.
 */
#include "engine/ChainSettingsContainer.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"

#include <limits>

namespace
{
    const juce::Identifier processorOrderType { "ProcessorOrder" };
    const juce::Identifier memberType { "plug" };
    const juce::Identifier memberTypeProperty { "type" };

    // An absent bus counts as 0 channels, so a layout with only main buses is stored with 0 for
    // the side chain and the aux, and reads back without them.
    int channelsOf (const juce::Array<juce::AudioChannelSet>& buses, int bus)
    {
        return juce::isPositiveAndBelow (bus, buses.size()) ? buses.getReference (bus).size() : 0;
    }
}

ChainSettingsContainer::ChainSettingsContainer() = default;
ChainSettingsContainer::~ChainSettingsContainer() = default;

void ChainSettingsContainer::captureFrom (QvProcessorBase& processor)
{
    processorSettingsContainer::captureFrom (processor);

    auto* chain = dynamic_cast<ProcessorChain*> (&processor);

    // For a processor that is no chain, the base class part is all that is captured; values and
    // members stay as they were.
    if (chain == nullptr)
        return;

    chain->storeSettings (values);
    members.clearQuick();

    for (int i = 0; i < chain->getNumProcessors(); ++i)
    {
        auto* member = chain->getProcessor (i);

        if (member == nullptr)
            continue;

        // A member that is not a PluginContainer is still recorded, with an empty type, so it
        // keeps its place in the stored order.
        auto* plugin = dynamic_cast<PluginContainer*> (member);
        members.add ({ member->getId(), plugin != nullptr ? plugin->getPluginIdentifierString() : juce::String() });
    }
}

void ChainSettingsContainer::saveToTree (juce::ValueTree& element) const
{
    processorSettingsContainer::saveToTree (element);

    element.setProperty (IDs::ChainADCgroup, values.adcGroup, nullptr);
    // Stored as hex text, which loadFromTree reads back with getHexValue32: 0xff8000ff becomes
    // "ff8000ff".
    element.setProperty (IDs::ChainColour, juce::String::toHexString (values.colour), nullptr);
    element.setProperty (IDs::DelayMode, values.delayMode, nullptr);
    element.setProperty (IDs::ManualDelayMs, (double) values.manualDelayMs, nullptr);
    element.setProperty (IDs::ChainInputCount, channelsOf (values.layout.inputBuses, 0), nullptr);
    element.setProperty (IDs::ChainOutputCount, channelsOf (values.layout.outputBuses, 0), nullptr);
    element.setProperty (IDs::SideChainCount, channelsOf (values.layout.inputBuses, 1), nullptr);
    element.setProperty (IDs::AuxCount, channelsOf (values.layout.outputBuses, 1), nullptr);

    juce::ValueTree order (processorOrderType);

    for (const auto& member : members)
    {
        juce::ValueTree entry (memberType);
        // Widened to 64 bits because an id above 2147483647, such as 3000000000, would turn
        // negative as an int; loadFromTree narrows it again.
        entry.setProperty (IDs::id, (juce::int64) member.id, nullptr);
        entry.setProperty (memberTypeProperty, member.type, nullptr);
        order.appendChild (entry, nullptr);
    }

    // Appended, not replaced, so the element should be a fresh one: after a second save into it,
    // loadFromTree would still find the first order.
    element.appendChild (order, nullptr);
}

juce::Result ChainSettingsContainer::checkStoredValues (const juce::ValueTree& element)
{
    using namespace InputChecks;
    constexpr juce::int64 intMin = std::numeric_limits<int>::min(), intMax = std::numeric_limits<int>::max();

    // The combined count may be -1 or 0, both of which send loadFromTree to the four separate
    // counts. The ADC group and delay mode may be any number that fits an int.
    const auto ok = isMissingOrWithin (element[IDs::ChainIOcount], -1, maxChannels)
                 && isMissingOrWithin (element[IDs::ChainInputCount], 1, maxChannels)
                 && isMissingOrWithin (element[IDs::ChainOutputCount], 1, maxChannels)
                 && isMissingOrWithin (element[IDs::SideChainCount], 0, maxChannels)
                 && isMissingOrWithin (element[IDs::AuxCount], 0, maxChannels)
                 && isMissingOrWithin (element[IDs::ChainADCgroup], intMin, intMax)
                 && isMissingOrWithin (element[IDs::DelayMode], intMin, intMax)
                 && isMissingOrFinite (element[IDs::ManualDelayMs]);

    return ok ? juce::Result::ok() : juce::Result::fail ("a chain's channel counts or numbers are out of range");
}

juce::Result ChainSettingsContainer::checkAllBelow (const juce::ValueTree& tree)
{
    // The tree passed in is tested as well as its descendants, depth first, and the first failure
    // ends the search.
    if (tree.hasType (IDs::ChainSettings))
        if (auto r = checkStoredValues (tree); r.failed())
            return r;

    for (const auto& child : tree)
        if (auto r = checkAllBelow (child); r.failed())
            return r;

    return juce::Result::ok();
}

void ChainSettingsContainer::loadFromTree (const juce::ValueTree& element)
{
    processorSettingsContainer::loadFromTree (element);

    values.adcGroup = InputChecks::readInt (element.getProperty (IDs::ChainADCgroup), 0);
    values.colour = (juce::uint32) element.getProperty (IDs::ChainColour).toString().getHexValue32();
    values.delayMode = InputChecks::readInt (element.getProperty (IDs::DelayMode), 0);
    values.manualDelayMs = InputChecks::isMissingOrFinite (element[IDs::ManualDelayMs])
                             ? (float) (double) element.getProperty (IDs::ManualDelayMs, 0.0) : 0.0f;
    // Taken from the base class, so its load has to come first.
    values.name = name;

    auto& layout = values.layout;
    // The buses are appended below and their position gives their role, so leftovers from an
    // earlier load would push the new main bus out of place 0.
    layout.inputBuses.clearQuick();
    layout.outputBuses.clearQuick();

    // Counts beyond the bounds were refused by checkStoredValues(); a tree that skipped
    // that check still gets no more channels than a bus may have.
    const auto count = [&element] (const juce::Identifier& id, int fallback, int lowest)
    {
        juce::int64 n = 0;
        // A value that readWholeNumber refuses gives the fallback, not the nearest bound: a main
        // input count of 1000 reads as 1.
        return InputChecks::readWholeNumber (element[id], lowest, InputChecks::maxChannels, n) ? (int) n : fallback;
    };

    // Older trees give one count for both main buses and have no side chain or aux.
    const auto both = count (IDs::ChainIOcount, 0, -1);

    // A combined count wins over the separate ones: 2 gives one stereo bus on each side and
    // nothing else.
    if (both > 0)
    {
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (both));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (both));
    }
    else
    {
        // Missing and 0 differ here: a missing count gives a one-channel bus, a stored 0 gives no
        // bus. Inputs 2, side chain 0, outputs 2 and aux 1 make one input bus of 2 channels and
        // output buses of 2 and 1.
        const auto sideChain = count (IDs::SideChainCount, 1, 0);
        const auto aux = count (IDs::AuxCount, 1, 0);

        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (count (IDs::ChainInputCount, 1, 1)));

        if (sideChain > 0)
            layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (sideChain));

        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (count (IDs::ChainOutputCount, 1, 1)));

        if (aux > 0)
            layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (aux));
    }

    const auto order = element.getChildWithName (processorOrderType);

    // Without an order element the members already held are kept; an empty one clears them.
    if (order.isValid())
    {
        members.clearQuick();

        for (const auto& entry : order)
            members.add ({ (juce::uint32) InputChecks::readInt64 (entry.getProperty (IDs::id), (juce::int64) 0),
                           entry.getProperty (memberTypeProperty).toString() });
    }
}

void ChainSettingsContainer::restoreTo (QvProcessorBase& processor, bool restoreIdentity)
{
    processorSettingsContainer::restoreTo (processor, restoreIdentity);

    auto* chain = dynamic_cast<ProcessorChain*> (&processor);

    if (chain == nullptr)
        return;

    chain->setColour (juce::Colour (values.colour));

    // Nothing was read or captured: the chain keeps its buses.
    if (! values.layout.inputBuses.isEmpty() || ! values.layout.outputBuses.isEmpty())
        chain->applyChannelLayout (values.layout);

    chain->setManualDelayMs (values.manualDelayMs);
}

//==============================================================================
void ChainSettingsContainer::recallFiltered (ProcessorChain& chain, const ExclusionTest& isExcluded)
{
    const auto applies = [&isExcluded] (const juce::Identifier& flag) { return isExcluded == nullptr || ! isExcluded (flag); };

    if (applies (IDs::chainSettings))
    {
        chain.setManualDelayMs (values.manualDelayMs);
        chain.setAdcGroup (values.adcGroup);
        chain.setDelayMode (values.delayMode);
    }

    // A stored member that has left the chain keeps its place unused, so the others
    // land where they were stored (clamped to the last place). One already in place is
    // not moved: every move takes the list lock the audio thread needs.
    if (applies (IDs::chainOrder))
    {
        // Goes from the first place up, so the places before i are already settled. With A, X, B
        // stored, X gone and the chain now B, A: A moves to 0, X is skipped, and B is expected at
        // min (2, 1) = 1, where it already is.
        for (int i = 0; i < members.size(); ++i)
        {
            auto* member = chain.getProcessorById (members.getReference (i).id);

            if (member != nullptr && chain.indexOfProcessor (member) != juce::jmin (i, chain.getNumProcessors() - 1))
                chain.moveProcessor (i, member);
        }
    }

    // Members added since the store come back silent; one in Isolate is left alone.
    juce::Array<QvProcessorBase*> added;

    // With no stored members at all, every member not in Isolate counts as added. The list is
    // completed before any member is changed.
    for (int i = 0; i < chain.getNumProcessors(); ++i)
        if (auto* member = chain.getProcessor (i))
            if (! containsProcessor (member->getId()) && ! member->isIsolated())
                added.add (member);

    for (auto* member : added)
    {
        member->setBypassed (true, true);
        member->setProcessingEnabled (false, true);
    }

    // The base class gets a callable test even when the caller passed none.
    processorSettingsContainer::applyFiltered (chain, isExcluded != nullptr ? isExcluded : excludeNothing(), false);
}

bool ChainSettingsContainer::containsProcessor (juce::uint32 processorId) const
{
    // Only the id is compared; the stored type plays no part.
    for (const auto& member : members)
        if (member.id == processorId)
            return true;

    return false;
}
