#pragma once

#include "cues/CueAction.h"

/** Moves the play head's tempo to a stored tempo in 50 ms steps over the fade time (or
    at once) and sets a stored time signature with every step. It needs no target: it
    always acts on the graph player, whose transport lock guards what the audio thread
    reads. Message thread; takes no message-manager lock.
*/
class TempoChangeCue  : public CueAction
{
public:
    TempoChangeCue();
    ~TempoChangeCue() override;

    bool hasDuration() const override                   { return true; }
    std::unique_ptr<Cue> clone() const override;
    void saveToTree (juce::ValueTree& tree) const override;
    /** Missing values, and values the setters would refuse, keep the current ones. */
    void loadFromTree (const juce::ValueTree& tree, bool freshUid) override;
    bool runStep (CueListManager* manager, DataModule* dataModule) override;
    void prepareFade (DataModule* dataModule) override;

    float getTempo() const noexcept                     { return tempo; }
    /** Refused unless finite and at least 1 beat per minute. */
    void setTempo (float beatsPerMinute);
    int getTimeSigUpper() const noexcept                { return timeSigUpper; }
    /** Refused unless above 0. */
    void setTimeSigUpper (int numerator);
    int getTimeSigLower() const noexcept                { return timeSigLower; }
    /** Refused unless above 0. */
    void setTimeSigLower (int denominator);

    static bool isValidTempo (double beatsPerMinute) noexcept;
    static bool isValidTimeSigValue (int value) noexcept  { return value > 0; }

private:
    float tempo = 120.0f;
    int timeSigUpper = 4, timeSigLower = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoChangeCue)
};
