#pragma once

#include <functional>

#include "engine/QvProcessorBase.h"

/** A detached copy of what the user has set on a processor: id, name, processing
    state, gains and MIDI properties. Saves a processor into a "ProcessorSettingsContainer"
    element and reads it back, carries settings from one instance to another, and lets
    snapshots recall them through a filter. It keeps no link to the processor it was
    captured from. Message thread only.
*/
class processorSettingsContainer
{
public:
    /** Answers whether a recall leaves the named flag's setting alone ("pluginGain",
        "bypassProcessing", "audioMute", "midiMute", "midiModifers", "midiFilter",
        "midiKeyZone", "midiPatch", "pluginSettings"). The snapshot layer passes its
        filter's isExcluded here, since the engine does not know that class. */
    using ExclusionTest = std::function<bool (const juce::Identifier& flag)>;

    /** A test that excludes nothing. */
    static ExclusionTest excludeNothing();

    processorSettingsContainer();
    virtual ~processorSettingsContainer();

    /** Appends a "ProcessorSettingsContainer" element to the parent. */
    virtual void saveToTree (juce::ValueTree& parent) const;

    /** Reads the parent's "ProcessorSettingsContainer" child; without one nothing
        changes. Accepts the older spelling "isloate". */
    virtual void loadFromTree (const juce::ValueTree& parent);

    /** Applies every part the test does not exclude, with notification; the isolate
        flag only when asked to (no filter flag covers it). */
    virtual void applyFiltered (QvProcessorBase& processor, const ExclusionTest& isExcluded, bool restoreIsolate);

    /** Applies everything; id, name and isolate only with restoreIdentity. */
    virtual void restoreTo (QvProcessorBase& processor, bool restoreIdentity);

    virtual void captureFrom (QvProcessorBase& processor);

    juce::uint32 getId() const noexcept                     { return id; }
    const juce::String& getName() const noexcept            { return name; }
    const ProcessingState& getState() const noexcept        { return state; }
    const QvProcessorBase::MidiProperties& getMidiProperties() const noexcept { return *midiProperties; }

protected:
    ProcessingState state;
    std::unique_ptr<QvProcessorBase::MidiProperties> midiProperties;
    juce::uint32 id = 0;
    juce::String name;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (processorSettingsContainer)
};
