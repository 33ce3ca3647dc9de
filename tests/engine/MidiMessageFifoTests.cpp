/*
 * Checks a ring of waiting MIDI messages that one thread fills and another empties. It holds at
 * most 1023; a push into a full ring is refused and reported, leaving the waiting messages alone.
 * Messages come out in order, either into a MidiMessage or into a MidiBuffer at a chosen position.
 * The helpers build messages from a number, so a reader can work out what it should have received
 * and spot loss, reordering or damage.
 */
#include <gtest/gtest.h>

#include "common/AllocationCounter.h"
#include "engine/MidiMessageFifo.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // A short message that carries a number in its timestamp and, partly, in its bytes.
    juce::MidiMessage numbered (int n)
    {
        // The low 7 bits go into the value, bits 3 to 9 into the controller and bits 7 to 10 into
        // the channel. For n = 1000 that is channel 8, controller 125, value 104. The bytes repeat
        // after 2048 numbers; the timestamp tells those apart.
        auto m = juce::MidiMessage::controllerEvent (1 + (n >> 7) % 16, (n >> 3) & 127, n & 127);
        m.setTimeStamp ((double) n);
        return m;
    }

    // The pattern starts at n and climbs by one per byte, so shifted or cut data shows. The mask
    // keeps each byte below 0x80, as system-exclusive data requires.
    juce::MidiMessage longSysex (int n, int length)
    {
        std::vector<juce::uint8> data ((size_t) length);
        for (int i = 0; i < length; ++i)
            data[(size_t) i] = (juce::uint8) ((n + i) & 0x7f);

        auto m = juce::MidiMessage::createSysExMessage (data.data(), length);
        m.setTimeStamp ((double) n);
        return m;
    }

    // Comparing the timestamps exactly is sound here, since doubles hold these whole numbers
    // without rounding.
    bool sameMessage (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        return a.getRawDataSize() == b.getRawDataSize()
            && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0
            && a.getTimeStamp() == b.getTimeStamp();
    }
}

TEST (MidiMessageFifo, KeepsAtMost1023Pending)
{
    struct Case { int pushed; int pending; };
    // The rows sit on both sides of the limit: push number 1024 already changes nothing.
    for (auto c : { Case { 0, 0 }, Case { 1, 1 }, Case { 1023, 1023 }, Case { 1024, 1023 }, Case { 5000, 1023 } })
    {
        SCOPED_TRACE (c.pushed);
        MidiMessageFifo fifo;
        for (int i = 0; i < c.pushed; ++i)
            fifo.push (juce::MidiMessage::noteOn (1, 60, 0.5f));
        EXPECT_EQ (fifo.numReady(), c.pending);
    }
}

TEST (MidiMessageFifo, FullRingDropsTheNewMessageAndKeepsThePendingOnes)
{
    MidiMessageFifo fifo;
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE (fifo.push (numbered (i)));

    EXPECT_FALSE (fifo.push (numbered (5000)));
    EXPECT_EQ (fifo.numReady(), 1023);

    juce::MidiMessage out;
    ASSERT_TRUE (fifo.pop (out));
    EXPECT_TRUE (sameMessage (out, numbered (0)));

    // One slot freed: exactly one more fits.
    EXPECT_TRUE (fifo.push (numbered (1023)));
    EXPECT_FALSE (fifo.push (numbered (5001)));

    // These are the 1022 messages left from the first fill and then number 1023; the refused 5000
    // and 5001 must not turn up.
    for (int i = 1; i <= 1023; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (fifo.pop (out));
        EXPECT_TRUE (sameMessage (out, numbered (i)));
    }

    EXPECT_EQ (fifo.numReady(), 0);
}

TEST (MidiMessageFifo, EmptyRingHandsOutNothing)
{
    MidiMessageFifo fifo;
    // Preset to a recognisable message, to show that a failed pop leaves its target untouched.
    auto out = juce::MidiMessage::noteOn (3, 64, 0.25f);

    EXPECT_FALSE (fifo.pop (out));
    EXPECT_TRUE (sameMessage (out, juce::MidiMessage::noteOn (3, 64, 0.25f)));

    juce::MidiBuffer buffer;
    EXPECT_FALSE (fifo.pop (buffer, 0));
    EXPECT_TRUE (buffer.isEmpty());
    EXPECT_EQ (fifo.numReady(), 0);
}

TEST (MidiMessageFifo, KeepsOrderAcrossTheWrap)
{
    MidiMessageFifo fifo;
    juce::MidiMessage out;

    // 1500 single round trips leave both indices at 476.
    for (int i = 0; i < 1500; ++i)
    {
        ASSERT_TRUE (fifo.push (numbered (i)));
        ASSERT_TRUE (fifo.pop (out));
        ASSERT_TRUE (sameMessage (out, numbered (i)));
    }
    EXPECT_EQ (fifo.numReady(), 0);

    // A full ring that now straddles the end of the slot array.
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE (fifo.push (numbered (i)));
    // From index 476 the 1023 messages take 548 slots up to the end and 475 more from the start.
    // The limit must be the same there.
    EXPECT_FALSE (fifo.push (numbered (9999)));
    EXPECT_EQ (fifo.numReady(), 1023);

    for (int i = 0; i < 1023; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (fifo.pop (out));
        EXPECT_TRUE (sameMessage (out, numbered (i)));
        // After i + 1 pops 1023 - (i + 1) remain, which reaches 0 in the last pass.
        EXPECT_EQ (fifo.numReady(), 1022 - i);
    }
}

TEST (MidiMessageFifo, CarriesLongSystemExclusiveIntact)
{
    MidiMessageFifo fifo;
    juce::MidiMessage out;

    // Long and short messages through the same slots, in both directions of size.
    for (int round = 0; round < 3; ++round)
    {
        // 700 stays below the limit, so no push may fail. Later rounds reuse slots with other
        // sizes: counted from the first slot used, slot 378 holds 83 data bytes in round one and a
        // short message in round three.
        for (int i = 0; i < 700; ++i)
            ASSERT_TRUE (fifo.push (i % 3 == 0 ? longSysex (i, 5 + i % 300) : numbered (i)));

        for (int i = 0; i < 700; ++i)
        {
            SCOPED_TRACE (i);
            ASSERT_TRUE (fifo.pop (out));
            EXPECT_TRUE (sameMessage (out, i % 3 == 0 ? longSysex (i, 5 + i % 300) : numbered (i)));
        }
    }
}

TEST (MidiMessageFifo, PopsIntoAMidiBufferAtTheGivenPosition)
{
    MidiMessageFifo fifo;
    fifo.push (juce::MidiMessage::noteOn (2, 61, (juce::uint8) 100));
    fifo.push (longSysex (7, 40));
    fifo.push (juce::MidiMessage::midiClock());

    juce::MidiBuffer buffer;
    while (fifo.numReady() >= 1)
        fifo.pop (buffer, 17);

    std::vector<juce::MidiMessage> events;
    for (const auto meta : buffer)
    {
        // Events at one position keep the order in which they were added, so the checks below also
        // prove the order of the pops.
        EXPECT_EQ (meta.samplePosition, 17);
        events.push_back (meta.getMessage());
    }

    ASSERT_EQ (events.size(), 3u);
    EXPECT_TRUE (events[0].isNoteOn());
    EXPECT_EQ (events[0].getNoteNumber(), 61);
    EXPECT_TRUE (events[1].isSysEx());
    EXPECT_EQ (events[1].getSysExDataSize(), 40);
    EXPECT_TRUE (events[2].isMidiClock());
}

TEST (MidiMessageFifo, ShortMessagesPassWithoutAllocating)
{
    MidiMessageFifo fifo;
    juce::MidiBuffer buffer;
    // Reserved before counting starts, so that growth of the buffer is not blamed on the ring.
    buffer.ensureSize (4096);

    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);
    const auto controller = juce::MidiMessage::controllerEvent (1, 7, 100);
    juce::MidiMessage out;

    AllocationCounter::reset();
    {
        AllocationCounter::ScopedCounting counting;
        for (int i = 0; i < 200; ++i)
        {
            fifo.push (noteOn);
            fifo.push (controller);
            // Takes the note and leaves the controller for the buffer, so each pass ends with an
            // empty ring and out ends as a note-on.
            fifo.pop (out);
            fifo.pop (buffer, i);
        }
    }
    EXPECT_EQ (AllocationCounter::getCount(), 0);
    EXPECT_TRUE (out.isNoteOn());
}

// One writer and one reader thread, as the MIDI input thread and the audio thread
// use it: every message arrives once and in order, or the writer saw it dropped.
TEST (MidiMessageFifoStress, EveryMessageArrivesInOrderOrIsCountedDropped)
{
    constexpr int total = 200000;
    MidiMessageFifo fifo;

    // Written by the writer thread alone and read only after the join, so it needs no lock.
    std::vector<char> dropped ((size_t) total, 0);
    std::vector<int> received;
    received.reserve ((size_t) total);
    std::atomic<bool> writerDone { false };
    std::atomic<bool> corrupted { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < total; ++i)
        {
            const auto m = (i % 101 == 0) ? longSysex (i, 20) : numbered (i);
            if (! fifo.push (m))
                dropped[(size_t) i] = 1;

            if (i % 4096 == 0)
                std::this_thread::yield();   // let the ring fill up now and then
        }
        writerDone = true;
    });

    std::thread reader ([&]
    {
        juce::MidiMessage out;
        for (;;)
        {
            // Must be read before the emptiness check. Read afterwards, the writer could push its
            // last messages and set the flag in between, and the reader would leave with them
            // still waiting.
            const bool done = writerDone.load();
            if (fifo.numReady() < 1)
            {
                if (done)
                    break;
                std::this_thread::yield();
                continue;
            }

            while (fifo.numReady() >= 1)
            {
                fifo.pop (out);
                // The timestamp carries the number, from which the expected message is rebuilt and
                // compared.
                const auto n = (int) out.getTimeStamp();
                const auto expected = (n % 101 == 0) ? longSysex (n, 20) : numbered (n);
                if (n < 0 || n >= total || ! sameMessage (out, expected))
                    corrupted = true;
                received.push_back (n);
            }
        }
    });

    writer.join();
    reader.join();

    EXPECT_FALSE (corrupted.load());
    EXPECT_EQ (fifo.numReady(), 0);

    size_t next = 0;
    for (int i = 0; i < total; ++i)
    {
        const bool arrived = next < received.size() && received[next] == i;
        if (arrived)
            ++next;

        // Exactly one of arrived and dropped must hold. If 7 was dropped, received runs 6, 8: at i
        // = 7 nothing matches and the mark explains it. A repeated or misplaced number blocks the
        // match and shows up as a loss.
        if (arrived == (dropped[(size_t) i] != 0))
        {
            ADD_FAILURE() << "message " << i << (arrived ? " arrived although dropped" : " lost");
            break;
        }
    }
    EXPECT_EQ (next, received.size());
}
