#pragma once

#include "engine/MidiLearnerObject.h"
#include <atomic>

class MidiProperties;
class MidiLearnerSender;

/** The range of notes a processor lets through, learnable from played notes.
    Every setter keeps lower ≤ upper. The message thread sets it; the audio thread
    reads it in MidiProperties::processMidi() (two atomics: a block may see a zone
    halfway through an edit, which costs at most that block).
*/
class MidiKeyZone : public MidiLearnerObject
{
public:
    enum LearnMode
    {
        learnLowerNote = 1,
        learnUpperNote = 2
    };

    explicit MidiKeyZone (MidiProperties& owner) noexcept : owner (owner) {}
    ~MidiKeyZone() override;

    void setEnabled (bool shouldBeEnabled, bool notify);
    bool isEnabled() const noexcept     { return enabled.load (std::memory_order_relaxed); }

    /** Sets the lower note, raising the upper one to it when below. */
    void setLowerNote (int note, bool notify);
    /** Sets the upper note, lowering the lower one to it when above. */
    void setUpperNote (int note, bool notify);

    int getLowerNote() const noexcept   { return lowerNote.load (std::memory_order_relaxed); }
    int getUpperNote() const noexcept   { return upperNote.load (std::memory_order_relaxed); }

    /** Back to 0 to 127, then always a change message. */
    void reset();

    void copyFrom (const MidiKeyZone& other, bool notify);

    /** Learns the lower (mode 1) or upper (mode 2) note from the next note played.
        Without a sender the owner's own one is used, so the zone learns from the MIDI
        that reaches its processor. */
    void startLearning (int mode, std::unique_ptr<LearnButton> button, MidiLearnerSender* sender = nullptr);

    template <typename ButtonType>
    void startLearning (int mode, ButtonType* button, MidiLearnerSender* sender = nullptr)
    {
        MidiLearnerObject::startLearning (resolveSender (sender), mode, button);
    }

    /** Note-ons and note-offs only. Audio or MIDI input thread. */
    bool acceptsMessage (const juce::MidiMessage& message) override;
    void messageLearned (juce::MidiMessage message, int mode) override;

private:
    MidiLearnerSender* resolveSender (MidiLearnerSender* sender) const;
    void notifyIf (bool notify);

    MidiProperties& owner;
    std::atomic<bool> enabled { false };
    std::atomic<int> lowerNote { 0 };
    std::atomic<int> upperNote { 127 };
};
