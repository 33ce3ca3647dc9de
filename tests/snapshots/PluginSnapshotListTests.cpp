// A plug-in's snapshot list on the real test plug-ins: sorting, the active snapshot,
// the user's operations with their questions, dropped copies, compatibility, the
// stored tree and ".snp2" files.

#include "snapshots/SnapshotTestPlugins.h"

#include "engine/Identifiers.h"
#include "engine/PluginSnapshotList.h"

#include <set>

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace SnapshotTestPlugins;

    /** Every test starts from a gain plug-in of the format under test and its list;
        askedList() routes the list's questions to the recorded prompts. */
    class PluginSnapshotListTest : public PluginFixture
    {
    protected:
        // The helper can come back empty, and ASSERT in SetUp stops the test body from running on
        // a null plug-in.
        void SetUp() override
        {
            gain = makeGain();
            ASSERT_NE (gain, nullptr);
        }

        // Handing over the prompts is a side effect of calling this, so a test that takes the list
        // straight from the plug-in runs without questions. The list keeps the pointer for later
        // calls.
        PluginSnapshotList& askedList()
        {
            gain->getSnapshotList().setPrompts (&prompts);
            return gain->getSnapshotList();
        }

        // Declared before the plug-in and so destroyed after it: the list inside the plug-in holds
        // a plain pointer to these prompts, which must stay valid as long as the list does.
        RecordingPrompts prompts;
        std::unique_ptr<PluginContainer> gain;
    };

    // Reads by index, so a comparison with the result checks the order of the list as well as its
    // content.
    juce::StringArray namesOf (const PluginSnapshotList& list)
    {
        juce::StringArray names;

        for (int i = 0; i < list.getNumSnapshots(); ++i)
            names.add (list.getSnapshot (i)->getName());

        return names;
    }

    // Takes the name by value because createSnapshot wants a variable it can write the accepted
    // name into. Tests that need that name back call createSnapshot themselves.
    void create (PluginSnapshotList& list, juce::String name)
    {
        list.createSnapshot (name);
    }

    // Stands in for a running cue and counts how often it is told to stop, so a test can tell one
    // stop from several.
    struct StopRecorder : ProcessorCue
    {
        void requestStop() override     { ++stops; }
        int stops = 0;
    };

    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override    { ++changes; }
        int changes = 0;
    };

    // Builds a stored snapshot by hand, with an id and type of the test's choosing. The id is cast
    // to 64 bits, the integer type that saving a snapshot also uses. The parameters element stays
    // empty, so such a snapshot carries no values.
    juce::ValueTree snapshotTree (const juce::String& name, int id, const juce::String& typeId)
    {
        juce::ValueTree tree (IDs::PluginSnapshot);
        tree.setProperty (IDs::name, name, nullptr);
        tree.setProperty (IDs::uId, (juce::int64) id, nullptr);
        tree.setProperty (IDs::pluginTypeId, typeId, nullptr);
        tree.appendChild (juce::ValueTree (IDs::parameters), nullptr);
        return tree;
    }
}

// Made in a burst (well within a millisecond each), every snapshot still has its own
// id: a cue aimed at one by id recalls that one.
TEST_P (PluginSnapshotListTest, SnapshotsMadeInOneMillisecondHaveTheirOwnIds)
{
    auto& list = gain->getSnapshotList();

    for (int i = 0; i < 20; ++i)
        create (list, "S" + juce::String (i));

    // A set drops duplicates, so it reaches the full 20 entries only if no two ids are equal.
    std::set<int> ids;

    for (int i = 0; i < list.getNumSnapshots(); ++i)
        ids.insert (list.getSnapshot (i)->getId());

    EXPECT_EQ (ids.size(), 20u);

    // Compares pointers, not contents: a lookup that stopped at another snapshot with equal values
    // would fail here.
    for (int i = 0; i < list.getNumSnapshots(); ++i)
        EXPECT_EQ (list.findSnapshotById (list.getSnapshot (i)->getId()), list.getSnapshot (i));
}

TEST_P (PluginSnapshotListTest, KeepsSnapshotsSortedByNameIgnoringCase)
{
    // An empty list has no active snapshot, shown as a null pointer and as index -1. Both have to
    // agree.
    auto& list = gain->getSnapshotList();
    EXPECT_EQ (list.getActiveSnapshot(), nullptr);
    EXPECT_EQ (list.getActiveIndex(), -1);

    create (list, "b");
    create (list, "A");
    create (list, "c");
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "A", "b", "c" }));
    // Creating makes the new snapshot the active one. The index counts in sorted order: "c" lands
    // behind "A" and "b", so it is 2.
    EXPECT_EQ (list.getActiveSnapshot()->getName(), "c");
    EXPECT_EQ (list.getActiveIndex(), 2);

    // Equal names keep the order they were made in.
    create (list, "B");
    // The list is now A, b, B, c. The capital B was made after "c" but sorts next to "b", and the
    // active snapshot follows it there, to index 2.
    auto* firstB = list.getSnapshot (1);
    auto* secondB = list.getSnapshot (2);
    EXPECT_EQ (firstB->getName(), "b");
    EXPECT_EQ (secondB->getName(), "B");
    EXPECT_EQ (list.getActiveSnapshot(), secondB);

    // Each snapshot holds the plug-in's state at its creation.
    EXPECT_EQ (secondB->getPluginTypeId(), gain->getPluginIdentifierString());
    EXPECT_EQ (secondB->getNumParameters(), numParameters (*gain));
}

TEST_P (PluginSnapshotListTest, AnEmptyNameIsProposedAndAsked)
{
    auto& list = askedList();

    // The recorded prompts treat this text as pressing Cancel. Names are used up in order, and
    // once none is left the proposal is accepted.
    prompts.names.add ("<cancel>");
    create (list, {});
    EXPECT_EQ (list.getNumSnapshots(), 0);
    // The proposal is part of the recorded question, in the form title, label, proposed name.
    // Comparing the whole array also shows that nothing else was asked.
    EXPECT_EQ (prompts.asked, juce::StringArray ("New Snapshot: Snapshot Name: Snapshot 1"));

    juce::String name;
    // The cancelled attempt used up no number, so the proposal is "Snapshot 1" again. The accepted
    // text is written back into the variable passed in.
    list.createSnapshot (name);                  // OK on the proposal
    EXPECT_EQ (name, "Snapshot 1");
    EXPECT_EQ (namesOf (list), juce::StringArray ("Snapshot 1"));

    create (list, "Given");                      // a name skips the question
    // Two questions in total: the cancelled one and the accepted one.
    EXPECT_EQ (prompts.asked.size(), 2);
}

TEST_P (PluginSnapshotListTest, DeletingAsksAndOnlyTheActiveOneLeavesNoneActive)
{
    auto& list = askedList();

    create (list, "a");
    create (list, "b");
    create (list, "c");                          // active

    // One No for the first delete. The deletes after it find no queued answer, and the prompts
    // then say Yes.
    prompts.answers.add (false);
    list.deleteSnapshot (0);
    EXPECT_EQ (list.getNumSnapshots(), 3);
    EXPECT_EQ (prompts.asked[0], "Delete Plugin Snapshot: Do you want to delete the Plugin Snapshot a?");

    // Removing "a" moves "c" from index 2 to 1. The active snapshot must still be "c", so it has
    // to follow the snapshot and not the position.
    list.deleteSnapshot (0);                     // another one: the active stays
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "b", "c" }));
    EXPECT_EQ (list.getActiveSnapshot()->getName(), "c");

    // Index 1 now means "c", since "a" is gone. No neighbour takes over as the active snapshot.
    list.deleteSnapshot (1);                     // the active one
    EXPECT_EQ (namesOf (list), juce::StringArray ("b"));
    EXPECT_EQ (list.getActiveSnapshot(), nullptr);

    list.deleteSnapshot (7);                     // outside: nothing
    EXPECT_EQ (list.getNumSnapshots(), 1);
}

namespace
{
    /** Keeps each question open until the test answers it. */
    struct HeldSnapshotPrompts : PluginSnapshot::Prompts
    {
        // The waiting forms decline, so in this test a change can only come from an answer given
        // through one of the Async forms.
        bool confirm (const juce::String&, const juce::String&) override                 { return false; }
        bool askForName (const juce::String&, const juce::String&, juce::String&) override { return false; }
        void showMessage (const juce::String&, const juce::String&) override              {}

        // The callback is moved into a vector and outlives the call that asked. The test decides
        // when to run it, even after the list that passed it in has been destroyed.
        void confirmAsync (const juce::String&, const juce::String&, std::function<void (bool)> answer) override
        {
            confirms.push_back (std::move (answer));
        }

        void askForNameAsync (const juce::String&, const juce::String&, const juce::String&,
                              std::function<void (bool, const juce::String&)> answer) override
        {
            names.push_back (std::move (answer));
        }

        std::vector<std::function<void (bool)>> confirms;
        std::vector<std::function<void (bool, const juce::String&)>> names;
    };
}

// The questions show without waiting: by the answer their snapshot may be gone and
// others come, or the whole list may be gone with its plug-in.
TEST_P (PluginSnapshotListTest, ALateAnswerActsOnItsOwnSnapshotOnlyWhileItIsThere)
{
    auto& list = gain->getSnapshotList();
    create (list, "A");
    create (list, "B");

    HeldSnapshotPrompts held;
    list.setPrompts (&held);
    // Both calls return with their question still open, so nothing has changed by the time the
    // names are compared below.
    list.renameSnapshot (1);      // B
    list.deleteSnapshot (0);      // A
    ASSERT_EQ (held.names.size(), 1u);
    ASSERT_EQ (held.confirms.size(), 1u);
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "A", "B" }));

    // Meanwhile B goes without a question and C comes.
    list.setPrompts (nullptr);
    // With no prompts set, the delete goes through at once. B leaves index 1 and C then takes that
    // index, so an answer that remembered only the index would now rename C.
    list.deleteSnapshot (1);
    create (list, "C");
    list.setPrompts (&held);

    // This answer belongs to B, which is gone, so it must change nothing, and C in particular
    // keeps its name.
    held.names[0] (true, "Renamed");
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "A", "C" }));
    // This one belongs to A, which is still there, so the late Yes deletes it and leaves C.
    held.confirms[0] (true);
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "C" }));

    // A new snapshot asked for while the plug-in, and its list with it, is deleted.
    juce::String name;
    // The name is empty, so the list asks, and the answer callback is stored as the second entry.
    list.createSnapshot (name);
    ASSERT_EQ (held.names.size(), 2u);
    // Destroys the list too. The reference "list" dangles from here on and must not be used again
    // in this test.
    gain.reset();
    // Has no expectation of its own: the callback has to notice that its list is gone and return
    // without touching it. A crash or a memory checker report is the failure.
    held.names[1] (true, "Late");
}

TEST_P (PluginSnapshotListTest, RenamingResorts)
{
    auto& list = askedList();

    create (list, "a");
    create (list, "m");

    // "a" becomes "z" and has to move behind "m", so the order turns from a, m into m, z.
    prompts.names.add ("z");
    list.renameSnapshot (0);
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "m", "z" }));
    EXPECT_EQ (prompts.asked[0], "Rename Snapshot: Snapshot Name: a");

    prompts.names.add ("<cancel>");
    // The active "m" moved from index 1 to 0 in the rename above. Cancelling leaves both the names
    // and the order as they are.
    list.renameActiveSnapshot();                 // "m" was created last
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "m", "z" }));
}

TEST_P (PluginSnapshotListTest, RecallSetsThePluginMakesActiveAndStopsARunningCue)
{
    auto& list = gain->getSnapshotList();

    // The two states differ in parameter 5, 0.9 against 0.2, and "high" sorts before "low", so
    // index 0 is the 0.9 state. The plug-in stands at 0.2 when the first recall starts, so reading
    // 0.9 afterwards proves the recall.
    setParameter (*gain, 5, 0.9f);
    create (list, "high");
    setParameter (*gain, 5, 0.2f);
    create (list, "low");

    StopRecorder cue;
    gain->setActiveCue (&cue);

    list.recallSnapshot (0);
    EXPECT_NEAR (parameter (*gain, 5), 0.9f, 1.0e-6f);
    EXPECT_EQ (list.getActiveSnapshot()->getName(), "high");
    EXPECT_EQ (cue.stops, 1);

    // An index outside the list is not simply ignored: it clears the active snapshot, while the
    // plug-in keeps the 0.9 from the recall before.
    list.recallSnapshot (5);
    EXPECT_EQ (list.getActiveSnapshot(), nullptr);
    EXPECT_NEAR (parameter (*gain, 5), 0.9f, 1.0e-6f);

    // An isolated plug-in keeps its state, but the snapshot still becomes active.
    gain->setIsolated (true, false);
    // "low" holds 0.2, so a parameter still at 0.9 shows that isolation held the values back.
    list.recallSnapshot (1);
    EXPECT_NEAR (parameter (*gain, 5), 0.9f, 1.0e-6f);
    EXPECT_EQ (list.getActiveSnapshot()->getName(), "low");
    // The cue is a local variable and the plug-in belongs to the fixture, which lives longer.
    // Without this the plug-in would keep a pointer to a destroyed object.
    gain->setActiveCue (nullptr);
}

TEST_P (PluginSnapshotListTest, UpdateRecapturesAndMakesActiveEvenWhenDeclined)
{
    auto& list = askedList();

    setParameter (*gain, 5, 0.9f);
    create (list, "one");
    create (list, "two");
    setParameter (*gain, 5, 0.3f);

    prompts.answers.add (false);
    // "two" is active before this call. The No keeps the stored 0.9, although the plug-in now
    // stands at 0.3, yet "one" still becomes active.
    list.updateSnapshot (0);
    EXPECT_EQ (list.getActiveSnapshot()->getName(), "one");
    EXPECT_NEAR (list.getSnapshot (0)->getParameterValue (5), 0.9, 1.0e-6);

    // Works on "one", made active by the declined update. No answer is queued any more, so this
    // one is confirmed and the stored value moves from 0.9 to 0.3.
    list.updateActiveSnapshot();
    EXPECT_NEAR (list.getSnapshot (0)->getParameterValue (5), 0.3, 1.0e-6);
    EXPECT_EQ (prompts.asked.size(), 2);

    PluginSnapshot stranger;
    list.updateSnapshotObject (&stranger);       // not of this list
    EXPECT_EQ (list.getActiveSnapshot()->getName(), "one");
}

TEST_P (PluginSnapshotListTest, DroppedCopiesNeedTheSameTypeAndAnotherList)
{
    std::unique_ptr<PluginContainer> otherGain, latency;
    // An ASSERT inside a helper only leaves the helper. This macro also ends the test, so the two
    // pointers are not used when making them failed.
    ASSERT_NO_FATAL_FAILURE (makeOtherGainAndLatency (otherGain, latency));

    create (gain->getSnapshotList(), "dropped");
    auto* original = gain->getSnapshotList().getSnapshot (0);

    auto& other = otherGain->getSnapshotList();
    create (other, "a");
    other.addCopyOf (original);
    ASSERT_EQ (other.getNumSnapshots(), 2);
    EXPECT_EQ (other.getSnapshot (1)->getName(), "dropped");   // appended, not sorted
    // The copy gets an id of its own, so a lookup by id cannot mix it up with the original. Adding
    // it also leaves "a" active.
    EXPECT_NE (other.getSnapshot (1)->getId(), original->getId());
    EXPECT_EQ (other.getActiveSnapshot()->getName(), "a");

    gain->getSnapshotList().addCopyOf (original);              // its own list
    EXPECT_EQ (gain->getSnapshotList().getNumSnapshots(), 1);

    // The refusal is reported through the prompts, so they are set first to catch the message.
    latency->getSnapshotList().setPrompts (&prompts);
    latency->getSnapshotList().addCopyOf (original);
    EXPECT_EQ (latency->getSnapshotList().getNumSnapshots(), 0);
    ASSERT_EQ (prompts.messages.size(), 1);
    EXPECT_EQ (prompts.messages[0], "Wrong Snapshot Type: This Plugin Snapshot was made with a different plugin type and can not be copied to "
                                        + latency->getName());

    other.addCopyOf (nullptr);
    EXPECT_EQ (other.getNumSnapshots(), 2);
}

TEST_P (PluginSnapshotListTest, TreeKeepsTheOrderAndIdsOnlyWhenAskedAndCompatibilityFollowsTheType)
{
    auto& list = gain->getSnapshotList();
    create (list, "old");

    juce::ValueTree tree (IDs::PluginSnapshotList);
    tree.appendChild (snapshotTree ("zeta", 11, gain->getPluginIdentifierString()), nullptr);
    tree.appendChild (snapshotTree ("alpha", 22, "VST-Something Else-0-0"), nullptr);
    // A child of another type is skipped while loading: three children go in and two snapshots
    // come out.
    tree.appendChild (juce::ValueTree ("NotASnapshot"), nullptr);

    ChangeCounter counter;
    list.addChangeListener (&counter);

    // Loading replaces what the list held, so "old" is gone, and it leaves no snapshot active. The
    // true asks for the stored ids to be taken over.
    list.loadFromTree (tree, true);
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "zeta", "alpha" }));   // as stored, unsorted
    EXPECT_EQ (list.getActiveSnapshot(), nullptr);
    EXPECT_EQ (list.getSnapshot (0)->getId(), 11);
    EXPECT_EQ (list.findSnapshotById (22), list.getSnapshot (1));
    EXPECT_EQ (list.findSnapshotById (33), nullptr);

    // Compares the type stored in each snapshot with that of the plug-in. The result can be read
    // from the list by index or from the snapshot itself.
    list.updateCompatibility (*gain);
    EXPECT_TRUE (list.isCompatible (0));
    EXPECT_FALSE (list.isCompatible (1));
    EXPECT_FALSE (list.getSnapshot (1)->isCompatible());

    const auto saved = list.saveToTree();
    EXPECT_EQ (saved.getType(), IDs::PluginSnapshotList);
    ASSERT_EQ (saved.getNumChildren(), 2);

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (saved.getChild (i).getType(), IDs::PluginSnapshot);

        for (auto property : { IDs::name, IDs::uId, IDs::pluginTypeId })
            EXPECT_EQ (saved.getChild (i)[property], tree.getChild (i)[property]);
    }

    // The same tree without its ids: the snapshots are made anew, and the first no longer answers
    // to 11.
    list.loadFromTree (tree, false);
    EXPECT_NE (list.getSnapshot (0)->getId(), 11);

    list.loadFromTree (juce::ValueTree(), true);  // invalid: nothing changes
    EXPECT_EQ (list.getNumSnapshots(), 2);

    // JUCE's ChangeBroadcaster delivers its messages later, through the message loop, and may
    // merge several into one. So the loop has to run before counting, and the check asks for at
    // least one change instead of an exact number.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_GE (counter.changes, 1);
    // The counter is local while the list lives on in the fixture, so it must be taken off the
    // list before it is destroyed.
    list.removeChangeListener (&counter);
}

TEST_P (PluginSnapshotListTest, SnapshotFilesCarryTheIdAndRefuseOtherTypesAndBadFiles)
{
    std::unique_ptr<PluginContainer> otherGain, latency;
    ASSERT_NO_FATAL_FAILURE (makeOtherGainAndLatency (otherGain, latency));

    setParameter (*gain, 9, 0.75f);
    create (gain->getSnapshotList(), "to file");
    const auto* saved = gain->getSnapshotList().getSnapshot (0);

    // TemporaryFile is used here just for a unique path, at which the test then makes a folder.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("shared.snp2");

    // The list has one snapshot, so index 3 fails, and the failure leaves no empty file behind.
    EXPECT_TRUE (gain->getSnapshotList().saveSnapshotToFile (3, file).failed());
    EXPECT_FALSE (file.exists());
    ASSERT_TRUE (gain->getSnapshotList().saveSnapshotToFile (0, file).wasOk());

    auto& other = otherGain->getSnapshotList();
    EXPECT_TRUE (other.readSnapshotFile (file).wasOk());
    // Reading the same file again is allowed and adds a second entry with the same id. Unlike a
    // dropped copy, a snapshot from a file keeps the stored id, and reading does not make it
    // active.
    EXPECT_TRUE (other.readSnapshotFile (file).wasOk());
    ASSERT_EQ (other.getNumSnapshots(), 2);
    EXPECT_EQ (other.getSnapshot (0)->getId(), saved->getId());
    EXPECT_EQ (other.getSnapshot (1)->getId(), saved->getId());
    EXPECT_EQ (other.getActiveSnapshot(), nullptr);

    // The 0.75 was set on the first gain and reaches this one through the file alone.
    other.recallSnapshot (0);
    EXPECT_NEAR (parameter (*otherGain, 9), 0.75f, 1.0e-6f);

    auto& latencyList = latency->getSnapshotList();
    latencyList.setPrompts (&prompts);
    // A snapshot of another type is refused before it enters the list, and the user is told once
    // through the prompts.
    EXPECT_TRUE (latencyList.readSnapshotFile (file).failed());
    EXPECT_EQ (latencyList.getNumSnapshots(), 0);
    ASSERT_EQ (prompts.messages.size(), 1);
    EXPECT_EQ (prompts.messages[0], "Wrong snapshot type: The snapshot was created with a different kind of plugin and can not be loaded to "
                                        + latency->getName());

    // A damaged file says what is wrong with it.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    const auto broken = folder.getFile().getChildFile ("broken.snp2");
    // Ten bytes are cut from the end, so the file starts like a good one and breaks off inside the
    // tree.
    ASSERT_TRUE (broken.replaceWithData (data.getData(), data.getSize() - 10));

    other.setPrompts (&prompts);
    const auto result = other.readSnapshotFile (broken);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (other.getNumSnapshots(), 2);
    // The same prompts collect for both lists: entry 0 is the refusal of the latency plug-in and
    // entry 1 the damaged file.
    ASSERT_EQ (prompts.messages.size(), 2);
    EXPECT_TRUE (prompts.messages[1].startsWith ("Snapshot file not loaded: broken.snp2 is not a plug-in snapshot file")) << prompts.messages[1];
}

// Runs each test above once per plug-in format. The last argument turns the format into a readable
// part of the test name.
INSTANTIATE_TEST_SUITE_P (Formats, PluginSnapshotListTest, ::testing::Values (vst3, vst2), formatName);

#endif
