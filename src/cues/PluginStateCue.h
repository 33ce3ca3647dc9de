#pragma once

#include "cues/PluginCueAction.h"

/** Sets one processor's processing on/off, bypass, audio mute and MIDI mute in one
    step, reporting each change to the controllers. Message thread.
*/
class PluginStateCue  : public PluginCueAction
{
public:
    PluginStateCue();
    ~PluginStateCue() override;

    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    /** A missing flag reads as true. */
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void setDefaultName() override;

    // The pages write the flags and then send the cue's change message themselves.
    bool getEnableProcessing() const noexcept           { return enableProcessing; }
    void setEnableProcessing (bool shouldBeEnabled) noexcept { enableProcessing = shouldBeEnabled; }
    bool getBypass() const noexcept                     { return bypass; }
    void setBypass (bool shouldBeBypassed) noexcept     { bypass = shouldBeBypassed; }
    bool getAudioMute() const noexcept                  { return audioMute; }
    void setAudioMute (bool shouldBeMuted) noexcept     { audioMute = shouldBeMuted; }
    bool getMidiMute() const noexcept                   { return midiMute; }
    void setMidiMute (bool shouldBeMuted) noexcept      { midiMute = shouldBeMuted; }

private:
    bool enableProcessing = true;
    bool bypass = false;
    bool audioMute = false;
    bool midiMute = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStateCue)
};
