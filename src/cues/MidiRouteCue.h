#pragma once

#include "cues/PluginCueAction.h"
#include "engine/MidiProperties.h"
#include "engine/PatchContainer.h"

/** Keeps a copy of one processor's MIDI settings (channels, mute, thru, modifiers, key
    zone, filter list) with its MIDI connections, and puts the chosen parts back on the
    processor when it runs. Five recall flags choose the parts. The pages capture and
    edit the stored settings and patch in place. Message thread.
*/
class MidiRouteCue  : public PluginCueAction
{
public:
    MidiRouteCue();
    ~MidiRouteCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    /** Missing flags read as true. */
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void setDefaultName() override;

    MidiProperties& getMidiProperties() noexcept        { return midiProperties; }
    const MidiProperties& getMidiProperties() const noexcept { return midiProperties; }
    PatchContainer& getMidiPatch() noexcept             { return midiPatch; }
    const PatchContainer& getMidiPatch() const noexcept { return midiPatch; }

    /** Whether the stored patch holds the MIDI connection between the two nodes. */
    bool isMidiConnected (juce::uint32 sourceNodeId, juce::uint32 destNodeId) const;

    /** The channel list, the MIDI connections and MIDI thru. */
    bool getRecallPatch() const noexcept                { return recallPatch; }
    void setRecallPatch (bool shouldRecall);
    bool getRecallMute() const noexcept                 { return recallMute; }
    void setRecallMute (bool shouldRecall);
    bool getRecallModifiers() const noexcept            { return recallModifiers; }
    void setRecallModifiers (bool shouldRecall);
    /** The filter list with its on/off flag. */
    bool getRecallFilters() const noexcept              { return recallFilters; }
    void setRecallFilters (bool shouldRecall);
    bool getRecallZones() const noexcept                { return recallZones; }
    void setRecallZones (bool shouldRecall);

private:
    MidiProperties midiProperties;
    PatchContainer midiPatch;
    bool recallPatch = true, recallMute = true, recallModifiers = true, recallFilters = true, recallZones = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiRouteCue)
};
