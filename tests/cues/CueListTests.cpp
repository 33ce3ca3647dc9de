// Cue lists on a real data module: GO and the next cue, MIDI triggers and MIDI Show
// Control from a MIDI input node fed on a thread of its own, the duplicate check.

#include "app/DataModuleTestRig.h"

#include "cues/CueListManager.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiTrigger.h"

#include <thread>

using namespace DataModuleTestRig;

namespace
{
    /** A plain cue that counts its firings and its action steps. */
    struct CountingCue : Cue
    {
        void prepareToFire (DataModule* d) override                 { ++timesFired; Cue::prepareToFire (d); }
        bool runStep (CueListManager* m, DataModule* d) override    { ++steps; return Cue::runStep (m, d); }

        int timesFired = 0, steps = 0;
    };

    // The name is set to the number so that nameOf() can be compared with the tables. The cast
    // holds because addSubCue() returns the cue just handed over, which was made as a CountingCue.
    CountingCue* addCue (CueGroup& parent, const juce::String& number)
    {
        auto cue = std::make_unique<CountingCue>();
        cue->setNumber (number);
        cue->setName (number);
        return static_cast<CountingCue*> (parent.addSubCue (std::move (cue), -1, false));
    }

    // With stepInto false, one GO fires the group with all its cues. With true, GO fires the
    // group's plain cues, and its child groups then take one GO each.
    CueGroup* addGroup (CueGroup& parent, const juce::String& number, bool stepInto)
    {
        auto group = std::make_unique<CueGroup>();
        group->setNumber (number);
        group->setName (number);
        group->setGroupMode (stepInto);
        return static_cast<CueGroup*> (parent.addSubCue (std::move (group), -1, false));
    }

    juce::String nameOf (const Cue* cue)     { return cue != nullptr ? cue->getName() : juce::String ("none"); }

    /** The MIDI input a list listens to, fed from a thread as the port's thread does. */
    struct MidiRig : Rig
    {
        // The manager's own ticking is stopped so that queued MIDI is handled only when a test
        // calls tickAllLists(). The input's id 10 is what the tests pass to
        // setMidiTriggerDevice().
        MidiRig()
        {
            manager().stopRunning();
            input = dm->getMidiHandler().addInputDevice (-1, 10, "Keys", true);
        }

        CueListManager& manager() const     { return *dm->getCueListManager(); }

        // Joins the thread before returning, so the messages have been handed over by then and the
        // next tick finds them waiting. A test can rely on that order without sleeping.
        void sendFromInputThread (std::vector<juce::MidiMessage> messages)
        {
            std::thread ([this, messages] { for (auto& m : messages) input->handleIncomingMidiMessage (nullptr, m); }).join();
        }

        // Builds a message from raw bytes, the framing 0xf0 and 0xf7 included. JUCE copies the
        // data, so the local vector may go.
        static juce::MidiMessage msc (std::initializer_list<int> bytes)
        {
            std::vector<juce::uint8> data;

            for (auto b : bytes)
                data.push_back ((juce::uint8) b);

            return juce::MidiMessage (data.data(), (int) data.size());
        }

        MidiInputDevice* input = nullptr;
    };

    using CueListTest = SettingsFolderTest;
}

// After the last cue there is no next one, and a GO without a next cue begins at the top: the
// fourth GO fires A again.
TEST (CueList, GoFiresTheNextCueAndStartsAgainAtTheTopAfterTheEnd)
{
    CueList list;
    addCue (list, "A");
    addCue (list, "B");
    addCue (list, "C");

    const char* expected[][2] = { { "A", "B" }, { "B", "C" }, { "C", "none" }, { "A", "B" } };

    for (auto& step : expected)
    {
        list.goNext();
        EXPECT_EQ (nameOf (list.getCurrentCue()), step[0]);
        EXPECT_EQ (nameOf (list.getNextCue()), step[1]);
        EXPECT_TRUE (list.getCurrentCue()->isCurrentCue());
        // The flag is handed out once per change: the first call returns and resets it, the second
        // finds it cleared.
        EXPECT_TRUE (list.consumeNextCueChanged());
        EXPECT_FALSE (list.consumeNextCueChanged());
    }

    EXPECT_EQ (static_cast<CountingCue*> (list.findCueByNumber ("A"))->timesFired, 2);
    EXPECT_FALSE (list.findCueByNumber ("C")->isCurrentCue());
    EXPECT_TRUE (list.findCueByNumber ("B")->isNextCue());
}

// One list holds both kinds of group, so a single run of GOs passes from one to the other and out
// again.
TEST (CueList, GoOverGroupsFiresAllOrStepsIntoTheChildGroups)
{
    // G1 fires with its cues; S steps into its groups one GO at a time.
    CueList list;
    auto* g1 = addGroup (list, "G1", false);
    auto* a1 = addCue (*g1, "a1");
    auto* a2 = addCue (*g1, "a2");
    addGroup (list, "G2", false);
    auto* s = addGroup (list, "S", true);
    auto* x = addCue (*s, "x");
    auto* t1 = addGroup (*s, "T1", false);
    auto* t1cue = addCue (*t1, "t1");
    addGroup (*s, "T2", false);
    addCue (list, "Z");

    struct Step { const char* fired; const char* next; };
    // Six GOs in order. G1 takes a1 and a2 with it, so G2 is next, not a1. S fires x and makes T1
    // next; once its last child group T2 has fired, GO leaves S for Z.
    const Step steps[] = { { "G1", "G2" }, { "G2", "S" }, { "S", "T1" }, { "T1", "T2" }, { "T2", "Z" }, { "Z", "none" } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.fired);
        list.goNext();
        EXPECT_EQ (nameOf (list.getCurrentCue()), step.fired);
        EXPECT_EQ (nameOf (list.getNextCue()), step.next);

        if (juce::String (step.fired) == "G1")
        {
            EXPECT_EQ (a1->timesFired, 1);
            EXPECT_EQ (a2->timesFired, 1);
        }

        if (juce::String (step.fired) == "S")
        {
            // Stepping in fires only what lies directly in S; the cue in T1 waits for T1's own GO.
            EXPECT_EQ (x->timesFired, 1);
            EXPECT_FALSE (t1->isActive());
            EXPECT_EQ (t1cue->timesFired, 0);
        }
    }

    EXPECT_EQ (t1cue->timesFired, 1);

    // S as the last cue: after T2 nothing is next.
    CueList last;
    auto* only = addGroup (last, "S", true);
    addGroup (*only, "T1", false);
    last.goNext();
    last.goNext();
    EXPECT_EQ (nameOf (last.getCurrentCue()), "T1");
    EXPECT_EQ (last.getNextCue(), nullptr);
}

// Covers moving the next cue without firing, firing the cue above the current one, and what is
// left when the next cue is deleted.
TEST (CueList, StepsMoveTheNextCueAmongSiblingsAndFirePreviousFiresTheCueAbove)
{
    CueList empty;
    EXPECT_FALSE (empty.stepNextUp());
    EXPECT_FALSE (empty.stepNextDown());
    empty.goNext();
    empty.firePrevious();
    EXPECT_EQ (empty.getCurrentCue(), nullptr);

    CueList list;
    auto* a = addCue (list, "A");
    auto* b = addCue (list, "B");
    auto* c = addCue (list, "C");
    addCue (list, "D");

    // With no next cue chosen, stepping up begins at the bottom of the list, at D.
    EXPECT_TRUE (list.stepNextUp());
    EXPECT_EQ (nameOf (list.getNextCue()), "D");
    EXPECT_TRUE (list.stepNextUp());
    EXPECT_EQ (nameOf (list.getNextCue()), "C");
    EXPECT_TRUE (list.stepNextDown());
    EXPECT_TRUE (list.getNextCue()->isNextCue());
    EXPECT_FALSE (c->isNextCue());
    EXPECT_FALSE (list.stepNextDown());      // D is the last
    list.selectFirstCueAsNext();
    EXPECT_EQ (list.getNextCue(), a);
    EXPECT_FALSE (list.stepNextUp());

    list.goNext();
    list.goNext();
    list.goNext();
    EXPECT_EQ (list.getCurrentCue(), c);
    const auto bFired = static_cast<CountingCue*> (b)->timesFired;
    // C is current, so B above it fires again and C becomes next. A GO afterwards would repeat C.
    list.firePrevious();
    EXPECT_EQ (list.getCurrentCue(), b);
    EXPECT_EQ (static_cast<CountingCue*> (b)->timesFired, bFired + 1);
    EXPECT_EQ (list.getNextCue(), c);

    // The steps neither enter nor leave groups.
    auto* g = addGroup (list, "G", false);
    auto* inner = addCue (*g, "i1");
    addCue (*g, "i2");
    // i1 is the first cue of G and i2 the last, so stepping up from i1 and down from i2 both fail
    // instead of reaching G or its neighbours.
    list.setNextCue (inner);
    EXPECT_FALSE (list.stepNextUp());
    EXPECT_TRUE (list.stepNextDown());
    EXPECT_FALSE (list.stepNextDown());

    // A deleted next cue leaves none; GO starts at the top again.
    list.setNextCue (c);
    list.removeSubCueObject (c, true);
    EXPECT_EQ (list.getNextCue(), nullptr);
    // B is still the current cue here, yet GO does not go on from it: without a next cue it begins
    // at A.
    list.goNext();
    EXPECT_EQ (list.getCurrentCue(), a);
}

// Each row goes through a real list and tick, then through the bare comparison. Controller values
// must match, note velocities need not, and a note on with velocity 0 counts as a note off, as the
// MIDI standard has it.
TEST (CueList, FiringByMidiFollowsTheTriggersMessages)
{
    struct Case { const char* name; juce::MidiMessage trigger; juce::MidiMessage received; bool fires; };
    const Case cases[] =
    {
        { "controller, same value",     juce::MidiMessage (0xb0, 0x14, 0x7f), juce::MidiMessage (0xb0, 0x14, 0x7f), true },
        { "controller, other value",    juce::MidiMessage (0xb0, 0x14, 0x7f), juce::MidiMessage (0xb0, 0x14, 0x00), false },
        { "controller, other channel",  juce::MidiMessage (0xb0, 0x14, 0x7f), juce::MidiMessage (0xb1, 0x14, 0x7f), false },
        { "note on, any velocity",      juce::MidiMessage (0x90, 60, 100),    juce::MidiMessage (0x90, 60, 1),      true },
        { "note on, other note",        juce::MidiMessage (0x90, 60, 100),    juce::MidiMessage (0x90, 61, 100),    false },
        { "note on, velocity 0",        juce::MidiMessage (0x90, 60, 100),    juce::MidiMessage (0x90, 60, 0),      false },
        { "note off by velocity 0",     juce::MidiMessage (0x80, 60, 64),     juce::MidiMessage (0x90, 60, 0),      true },
        { "note off",                   juce::MidiMessage (0x80, 60, 64),     juce::MidiMessage (0x80, 60, 0),      true },
        { "program change",             juce::MidiMessage (0xc2, 5),          juce::MidiMessage (0xc2, 5),          true },
        { "program change, other",      juce::MidiMessage (0xc2, 5),          juce::MidiMessage (0xc2, 6),          false },
        { "sysex, same bytes",          MidiRig::msc ({ 0xf0, 0x43, 1, 2, 3, 0xf7 }), MidiRig::msc ({ 0xf0, 0x43, 1, 2, 3, 0xf7 }), true },
        { "sysex, other bytes",         MidiRig::msc ({ 0xf0, 0x43, 1, 2, 3, 0xf7 }), MidiRig::msc ({ 0xf0, 0x43, 1, 2, 4, 0xf7 }), false },
        { "sysex, longer",              MidiRig::msc ({ 0xf0, 0x43, 1, 2, 0xf7 }),    MidiRig::msc ({ 0xf0, 0x43, 1, 2, 3, 0xf7 }), false },
        { "unlearned",                  juce::MidiMessage(),                  juce::MidiMessage(),                  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CueList list;
        auto* cue = addCue (list, "1");
        cue->getMidiTrigger().setMessage (c.trigger);
        cue->setMidiTriggerActive (true);

        // This call only queues the message; the cue fires in the tick after it.
        list.handleIncomingMidiMessage (nullptr, c.received);
        list.tick (nullptr);
        EXPECT_EQ (cue->timesFired, c.fires ? 1 : 0);
        EXPECT_EQ (CueList::triggerMatches (c.trigger, c.received, true), c.fires);

        // The cue lists' comparison agrees with the shared one wherever that one can
        // tell notes on from notes off and reads system-exclusive messages at all.
        const bool mended = c.received.isNoteOn (true) && c.received.getVelocity() == 0;

        // Left out are the system-exclusive triggers, among them the unlearned one, since JUCE's
        // default message is an empty system-exclusive, and the two rows that receive a note on
        // with velocity 0. Only isNoteOn (true) reports those as note ons at all.
        if (! c.trigger.isSysEx() && ! mended && c.trigger.getRawDataSize() > 1)
        {
            EXPECT_EQ (matchMidiTrigger (c.trigger, c.received, false, true), c.fires);
        }
    }
}

namespace
{
    /** A triggered cue that runs a hook at each firing, inside the tick that fires it. */
    struct HookedCue : CountingCue
    {
        // The hook runs after the firing has been counted and while the tick is still under way,
        // so a hook that blocks holds the tick up.
        void prepareToFire (DataModule* d) override
        {
            CountingCue::prepareToFire (d);

            if (onFiring)
                onFiring();
        }

        std::function<void()> onFiring;
    };

    HookedCue* addTriggeredCue (CueList& list, const juce::MidiMessage& trigger)
    {
        auto* cue = static_cast<HookedCue*> (list.addSubCue (std::make_unique<HookedCue>(), -1, false));
        cue->getMidiTrigger().setMessage (trigger);
        cue->setMidiTriggerActive (true);
        return cue;
    }

    // Spins until the stage is reached, but for ten seconds at most, so that a stuck thread cannot
    // hang the run. It does not tell which of the two happened; the caller has to look at the
    // stage.
    void waitFor (const std::atomic<int>& stage, int wanted)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (stage.load() < wanted && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
    }
}

// A tick that went on as long as messages arrive might never return. Two senders check that it
// doesn't: one refills the ring in the middle of a tick, the other keeps sending throughout.
TEST (CueList, ATickTakesOnlyTheMidiWaitingWhenItBeganWhateverArrivesMeanwhile)
{
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);

    // Ten notes wait; at the first firing the sender fills the ring again and the tick
    // goes on only once it has.
    {
        CueList list;
        auto* cue = addTriggeredCue (list, note);
        std::atomic<int> stage { 0 };

        // The stages tie the two threads together: 1 means that ten notes wait, 2 that the tick
        // has fired the first of them, 3 that the ring has been refilled.
        std::thread sender ([&]
        {
            for (int i = 0; i < 10; ++i)
                list.handleIncomingMidiMessage (nullptr, note);

            stage = 1;
            waitFor (stage, 2);

            // Twice the capacity is more than the ring can take, so it is surely full afterwards;
            // the surplus is dropped.
            for (int i = 0; i < 2 * MidiMessageFifo::capacity; ++i)
                list.handleIncomingMidiMessage (nullptr, note);

            stage = 3;
        });

        waitFor (stage, 1);
        ASSERT_EQ (stage.load(), 1);
        cue->onFiring = [&]
        {
            // Only the first firing waits for the sender. By the later ones the stage is 3, and
            // they pass straight through.
            if (stage.load() == 1)
            {
                stage = 2;
                waitFor (stage, 3);
            }
        };

        list.tick (nullptr);
        sender.join();
        EXPECT_EQ (cue->timesFired, 10);

        // What came meanwhile waits for the next tick: the ring's 1023, less the 9 still
        // waiting when the sender filled it.
        list.tick (nullptr);
        // At the refill one note had been taken and 9 still waited, so 1023 - 9 = 1014 new ones
        // fitted. With the first ten that makes 1024 firings; the third tick finds nothing more.
        EXPECT_EQ (cue->timesFired, 10 + MidiMessageFifo::capacity - 1 - 9);
        list.tick (nullptr);
        EXPECT_EQ (cue->timesFired, 10 + MidiMessageFifo::capacity - 1 - 9);
    }

    // A sender that keeps the ring full all along: every tick returns, with at most a
    // ringful taken.
    {
        CueList list;
        auto* cue = addTriggeredCue (list, note);
        std::atomic<bool> stop { false };
        std::atomic<int> sent { 0 };

        std::thread sender ([&]
        {
            // The sender also ends by itself after 20 seconds, should stop never be set.
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;

            while (! stop.load() && juce::Time::getMillisecondCounter() < deadline)
            {
                list.handleIncomingMidiMessage (nullptr, note);
                ++sent;
            }
        });

        // Ticking begins once a full capacity of notes has been sent, so that the first tick
        // already meets a full ring.
        while (sent.load() < MidiMessageFifo::capacity)
            std::this_thread::yield();

        for (int t = 0; t < 20; ++t)
        {
            SCOPED_TRACE (t);
            const auto before = cue->timesFired;
            list.tick (nullptr);
            EXPECT_LE (cue->timesFired - before, MidiMessageFifo::capacity - 1);
        }

        stop = true;
        sender.join();
        // Sent notes include those the full ring refused and those still waiting after the last
        // tick, so fewer must have fired.
        EXPECT_LT (cue->timesFired, sent.load());
    }
}

// Follows a message from the input thread through the queue to the tick, then shows how arming and
// the chosen device decide whether a list takes MIDI at all.
TEST_F (CueListTest, MidiFromTheInputThreadFiresOnTheNextTickAndTheCueAdvancesInIt)
{
    MidiRig rig;
    auto* list = rig.manager().addNewCueList();
    list->setMidiTriggerDevice (10);
    EXPECT_TRUE (rig.input->hasMidiListener (list));

    auto* a = addCue (*list, "A");
    auto* b = addCue (*list, "B");
    b->getMidiTrigger().setMessage (juce::MidiMessage (0xb0, 0x14, 0x7f));
    b->setMidiTriggerActive (true);
    auto* c = addCue (*list, "C");
    auto* d4 = addCue (*list, "D");
    d4->getMidiTrigger().setMessage (juce::MidiMessage (0xb0, 0x14, 0x7f));
    d4->setMidiTriggerActive (true);
    // B is both next and triggered, so its firing moves the next cue on to C. D is triggered by
    // the same message without being next, and its firing leaves C next.
    list->setNextCue (b);

    rig.sendFromInputThread ({ juce::MidiMessage (0xb0, 0x14, 0x00), juce::MidiMessage (0xb0, 0x14, 0x7f) });
    // Nothing fires on the input's thread; the cue waits for the tick.
    EXPECT_EQ (b->timesFired, 0);

    rig.manager().tickAllLists();
    EXPECT_EQ (a->timesFired, 0);
    EXPECT_EQ (b->timesFired, 1);
    EXPECT_EQ (d4->timesFired, 1);      // every matching trigger fires
    EXPECT_EQ (b->steps, 1);            // matched before the walk
    EXPECT_EQ (d4->steps, 1);
    EXPECT_EQ (list->getNextCue(), c);  // the next cue fired with advance
    EXPECT_EQ (list->getCurrentCue(), d4);

    // "Only Trigg On Midi When Armed": dropped while unarmed, also once armed later.
    auto* other = rig.manager().addNewCueList();
    other->setArmedMidiOnly (true);
    other->setMidiTriggerDevice (10);
    auto* d = addCue (*other, "D");
    d->getMidiTrigger().setMessage (juce::MidiMessage (0x90, 60, 100));
    d->setMidiTriggerActive (true);
    EXPECT_FALSE (other->isArmed());

    // The list is unarmed when this note arrives, so it is refused on arrival and not at the tick.
    // Arming the list before the tick therefore doesn't bring the note back.
    rig.sendFromInputThread ({ juce::MidiMessage (0x90, 60, 100) });
    rig.manager().setListArmed (other, true);
    rig.manager().tickAllLists();
    EXPECT_EQ (d->timesFired, 0);

    rig.sendFromInputThread ({ juce::MidiMessage (0x90, 60, 100) });
    rig.manager().tickAllLists();
    EXPECT_EQ (d->timesFired, 1);

    // Another list armed: the first one stops taking MIDI.
    rig.manager().setListArmed (list, true);
    EXPECT_FALSE (other->isArmed());
    rig.sendFromInputThread ({ juce::MidiMessage (0x90, 60, 100) });
    rig.manager().tickAllLists();
    EXPECT_EQ (d->timesFired, 1);

    // A new device: the old one no longer delivers.
    list->setMidiTriggerDevice (0);
    EXPECT_FALSE (rig.input->hasMidiListener (list));
}

TEST_F (CueListTest, ADuplicateTriggerIsReportedByTheAlert)
{
    MidiRig rig;
    auto* list = rig.manager().addNewCueList();
    auto* a = addCue (*list, "4");
    a->setName ("Storm");
    a->getMidiTrigger().setMessage (juce::MidiMessage (0xb0, 20, 127));
    a->setMidiTriggerActive (true);
    auto* b = addCue (*list, "5");

    struct Case { juce::MidiMessage message; Cue* asking; bool used; };
    // The check is broader than firing: a controller value of 0 counts as a duplicate of 127,
    // though it would not fire that cue. The asking cue is left out, so giving it its own message
    // again raises no alert.
    const Case cases[] =
    {
        { juce::MidiMessage (0xb0, 20, 0),   b, true },     // any controller value
        { juce::MidiMessage (0xb0, 21, 127), b, false },
        { juce::MidiMessage (0xb1, 20, 127), b, false },
        { juce::MidiMessage (0xb0, 20, 127), a, false },    // its own trigger
    };

    for (const auto& c : cases)
    {
        rig.prompts.warnings.clear();
        EXPECT_EQ (list->warnIfTriggerUsed (c.asking, c.message), c.used);
        EXPECT_EQ (rig.prompts.warnings.size(), c.used ? 1 : 0);
    }

    // The last row raised no alert and left the warnings empty, so entry 0 belongs to this call.
    // The text names the cue by number and name.
    list->warnIfTriggerUsed (b, juce::MidiMessage (0xb0, 20, 1));
    EXPECT_EQ (rig.prompts.warnings[0], "Duplicate Midi Trigger|This Midi message is already used to trigger cue: 4 Storm");
}

// Each row sends one message to a fresh list numbered "7" and names the cue that should fire, or
// "" for none.
TEST_F (CueListTest, MidiShowControlGoFiresByCueAndListNumberWithoutAdvancing)
{
    MidiRig rig;
    auto& manager = rig.manager();

    struct Case { const char* name; bool enabled; int ownId; juce::MidiMessage message; const char* fired; };
    // After 0xf0 0x7f come the device id, 2 for MIDI Show Control, the command format and the
    // command, where 1 is GO. Then follow the cue number, the list number and the path as ASCII
    // text separated by zeros: '3', 0, '7' asks for cue 3 of list 7.
    const Case cases[] =
    {
        { "cue 2 to device 5",          true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 1, '2', 0xf7 }), "2" },
        { "disabled",                   false, 5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 1, '2', 0xf7 }), "" },
        { "another device",             true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 6, 2, 1, 1, '2', 0xf7 }), "" },
        { "we answer every device",     true,  127, MidiRig::msc ({ 0xf0, 0x7f, 6, 2, 1, 1, '2', 0xf7 }), "2" },
        { "all-call",                   true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 127, 2, 1, 1, '2', 0xf7 }), "2" },
        { "our list",                   true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 1, '3', 0, '7', 0xf7 }), "3" },
        { "our list and a path",        true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 1, '3', 0, '7', 0, '1', 0xf7 }), "3" },
        { "another list",               true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 1, '3', 0, '8', 0xf7 }), "" },
        { "nested cue",                 true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 1, '9', '.', '1', 0xf7 }), "9.1" },
        { "no such cue",                true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 1, '4', '4', 0xf7 }), "" },
        { "cue 0 is GO",                true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 1, '0', 0xf7 }), "1" },
        { "not GO",                     true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 2, '2', 0xf7 }), "" },
        { "truncated",                  true,  5,   MidiRig::msc ({ 0xf0, 0x7f, 5, 2, 1, 0xf7 }), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // clear() also switches MIDI Show Control off and sets its id to 0, so the row's settings
        // have to come after it.
        manager.clear();
        manager.setMidiShowControl (c.enabled, c.ownId);
        auto* list = manager.addNewCueList();
        list->setListNumber ("7");
        list->setMidiTriggerDevice (10);

        juce::Array<CountingCue*> cues;

        for (auto* n : { "1", "2", "3" })
            cues.add (addCue (*list, n));

        auto* group = addGroup (*list, "9", false);
        cues.add (addCue (*group, "9.1"));
        // Cue 1 is next in each row. That is why the "0" row, a plain GO, fires cue 1 and moves on
        // to 2, while a GO by number leaves 1 next.
        list->setNextCue (cues[0]);

        rig.sendFromInputThread ({ c.message });
        manager.tickAllLists();

        for (auto* cue : cues)
            EXPECT_EQ (cue->timesFired, cue->getNumber() == c.fired ? 1 : 0) << cue->getNumber();

        // Only GO by "0" moves the next cue.
        EXPECT_EQ (nameOf (list->getNextCue()), juce::String (c.fired) == "1" ? "2" : "1");
    }
}

// The sender runs through all 50 rounds, so lists are registered with the input and deleted while
// it is delivering.
TEST_F (CueListTest, AListDeletedWhileItsInputDeliversNeitherCrashesNorKeepsListening)
{
    MidiRig rig;
    auto& manager = rig.manager();
    rig.prompts.answerYes = true;

    std::atomic<bool> stop { false };
    std::thread sender ([&]
    {
        while (! stop)
            rig.input->handleIncomingMidiMessage (nullptr, juce::MidiMessage (0x90, 60, 100));
    });

    for (int round = 0; round < 50; ++round)
    {
        auto* list = manager.addNewCueList();
        list->setMidiTriggerDevice (10);
        auto* cue = addCue (*list, "1");
        cue->getMidiTrigger().setMessage (juce::MidiMessage (0x90, 60, 100));
        cue->setMidiTriggerActive (true);
        juce::Thread::sleep (1);
        manager.tickAllLists();
        // Converted to the listener type while the list still exists. After the deletion the
        // pointer serves only as an address to look up and must not be dereferenced.
        MidiListener* listening = list;
        manager.deleteCueList (0);
        EXPECT_FALSE (rig.input->hasMidiListener (listening));
    }

    stop = true;
    sender.join();
    EXPECT_EQ (manager.getNumCueLists(), 0);
}

// The order of firing decides who waits: early was fired before the holder and counts on, late was
// fired after it and stands still.
TEST (CueList, ACueInItsPostWaitHoldsBackTheCuesFiredAfterItOnly)
{
    CueList list;
    auto* early = addCue (list, "early");
    early->setPreWait (1000);
    auto* holder = addCue (list, "holder");
    holder->setPostWait (200);
    auto* late = addCue (list, "late");
    late->setPreWait (1000);

    list.fireCue (early, false);
    list.fireCue (holder, false);
    list.fireCue (late, false);

    // Tick 1: the holder acts; until its post-wait has counted 200 ms in tick 5 the late
    // cue waits, the early one does not.
    juce::Array<juce::int64> earlyCounted, lateCounted;

    for (int tick = 1; tick <= 7; ++tick)
    {
        list.tick (nullptr);
        earlyCounted.add (early->getPreWaitElapsed());
        lateCounted.add (late->getPreWaitElapsed());
    }

    EXPECT_EQ (earlyCounted, juce::Array<juce::int64> ({ 50, 100, 150, 200, 250, 300, 350 }));
    // A tick counts 50 ms. The holder acts in tick 1 and counts its 200 ms post-wait in ticks 2 to
    // 5. Late is reached after it within tick 5, so it already counts its first 50 there and has
    // 150 after tick 7.
    EXPECT_EQ (lateCounted, juce::Array<juce::int64> ({ 0, 0, 0, 0, 50, 100, 150 }));
    EXPECT_FALSE (holder->isActive());
    // Early at 350 ms and late at 150 ms are both still within their 1000 ms pre-waits; the holder
    // is done and no longer counts.
    EXPECT_EQ (list.getNumRunningCues(), 2);
}
