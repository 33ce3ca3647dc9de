/*
 * Exercises single cues without a list or data module: each test builds its own cue, drives it
 * through setters, ticks or a stored tree, and checks what it then reports or writes. Timing tests
 * call prepareToFire once and then advance once per tick, passing null for both the manager and
 * the data module. Storage tests save a cue to a tree, change or damage a property, load the tree
 * into a second cue and compare what that one holds or saves again. Most tests are tables of cases
 * run in a loop, with a trace naming the case that failed.
 */
#include <gtest/gtest.h>

#include "cues/Cue.h"
#include "cues/CueList.h"
#include "cues/CueIdentifiers.h"

namespace
{
    /** A plain cue that notes the tick of its onFire and of each runStep. */
    struct ProbeCue : Cue
    {
        // Leaves out the base onFire but passes runStep on to Cue, so the base class still decides
        // when the action is done.
        void onFire (DataModule*) override                          { fireTicks.add (*clock); }
        bool runStep (CueListManager* m, DataModule* d) override    { stepTicks.add (*clock); return Cue::runStep (m, d); }

        // Must point at the test's tick counter before the first advance, as both overrides read
        // through it unchecked.
        int* clock = nullptr;
        juce::Array<int> fireTicks, stepTicks;
    };
}

TEST (Cue, StopRequestSetsBothFlagsAndWeakLinksSeeItGo)
{
    // One link through the base type and one through Cue itself, both declared outside the block
    // so that they outlive the cue.
    juce::WeakReference<ProcessorCue> processorLink;
    juce::WeakReference<Cue> viewLink;
    {
        Cue cue;
        processorLink = &cue;
        viewLink = &cue;
        EXPECT_FALSE (cue.isStopRequested());
        // Asked through the base link and read back through the cue. The cue was never fired, so a
        // stop request alone has to make the action count as done.
        processorLink->requestStop();
        EXPECT_TRUE (cue.isStopRequested());
        EXPECT_TRUE (cue.isActionDone());
    }
    EXPECT_EQ (processorLink.get(), nullptr);
    EXPECT_EQ (viewLink.get(), nullptr);
}

TEST (Cue, UidsFollowTheClockRuleCopiesGetNewOnesAndLoadsKeepTheStoredOne)
{
    // The clock is read on both sides of the construction because the cue reads it at an unknown
    // moment in between.
    const auto before = (juce::uint64) juce::Time::currentTimeMillis();
    Cue cue;
    const auto after = (juce::uint64) juce::Time::currentTimeMillis();

    // The clock plus 100000 plus less than 100000, kept to 32 bits.
    const auto offset = (juce::uint32) (cue.getUid() - (juce::uint32) (before + 100000));
    // The unsigned subtraction stays right when the sum has wrapped past 32 bits. If the clock
    // moved 2 ms, the largest possible offset is 2 + 99999 = 100001, and the bound is 100000 + 2 +
    // 1 = 100003.
    EXPECT_LT (offset, 100000u + (juce::uint32) (after - before) + 1u);

    cue.setName ("Intro");
    auto copy = cue.clone();
    EXPECT_NE (copy->getUid(), cue.getUid());
    EXPECT_EQ (copy->getName(), "Intro");
    EXPECT_FALSE (copy->hasParent());

    juce::ValueTree tree (IDs::QVCue);
    cue.saveToTree (tree);
    EXPECT_EQ ((juce::int64) tree[IDs::CueUid], (juce::int64) cue.getUid());

    // With expectStored false, expected is not looked at: a fresh uid can't be foretold, only that
    // it is not the stored 77.
    struct Case { const char* name; juce::var stored; bool freshUid; bool expectStored; juce::uint32 expected; };
    // 4000000000 is above the signed 32-bit range, so it would come back changed if read as a
    // signed int. 0x1000000ff needs 33 bits and keeps its low 32, which are 0xff. A missing uid
    // reads as 0 and is not replaced by a new one.
    const Case cases[] =
    {
        { "stored",         juce::var ((juce::int64) 4000000000ll), false, true,  4000000000u },
        { "beyond 32 bits", juce::var ((juce::int64) 0x1000000ffll), false, true,  0xffu },
        { "missing",        juce::var(),                             false, true,  0u },
        { "fresh",          juce::var ((juce::int64) 77),            true,  false, 0u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A ValueTree is a handle to shared data, so without a deep copy each case would change
        // the tree that the next one starts from.
        auto stored = tree.createCopy();

        // A void value stands for a property that is absent, so it is removed; setting it to void
        // would leave it present.
        if (c.stored.isVoid())
            stored.removeProperty (IDs::CueUid, nullptr);
        else
            stored.setProperty (IDs::CueUid, c.stored, nullptr);

        Cue loaded;
        loaded.loadFromTree (stored, c.freshUid);

        if (c.expectStored)
            EXPECT_EQ (loaded.getUid(), c.expected);
        else
            EXPECT_NE (loaded.getUid(), 77u);

        EXPECT_EQ (loaded.getName(), "Intro");
    }
}

TEST (Cue, WaitsAndTheActionAreCountedTickByTick)
{
    // Ticks are numbered from 1; 0 means never.
    struct Case { const char* name; juce::int64 pre, post; int stopAfterTick; int actsInTick; int lastActiveTick; };
    // The figures fit a tick of 50 ms with part ticks rounded up. A pre-wait of 120 takes three
    // ticks, so the action comes in the 4th; a post-wait of 1000 takes 20 ticks after the action
    // in tick 1, so the last active one is 21. A stop in the pre-wait drops the action but not the
    // waits: 2 + 2 ticks make 4, where the full run with its action takes 5.
    const Case cases[] =
    {
        { "no waits",                   0,    0, 0, 1, 1 },
        { "pre-wait 120",             120,    0, 0, 4, 4 },
        { "post-wait 1000",             0, 1000, 0, 1, 21 },
        { "pre 100, post 100",        100,  100, 0, 3, 5 },
        { "stopped in the pre-wait",  100,  100, 1, 0, 4 },
        { "post-wait 100",              0,  100, 0, 1, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int clock = 0;
        ProbeCue cue;
        cue.clock = &clock;
        cue.setPreWait (c.pre);
        cue.setPostWait (c.post);
        cue.prepareToFire (nullptr);
        EXPECT_TRUE (cue.isActive());

        int lastActive = 0;

        // The loop counts with the very variable the probe reads, so the noted ticks are these
        // numbers. 40 ticks go well past the longest case, 21, so a cue that stayed active too
        // long would show.
        for (clock = 1; clock <= 40; ++clock)
        {
            cue.advance (nullptr, nullptr);

            if (cue.isActive())
                lastActive = clock;

            // The request comes after the tick's advance and so first counts in the next tick. The
            // count starts at 1, so a stopAfterTick of 0 never matches.
            if (clock == c.stopAfterTick)
                cue.requestStop();
        }

        EXPECT_EQ (lastActive, c.lastActiveTick);

        if (c.actsInTick == 0)
        {
            EXPECT_TRUE (cue.fireTicks.isEmpty());
            EXPECT_TRUE (cue.stepTicks.isEmpty());
        }
        else
        {
            // Comparing whole arrays also proves that the action fired and stepped exactly once,
            // not just in the right tick.
            EXPECT_EQ (cue.fireTicks, juce::Array<int> ({ c.actsInTick }));
            EXPECT_EQ (cue.stepTicks, juce::Array<int> ({ c.actsInTick }));
        }

        EXPECT_FALSE (cue.isInPostWait());
    }
}

TEST (Cue, IsInPostWaitOnlyOnceTheActionIsDone)
{
    Cue cue;
    cue.setPreWait (100);
    cue.setPostWait (100);
    EXPECT_FALSE (cue.isInPostWait());     // never ran

    cue.prepareToFire (nullptr);
    // Ticks 1 and 2 use up the pre-wait, and the action runs in tick 3, after which the post-wait
    // shows at once. After tick 5 it is already over, although the timing table above still has
    // the same waits active in that tick.
    const bool expected[] = { false, false, true, true, false, false };   // after ticks 1 to 6

    for (int tick = 0; tick < 6; ++tick)
    {
        SCOPED_TRACE (tick + 1);
        cue.advance (nullptr, nullptr);
        EXPECT_EQ (cue.isInPostWait(), expected[tick]);
    }
}

TEST (Cue, NeedsRepaintConsumesRequestsExceptForTheNextCue)
{
    Cue next, other;
    next.setIsNextCue (true);

    // Asked three times because one true answer could also come from a single pending request; the
    // next cue has to keep answering true.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (next.needsRepaint());

    EXPECT_FALSE (other.needsRepaint());
    // Preparing to fire raises one request; the first query below takes it and the second finds
    // none.
    other.prepareToFire (nullptr);
    EXPECT_TRUE (other.needsRepaint());
    EXPECT_FALSE (other.needsRepaint());

    // The display name starts empty, falls back to the default name once that is set, and gives
    // way to the cue's own name.
    EXPECT_EQ (other.getDisplayName(), "");
    other.setDefaultName();
    EXPECT_EQ (other.getDisplayName(), "Generic Cue");
    other.setName ("Blackout");
    EXPECT_EQ (other.getDisplayName(), "Blackout");
}

TEST (Cue, TimesAreWrittenAsMinutesSecondsAndHundredthsWithHoursFromOneHourOnAndNoneBelowZero)
{
    struct Case { juce::int64 ms; const char* text; };
    // Hundredths are cut off, not rounded: 59999 ms stays 00:59:99, and the last 5 ms of 61005
    // vanish. 59 * 60000 + 59990 is the last hundredth before the hours field appears, and that
    // field is not padded to two digits.
    const Case cases[] =
    {
        { 0, "00:00:00" },
        { 700, "00:00:70" },
        { 1300, "00:01:30" },
        { 59999, "00:59:99" },
        { 61005, "01:01:00" },
        { 59 * 60000 + 59990, "59:59:99" },
        { 3600000, "1:00:00:00" },
        { 3600000 + 61005, "1:01:01:00" },
        { 10 * 3600000 + 5, "10:00:00:00" },
        { -1, "00:00:00" },             // runs as no time at all
        { -5000, "00:00:00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatCueTime (c.ms), juce::String (c.text)) << c.ms;
}

TEST (Cue, TheTriggerReadsItsBlockAndKeepsItsMessageWithoutOne)
{
    const juce::MidiMessage noteOn (0x91, 60, 100);

    struct Case { const char* name; juce::var block; juce::MidiMessage expected; bool active; };
    // What counts is whether the property is a binary block at all. A block that is too short
    // still loads the trigger, with a default message, while a string makes the load leave
    // everything as it was: message, inactive state and cue id.
    const Case cases[] =
    {
        { "three bytes", juce::var (juce::MemoryBlock (noteOn.getRawData(), 3)), noteOn, true },
        { "one byte",    juce::var (juce::MemoryBlock (noteOn.getRawData(), 1)), juce::MidiMessage(), true },
        { "empty",       juce::var (juce::MemoryBlock()),                        juce::MidiMessage(), true },
        { "no block",    juce::var ("not a block"),                              juce::MidiMessage::controllerEvent (2, 7, 1), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Cue cue;
        // A message unlike both the stored one and the default, so that a kept message can be told
        // from a replaced one.
        cue.getMidiTrigger().setMessage (juce::MidiMessage::controllerEvent (2, 7, 1));

        juce::ValueTree tree (IDs::MidiTrigger);
        tree.setProperty (IDs::active, true, nullptr);
        // One bit wider than 32, so a loaded trigger has to report the low part, 0xaabbccdd.
        tree.setProperty (IDs::cueId, (juce::int64) 0x1aabbccddll, nullptr);
        tree.setProperty (IDs::triggerMessage, c.block, nullptr);
        cue.getMidiTrigger().loadFromTree (tree);

        const auto& message = cue.getMidiTrigger().getMessage();
        // Compared as raw bytes, length included.
        EXPECT_EQ (juce::MemoryBlock (message.getRawData(), (size_t) message.getRawDataSize()),
                   juce::MemoryBlock (c.expected.getRawData(), (size_t) c.expected.getRawDataSize()));
        EXPECT_EQ (cue.getMidiTrigger().isActive(), c.active);
        EXPECT_EQ (cue.getMidiTrigger().getCueId(), c.active ? 0xaabbccddu : cue.getUid());
    }
}

TEST (Cue, TheTreeHoldsTheCommonPropertiesInOrderAndReadsBackTheSame)
{
    Cue cue;
    cue.setName ("Lights");
    cue.setNumber ("2.5");
    cue.setPreWait (1500);
    cue.setPostWait (250);
    cue.setDefaultName();
    cue.getMidiTrigger().setMessage (juce::MidiMessage (0xb0, 20, 127));
    cue.setMidiTriggerActive (true);

    juce::ValueTree tree (IDs::QVCue);
    cue.saveToTree (tree);

    const juce::Identifier order[] = { IDs::CueName, IDs::CueNumber, IDs::CueTypeId, IDs::CueUid, IDs::CuePostWait,
                                       IDs::CuePreWait, IDs::CueFadeTime, IDs::DefaultName };
    // Has to stop the test on a mismatch, since the loop below indexes order by the tree's own
    // count.
    ASSERT_EQ (tree.getNumProperties(), (int) std::size (order));

    for (int i = 0; i < tree.getNumProperties(); ++i)
        EXPECT_EQ (tree.getPropertyName (i), order[i]) << i;

    ASSERT_EQ (tree.getNumChildren(), 1);
    const auto trigger = tree.getChild (0);
    EXPECT_TRUE (trigger.hasType (IDs::MidiTrigger));
    EXPECT_EQ (trigger.getPropertyName (0), IDs::active);
    EXPECT_EQ (trigger.getPropertyName (1), IDs::cueId);
    EXPECT_EQ (trigger.getPropertyName (2), IDs::triggerMessage);
    EXPECT_EQ (trigger[IDs::triggerMessage].getBinaryData()->getSize(), 3u);

    Cue loaded;
    loaded.loadFromTree (tree, false);
    juce::ValueTree again (IDs::QVCue);
    loaded.saveToTree (again);
    // Compares properties and the trigger child in depth, so a value lost on loading or on saving
    // again shows here.
    EXPECT_TRUE (again.isEquivalentTo (tree));
    EXPECT_EQ (loaded.getDisplayName(), "Lights");
    EXPECT_EQ (loaded.getPreWait(), 1500);
}

#include "cues/CueFactory.h"

TEST (Cue, DamagedStoredTimesKindsAndIdsOfEveryKindReadAsMissing)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto huge = 1.0e300;
    // The largest double below 2^63 is 2^63 - 1024, which is the int64 maximum less 1023. Ids
    // expect a huge value to be held to that and then cut to 32 bits, which gives 2^32 - 1024 =
    // 4294966272.
    const auto lowBitsOfHuge = (juce::int64) (juce::uint32) (juce::uint64) (std::numeric_limits<juce::int64>::max() - 1023);

    // A tree of the kind with one property damaged, read, and written again.
    struct Case { int kind; const char* property; juce::var stored; juce::int64 written; };
    // Times are kept from 0 up to 86400000 ms, that bound included; outside it they become 0, not
    // the nearest limit. The upper time signature falls back to 4 instead of 0.
    const Case cases[] = {
        { 0,  "CuePreWait",       nan,                       0 },
        { 0,  "CuePreWait",       -5,                        0 },
        { 0,  "CuePreWait",       (juce::int64) 86400001,    0 },
        { 0,  "CuePreWait",       1500,                      1500 },
        { 0,  "CuePostWait",      huge,                      0 },
        { 0,  "CueFadeTime",      "soon",                    0 },
        { 0,  "CueFadeTime",      (juce::int64) 86400000,    86400000 },
        { 0,  "CueTypeId",        nan,                       0 },
        { 0,  "CueTypeId",        99,                        0 },
        { 0,  "CueUid",           nan,                       0 },
        { 0,  "CueUid",           (juce::int64) 4294967295,  4294967295 },
        { 18, "GlobalSnapshotId", nan,                       0 },
        { 18, "GlobalSnapshotId", huge,                      lowBitsOfHuge },
        { 17, "SnapshotId",       nan,                       0 },
        { 17, "PluginId",         huge,                      lowBitsOfHuge },
        { 20, "PluginId",         nan,                       0 },
        { 30, "mapId",            nan,                       0 },
        { 29, "viewSetId",        huge,                      lowBitsOfHuge },
        { 28, "workspaceId",      nan,                       0 },
        { 26, "ExternalCueId",    nan,                       0 },
        { 26, "ExternalListId",   huge,                      lowBitsOfHuge },
        { 26, "controlAction",    nan,                       0 },
        { 26, "controlAction",    5,                         5 },    // kept: it does nothing when run
        { 23, "outputId",         nan,                       0 },
        { 23, "MessageFormat",    nan,                       0 },
        { 22, "TimeSigUpper",     nan,                       4 },
        { 22, "TimeSigUpper",     huge,                      4 },
        { 31, "AudioFileDuration", nan,                      0 },
        { 31, "AudioFileDuration", -1,                       0 },
        { 31, "AudioFileDuration", (juce::int64) 86400001,   0 },
        { 31, "AudioFileDuration", 2500,                     2500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kind) + " " + c.property + " " + c.stored.toString());
        auto made = CueFactory::createCue (c.kind);
        ASSERT_NE (made, nullptr);
        juce::ValueTree tree (IDs::QVCue);
        // Saving a whole cue first gives a valid tree, so the one property set next is the only
        // damage.
        made->saveToTree (tree);
        tree.setProperty (c.property, c.stored, nullptr);

        auto loaded = CueFactory::createCue (c.kind);
        loaded->loadFromTree (tree, false);
        juce::ValueTree again (IDs::QVCue);
        loaded->saveToTree (again);
        EXPECT_EQ ((juce::int64) again[c.property], c.written);
        // The kind comes from the factory and has to survive a damaged stored type id.
        EXPECT_EQ (loaded->getTypeId(), c.kind);
    }

    // The trigger's own copy of the uid too.
    Cue cue;
    cue.getMidiTrigger().setMessage (juce::MidiMessage (0xb0, 20, 127));
    juce::ValueTree tree (IDs::QVCue);
    cue.saveToTree (tree);
    // The child handle shares its data with the tree, so this changes the tree itself. The cue's
    // own uid stays intact there, which shows that the trigger's 0 is not filled in from it.
    tree.getChildWithName (IDs::MidiTrigger).setProperty (IDs::cueId, nan, nullptr);
    Cue loaded;
    loaded.loadFromTree (tree, false);
    juce::ValueTree again (IDs::QVCue);
    loaded.saveToTree (again);
    EXPECT_EQ ((juce::int64) again.getChildWithName (IDs::MidiTrigger)[IDs::cueId], 0);
}
