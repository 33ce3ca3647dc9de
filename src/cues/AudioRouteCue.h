#pragma once

#include "cues/PluginCueAction.h"
#include "engine/PatchContainer.h"

/** Replaces the audio connections of one processor (a chain or a plug-in outside any
    chain, a graph node under the cue's processor id) by a stored patch and sets its
    audio mute, in one step. The patch is captured on the cue's routing page and edited
    there in place; its edits reach the cue's views as the cue's own change messages.
    MIDI connections of the node are left as they are. Message thread.
*/
class AudioRouteCue  : public PluginCueAction,
                       private juce::ChangeListener
{
public:
    AudioRouteCue();
    ~AudioRouteCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;

    /** "Change routing on " and the processor's name, or "Re-Route Audio" without one. */
    void setDefaultName() override;

    PatchContainer& getPatch() noexcept                 { return patch; }
    const PatchContainer& getPatch() const noexcept     { return patch; }

    /** False for every cue made in the program: firing un-mutes the processor. Only a
        stored tree can make it true. */
    bool getAudioMute() const noexcept                  { return audioMute; }

private:
    // A patch edit is an edit of the cue: its views refresh and the project counts as changed.
    void changeListenerCallback (juce::ChangeBroadcaster*) override   { edited(); }

    bool audioMute = false;
    PatchContainer patch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRouteCue)
};
