/*
 * Builds small cue trees and checks how groups number, find, fire, store, clone and remove their
 * children. Firing puts a cue on its list's running cues, and each tick of the list then advances
 * the running ones by 50 ms, a group passing the tick on to its children. MIDI triggers follow the
 * tree: they belong to whichever list currently holds their cue, at whatever depth. The last tests
 * cover the factory that turns stored type ids into cue objects, which loading a group depends on.
 * Helpers return raw pointers to cues that their parent owns, so these stay valid only while the
 * cue exists.
 */
#include <gtest/gtest.h>

#include "cues/CueFactory.h"
#include "cues/AudioRouteCue.h"
#include "cues/CueControlCue.h"
#include "cues/GainChangeCue.h"
#include "cues/MidiMuteCue.h"
#include "cues/MidiRouteCue.h"
#include "cues/MidiSendCue.h"
#include "cues/PluginStateCue.h"
#include "cues/TempoChangeCue.h"
#include "cues/CueList.h"
#include "cues/CueIdentifiers.h"

namespace
{
    // Takes the cue and hands it back, so the call can sit inside addSubCue. The default argument
    // is evaluated per call, which gives a new plain cue each time.
    std::unique_ptr<Cue> numbered (const juce::String& number, std::unique_ptr<Cue> cue = std::make_unique<Cue>())
    {
        cue->setNumber (number);
        return cue;
    }

    CueGroup* addGroup (CueGroup& parent, const juce::String& number, bool stepInto = false)
    {
        // Index -1 appends, and the false keeps the number just set; true would derive it from the
        // group's number and the index.
        auto* group = static_cast<CueGroup*> (parent.addSubCue (numbered (number, std::make_unique<CueGroup>()), -1, false));
        group->setGroupMode (stepInto);
        return group;
    }

    // Waits are in milliseconds, so a wait of 100 lasts two ticks.
    Cue* addCue (CueGroup& parent, const juce::String& number, juce::int64 pre = 0, juce::int64 post = 0)
    {
        auto* cue = parent.addSubCue (numbered (number), -1, false);
        cue->setPreWait (pre);
        cue->setPostWait (post);
        return cue;
    }

    juce::ValueTree treeOf (const Cue& cue)
    {
        juce::ValueTree tree (IDs::QVCue);
        cue.saveToTree (tree);
        return tree;
    }

    /** Every cue of the tree in pre-order, the root first. */
    void collect (Cue& cue, juce::Array<Cue*>& all)
    {
        // The cue goes in before its children, so a tree and its clone give lists that can be
        // compared index by index.
        all.add (&cue);

        if (auto* group = dynamic_cast<CueGroup*> (&cue))
            for (int i = 0; i < group->getNumSubCues(); ++i)
                collect (*group->getSubCue (i), all);
    }
}

TEST (CueGroup, NumbersComeFromTheUnclampedIndexOnlyForCuesWithANumber)
{
    struct Case { const char* groupNumber; const char* cueNumber; int index; const char* expected; int position; };
    // The number joins the group's number and the index with a dot. A group without a number gives
    // the index alone, and a cue without a number stays without one.
    const Case cases[] =
    {
        { "3", "5", 2, "3.2", 2 },
        { "3", "",  2, "",    2 },
        { "",  "5", 1, "1",   1 },
        { "3", "5", 7, "3.7", 3 },      // appended, numbered from the index given
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.groupNumber) + "/" + c.cueNumber + "@" + juce::String (c.index));
        CueGroup group;
        group.setNumber (c.groupNumber);

        for (auto* n : { "a", "b", "c" })
            group.addSubCue (numbered (n), -1, false);

        auto* cue = group.addSubCue (numbered (c.cueNumber), c.index, true);
        EXPECT_EQ (cue->getNumber(), juce::String (c.expected));
        EXPECT_EQ (group.indexOfSubCue (cue), c.position);
        EXPECT_EQ (cue->getParent(), &group);

        // A cue already held is not inserted again.
        group.addSubCue (std::unique_ptr<Cue> (cue), 0, true);
        // The group already owns this cue, so the call has to let go of the second owning pointer
        // without deleting the cue. A repeated insert would make the count 5.
        EXPECT_EQ (group.getNumSubCues(), 4);
    }
}

TEST (CueGroup, CuesAreFoundByNumberDepthFirstInPreOrder)
{
    CueList list;
    addCue (list, "1");
    auto* one = addGroup (list, "1.0");
    // This 1.1 lies inside a group that comes before the top-level 1.1, so a depth-first search
    // meets it first. A search level by level would return the other one.
    auto* inner = addCue (*one, "1.1");
    auto* deeper = addGroup (*one, "x");
    auto* deepest = addCue (*deeper, "1.2");
    addCue (list, "1.1");
    auto* unnumbered = addCue (list, "");
    addCue (list, "1.2");

    EXPECT_EQ (list.findCueByNumber ("1.1"), inner);
    EXPECT_EQ (list.findCueByNumber ("1.2"), deepest);
    EXPECT_EQ (list.findCueByNumber ("1.0"), one);
    EXPECT_EQ (list.findCueByNumber (""), unnumbered);
    // Numbers are compared as exact text: the trailing blank is not trimmed, just as "1.0" above
    // is not taken for "1".
    EXPECT_EQ (list.findCueByNumber ("1.1 "), nullptr);
    EXPECT_EQ (list.findCueByNumber ("9"), nullptr);
}

TEST (CueGroup, ASubGroupIsCreatedAfterTheIndexAndNumberedFromItsPlace)
{
    CueGroup group;
    group.setNumber ("4");
    addCue (group, "a");
    addCue (group, "b");

    // Index 0 names the cue to insert after, so the new group lands at 1 and becomes 4.1.
    auto* sub = group.createSubGroup (0);
    EXPECT_EQ (group.indexOfSubCue (sub), 1);
    EXPECT_EQ (sub->getNumber(), "4.1");
    EXPECT_EQ (sub->getName(), "Cue");
    EXPECT_EQ (sub->getTypeId(), 16);
    EXPECT_EQ (group.getSubCue (5), nullptr);
    EXPECT_EQ (group.getSubCueWithUid (0), nullptr);
    EXPECT_EQ (group.getSubCueWithUid (sub->getUid()), sub);
}

TEST (CueGroup, ModeFalseFiresEveryChildAndModeTrueOnlyThoseThatAreNoGroups)
{
    for (bool stepInto : { false, true })
    {
        SCOPED_TRACE (stepInto ? "step in" : "fire all");
        CueList list;
        auto* group = addGroup (list, "1", stepInto);
        auto* plain = addCue (*group, "1.1");
        auto* sub = addGroup (*group, "1.2");
        auto* subChild = addCue (*sub, "1.2.1");

        list.fireCue (group, false);
        EXPECT_TRUE (plain->isActive());
        // In step-in mode the sub-group is passed over, and its child with it, because the child
        // would only be fired through that sub-group.
        EXPECT_EQ (sub->isActive(), ! stepInto);
        EXPECT_EQ (subChild->isActive(), ! stepInto);

        // The group runs until none of its children is active.
        for (int tick = 0; tick < 10; ++tick)
            list.tick (nullptr);

        EXPECT_FALSE (group->isActive());
        EXPECT_EQ (list.getNumRunningCues(), 0);
    }
}

TEST (CueGroup, AChildInItsPostWaitHoldsBackOnlyTheChildrenAfterIt)
{
    CueList list;
    auto* group = addGroup (list, "1");
    auto* first = addCue (*group, "1.1", 100, 1000);
    // This pre-wait would take 2000 ticks, so the cue is still counting when the test ends. Its
    // elapsed time therefore shows on which ticks the group advanced it.
    auto* second = addCue (*group, "1.2", 100000, 0);

    list.fireCue (group, false);
    juce::Array<juce::int64> secondCounted;

    for (int tick = 1; tick <= 24; ++tick)
    {
        list.tick (nullptr);
        secondCounted.add (second->getPreWaitElapsed());
    }

    // Ticks 1 and 2: the first child's pre-wait, both count. Tick 3: its action ends;
    // ticks 3 to 22 its post-wait holds the second child; tick 23 ends the post-wait.
    EXPECT_TRUE (first->isActive() == false);
    // A child still in its pre-wait holds nobody back, so both children count side by side.
    EXPECT_EQ (secondCounted[0], 50);
    EXPECT_EQ (secondCounted[1], 100);

    // 1000 ms of post-wait is 20 ticks, 3 to 22, during which the second child stands still at
    // 100.
    for (int tick = 3; tick <= 22; ++tick)
        EXPECT_EQ (secondCounted[tick - 1], 100) << tick;

    // Index 22 is tick 23. Counting resumes from 100, so the held time is not made up afterwards.
    EXPECT_EQ (secondCounted[22], 150);
    EXPECT_EQ (secondCounted[23], 200);
}

TEST (CueGroup, ASubGroupThatNeverRanDoesNotHoldItsStepInGroup)
{
    CueList list;
    auto* group = addGroup (list, "S", true);
    addCue (*group, "x");
    auto* sub = addGroup (*group, "T");
    // This wait would need ten ticks. Only five are run below, so the group would still be active
    // if the unfired sub-group's post-wait held it.
    sub->setPostWait (500);
    addCue (*sub, "T.1");

    list.fireCue (group, false);

    for (int tick = 0; tick < 5; ++tick)
        list.tick (nullptr);

    EXPECT_FALSE (group->isActive());
    EXPECT_FALSE (sub->isStarted());
    EXPECT_EQ (list.getNumRunningCues(), 0);
}

TEST (CueGroup, ACueFiredOnItsOwnInsideARunningGroupAdvancesOnceATick)
{
    CueList list;
    auto* group = addGroup (list, "1");
    auto* cue = addCue (*group, "1.1", 1000, 0);

    list.fireCue (group, false);
    // The cue is now reached in two ways, through its group and as a running cue of its own.
    // Advancing it on both would count 100 ms a tick instead of 50.
    list.fireCue (cue, false);
    ASSERT_EQ (list.getNumRunningCues(), 2);

    for (int tick = 1; tick <= 3; ++tick)
    {
        list.tick (nullptr);
        EXPECT_EQ (cue->getPreWaitElapsed(), 50 * tick);
    }
}

TEST (CueGroup, ATreeOfThreeLevelsRoundTripsInOrderAndClonesGetFreshUidsAllTheWayDown)
{
    CueList list;
    auto* top = addGroup (list, "1", true);
    top->setName ("Act One");
    auto* a = addCue (*top, "1.1", 200, 300);
    a->getMidiTrigger().setMessage (juce::MidiMessage (0x90, 64, 100));
    a->setMidiTriggerActive (true);
    auto* mid = addGroup (*top, "1.2");
    auto* b = addCue (*mid, "1.2.1", 0, 50);
    b->getMidiTrigger().setMessage (juce::MidiMessage (0xb3, 20, 127));
    b->setMidiTriggerActive (true);
    addCue (*mid, "1.2.2");
    addCue (list, "2");

    const auto tree = treeOf (*top);

    CueList other;
    // The empty group joins the list before it loads, so triggers restored at two depths, on 1.1
    // and 1.2.1, have to find their way up to the list.
    auto* loaded = other.addSubCue (CueFactory::createCue (16), -1, false);
    loaded->loadFromTree (tree, false);
    // Equivalence covers properties and children at every level, with the children in order.
    EXPECT_TRUE (treeOf (*loaded).isEquivalentTo (tree));
    // Loading restores the stored uid, whereas the clone below must get new ones.
    EXPECT_EQ (loaded->getUid(), top->getUid());
    EXPECT_EQ (other.getNumTriggers(), 2);       // the loaded triggers joined their list

    auto copy = top->clone();
    juce::Array<Cue*> originals, copies;
    collect (*top, originals);
    collect (*copy, copies);
    // Both lists should hold five cues. The loop must not run on unequal sizes, because a JUCE
    // array gives a null pointer for an index past its end.
    ASSERT_EQ (copies.size(), originals.size());

    for (int i = 0; i < copies.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NE (copies[i]->getUid(), originals[i]->getUid());
        EXPECT_EQ (copies[i]->getNumber(), originals[i]->getNumber());
        EXPECT_EQ (copies[i]->getTypeId(), originals[i]->getTypeId());
        EXPECT_EQ (copies[i]->getPostWait(), originals[i]->getPostWait());
        EXPECT_EQ (copies[i]->getMidiTrigger().isActive(), originals[i]->getMidiTrigger().isActive());
    }

    EXPECT_EQ (copy->getName(), "Act One");
    EXPECT_TRUE (static_cast<CueGroup*> (copy.get())->getGroupMode());
}

TEST (CueGroup, TriggersJoinTheListWhenACueEntersItsTreeAndLeaveWithIt)
{
    CueList list;
    auto* group = addGroup (list, "1");

    Cue loose;
    loose.getMidiTrigger().setMessage (juce::MidiMessage (0x90, 60, 100));
    loose.setMidiTriggerActive (true);
    auto copy = loose.clone();
    // Ownership moves into the group below, so this pointer is kept to follow the cue through its
    // later moves.
    auto* copied = copy.get();
    EXPECT_TRUE (copied->getMidiTrigger().isActive());
    EXPECT_EQ (list.getNumTriggers(), 0);

    // A copy placed in the list fires from then on.
    group->addSubCue (std::move (copy), -1, true);
    EXPECT_TRUE (list.hasTrigger (&copied->getMidiTrigger()));

    // Moved out, it leaves the list and its running cues; moved to another list it
    // joins that one.
    list.fireCue (copied, false);
    EXPECT_EQ (list.getNumRunningCues(), 1);
    // The cue survives its removal because ownership comes back to the caller, ready for the other
    // list.
    auto moved = group->removeSubCueObject (copied, false);
    EXPECT_EQ (moved.get(), copied);
    EXPECT_EQ (list.getNumTriggers(), 0);
    EXPECT_EQ (list.getNumRunningCues(), 0);
    EXPECT_EQ (copied->getParent(), nullptr);

    CueList other;
    auto* outer = addGroup (other, "9");
    auto* inner = addGroup (*outer, "9.1");
    inner->addSubCue (std::move (moved), 0, false);
    EXPECT_TRUE (other.hasTrigger (&copied->getMidiTrigger()));

    // Deleting a group takes every trigger and running cue inside it along.
    other.fireCue (copied, false);
    other.fireCue (inner, false);
    EXPECT_EQ (other.getNumRunningCues(), 2);
    // Index 0 is the outermost group; the two running cues lie one and two levels below it, so the
    // cleanup has to reach the whole subtree.
    other.removeSubCue (0, true);
    EXPECT_EQ (other.getNumTriggers(), 0);
    EXPECT_EQ (other.getNumRunningCues(), 0);
    // One more tick after the removal runs the list with none of the removed cues left on it.
    other.tick (nullptr);

    // Removing at an index outside the children removes nothing.
    EXPECT_EQ (list.removeSubCue (5, true), nullptr);
    EXPECT_EQ (list.getNumSubCues(), 1);
}

TEST (CueFactory, MakesThePlainCueAndTheGroupAndNothingForIdsWithoutAKind)
{
    // The range goes one past both ends of 0 to 31. Ids 17 to 31 may give no cue in this loop, but
    // a cue that is made must report the id asked for.
    for (int id = -1; id <= 32; ++id)
    {
        SCOPED_TRACE (id);
        auto cue = CueFactory::createCue (id);

        if (id == 0 || id == 16)
        {
            ASSERT_NE (cue, nullptr);
        }

        if (id < 0 || (id >= 1 && id <= 15) || id == 32)
        {
            EXPECT_EQ (cue, nullptr);
        }

        // The kinds join the table as they are built; each one has its own id.
        if (cue != nullptr)
        {
            EXPECT_EQ (cue->getTypeId(), id);
        }
    }

    EXPECT_TRUE (CueFactory::createCue (16)->isGroup());
    EXPECT_FALSE (CueFactory::createCue (0)->isGroup());

    // The kinds in the table, each of its own class.
    struct Kind { int id; bool (*isKind) (const Cue*); };
    // A matching type id would not prove the class, so each row carries a cast to test it. The
    // lambdas capture nothing and so convert to plain function pointers.
    const Kind kinds[] =
    {
        { 19, [] (const Cue* c) { return dynamic_cast<const AudioRouteCue*> (c) != nullptr; } },
        { 20, [] (const Cue* c) { return dynamic_cast<const GainChangeCue*> (c) != nullptr; } },
        { 21, [] (const Cue* c) { return dynamic_cast<const PluginStateCue*> (c) != nullptr; } },
        { 22, [] (const Cue* c) { return dynamic_cast<const TempoChangeCue*> (c) != nullptr; } },
        { 23, [] (const Cue* c) { return dynamic_cast<const MidiSendCue*> (c) != nullptr; } },
        { 24, [] (const Cue* c) { return dynamic_cast<const MidiRouteCue*> (c) != nullptr; } },
        { 25, [] (const Cue* c) { return dynamic_cast<const MidiMuteCue*> (c) != nullptr; } },
        { 26, [] (const Cue* c) { return dynamic_cast<const CueControlCue*> (c) != nullptr; } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.id);
        auto cue = CueFactory::createCue (kind.id);
        ASSERT_NE (cue, nullptr);
        EXPECT_TRUE (kind.isKind (cue.get()));
        // The clone is checked too, since a kind that did not override cloning could come back as
        // its base class. The temporary clone lives until the whole expression has been evaluated.
        EXPECT_TRUE (kind.isKind (cue->clone().get()));
    }
}

TEST (CueGroup, StoredKindsWithoutAFactoryAndForeignEntriesAreSkipped)
{
    CueGroup group;
    addCue (group, "1");
    addCue (group, "2");
    auto tree = treeOf (group);
    // A ValueTree is a handle to shared data, so the edits made through this child change the tree
    // that is loaded below.
    auto items = tree.getChildWithName (IDs::CueGroupSubItems);
    items.getChild (0).setProperty (IDs::CueTypeId, 5, nullptr);
    items.addChild (juce::ValueTree ("Other"), 1, nullptr);

    CueGroup loaded;
    loaded.loadFromTree (tree, false);
    // The first entry has type 5, for which the factory makes nothing, and the foreign entry sits
    // between the two cues. Neither stops the loading, so cue 2 remains and moves up to index 0.
    ASSERT_EQ (loaded.getNumSubCues(), 1);
    EXPECT_EQ (loaded.getSubCue (0)->getNumber(), "2");
}
