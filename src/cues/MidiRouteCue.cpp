/*
 * Stores one processor's MIDI settings and connections and writes the parts chosen by the recall
 * flags back when it fires. The base class supplies the target processor. The settings go partly
 * through the processor's own setters and partly straight into its live properties, while the
 * connections go through the router. One change message at the end then covers all of them.
 */
#include "cues/MidiRouteCue.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "engine/AudioCore.h"
#include "cues/CueKindIdentifiers.h"
#include "engine/QvProcessorBase.h"
#include "engine/Router.h"

MidiRouteCue::MidiRouteCue()
    : PluginCueAction (CueFactory::midiRouteCue)
{
    setDefaultName();
}

MidiRouteCue::~MidiRouteCue() = default;

std::unique_ptr<Cue> MidiRouteCue::clone() const
{
    auto copy = std::make_unique<MidiRouteCue>();
    copyStateTo (*copy);
    return copy;
}

void MidiRouteCue::saveToTree (juce::ValueTree& tree) const
{
    PluginCueAction::saveToTree (tree);

    // Settings and connections each get a child tree of their own, so loading can hand each object
    // its own part; the flags are plain properties of the cue's tree.
    juce::ValueTree properties (IDs::MidiProps);
    midiProperties.saveToTree (properties);
    tree.appendChild (properties, nullptr);

    juce::ValueTree patch (IDs::MidiPatch);
    midiPatch.saveToTree (patch);
    tree.appendChild (patch, nullptr);

    tree.setProperty (IDs::recallPatch, recallPatch, nullptr);
    tree.setProperty (IDs::recallFilters, recallFilters, nullptr);
    tree.setProperty (IDs::recallModifiers, recallModifiers, nullptr);
    tree.setProperty (IDs::recallMute, recallMute, nullptr);
    tree.setProperty (IDs::recallZones, recallZones, nullptr);
}

void MidiRouteCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    PluginCueAction::loadFromTree (tree, freshUid);
    midiProperties.loadFromTree (tree.getChildWithName (IDs::MidiProps));
    midiPatch.loadFromTree (tree.getChildWithName (IDs::MidiPatch));

    recallPatch = (bool) tree.getProperty (IDs::recallPatch, true);
    recallFilters = (bool) tree.getProperty (IDs::recallFilters, true);
    recallModifiers = (bool) tree.getProperty (IDs::recallModifiers, true);
    recallMute = (bool) tree.getProperty (IDs::recallMute, true);
    recallZones = (bool) tree.getProperty (IDs::recallZones, true);
}

bool MidiRouteCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();
    const juce::MessageManagerLock lock;

    auto* processor = getProcessor();

    // With no processor, or an isolated one, nothing is touched, the router's connections
    // included.
    if (processor == nullptr || processor->isIsolated())
        return true;

    // This is the processor's own object, not a copy, so what is written through it below takes
    // effect in place.
    auto& live = processor->getMidiProperties();

    if (recallPatch)
    {
        processor->setMidiChannels (midiProperties.getChannels());

        // The connections need the audio core; without one the channels and MIDI thru are still
        // recalled.
        if (dataModule != nullptr && dataModule->getAudioCore() != nullptr)
            dataModule->getAudioCore()->getRouter().applyNodeMidiPatch ((juce::uint32) getPluginId(), midiPatch);

        live.setMidiThru (midiProperties.isMidiThru());
    }

    // Each part depends on its own flag alone: with only recallMute set, the mute changes while
    // channels, connections, modifiers, filters and key zone stay as they are on the processor.
    if (recallMute)
        processor->setMidiMuted (midiProperties.isMute(), true);

    if (recallModifiers)
        live.getModifiers().copyFrom (midiProperties.getModifiers(), false);

    if (recallFilters)
        live.getFilterList().copyFrom (midiProperties.getFilterList(), false);

    if (recallZones)
        live.getKeyZone().copyFrom (midiProperties.getKeyZone(), false);

    // Editors of the processor refresh once, whatever was recalled.
    live.sendChangeMessage();
    return true;
}

void MidiRouteCue::setDefaultName()
{
    setDefaultNameText ("Change Midi Routing");
}

bool MidiRouteCue::isMidiConnected (juce::uint32 sourceNodeId, juce::uint32 destNodeId) const
{
    // Direction matters: the question is asked from source to destination, with the MIDI channel
    // index at both ends, so audio connections between the same nodes do not count.
    return midiPatch.isConnected (sourceNodeId, PatchContainer::midiChannel, destNodeId, PatchContainer::midiChannel);
}

void MidiRouteCue::setRecallPatch (bool shouldRecall)
{
    recallPatch = shouldRecall;
    edited();
}

void MidiRouteCue::setRecallMute (bool shouldRecall)
{
    recallMute = shouldRecall;
    edited();
}

void MidiRouteCue::setRecallModifiers (bool shouldRecall)
{
    recallModifiers = shouldRecall;
    edited();
}

void MidiRouteCue::setRecallFilters (bool shouldRecall)
{
    recallFilters = shouldRecall;
    edited();
}

void MidiRouteCue::setRecallZones (bool shouldRecall)
{
    recallZones = shouldRecall;
    edited();
}
