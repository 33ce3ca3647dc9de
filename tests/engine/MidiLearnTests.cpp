/*
 * Exercises MIDI learn through both entrances of the sender: single messages handed over on an
 * input thread, and whole blocks given to processBuffer. A learner attaches itself with
 * startLearning and a mode number. The first message it accepts ends the learn inside the sender,
 * and messageLearned follows later on the message thread with that mode. The message loop
 * therefore has to run between a delivery and a check of what was learned. Further tests cover the
 * button text, a replaced learner, objects deleted in mid-learn, and two threads sending while
 * learners come and go.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "common/TestWait.h"
#include "engine/MidiLearnerObject.h"
#include "engine/MidiLearnerSender.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Records what it learned and on which thread it heard of it.
    struct RecordingLearner : MidiLearnerObject
    {
        // Stops while the vectors below still exist. They are destroyed before the base class
        // destructor runs, so stopping there would be too late for a delivery that writes into
        // them.
        ~RecordingLearner() override    { stopLearning(); }

        // The thread flag is sticky: one delivery off the message thread turns it false for good,
        // whatever follows.
        void messageLearned (juce::MidiMessage message, int mode) override
        {
            learned.push_back (message);
            modes.push_back (mode);
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        }

        std::vector<juce::MidiMessage> learned;
        std::vector<int> modes;
        // Starts true, so it proves something only once a message has been learned.
        bool onMessageThread = true;
    };

    // Like a key zone: only notes are of use.
    struct NotesOnlyLearner : RecordingLearner
    {
        // After this body the object counts as a RecordingLearner, and a message from another
        // thread would be judged without the notes-only rule. The base destructor stops again, so
        // stopLearning has to bear a second call.
        ~NotesOnlyLearner() override    { stopLearning(); }   // before the override goes
        bool acceptsMessage (const juce::MidiMessage& m) override    { return m.isNoteOnOrOff(); }
    };

    // The sender hears the MIDI input on a thread of its own, as a MIDI input node calls it.
    void deliverOnInputThread (MidiLearnerSender& sender, const juce::MidiMessage& message)
    {
        // Joining before returning means the sender has finished with the message, so its state
        // can be checked at once and the captured references stay valid.
        std::thread input ([&] { sender.handleIncomingMidiMessage (nullptr, message); });
        input.join();
    }

    // Runs the message loop until the learner has heard count results (bounded).
    bool pumpUntilLearned (const RecordingLearner& learner, size_t count = 1)
    {
        // Tests for at least count, so a surplus delivery also ends the wait; callers check the
        // exact size where it matters.
        return TestWait::pumpUntil ([&] { return learner.learned.size() >= count; });
    }

    // Gives the messages positions 0, 1, 2 and so on, which makes the first in the list the first
    // event of the block.
    juce::MidiBuffer blockOf (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        int position = 0;
        for (const auto& m : messages)
            buffer.addEvent (m, position++);
        return buffer;
    }

    // Compares sizes first, so memcmp never reads past the shorter message. Timestamps are left
    // out.
    bool sameBytes (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        return a.getRawDataSize() == b.getRawDataSize()
            && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
    }

    // createSysExMessage puts 0xf0 before and 0xf7 after the body, so these 8 bytes become a
    // message of 10.
    juce::MidiMessage timeCodeFullFrame()
    {
        const juce::uint8 body[] = { 0x7f, 0x7f, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04 };
        return juce::MidiMessage::createSysExMessage (body, (int) sizeof (body));
    }
}

TEST (MidiLearn, InputSenderHandsTheFirstMessageToTheLearnerOnTheMessageThread)
{
    // Declared before the learner and so destroyed after it: the learner's destructor still finds
    // a live sender to detach from.
    MidiLearnerSender sender;
    RecordingLearner learner;

    learner.startLearning (&sender, 3);
    EXPECT_TRUE (sender.isLearning());

    // A clock byte is as good as any message on this path.
    deliverOnInputThread (sender, juce::MidiMessage::midiClock());
    // No message loop has run since the delivery, so the learn must have ended in the sender
    // itself, not when the learner was told.
    EXPECT_FALSE (sender.isLearning());

    ASSERT_TRUE (pumpUntilLearned (learner));
    ASSERT_EQ (learner.learned.size(), 1u);
    EXPECT_TRUE (learner.learned[0].isMidiClock());
    EXPECT_EQ (learner.modes[0], 3);
    EXPECT_TRUE (learner.onMessageThread);

    // The learn is over: a later message reaches nobody.
    deliverOnInputThread (sender, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
    // Without this run the size check below would pass even if a second delivery were waiting in
    // the queue.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (learner.learned.size(), 1u);
}

TEST (MidiLearn, InputSenderPassesOverRefusedMessagesAndLearnsTheNextAcceptedOne)
{
    MidiLearnerSender sender;
    NotesOnlyLearner zone;
    zone.startLearning (&sender, 1);

    for (const auto& refused : { juce::MidiMessage::controllerEvent (1, 7, 100), juce::MidiMessage::midiClock(),
                                 juce::MidiMessage::pitchWheel (1, 9000), juce::MidiMessage::programChange (1, 3) })
    {
        SCOPED_TRACE (refused.getDescription());
        deliverOnInputThread (sender, refused);
        EXPECT_TRUE (sender.isLearning());
    }

    // Gives a wrongly queued result time to arrive; otherwise the learner would be empty in any
    // case.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (zone.learned.empty());

    deliverOnInputThread (sender, juce::MidiMessage::noteOn (2, 48, (juce::uint8) 70));
    EXPECT_FALSE (sender.isLearning());
    ASSERT_TRUE (pumpUntilLearned (zone));
    ASSERT_EQ (zone.learned.size(), 1u);
    EXPECT_EQ (zone.learned[0].getNoteNumber(), 48);
    EXPECT_EQ (zone.modes[0], 1);
}

TEST (MidiLearn, ProcessorSenderPassesOverTimingTrafficAtTheStartOfABlock)
{
    struct Case { const char* name; juce::MidiMessage first; };
    // Each row is put in front of note 50, which the learner would accept. Learning 62 from a
    // later block shows that the 50 in second place was not taken.
    const Case passedOver[] =
    {
        { "clock",             juce::MidiMessage::midiClock() },
        { "active sensing",    juce::MidiMessage (0xfe) },
        { "reset",             juce::MidiMessage (0xff) },
        { "quarter frame",     juce::MidiMessage::quarterFrame (1, 2) },
        { "song position",     juce::MidiMessage::songPositionPointer (16) },
        { "full frame",        timeCodeFullFrame() },
    };

    for (const auto& c : passedOver)
    {
        SCOPED_TRACE (c.name);
        MidiLearnerSender sender;
        NotesOnlyLearner zone;
        zone.startLearning (&sender, 4);

        // Only the first event of a block is looked at.
        sender.processBuffer (blockOf ({ c.first, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 80) }));
        // An empty block has no first event and must leave the learn running.
        sender.processBuffer (juce::MidiBuffer());
        EXPECT_TRUE (sender.isLearning());

        sender.processBuffer (blockOf ({ juce::MidiMessage::noteOn (1, 62, (juce::uint8) 80) }));
        EXPECT_FALSE (sender.isLearning());

        ASSERT_TRUE (pumpUntilLearned (zone));
        ASSERT_EQ (zone.learned.size(), 1u);
        EXPECT_EQ (zone.learned[0].getNoteNumber(), 62);
        EXPECT_EQ (zone.modes[0], 4);
        EXPECT_TRUE (zone.onMessageThread);
    }
}

TEST (MidiLearn, ProcessorSenderTreatsOtherSystemExclusiveAsAMessage)
{
    // Short of a full frame: an ordinary system-exclusive message.
    const juce::uint8 body[] = { 0x7f, 0x7f, 0x01, 0x01 };
    MidiLearnerSender sender;
    // Accepts any kind of message; a notes-only learner would refuse the system-exclusive one and
    // the learn would go on.
    RecordingLearner learner;
    learner.startLearning (&sender, 0);

    sender.processBuffer (blockOf ({ juce::MidiMessage::createSysExMessage (body, (int) sizeof (body)) }));
    EXPECT_FALSE (sender.isLearning());
    ASSERT_TRUE (pumpUntilLearned (learner));
    EXPECT_TRUE (learner.learned[0].isSysEx());
}

TEST (MidiLearn, ProcessorSenderKeepsTheLearnThroughARefusedMessage)
{
    MidiLearnerSender sender;
    NotesOnlyLearner zone;
    zone.startLearning (&sender, 1);

    sender.processBuffer (blockOf ({ juce::MidiMessage::controllerEvent (1, 1, 64) }));
    // Lets the message thread deal with whatever the refused block set off before the accepted
    // note comes. The test after this one leaves that pause out.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    EXPECT_TRUE (sender.isLearning());
    EXPECT_TRUE (zone.learned.empty());

    sender.processBuffer (blockOf ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 80) }));
    ASSERT_TRUE (pumpUntilLearned (zone));
    EXPECT_EQ (zone.learned[0].getNoteNumber(), 60);
    EXPECT_FALSE (sender.isLearning());

    // Nothing more is stored once the learn has ended.
    sender.processBuffer (blockOf ({ juce::MidiMessage::noteOn (1, 61, (juce::uint8) 80) }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    EXPECT_EQ (zone.learned.size(), 1u);
}

TEST (MidiLearn, ProcessorSenderStoresALaterAcceptedEventBeforeTheChangeArrives)
{
    MidiLearnerSender sender;
    NotesOnlyLearner zone;
    zone.startLearning (&sender, 6);

    sender.processBuffer (blockOf ({ juce::MidiMessage::controllerEvent (1, 1, 64) }));
    // Follows the refused controller with no message loop in between, so the sender has to go on
    // to the note without help from the message thread.
    sender.processBuffer (blockOf ({ juce::MidiMessage::noteOn (1, 55, (juce::uint8) 80) }));
    EXPECT_FALSE (sender.isLearning());

    ASSERT_TRUE (pumpUntilLearned (zone));
    EXPECT_EQ (zone.learned[0].getNoteNumber(), 55);
    EXPECT_EQ (zone.modes[0], 6);
}

TEST (MidiLearn, ProcessorSenderWithoutLearnerOnlyEndsTheLearn)
{
    MidiLearnerSender sender;
    // Attached directly because startLearning needs a learner object to be called on.
    sender.attachLearner (nullptr, 0);
    EXPECT_TRUE (sender.isLearning());

    sender.processBuffer (blockOf ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 80) }));
    EXPECT_FALSE (sender.isLearning());
    // Nothing is left to compare; the loop runs so that anything still queued is handled with no
    // learner attached.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

TEST (MidiLearn, ButtonShowsListeningWhileTheLearnRuns)
{
    MidiLearnerSender sender;
    RecordingLearner learner;
    juce::TextButton button ("Learn");

    learner.startLearning (&sender, 0, &button);
    EXPECT_EQ (button.getButtonText(), juce::String ("Listening.."));
    EXPECT_TRUE (button.getToggleState());

    deliverOnInputThread (sender, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 80));
    ASSERT_TRUE (pumpUntilLearned (learner));
    // The caption from before the learn must be back by the time the result is seen.
    EXPECT_EQ (button.getButtonText(), juce::String ("Learn"));
    EXPECT_FALSE (button.getToggleState());

    // Stopping by hand restores it too.
    learner.startLearning (&sender, 0, &button);
    learner.stopLearning();
    EXPECT_EQ (button.getButtonText(), juce::String ("Learn"));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FALSE (sender.isLearning());
}

TEST (MidiLearn, SecondLearnerReplacesTheFirstWhoseStopLeavesItAlone)
{
    MidiLearnerSender sender;
    RecordingLearner first, second;
    juce::TextButton firstButton ("A"), secondButton ("B");

    first.startLearning (&sender, 1, &firstButton);
    // Takes over the sender while the first learn is still running; from here on messages belong
    // to the second learner.
    second.startLearning (&sender, 2, &secondButton);

    // The first learner was dropped without being told.
    EXPECT_EQ (firstButton.getButtonText(), juce::String ("Listening.."));

    // Its stopping must not cancel the second learner's learn.
    first.stopLearning();
    // Stopping restores the first learner's own button although the sender has already moved on.
    EXPECT_EQ (firstButton.getButtonText(), juce::String ("A"));
    EXPECT_TRUE (sender.isLearning());

    deliverOnInputThread (sender, juce::MidiMessage::controllerEvent (1, 20, 1));
    ASSERT_TRUE (pumpUntilLearned (second));
    EXPECT_EQ (second.modes[0], 2);
    EXPECT_EQ (secondButton.getButtonText(), juce::String ("B"));
    EXPECT_TRUE (first.learned.empty());
}

TEST (MidiLearn, LearnerOutlivingItsSenderStopsCleanly)
{
    RecordingLearner learner;
    juce::TextButton button ("Learn");
    {
        MidiLearnerSender sender;
        learner.startLearning (&sender, 0, &button);
    }

    // The sender is gone by now, so stopping must not reach through the old pointer, yet it still
    // has to restore the button.
    learner.stopLearning();
    EXPECT_EQ (button.getButtonText(), juce::String ("Learn"));
    EXPECT_TRUE (learner.learned.empty());
}

TEST (MidiLearn, DeletedLearnerOrButtonIsNeverTouched)
{
    MidiLearnerSender sender;
    {
        RecordingLearner learner;
        learner.startLearning (&sender, 0);
    }
    // The learner's destructor ended the learn. Both entrances are then used to show that neither
    // still leads to the deleted object.
    EXPECT_FALSE (sender.isLearning());
    deliverOnInputThread (sender, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 80));
    sender.processBuffer (blockOf ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 80) }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    RecordingLearner learner;
    auto button = std::make_unique<juce::TextButton> ("Learn");
    learner.startLearning (&sender, 0, button.get());
    // Deletes the button in mid-learn; the result must still reach the learner with no caption to
    // restore.
    button.reset();
    deliverOnInputThread (sender, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 80));
    ASSERT_TRUE (pumpUntilLearned (learner));
}

// Two threads feed the sender while this one creates and destroys learners, so attaching and
// detaching collide with deliveries in progress.
TEST (MidiLearnStress, LearnersComeAndGoWhileMidiArrives)
{
    MidiLearnerSender sender;
    std::atomic<bool> stop { false };

    std::thread input ([&]
    {
        // The upper limit lets the thread end by itself should stop come late.
        for (int i = 0; ! stop.load() && i < 2000000; ++i)
        {
            sender.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 80));
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    });

    std::thread audio ([&]
    {
        auto block = blockOf ({ juce::MidiMessage::noteOn (1, 61, (juce::uint8) 80) });
        for (int i = 0; ! stop.load() && i < 2000000; ++i)
        {
            sender.processBuffer (block);
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    });

    for (int round = 0; round < 300; ++round)
    {
        auto learner = std::make_unique<NotesOnlyLearner>();
        learner->startLearning (&sender, round);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        // A round may end with nothing learned. What does arrive must be a whole note-on or equal
        // a default-constructed message; a half-written one would be neither.
        for (auto& m : learner->learned)
            EXPECT_TRUE (m.isNoteOn() || sameBytes (m, juce::MidiMessage()));
    }

    // Both threads hold references to the sender and to this flag, so they are joined before
    // either goes out of scope.
    stop = true;
    input.join();
    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
