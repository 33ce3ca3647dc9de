/*
 * Offers incoming MIDI to the attached learner and ends the learn once a message is accepted. The
 * MIDI input thread waits for learnerLock and posts the change message itself; the audio thread
 * only tries the lock and raises changePending, which the timer turns into the change message.
 * Both clear the learner but leave it registered as a listener, so the notice still reaches it.
 */
#include "engine/MidiLearnerSender.h"

#include "engine/MidiLearnerObject.h"

namespace
{
    constexpr int audioNotifyIntervalMs = 10;
}

MidiLearnerSender::~MidiLearnerSender()
{
    stopTimer();

    const juce::ScopedLock sl (learnerLock);
    learning = false;
    learner = nullptr;
}

void MidiLearnerSender::attachLearner (MidiLearnerObject* newLearner, int mode)
{
    {
        const juce::ScopedLock sl (learnerLock);
        removeAllChangeListeners();

        if (newLearner != nullptr)
            addChangeListener (newLearner);

        learner = newLearner;
        learnMode = mode;
        learning = true;
    }

    startTimer (audioNotifyIntervalMs);
}

void MidiLearnerSender::detachLearner()
{
    {
        const juce::ScopedLock sl (learnerLock);
        learning = false;
        removeAllChangeListeners();
        learner = nullptr;
        // Drops a result the timer has not announced yet.
        changePending = false;
    }

    stopTimer();
}

void MidiLearnerSender::detachLearner (MidiLearnerObject* which)
{
    // The null test matters because learner is itself null once a learn has ended. In that case
    // only the listener registration below is removed, which also keeps a change message still on
    // its way from reaching this object.
    if (which != nullptr && learner.load() == which)
    {
        detachLearner();
        return;
    }

    removeChangeListener (which);
}

void MidiLearnerSender::handleIncomingMidiMessage (MidiInputDevice*, const juce::MidiMessage& message)
{
    bool notify = false;

    {
        const juce::ScopedLock sl (learnerLock);

        auto* l = learner.load();

        // A learner that refuses the message (a key zone hearing a controller or
        // the clock) keeps listening for one it can use.
        if (l != nullptr && ! l->offerMessage (message, learnMode.load()))
            return;

        // Cleared under the lock, so a second message cannot overwrite the stored one before the
        // learner hears of it.
        notify = l != nullptr;
        learning = false;
        learner = nullptr;
    }

    if (notify)
        sendChangeMessage();
}

bool MidiLearnerSender::isPassedOver (const juce::uint8* data, int size) noexcept
{
    switch (data[0])
    {
        case 0xfe:  // active sensing
        case 0xff:  // reset
        case 0xf8:  // clock
        case 0xf1:  // time-code quarter frame
        case 0xf2:  // song position
            return true;
        default:
            break;
    }

    // Time-code full frame
    return size >= 10 && data[0] == 0xf0 && data[1] == 0x7f && data[3] == 0x01 && data[4] == 0x01;
}

void MidiLearnerSender::processBuffer (const juce::MidiBuffer& buffer)
{
    if (! learning.load() || buffer.isEmpty())
        return;

    const auto first = *buffer.cbegin();

    if (first.data == nullptr || first.numBytes < 1 || isPassedOver (first.data, first.numBytes))
        return;

    const juce::ScopedTryLock stl (learnerLock);

    // Asked again under the lock, since the learn may have ended after the first check.
    if (! stl.isLocked() || ! learning.load())
        return;

    auto* l = learner.load();

    if (l != nullptr && ! l->offerMessage (first.getMessage(), learnMode.load()))
        return;   // refused: the learn goes on

    changePending = true;   // before the learn ends: the timer relies on this order
    learning = false;
    learner = nullptr;
}

void MidiLearnerSender::timerCallback()
{
    // Read before changePending. If the flag were read first, the audio thread could raise it and
    // end the learn between the two reads, and the timer would stop with the notice unsent. After
    // sending, the timer runs on and stops at a later tick.
    const bool stillLearning = learning.load();

    if (changePending.exchange (false))
        sendChangeMessage();
    else if (! stillLearning)
        stopTimer();
}
