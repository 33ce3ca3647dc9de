#pragma once

#include "cues/CueAction.h"

#include <map>

/** Sets the MIDI mute of many processors at once: for each processor it names (by
    processor id) whether to mute or un-mute its MIDI; processors it does not name are
    left as they are. Entries for processors that are gone stay and apply again once a
    processor with that id exists. Message thread.

    The stored entries are named by the decimal id, names XML does not allow: the cue's
    tree keeps them only in the binary value-tree form.
*/
class MidiMuteCue  : public CueAction
{
public:
    MidiMuteCue();
    ~MidiMuteCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void setDefaultName() override;

    /** False for a processor without an entry. */
    bool isMuted (int processorId) const;
    bool hasMuteState (int processorId) const;
    int getNumMuteStates() const noexcept               { return (int) muteStates.size(); }

    void setMuteState (int processorId, bool shouldBeMuted, bool notify);
    void removeMuteState (int processorId);
    void clearMuteStates();

private:
    std::map<int, bool> muteStates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMuteCue)
};
