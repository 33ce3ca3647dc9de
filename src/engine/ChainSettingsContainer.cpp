#include "engine/ChainSettingsContainer.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"

namespace
{
    const juce::Identifier processorOrderType { "ProcessorOrder" };
    const juce::Identifier memberType { "plug" };
    const juce::Identifier memberTypeProperty { "type" };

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

    if (chain == nullptr)
        return;

    chain->storeSettings (values);
    members.clearQuick();

    for (int i = 0; i < chain->getNumProcessors(); ++i)
    {
        auto* member = chain->getProcessor (i);

        if (member == nullptr)
            continue;

        auto* plugin = dynamic_cast<PluginContainer*> (member);
        members.add ({ member->getId(), plugin != nullptr ? plugin->getPluginIdentifierString() : juce::String() });
    }
}

void ChainSettingsContainer::saveToTree (juce::ValueTree& element) const
{
    processorSettingsContainer::saveToTree (element);

    element.setProperty (IDs::ChainADCgroup, values.adcGroup, nullptr);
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
        entry.setProperty (IDs::id, (juce::int64) member.id, nullptr);
        entry.setProperty (memberTypeProperty, member.type, nullptr);
        order.appendChild (entry, nullptr);
    }

    element.appendChild (order, nullptr);
}

void ChainSettingsContainer::loadFromTree (const juce::ValueTree& element)
{
    processorSettingsContainer::loadFromTree (element);

    values.adcGroup = (int) element.getProperty (IDs::ChainADCgroup, 0);
    values.colour = (juce::uint32) element.getProperty (IDs::ChainColour).toString().getHexValue32();
    values.delayMode = (int) element.getProperty (IDs::DelayMode, 0);
    values.manualDelayMs = (float) (double) element.getProperty (IDs::ManualDelayMs, 0.0);
    values.name = name;

    auto& layout = values.layout;
    layout.inputBuses.clearQuick();
    layout.outputBuses.clearQuick();

    // Older trees give one count for both main buses and have no side chain or aux.
    const auto both = (int) element.getProperty (IDs::ChainIOcount, 0);

    if (both > 0)
    {
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (both));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (both));
    }
    else
    {
        const auto sideChain = (int) element.getProperty (IDs::SideChainCount, 1);
        const auto aux = (int) element.getProperty (IDs::AuxCount, 1);

        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet ((int) element.getProperty (IDs::ChainInputCount, 1)));

        if (sideChain > 0)
            layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (sideChain));

        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet ((int) element.getProperty (IDs::ChainOutputCount, 1)));

        if (aux > 0)
            layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (aux));
    }

    const auto order = element.getChildWithName (processorOrderType);

    if (order.isValid())
    {
        members.clearQuick();

        for (const auto& entry : order)
            members.add ({ (juce::uint32) (juce::int64) entry.getProperty (IDs::id, (juce::int64) 0),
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
