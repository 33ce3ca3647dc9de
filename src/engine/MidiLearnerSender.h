#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "engine/MidiListener.h"

#include <atomic>

class MidiLearnerObject;

/** Watches incoming MIDI during a learn and hands the first suitable message to
    the one attached MidiLearnerObject, which then hears of it on the message
    thread through this broadcaster's change message.

    The MIDI handler attaches one to every MIDI input while a learn runs
    (handleIncomingMidiMessage, MIDI input thread); a processor's MIDI properties
    feed theirs from the audio thread (processBuffer). attachLearner() and
    detachLearner() belong to the message thread. A lock keeps the learner alive
    while another thread hands it a message; the audio thread only tries it, and
    a busy lock means that block is not looked at. The audio thread never posts:
    it raises a flag that a message-thread timer turns into the change message.
*/
class MidiLearnerSender : public juce::ChangeBroadcaster,
                          public MidiListener,
                          private juce::Timer
{
public:
    MidiLearnerSender() = default;
    ~MidiLearnerSender() override;

    /** Makes the learner the only one that gets the next message. A learner
        attached before is dropped without being told. Message thread. */
    void attachLearner (MidiLearnerObject* learner, int mode);

    /** Ends the learn and forgets the learner. Message thread. */
    void detachLearner();

    /** Ends the learn when that learner is the attached one, and in any case
        stops it from hearing this sender, so that one learner stopping never
        cancels another learner's learn. Message thread. */
    void detachLearner (MidiLearnerObject* learner);

    bool isLearning() const noexcept    { return learning.load(); }

    /** The first message the learner accepts ends the learn; one it refuses is
        passed over and the learn goes on. MIDI input thread. */
    void handleIncomingMidiMessage (MidiInputDevice* source, const juce::MidiMessage& message) override;

    /** Looks at the first event of the block while a learn runs, passing over
        clock, sensing, reset, time-code and song-position traffic. Audio thread:
        never blocks, and copies only a first event that the learner accepts or
        is asked about (longer system exclusive goes to the heap). */
    void processBuffer (const juce::MidiBuffer& buffer);

private:
    static bool isPassedOver (const juce::uint8* data, int size) noexcept;
    void timerCallback() override;

    juce::CriticalSection learnerLock;

    std::atomic<bool> learning { false };
    std::atomic<MidiLearnerObject*> learner { nullptr };
    std::atomic<int> learnMode { 0 };

    // Raised by the audio thread; the timer sends the change message for it.
    std::atomic<bool> changePending { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiLearnerSender)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnerSender)
};
