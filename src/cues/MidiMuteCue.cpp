/*
 * Keeps a map from processor id to the wanted mute and applies it to the live processors when the
 * cue fires. The editing methods and the loader fill the map, and saving writes one property for
 * each entry. Firing only reads the map, so the cue can run again and again with the same result.
 */
#include "cues/MidiMuteCue.h"

#include "app/DataModule.h"
#include "cues/CueFactory.h"
#include "cues/CueKindIdentifiers.h"
#include "engine/InputChecks.h"
#include "engine/QvProcessorBase.h"

#include <limits>

MidiMuteCue::MidiMuteCue()
    : CueAction (CueFactory::midiMuteCue)
{
    setDefaultName();
}

MidiMuteCue::~MidiMuteCue() = default;

std::unique_ptr<Cue> MidiMuteCue::clone() const
{
    auto copy = std::make_unique<MidiMuteCue>();
    copyStateTo (*copy);
    return copy;
}

void MidiMuteCue::saveToTree (juce::ValueTree& tree) const
{
    CueAction::saveToTree (tree);

    juce::ValueTree states (IDs::MuteStates);

    // Ids are held as signed numbers: processor id 4294967295 is kept as -1 and written as "-1".
    // The loader's range takes negative numbers for this reason, and runStep casts back to the
    // unsigned id.
    for (const auto& [id, muted] : muteStates)
        states.setProperty (juce::String (id), muted, nullptr);

    tree.appendChild (states, nullptr);
}

void MidiMuteCue::loadFromTree (const juce::ValueTree& tree, bool freshUid)
{
    CueAction::loadFromTree (tree, freshUid);
    // Loading replaces the entries and does not merge them; a tree without the child has no
    // properties to read, so the map then stays empty.
    muteStates.clear();

    const auto states = tree.getChildWithName (IDs::MuteStates);

    for (int i = 0; i < states.getNumProperties(); ++i)
    {
        // Names are processor ids in decimal; a name that is no such number is passed over.
        const auto name = states.getPropertyName (i);
        juce::int64 id = 0;

        if (InputChecks::readWholeNumber (name.toString(), std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max(), id))
            muteStates[(int) id] = (bool) states.getProperty (name);
    }
}

bool MidiMuteCue::runStep (CueListManager*, DataModule* dataModule)
{
    setDirty();
    const juce::MessageManagerLock lock;

    if (dataModule == nullptr)
        return true;

    // Plug-ins first (a chain member by its own id), then chains.
    for (const auto& [id, muted] : muteStates)
        if (auto* processor = dataModule->getProcessorById ((juce::uint32) id); processor != nullptr && ! processor->isIsolated())
            processor->setMidiMuted (muted, true);

    return true;
}

void MidiMuteCue::setDefaultName()
{
    setDefaultNameText ("Midi Mute Cue");
}

// An entry that un-mutes and a missing entry both answer false; hasMuteState tells them apart.
bool MidiMuteCue::isMuted (int processorId) const
{
    const auto found = muteStates.find (processorId);
    return found != muteStates.end() && found->second;
}

bool MidiMuteCue::hasMuteState (int processorId) const
{
    return muteStates.find (processorId) != muteStates.end();
}

void MidiMuteCue::setMuteState (int processorId, bool shouldBeMuted, bool notify)
{
    muteStates[processorId] = shouldBeMuted;

    if (notify)
        edited();
}

void MidiMuteCue::removeMuteState (int processorId)
{
    muteStates.erase (processorId);
    edited();
}

void MidiMuteCue::clearMuteStates()
{
    muteStates.clear();
    edited();
}
