/*
 * Carries one processor's name, id, switches, gains and MIDI settings between a live processor and
 * a value tree. captureFrom fills the container from a processor and saveToTree writes it out;
 * loadFromTree fills it from a tree, and restoreTo or applyFiltered pushes it into a processor.
 * Both directions meet in the same members, so a container has to be captured or loaded before it
 * is applied, or it hands on the values it was built with.
 */
#include "engine/processorSettingsContainer.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/PluginSnapshot.h"

namespace
{
    const juce::Identifier containerType { "ProcessorSettingsContainer" };
}

processorSettingsContainer::ExclusionTest processorSettingsContainer::excludeNothing()
{
    return [] (const juce::Identifier&) { return false; };
}

processorSettingsContainer::processorSettingsContainer()
    : midiProperties (std::make_unique<QvProcessorBase::MidiProperties>())
{
}

processorSettingsContainer::~processorSettingsContainer() = default;

void processorSettingsContainer::captureFrom (QvProcessorBase& p)
{
    id = p.getId();
    name = p.getName();

    // The stored tree shows what the user set, not what the show's run moved since.
    const auto* user = PluginSnapshot::isMakingStoredTree() ? p.getUserStateBeforeShow() : nullptr;
    // The state from before the show replaces the live one only while a stored tree is being made
    // and the processor has such a state; otherwise user is null. It supplies the switches, the
    // gains and, further down, the MIDI mute, while name, channels, thru, modifiers, filters and
    // key zone come from the live processor in either case.
    const auto& s = user != nullptr ? user->state : p.getProcessingState();
    state.enabled = s.enabled.load();
    state.bypassed = s.bypassed.load();
    state.audioMute = s.audioMute.load();
    state.isolate = s.isolate.load();
    state.targetInputGain = s.targetInputGain.load();
    state.targetOutputGain = s.targetOutputGain.load();

    const auto& source = p.getMidiProperties();
    midiProperties->clearChannels();
    midiProperties->setChannels (source.getChannels());
    midiProperties->setMute (user != nullptr ? user->midiMute : source.isMute());
    midiProperties->setMidiThru (source.isMidiThru());
    midiProperties->getModifiers().copyFrom (source.getModifiers(), false);
    midiProperties->getFilterList().copyFrom (source.getFilterList(), false);
    midiProperties->getKeyZone().copyFrom (source.getKeyZone(), false);
}

// Appends a new element without looking for an existing one, while loadFromTree reads the first it
// finds, so a parent should receive just one container.
void processorSettingsContainer::saveToTree (juce::ValueTree& parent) const
{
    juce::ValueTree element (containerType);
    element.setProperty (IDs::name, name, nullptr);
    // Widened to 64 bits because an unsigned id may not fit a signed int: 3000000000 stays
    // positive here, and loadFromTree narrows it back.
    element.setProperty (IDs::id, (juce::int64) id, nullptr);

    juce::ValueTree stateElement (IDs::processorState);
    stateElement.setProperty (IDs::enabled, state.enabled.load(), nullptr);
    stateElement.setProperty (IDs::bypassed, state.bypassed.load(), nullptr);
    stateElement.setProperty (IDs::isolate, state.isolate.load(), nullptr);
    stateElement.setProperty (IDs::audioMute, state.audioMute.load(), nullptr);
    stateElement.setProperty (IDs::inputGain, (double) state.targetInputGain.load(), nullptr);
    stateElement.setProperty (IDs::outputGain, (double) state.targetOutputGain.load(), nullptr);
    element.appendChild (stateElement, nullptr);

    juce::ValueTree midi (IDs::midi);
    midiProperties->saveToTree (midi);
    element.appendChild (midi, nullptr);

    parent.appendChild (element, nullptr);
}

namespace
{
    /** A stored linear gain as the audio may take it: within the gain's range of 0 to 4;
        one that is missing or not a finite number reads as 0 (what a missing one always
        read as). */
    float readGain (const juce::var& stored)
    {
        if (stored.isVoid() || ! InputChecks::isMissingOrFinite (stored))
            return 0.0f;

        // Text is accepted as well as numbers, and both are then clamped: 5.5 becomes 4 and -1
        // becomes 0.
        const auto value = stored.isString() ? stored.toString().getDoubleValue() : (double) stored;
        return (float) juce::jlimit (0.0, 4.0, value);
    }
}

// A missing element leaves the whole container as it was, and a missing state or MIDI child leaves
// that part as it was. Inside a state child that is present, though, a missing switch reads as
// false and a missing gain as 0.
void processorSettingsContainer::loadFromTree (const juce::ValueTree& parent)
{
    const auto element = parent.getChildWithName (containerType);

    if (! element.isValid())
        return;

    name = element.getProperty (IDs::name).toString();
    id = (juce::uint32) InputChecks::readInt64 (element.getProperty (IDs::id), (juce::int64) 0);

    const auto s = element.getChildWithName (IDs::processorState);

    if (s.isValid())
    {
        state.enabled = (bool) s.getProperty (IDs::enabled, false);
        state.bypassed = (bool) s.getProperty (IDs::bypassed, false);
        state.audioMute = (bool) s.getProperty (IDs::audioMute, false);
        // isolate wins when both properties are there; isloate is consulted only in its absence,
        // and saveToTree does not write it.
        state.isolate = s.hasProperty (IDs::isolate) ? (bool) s[IDs::isolate]
                                                     : (bool) s.getProperty (IDs::isloate, false);
        state.targetInputGain = readGain (s.getProperty (IDs::inputGain));
        state.targetOutputGain = readGain (s.getProperty (IDs::outputGain));
    }

    const auto midi = element.getChildWithName (IDs::midi);

    if (midi.isValid())
        midiProperties->loadFromTree (midi);
}

// Pushes the settings into p group by group, skipping each group whose flag isExcluded names.
// Isolate has no flag and follows restoreIsolate alone. The id and name are not touched here.
void processorSettingsContainer::applyFiltered (QvProcessorBase& p, const ExclusionTest& isExcluded, bool restoreIsolate)
{
    const auto applies = [&isExcluded] (const juce::Identifier& flag) { return ! isExcluded (flag); };
    auto& target = p.getMidiProperties();

    if (restoreIsolate)
        p.setIsolated (state.isolate.load(), true);

    // One flag covers both gains, so they are applied or left together.
    if (applies (IDs::pluginGain))
    {
        p.setInputGain (state.targetInputGain.load(), true);
        p.setOutputGain (state.targetOutputGain.load(), true);
    }

    // Enable after bypass, so that whatever enabling does to bypass acts last.
    if (applies (IDs::bypassProcessing))
    {
        p.setBypassed (state.bypassed.load(), true);
        p.setProcessingEnabled (state.enabled.load(), true);
    }

    if (applies (IDs::audioMute))
        p.setAudioMuted (state.audioMute.load(), true);

    if (applies (IDs::midiMute))
        p.setMidiMuted (midiProperties->isMute(), true);

    if (applies (IDs::midiModifers))
        target.getModifiers().copyFrom (midiProperties->getModifiers(), true);

    if (applies (IDs::midiFilter))
        target.getFilterList().copyFrom (midiProperties->getFilterList(), true);

    if (applies (IDs::midiKeyZone))
        target.getKeyZone().copyFrom (midiProperties->getKeyZone(), true);

    if (applies (IDs::midiPatch))
    {
        // Switching thru from on to off owes the held notes their release.
        target.setMidiThru (midiProperties->isMidiThru());
        // Requested whether or not thru has changed, and before the new channels are set.
        target.requestAllNotesOff();
        target.setChannels (midiProperties->getChannels());
    }
}

// With restoreIdentity, p takes over the stored id, name and isolate switch; without it p keeps
// its own three and receives only the remaining settings, as when they are put on a different
// processor.
void processorSettingsContainer::restoreTo (QvProcessorBase& p, bool restoreIdentity)
{
    if (restoreIdentity)
    {
        p.setId (id);
        p.setName (name, false);
    }

    // The same flag decides about isolate, and nothing else is held back.
    applyFiltered (p, excludeNothing(), restoreIdentity);
}
