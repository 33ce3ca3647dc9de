#pragma once

#include "engine/ChainSettingsValues.h"
#include "engine/processorSettingsContainer.h"

class ProcessorChain;

/** The settings of a signal chain: those of every processor, plus the chain's own
    record (colour, buses, delay settings) and the order of its members by processor
    id and plug-in identifier. Writes and reads the "ChainSettings" element of a chain
    tree and is the chain part of a snapshot. Keeps no link to the chain it was
    captured from. Message thread only.
*/
class ChainSettingsContainer : public processorSettingsContainer
{
public:
    /** One member of the chain, as stored in "ProcessorOrder". */
    struct Member
    {
        juce::uint32 id = 0;
        juce::String type;   // the member's plug-in identifier string
    };

    ChainSettingsContainer();
    ~ChainSettingsContainer() override;

    /** Appends "ProcessorSettingsContainer" to the element, sets the chain's properties
        on it and appends "ProcessorOrder". */
    void saveToTree (juce::ValueTree& element) const override;

    /** Reads what saveToTree writes, with the reading defaults of older trees: the buses
        from "ChainIOcount" when it is above 0, otherwise from the four counts (each 1
        when missing). */
    void loadFromTree (const juce::ValueTree& element) override;

    /** Fails when a stored chain-settings element holds a channel count outside 1 to 64
        (0 for the optional side chain and aux), or a number that is not finite. Loaders
        check before they change anything. */
    static juce::Result checkStoredValues (const juce::ValueTree& element);

    /** The same for every chain-settings element anywhere below the tree. */
    static juce::Result checkAllBelow (const juce::ValueTree& tree);

    /** The processor settings (id, name and isolate only with restoreIdentity); on a
        chain also its colour, its buses and its manual delay. Delay mode and ADC group
        are left alone. */
    void restoreTo (QvProcessorBase& processor, bool restoreIdentity) override;

    /** The processor settings; on a chain also its record and its member order. */
    void captureFrom (QvProcessorBase& processor) override;

    //==============================================================================
    // A global snapshot's recall.

    /** Onto the chain, in this order: the delay settings unless "chainSettings" is
        excluded; the stored member order unless "chainOrder" is (members no longer
        in the chain are skipped); every member missing from the stored order, unless
        it is in Isolate, bypassed and switched off whatever the test says; then the
        filtered processor settings (isolate left alone). */
    void recallFiltered (ProcessorChain& chain, const ExclusionTest& isExcluded);

    /** Whether the stored member order holds the processor id. */
    bool containsProcessor (juce::uint32 processorId) const;

    //==============================================================================
    const ChainSettingsValues& getValues() const noexcept      { return values; }
    juce::uint32 getColour() const noexcept                    { return values.colour; }
    const juce::AudioProcessor::BusesLayout& getLayout() const noexcept { return values.layout; }
    float getManualDelayMs() const noexcept                    { return values.manualDelayMs; }
    const juce::Array<Member>& getMembers() const noexcept     { return members; }

private:
    ChainSettingsValues values;
    juce::Array<Member> members;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainSettingsContainer)
};
