#pragma once

#include "cues/PluginCueAction.h"

/** Fades one processor's input and output gain (linear factors) from their values at
    GO to the stored ones in 50 ms steps over the fade time, then sets the exact gains
    and the audio mute. Each step starts from the processor's gain at that moment, with
    the step fixed when the cue was fired. Message thread.
*/
class GainChangeCue  : public PluginCueAction
{
public:
    /** The highest gain the page offers. */
    static constexpr double maxGain = 4.0;

    GainChangeCue();
    ~GainChangeCue() override;

    bool hasDuration() const override                   { return true; }
    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    /** Missing gains (or gains that are no finite number) read as unity, the others
        held to 0 to maxGain; a missing audio mute reads as off. */
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void setDefaultName() override;
    void prepareFade (DataModule* dataModule) override;

    // The pages write the values and then send the cue's change message themselves.
    float getInputGain() const noexcept                 { return inputGain; }
    void setInputGain (float linearGain) noexcept       { inputGain = linearGain; }
    float getOutputGain() const noexcept                { return outputGain; }
    void setOutputGain (float linearGain) noexcept      { outputGain = linearGain; }
    bool getAudioMute() const noexcept                  { return audioMute; }
    void setAudioMute (bool shouldBeMuted) noexcept     { audioMute = shouldBeMuted; }

    float getInputStep() const noexcept                 { return inputStep; }
    float getOutputStep() const noexcept                { return outputStep; }

private:
    float inputGain = 0.0f, outputGain = 0.0f;
    bool audioMute = false;
    float inputStep = 0.0f, outputStep = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainChangeCue)
};
