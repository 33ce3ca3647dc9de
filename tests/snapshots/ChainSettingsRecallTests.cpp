// A chain's stored settings on real chains of the test plug-ins: the stored element's
// properties (older bus counts included) and the filtered recall a global snapshot
// makes: delay settings, member order, and members added since the store.

#include "app/DataModuleTestRig.h"

#include "engine/ChainSettingsContainer.h"
#include "engine/Identifiers.h"
#include "snapshots/SnapshotFilter.h"

using namespace DataModuleTestRig;

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using ChainSettingsRecallTest = SettingsFolderTest;

    // The returned function refers to the filter and does not copy it, so the filter must outlive
    // the recall it is passed to.
    processorSettingsContainer::ExclusionTest through (const SnapshotFilter& filter)
    {
        return [&filter] (const juce::Identifier& flag) { return filter.isExcluded (flag); };
    }

    // Names each plug-in by one letter, so that a chain's order and its silenced members can be
    // compared as short strings such as "CABD". byName finds the plug-in for a letter again,
    // whatever its place in the chain.
    struct ChainRig : Rig
    {
        /** A chain of gain plug-ins named by the letters, in that order. */
        ProcessorChain& makeChain (const juce::String& letters)
        {
            auto& chain = *chains().createChain ("Chain");

            for (auto letter : letters)
                add (chain, juce::String::charToString (letter));

            return chain;
        }

        PluginContainer* add (ProcessorChain& chain, const juce::String& letter)
        {
            auto* p = loadIntoChain (gainDescription, chain);

            // A failed load leaves no entry in byName and hands the null on, so that a test can
            // assert on it.
            if (p != nullptr)
            {
                p->setName (letter, false);
                byName.set (letter, p);
            }

            return p;
        }

        static juce::String orderOf (const ProcessorChain& chain)
        {
            juce::String order;

            for (int i = 0; i < chain.getNumProcessors(); ++i)
                order << chain.getProcessor (i)->getName();

            return order;
        }

        /** Members switched off by the recall, in chain order. */
        static juce::String silencedIn (const ProcessorChain& chain)
        {
            juce::String silenced;

            // Both states are required: a member that is only bypassed, or only has its processing
            // off, is not counted.
            for (int i = 0; i < chain.getNumProcessors(); ++i)
                if (auto* p = chain.getProcessor (i); p->isBypassed() && ! p->isProcessingEnabled())
                    silenced << p->getName();

            return silenced;
        }

        juce::PluginDescription gainDescription { gain() };
        juce::HashMap<juce::String, PluginContainer*> byName;
    };
}

// Each case captures a chain, changes its members and order, and recalls the settings after a
// round trip through a stored element. Members unknown to the capture must end up last when the
// order is recalled, and silenced in either case.
TEST_F (ChainSettingsRecallTest, StoredOrdersComeBackWithNewMembersSilenced)
{
    struct Case
    {
        const char* stored;         // the chain when captured
        const char* removed;        // members deleted after the capture
        const char* reordered;      // the chain before the recall (added members last)
        bool orderExcluded;
        const char* expectedOrder;
        const char* expectedSilenced;
    };

    // In the first row D joins after ABC was captured, so CABD goes back to ABC with D behind it.
    // In the second the deleted X is skipped and leaves AB. In the third the order is excluded, so
    // CABD stays, yet D is still silenced.
    const Case cases[] = {
        { "ABC", "",  "CABD", false, "ABCD", "D" },
        { "AXB", "X", "BA",   false, "AB",   "" },
        { "ABC", "",  "CABD", true,  "CABD", "D" },
        { "",    "",  "AB",   false, "AB",   "AB" },    // captured while empty
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored) + " -> " + c.reordered);
        // A new rig for each case, so byName holds no letters from the case before.
        ChainRig rig;
        auto& chain = rig.makeChain (c.stored);

        ChainSettingsContainer settings;
        settings.captureFrom (chain);

        // byName keeps the entry of a removed member. A letter in removed must therefore not
        // appear in reordered, or it would pass for present and not be added again.
        for (auto letter : juce::String (c.removed))
            rig.dm->removePlugin (rig.byName[juce::String::charToString (letter)], false);

        // Members the capture did not see join at the end, then the chain is put in the
        // order before the recall.
        const juce::String target (c.reordered);

        for (auto letter : target)
        {
            if (! rig.byName.contains (juce::String::charToString (letter)))
            {
                ASSERT_NE (rig.add (chain, juce::String::charToString (letter)), nullptr);
            }
        }

        // Fills the places from left to right. For ABCD to CABD, moving C to index 0 already gives
        // the target, and the later moves change nothing. The assertion below makes sure the
        // recall starts from this order.
        for (int i = 0; i < target.length(); ++i)
            chain.moveProcessor (i, rig.byName[target.substring (i, i + 1)]);

        ASSERT_EQ (ChainRig::orderOf (chain), target);

        SnapshotFilter filter;
        filter.setExcluded (IDs::chainOrder, c.orderExcluded);

        juce::ValueTree element (IDs::Chain);
        settings.saveToTree (element);
        // The recall uses a second container filled only from the element, so a setting that is
        // not saved or not read back shows up as a failure.
        ChainSettingsContainer read;
        read.loadFromTree (element);
        read.recallFiltered (chain, through (filter));

        EXPECT_EQ (ChainRig::orderOf (chain), c.expectedOrder);
        EXPECT_EQ (ChainRig::silencedIn (chain), c.expectedSilenced);
    }
}

// K and N both join after the capture and differ only in that K is isolated. N is the control: it
// shows that the recall did silence new members, so K was spared for its isolation.
TEST_F (ChainSettingsRecallTest, AMemberInIsolateIsNeitherBypassedNorSwitchedOff)
{
    ChainRig rig;
    auto& chain = rig.makeChain ("AB");
    ChainSettingsContainer settings;
    settings.captureFrom (chain);

    auto* kept = rig.add (chain, "K");
    auto* added = rig.add (chain, "N");
    ASSERT_NE (kept, nullptr);
    ASSERT_NE (added, nullptr);
    kept->setIsolated (true, false);

    settings.recallFiltered (chain, processorSettingsContainer::excludeNothing());

    EXPECT_FALSE (kept->isBypassed());
    EXPECT_TRUE (kept->isProcessingEnabled());
    EXPECT_EQ (ChainRig::silencedIn (chain), "N");
    EXPECT_TRUE (settings.containsProcessor (rig.byName["A"]->getId()));
    // The recall must not add members to the settings: K is still unknown to them afterwards.
    EXPECT_FALSE (settings.containsProcessor (kept->getId()));
}

TEST_F (ChainSettingsRecallTest, DelaySettingsComeBackOnlyWithChainSettingsAndTheChainsOwnStateAfterThem)
{
    // With the flag excluded the delay values must stay as they were just before the recall;
    // without it the captured ones return.
    for (bool excluded : { false, true })
    {
        SCOPED_TRACE (excluded);
        ChainRig rig;
        auto& chain = rig.makeChain ("A");
        chain.setManualDelayMs (12.5f);
        chain.setAdcGroup (3);
        chain.setDelayMode (ProcessorChain::manualDelay);
        chain.setOutputGain (0.25f, false);

        ChainSettingsContainer settings;
        settings.captureFrom (chain);

        // Every captured value is replaced by a different one, so a restored value can be told
        // from one left alone. The manual delay, for example, reads 12.5 if recalled and 1 if not.
        chain.setDelayMode (ProcessorChain::noDelay);
        chain.setAdcGroup (0);
        chain.setManualDelayMs (1.0f);
        chain.setOutputGain (1.0f, false);

        SnapshotFilter filter;
        filter.setExcluded (IDs::chainSettings, excluded);
        settings.recallFiltered (chain, through (filter));

        EXPECT_FLOAT_EQ (chain.getManualDelayMs(), excluded ? 1.0f : 12.5f);
        EXPECT_EQ (chain.getAdcGroup(), excluded ? 0 : 3);
        EXPECT_EQ (chain.getDelayMode(), excluded ? (int) ProcessorChain::noDelay : (int) ProcessorChain::manualDelay);
        EXPECT_FLOAT_EQ (chain.getOutputGain(), 0.25f);    // the processor part, whatever the flag
    }
}

// The first half compares the element written for a live chain with that chain. The second half
// feeds hand-made elements with other sets of count properties through a load and a save.
TEST_F (ChainSettingsRecallTest, TheStoredElementOfARealChainReadsBack)
{
    ChainRig rig;
    auto& chain = rig.makeChain ("AB");
    chain.setColour (juce::Colour (0x00000000));

    ChainSettingsContainer settings;
    settings.captureFrom (chain);
    juce::ValueTree element (IDs::Chain);
    settings.saveToTree (element);

    EXPECT_EQ (element[IDs::ChainColour].toString(), "0");   // transparent black
    EXPECT_EQ ((int) element[IDs::ChainInputCount], chain.getChannelCountOfBus (true, 0));
    EXPECT_EQ ((int) element[IDs::ChainOutputCount], chain.getChannelCountOfBus (false, 0));

    // One child for each member, in chain order, carrying the id and the plug-in identifier that
    // are compared below.
    const auto order = element.getChildWithName ("ProcessorOrder");
    ASSERT_EQ (order.getNumChildren(), 2);

    for (int i = 0; i < 2; ++i)
    {
        auto* member = dynamic_cast<PluginContainer*> (chain.getProcessor (i));
        ASSERT_NE (member, nullptr);
        EXPECT_EQ ((juce::int64) order.getChild (i)["id"], (juce::int64) member->getId());
        EXPECT_EQ (order.getChild (i)["type"].toString(), member->getPluginIdentifierString());
    }

    // Counts stored by older versions, and single main buses.
    struct Case { std::initializer_list<std::pair<const char*, int>> counts; int inputs, outputs, sideChain, aux; };

    // In the first row ChainIOcount 2 sets inputs and outputs and wins over ChainInputCount 6, and
    // the aux count of 2 comes back as 0. In the last row the missing ChainOutputCount and
    // AuxCount both come back as 1, while the stored side chain count of 0 is kept.
    const Case cases[] = {
        { { { "ChainIOcount", 2 }, { "ChainInputCount", 6 }, { "AuxCount", 2 } }, 2, 2, 0, 0 },
        { { { "ChainInputCount", 2 }, { "ChainOutputCount", 2 }, { "SideChainCount", 0 }, { "AuxCount", 0 } }, 2, 2, 0, 0 },
        { { { "ChainInputCount", 2 }, { "SideChainCount", 0 } }, 2, 1, 0, 1 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree stored (IDs::Chain);

        for (const auto& count : c.counts)
            stored.setProperty (count.first, count.second, nullptr);

        ChainSettingsContainer read;
        read.loadFromTree (stored);

        // The loaded counts are checked through what the container writes, so each case covers
        // reading and saving together.
        juce::ValueTree written (IDs::Chain);
        read.saveToTree (written);
        SCOPED_TRACE (written.toXmlString());
        EXPECT_EQ ((int) written[IDs::ChainInputCount], c.inputs);
        EXPECT_EQ ((int) written[IDs::ChainOutputCount], c.outputs);
        EXPECT_EQ ((int) written[IDs::SideChainCount], c.sideChain);
        EXPECT_EQ ((int) written[IDs::AuxCount], c.aux);
    }
}

#endif
