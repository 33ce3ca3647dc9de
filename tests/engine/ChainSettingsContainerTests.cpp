/*
 * Checks the conversion between a chain's settings and their tree form: what is written for a live
 * chain, what is read from partial and older trees, and what a loaded set of settings changes when
 * it is restored to a chain. Names, order and number formats are compared literally, because trees
 * that are already stored depend on them. The chains are built directly on a fake environment,
 * without a router or a device.
 */
#include <gtest/gtest.h>

#include "engine/ChainSettingsContainer.h"
#include "engine/Identifiers.h"
#include "engine/ProcessorChain.h"
#include "engine/ProcessorTestDoubles.h"

namespace
{
    using Sets = std::initializer_list<juce::AudioChannelSet>;

    // The first set of each list is the main bus; a second one is the side chain on the input side
    // and the aux bus on the output side.
    juce::AudioProcessor::BusesLayout layoutOf (Sets inputs, Sets outputs)
    {
        juce::AudioProcessor::BusesLayout layout;

        for (const auto& set : inputs)
            layout.inputBuses.add (set);

        for (const auto& set : outputs)
            layout.outputBuses.add (set);

        return layout;
    }

    juce::Array<int> channelCounts (const juce::Array<juce::AudioChannelSet>& buses)
    {
        juce::Array<int> counts;

        for (const auto& set : buses)
            counts.add (set.size());

        return counts;
    }

    // Builds an element holding only the given properties, so that whatever a case leaves out is
    // read through the defaults.
    juce::ValueTree settingsWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree element (IDs::ChainSettings);

        for (const auto& p : properties)
            element.setProperty (p.first, p.second, nullptr);

        return element;
    }
}

TEST (ChainSettingsContainer, WritesTheChainsPropertiesAndMemberOrder)
{
    ProcessorTestDoubles::FakeEnvironment environment;
    ProcessorChain chain (&environment, nullptr, 48000.0, 64);
    chain.setName ("Strings", false);

    ChainSettingsValues v;
    chain.storeSettings (v);
    v.colour = 0x0A0B0C0D;
    v.adcGroup = 3;
    v.delayMode = ProcessorChain::manualDelay;
    v.manualDelayMs = 2.5f;
    v.layout = layoutOf ({ juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() },
                         { juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::stereo() });
    chain.applySettings (v, false, false);

    auto member = std::make_unique<ProcessorTestDoubles::TestProcessor> (nullptr);
    // A known id set before the insertion lets the stored member order be checked further down.
    member->setId (4242);
    chain.insertProcessor (std::move (member), -1);

    ChainSettingsContainer settings;
    settings.captureFrom (chain);
    juce::ValueTree element (IDs::ChainSettings);
    settings.saveToTree (element);

    EXPECT_EQ ((int) element[IDs::ChainADCgroup], 3);
    EXPECT_EQ (element[IDs::ChainColour].toString(), "a0b0c0d");   // lower case, no leading zero
    EXPECT_EQ ((int) element[IDs::DelayMode], 2);
    EXPECT_DOUBLE_EQ ((double) element[IDs::ManualDelayMs], 2.5);
    // The widths are stored per bus: stereo main input 2, quadraphonic main output 4, mono side
    // chain 1 and stereo aux 2.
    EXPECT_EQ ((int) element[IDs::ChainInputCount], 2);
    EXPECT_EQ ((int) element[IDs::ChainOutputCount], 4);
    EXPECT_EQ ((int) element[IDs::SideChainCount], 1);
    EXPECT_EQ ((int) element[IDs::AuxCount], 2);

    // A tree keeps its properties in the order they were first set, so this pins the order in
    // which they are written.
    const juce::Identifier expectedOrder[] = { IDs::ChainADCgroup, IDs::ChainColour, IDs::DelayMode, IDs::ManualDelayMs,
                                               IDs::ChainInputCount, IDs::ChainOutputCount, IDs::SideChainCount, IDs::AuxCount };
    ASSERT_EQ (element.getNumProperties(), 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (element.getPropertyName (i), expectedOrder[i]);

    // Name and id of the chain sit in the first child; the second lists the members in processing
    // order.
    ASSERT_EQ (element.getNumChildren(), 2);
    EXPECT_EQ (element.getChild (0).getType().toString(), "ProcessorSettingsContainer");
    EXPECT_EQ (element.getChild (0)["name"].toString(), "Strings");
    EXPECT_EQ (element.getChild (1).getType().toString(), "ProcessorOrder");
    ASSERT_EQ (element.getChild (1).getNumChildren(), 1);
    EXPECT_EQ (element.getChild (1).getChild (0).getType().toString(), "plug");
    // Ids are unsigned 32-bit values, which juce::var has no type for; a 64-bit integer holds all
    // of them.
    EXPECT_EQ ((juce::int64) element.getChild (1).getChild (0)["id"], 4242);
    EXPECT_TRUE (element.getChild (1).getChild (0).hasProperty ("type"));

    // Read back.
    ChainSettingsContainer read;
    read.loadFromTree (element);
    EXPECT_EQ (read.getId(), chain.getId());
    EXPECT_EQ (read.getColour(), 0x0A0B0C0Du);
    // Only channel counts were stored, so the channel sets are rebuilt from them. This compares
    // equal because mono, stereo and quadraphonic are the canonical sets for 1, 2 and 4 channels.
    EXPECT_EQ (read.getLayout(), v.layout);
    EXPECT_FLOAT_EQ (read.getManualDelayMs(), 2.5f);
    EXPECT_EQ (read.getValues().adcGroup, 3);
    EXPECT_EQ (read.getValues().delayMode, 2);
    ASSERT_EQ (read.getMembers().size(), 1);
    EXPECT_EQ (read.getMembers()[0].id, 4242u);
}

// Each case gives the properties found in a tree and the channel counts expected per bus, main bus
// first.
TEST (ChainSettingsContainer, ReadingDefaultsOfOlderAndPartialTrees)
{
    struct Case
    {
        const char* name;
        juce::ValueTree element;
        juce::Array<int> inputs, outputs;
    };

    // A missing count is read as 1, for the side chain and aux too. A non-zero ChainIOcount
    // decides alone: 4 gives one bus of four channels on each side, even with a ChainInputCount of
    // 2 beside it. If it is 0 the separate counts apply, and a side chain or aux count of 0 means
    // no such bus.
    const Case cases[] = {
        { "nothing stored: mono buses with mono side chain and aux", settingsWith ({}), { 1, 1 }, { 1, 1 } },
        { "older single count", settingsWith ({ { "ChainIOcount", 4 }, { "ChainInputCount", 2 } }), { 4 }, { 4 } },
        { "single count 0 falls back", settingsWith ({ { "ChainIOcount", 0 }, { "ChainInputCount", 2 }, { "ChainOutputCount", 2 },
                                                       { "SideChainCount", 0 }, { "AuxCount", 0 } }), { 2 }, { 2 } },
        { "side chain and aux", settingsWith ({ { "ChainInputCount", 2 }, { "ChainOutputCount", 6 },
                                                { "SideChainCount", 2 }, { "AuxCount", 1 } }), { 2, 2 }, { 6, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChainSettingsContainer settings;
        settings.loadFromTree (c.element);
        EXPECT_EQ (channelCounts (settings.getLayout().inputBuses), c.inputs);
        EXPECT_EQ (channelCounts (settings.getLayout().outputBuses), c.outputs);

        // A count alone doesn't say which speakers are meant, so the canonical set for that size
        // has to be chosen.
        for (const auto& set : settings.getLayout().inputBuses)
            EXPECT_EQ (set, juce::AudioChannelSet::canonicalChannelSet (set.size()));
    }

    ChainSettingsContainer empty;
    // With nothing stored, id 0 means that there is none to take over, and the colour and delay
    // values are zero as well.
    empty.loadFromTree (settingsWith ({}));
    EXPECT_EQ (empty.getColour(), 0u);
    EXPECT_EQ (empty.getValues().adcGroup, 0);
    EXPECT_EQ (empty.getValues().delayMode, 0);
    EXPECT_FLOAT_EQ (empty.getManualDelayMs(), 0.0f);
    EXPECT_EQ (empty.getId(), 0u);
    EXPECT_TRUE (empty.getMembers().isEmpty());
}

TEST (ChainSettingsContainer, RestoreAppliesColourBusesAndManualDelayButNotTheDelayMode)
{
    ProcessorTestDoubles::FakeEnvironment environment;
    ProcessorChain chain (&environment, nullptr, 48000.0, 64);
    // The chain's own id and name are kept for comparison with the stored ones, which differ.
    const auto id = chain.getId();
    chain.setName ("Keep", false);

    auto element = settingsWith ({ { "ChainColour", "ff102030" }, { "DelayMode", 2 }, { "ChainADCgroup", 5 },
                                   { "ManualDelayMs", 10.0 }, { "ChainInputCount", 2 }, { "ChainOutputCount", 2 },
                                   { "SideChainCount", 0 }, { "AuxCount", 2 } });
    juce::ValueTree processor ("ProcessorSettingsContainer");
    processor.setProperty ("name", "Stored", nullptr);
    processor.setProperty ("id", (juce::int64) 99, nullptr);
    element.appendChild (processor, nullptr);

    ChainSettingsContainer settings;
    settings.loadFromTree (element);
    // With false, the id and name of the stored processor element are left out and only the
    // chain's settings are applied.
    settings.restoreTo (chain, false);

    EXPECT_EQ (chain.getColour().getARGB(), 0xFF102030u);
    EXPECT_EQ (chain.getBusCount (true), 1);
    EXPECT_EQ (chain.getBusCount (false), 2);
    EXPECT_EQ (chain.getChannelCountOfBus (false, 1), 2);
    EXPECT_FLOAT_EQ (chain.getManualDelayMs(), 10.0f);
    // The tree holds delay mode 2 and group 5, but the chain stays at no delay and group 0:
    // restoring passes on the manual delay time without switching it on.
    EXPECT_EQ (chain.getDelayMode(), ProcessorChain::noDelay);
    EXPECT_EQ (chain.getAdcGroup(), 0);
    EXPECT_EQ (chain.getId(), id);
    EXPECT_EQ (chain.getName(), "Keep");

    // With true, the stored id and name replace the chain's own.
    settings.restoreTo (chain, true);
    EXPECT_EQ (chain.getId(), 99u);
    EXPECT_EQ (chain.getName(), "Stored");
}
