/*
 * Feeds peak levels to meters and lets them fall again, without an audio device or a running
 * timer. A level set on a source goes to the meters registered for that channel, in an input list
 * or an output list; a callback on the updater then shrinks what they show. The two registrations
 * are separate, so a meter needs both to be fed and to decay. The updater's static calls work on
 * the instance that exists at the time. Tests call timerCallback directly, which makes the numbers
 * independent of time, and the last one repeats the path with a second thread.
 */
#include <gtest/gtest.h>

#include "engine/MeterSource.h"
#include "ui/MeterUpdater.h"

#include <thread>

namespace
{
    // Returns the very meter it was given, so the channel can be set inside the expression that
    // registers it.
    MeterSource::Meter& onChannel (MeterSource::Meter& m, int channel)
    {
        m.setChannel (channel);
        return m;
    }
}

TEST (MeterSource, KeepsTheHighestPeakUntilTheNextTick)
{
    MeterSource source;
    MeterSource::Meter meter;
    source.addOutputMeter (&meter);

    struct Step { float peak, shown; };

    // The last step lies above 1.0 and is expected back as 1.5, so levels are not clamped.
    for (auto s : { Step { 0.5f, 0.5f }, Step { 0.2f, 0.5f }, Step { 0.0f, 0.5f }, Step { 0.8f, 0.8f }, Step { 1.5f, 1.5f } })
    {
        SCOPED_TRACE (s.peak);
        source.setOutputLevel (0, s.peak);
        EXPECT_FLOAT_EQ (meter.getLevel(), s.shown);
    }

    // 2.0 is higher than the 1.5 held. A lower value would leave the maximum alone even if it did
    // reach this meter, and the check would prove nothing.
    source.setInputLevel (0, 2.0f);   // not an input meter
    EXPECT_FLOAT_EQ (meter.getLevel(), 1.5f);
}

// Meters a and b share channel 1, so delivery must go on after the first match.
TEST (MeterSource, TellsEveryMeterOfTheChannelAndNoOther)
{
    MeterSource source;
    MeterSource::Meter a, b, c, midi;
    source.addInputMeter (&onChannel (a, 1));
    source.addInputMeter (&onChannel (b, 1));
    source.addInputMeter (&onChannel (c, 0));
    source.addInputMeter (&onChannel (midi, 4096));

    source.setInputLevel (1, 0.3f);
    EXPECT_FLOAT_EQ (a.getLevel(), 0.3f);
    EXPECT_FLOAT_EQ (b.getLevel(), 0.3f);
    EXPECT_FLOAT_EQ (c.getLevel(), 0.0f);
    EXPECT_FLOAT_EQ (midi.getLevel(), 0.0f);

    source.setInputLevel (4096, 1.0f);   // a block that carried MIDI
    EXPECT_FLOAT_EQ (midi.getLevel(), 1.0f);
    EXPECT_FLOAT_EQ (a.getLevel(), 0.3f);

    source.setInputLevel (7, 0.9f);      // a channel without a meter
    EXPECT_FLOAT_EQ (c.getLevel(), 0.0f);
}

// One removeMeter call has to undo both registrations. The double add matters for that: a list
// holding the meter twice could lose one entry and still pass the later 0.9 on through the other.
TEST (MeterSource, AddsOnceAndRemovesFromBothLists)
{
    MeterSource source;
    MeterSource::Meter meter, other;
    source.addInputMeter (&meter);
    source.addInputMeter (&meter);
    source.addInputMeter (nullptr);
    source.addOutputMeter (&meter);
    source.removeMeter (&other);   // never added: nothing happens

    source.setInputLevel (0, 0.4f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.4f);

    source.removeMeter (&meter);
    source.setInputLevel (0, 0.9f);
    source.setOutputLevel (0, 0.9f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.4f);

    source.addOutputMeter (&meter);
    source.clearMeters();
    source.setOutputLevel (0, 0.9f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.4f);
}

//==============================================================================
TEST (MeterUpdater, DecaysEachTickAndEndsAtExactlyZero)
{
    // A tick multiplies the level by the meter's decay, 0.85 unless set: 1.0, 0.85, 0.7225. A
    // level that falls below 0.0001 becomes 0, which is why the end is compared exactly and not
    // with a float tolerance.
    MeterUpdater updater;
    MeterSource source;
    MeterSource::Meter meter;
    source.addOutputMeter (&meter);
    MeterUpdater::addMeter (&meter);

    source.setOutputLevel (0, 1.0f);
    updater.timerCallback();
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.85f);
    updater.timerCallback();
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.7225f);

    source.setOutputLevel (0, 0.5f);   // lower than shown: no change
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.7225f);

    // 0.85^n first falls below 0.0001 at n = 57; that tick gives exactly 0.
    for (int tick = 3; tick <= 56; ++tick)
        updater.timerCallback();

    // The 2 ticks above and 54 in the loop make 56 and leave about 0.00011; one more would give
    // about 0.000095, which is under the limit.
    EXPECT_GT (meter.getLevel(), 0.0001f);
    updater.timerCallback();
    EXPECT_EQ (meter.getLevel(), 0.0f);

    meter.setDecay (0.5f);
    source.setOutputLevel (0, 1.0f);
    updater.timerCallback();
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.5f);

    MeterUpdater::removeMeter (&meter);
}

// A deleted meter must be noticed by the updater itself. The count is 2 before the deletion and 1
// after the next tick; what it reads in between is not pinned.
TEST (MeterUpdater, RegistersOnceAndSkipsMetersThatAreGone)
{
    MeterUpdater updater;
    EXPECT_EQ (MeterUpdater::getInstance(), &updater);

    MeterSource::Meter kept;
    auto gone = std::make_unique<MeterSource::Meter>();
    MeterUpdater::addMeter (&kept);
    MeterUpdater::addMeter (&kept);
    MeterUpdater::addMeter (nullptr);
    MeterUpdater::addMeter (gone.get());
    EXPECT_EQ (updater.getNumMeters(), 2);

    gone.reset();   // deleted without removeMeter
    kept.setLevel (1.0f);
    updater.timerCallback();
    EXPECT_FLOAT_EQ (kept.getLevel(), 0.85f);
    EXPECT_EQ (updater.getNumMeters(), 1);

    MeterSource::Meter never;
    MeterUpdater::removeMeter (&never);
    MeterUpdater::removeMeter (&kept);
    EXPECT_EQ (updater.getNumMeters(), 0);
    updater.timerCallback();
    EXPECT_FLOAT_EQ (kept.getLevel(), 0.85f);   // no longer ticked
}

// The inner block ends the updater's life early, so the static calls can be tried both before an
// instance exists and after it has gone.
TEST (MeterUpdater, RunsOnlyWhileSwitchedOn)
{
    MeterUpdater::setRunning (true);   // no updater yet: nothing to do

    {
        MeterUpdater updater;
        EXPECT_FALSE (updater.isTimerRunning());
        MeterUpdater::setRunning (true);
        EXPECT_TRUE (updater.isTimerRunning());
        EXPECT_EQ (updater.getTimerInterval(), MeterUpdater::intervalMs);
        MeterUpdater::setRunning (false);   // as while a project loads
        EXPECT_FALSE (updater.isTimerRunning());
    }

    EXPECT_EQ (MeterUpdater::getInstance(), nullptr);
    MeterSource::Meter meter;
    MeterUpdater::addMeter (&meter);   // after shutdown: ignored, no crash
}

// The source's lists and the meters' levels are shared by two threads: one sends levels while the
// other edits the lists and ticks.
TEST (MeterStress, LevelsFromAnAudioThreadWhileTheUpdaterDecaysAndViewsComeAndGo)
{
    MeterUpdater updater;
    MeterSource source;
    MeterSource::Meter left, right, midi;
    left.setChannel (0);
    right.setChannel (1);
    midi.setChannel (4096);
    source.addOutputMeter (&left);
    source.addOutputMeter (&right);
    source.addInputMeter (&midi);
    MeterUpdater::addMeter (&left);
    MeterUpdater::addMeter (&right);
    MeterUpdater::addMeter (&midi);

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        for (int block = 0; block < 200000; ++block)
        {
            source.setOutputLevel (0, 0.25f);
            source.setOutputLevel (1, (block % 100) == 0 ? 1.0f : 0.1f);
            source.setInputLevel (4096, 1.0f);
        }

        done = true;
    });

    int ticks = 0;

    while (! done.load() && ticks < 100000)
    {
        ++ticks;
        updater.timerCallback();

        // A view that opens and closes a meter of its own while audio runs.
        MeterSource::Meter transient;
        // Channel 1 is being fed by the audio thread, so a level can arrive while this entry is
        // added or removed. Both removals come before the end of the pass, where the meter is
        // destroyed.
        transient.setChannel (1);
        source.addOutputMeter (&transient);
        MeterUpdater::addMeter (&transient);
        MeterUpdater::removeMeter (&transient);
        source.removeMeter (&transient);

        for (auto* m : { &left, &right, &midi })
        {
            // The levels sent are 0.1, 0.25 and 1.0 and decay only lowers them, so a value outside
            // 0 to 1 could not come from correct updates.
            const auto l = m->getLevel();
            ASSERT_TRUE (l >= 0.0f && l <= 1.0f) << l;
        }
    }

    audio.join();

    // The lists came through whole: the same meters still get their channels.
    EXPECT_EQ (updater.getNumMeters(), 3);
    source.setOutputLevel (0, 0.25f);
    source.setInputLevel (4096, 1.0f);
    EXPECT_GE (left.getLevel(), 0.25f);
    EXPECT_FLOAT_EQ (midi.getLevel(), 1.0f);

    // 100 ticks are more than the 57 that even a level of 1.0 takes to reach 0, so the exact
    // comparisons hold.
    for (int i = 0; i < 100; ++i)
        updater.timerCallback();

    EXPECT_EQ (left.getLevel(), 0.0f);
    EXPECT_EQ (right.getLevel(), 0.0f);
    EXPECT_EQ (midi.getLevel(), 0.0f);
}
