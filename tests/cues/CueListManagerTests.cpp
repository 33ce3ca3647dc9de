// The cue-list manager on a real data module and project: lists and arming, the
// project's "CueLists" element saved and loaded, the rename and delete questions, and
// every cue edit marking the project changed, seen through its close.

#include "app/QvProjectTestRig.h"

#include "app/ProjectFile.h"
#include "cues/CueListManager.h"
#include "cues/CueIdentifiers.h"
#include "common/ProjectWaits.h"

using namespace QvProjectTestRig;

namespace
{
    using CueListManagerTest = ProjectTest;

    // The manager belongs to the rig's data module, so references to it, its lists and its cues
    // must not outlive the rig.
    struct CueRig : Rig
    {
        CueListManager& manager() const     { return *dm->getCueListManager(); }

        /** The messages of the rebuild delivered, so that what follows counts. */
        void settle()
        {
            // Five short rounds rather than one: a callback delivered in one round may post a
            // further message, which a later round then has to deliver.
            for (int i = 0; i < 5; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    };

    // Counts the change callbacks of a broadcaster. JUCE sends them asynchronously and merges
    // those still pending, so the count tells that something was announced, not how often. It
    // stays registered for its whole lifetime and must go before its source, so declare it after
    // the rig.
    struct Broadcasts : juce::ChangeListener
    {
        explicit Broadcasts (juce::ChangeBroadcaster& b) : source (b)   { source.addChangeListener (this); }
        ~Broadcasts() override                                          { source.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

        // Lets pending callbacks arrive for 10 ms, then returns the count and sets it back to 0,
        // so that each call reports just what came since the one before.
        int delivered()
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            return std::exchange (count, 0);
        }

        juce::ChangeBroadcaster& source;
        int count = 0;
    };

    // The parent takes ownership, and the returned pointer holds only while the parent keeps the
    // cue. Position -1 appends, so cues stand in the order of the calls.
    Cue* addCue (CueGroup& parent, const juce::String& number)
    {
        auto cue = std::make_unique<Cue>();
        cue->setNumber (number);
        return parent.addSubCue (std::move (cue), -1, false);
    }

    juce::ValueTree treeOf (const CueList& list)
    {
        juce::ValueTree tree (IDs::CueList);
        list.saveToTree (tree);
        return tree;
    }
}

// The first list added is armed by itself, arming another disarms it, and disarming the armed one
// leaves none. The lookups answer null when nothing fits.
TEST_F (CueListManagerTest, NewListsAreNumberedAndOnlyTheFirstIsArmedArmingIsExclusive)
{
    CueRig rig;
    auto& manager = rig.manager();
    Broadcasts told (manager);

    auto* first = manager.addNewCueList();
    auto* second = manager.addNewCueList();
    EXPECT_EQ (first->getName(), "Cue List 1");
    EXPECT_EQ (second->getName(), "Cue List 2");
    EXPECT_EQ (manager.getArmedCueList(), first);
    EXPECT_TRUE (first->isArmed());
    EXPECT_FALSE (second->isArmed());
    // Two lists were added, but their messages may have merged into one, hence at least one.
    EXPECT_GE (told.delivered(), 1);

    manager.setListArmed (second, true);
    EXPECT_FALSE (first->isArmed());
    EXPECT_TRUE (second->isArmed());
    EXPECT_EQ (manager.getArmedCueList(), second);

    // Disarming a list that is not armed changes nothing but still tells.
    manager.setListArmed (first, false);
    EXPECT_EQ (manager.getArmedCueList(), second);
    EXPECT_EQ (told.delivered(), 1);
    // A null list is ignored altogether, without even the message that the needless disarming
    // above sent.
    manager.setListArmed (nullptr, true);
    EXPECT_EQ (told.delivered(), 0);

    // No other list is armed in its place, so callers must expect a null armed list.
    manager.setListArmed (second, false);
    EXPECT_EQ (manager.getArmedCueList(), nullptr);
    EXPECT_FALSE (second->isArmed());

    EXPECT_EQ (manager.getCueListById (second->getUid()), second);
    EXPECT_EQ (manager.indexOfCueListWithId (second->getUid()), 1);
    EXPECT_EQ (manager.getCueListById (0), nullptr);
    second->setListNumber ("B");
    EXPECT_EQ (manager.getCueListByNumber ("B"), second);
    EXPECT_EQ (manager.getCueListByNumber ("C"), nullptr);
    EXPECT_EQ (manager.getCueList (2), nullptr);

    manager.setMidiShowControl (true, 12);
    manager.clear();
    EXPECT_EQ (manager.getNumCueLists(), 0);
    EXPECT_EQ (manager.getArmedCueList(), nullptr);
    EXPECT_FALSE (manager.isRunning());
    EXPECT_FALSE (manager.isTicking());
    EXPECT_FALSE (manager.isMidiShowControlOn());
    EXPECT_EQ (manager.getMidiShowControlId(), 0);
    EXPECT_GE (told.delivered(), 1);

    manager.startRunning();
    EXPECT_TRUE (manager.isTicking());
}

// The rig's prompts answer from preset fields and record each question with its texts joined by
// "|", so that both the wording and the effect of an answer can be checked.
TEST_F (CueListManagerTest, RenameAndDeleteAskThroughThePrompts)
{
    CueRig rig;
    auto& manager = rig.manager();
    auto* first = manager.addNewCueList();
    manager.addNewCueList();

    rig.prompts.textConfirmed = false;
    manager.renameCueList (0);
    EXPECT_EQ (first->getName(), "Cue List 1");

    rig.prompts.textConfirmed = true;
    rig.prompts.typedText = "Act One";
    manager.renameCueList (0);
    // There is no list 5, and renaming then asks nothing: three calls, two questions.
    manager.renameCueList (5);
    EXPECT_EQ (first->getName(), "Act One");
    EXPECT_EQ (rig.prompts.questions, juce::StringArray ({ "Rename Cue List|New Name|Cue List 1",
                                                           "Rename Cue List|New Name|Cue List 1" }));

    const juce::String deleteQuestion ("Do you want to delete the selected cue list?|Do you want to delete the selected cue list?|Yes|No");
    rig.prompts.questions.clear();
    rig.prompts.okAnswer = false;
    manager.deleteCueList (0);
    EXPECT_EQ (manager.getNumCueLists(), 2);

    rig.prompts.okAnswer = true;
    manager.deleteCueList (7);
    EXPECT_EQ (manager.getNumCueLists(), 2);
    manager.deleteCueList (0);
    EXPECT_EQ (manager.getNumCueLists(), 1);
    EXPECT_EQ (manager.getArmedCueList(), nullptr);     // the armed one went
    // Deleting asks even for an index without a list: 7 is among the three questions, although
    // nothing was deleted for it. Renaming differs, as it asks nothing then.
    ASSERT_EQ (rig.prompts.questions.size(), 3);

    for (auto& question : rig.prompts.questions)
        EXPECT_EQ (question, deleteQuestion);
}

TEST_F (CueListManagerTest, TheProjectKeepsItsCueListsAfterTheGlobalSnapshots)
{
    CueRig rig;
    auto& manager = rig.manager();

    auto* first = manager.addNewCueList();
    first->setName ("Main");
    first->setListNumber ("1");
    first->setShowMode (true);
    auto* group = first->createSubGroup (0);
    auto* inner = addCue (*group, "1.1");
    inner->setPreWait (1200);
    inner->getMidiTrigger().setMessage (juce::MidiMessage (0x90, 60, 100));
    inner->setMidiTriggerActive (true);
    addCue (*first, "2");

    auto* second = manager.addNewCueList();
    second->setArmedMidiOnly (true);
    second->setListNumber ("2");
    manager.setMidiShowControl (true, 42);

    // Taken before the close further down, which removes both lists and leaves first and second
    // dangling.
    auto firstTree = treeOf (*first), secondTree = treeOf (*second);

    auto file = folder.getChildFile ("Cues.rack2");
    ASSERT_TRUE (rig.saveAs (file));

    auto root = ProjectFile::read (file).tree;
    const auto stored = root.getChildWithName (IDs::CueLists);
    ASSERT_EQ (stored.getNumChildren(), 2);
    EXPECT_TRUE (stored.getChild (0).hasType (IDs::CueList));
    EXPECT_TRUE (stored.getChild (0).isEquivalentTo (firstTree));
    // MIDI Show Control is set on the manager, not on one list, so its two values are properties
    // of the element that holds the lists.
    EXPECT_TRUE ((bool) stored[IDs::MSCenabled]);
    EXPECT_EQ ((int) stored[IDs::MSCid], 42);
    EXPECT_EQ (root.indexOf (stored), root.indexOf (root.getChildWithName (IDs::GlobalSnapshot)) + 1);

    rig.prompts.yesNoCancelAnswer = 2;
    ASSERT_TRUE (ProjectWaits::closeNow (rig.project(), {}));
    EXPECT_EQ (manager.getNumCueLists(), 0);
    // A bare clear() leaves the manager stopped; after a project's close it runs, with no lists.
    EXPECT_TRUE (manager.isRunning());

    ProjectWaits::openNow (rig.project(), file);
    ASSERT_EQ (manager.getNumCueLists(), 2);
    EXPECT_TRUE (manager.isRunning());
    EXPECT_TRUE (manager.isTicking());
    EXPECT_TRUE (manager.isMidiShowControlOn());
    EXPECT_EQ (manager.getMidiShowControlId(), 42);
    // A loaded list also takes the default name.
    for (auto* tree : { &firstTree, &secondTree })
        tree->setProperty (IDs::DefaultName, "Generic Cue", nullptr);

    // The default name went into the snapshots only after they were compared with the file,
    // because the stored lists lack it while reloaded ones write it.
    EXPECT_TRUE (treeOf (*manager.getCueList (0)).isEquivalentTo (firstTree)) << treeOf (*manager.getCueList (0)).toXmlString();
    EXPECT_TRUE (treeOf (*manager.getCueList (1)).isEquivalentTo (secondTree));
    EXPECT_EQ (manager.getCueList (0)->getName(), "Main");
    EXPECT_EQ (manager.getArmedCueList(), manager.getCueList (0));
    // The one trigger sits on the cue inside the group, so the count reaches into nested cues.
    EXPECT_EQ (manager.getCueList (0)->getNumTriggers(), 1);
    EXPECT_EQ (manager.getCueList (0)->getNextCue(), nullptr);
    // Messages posted by the loading are delivered first, so that one arriving late and marking
    // the project changed would be noticed.
    rig.settle();
    EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));

    // A tree without the settings: off and 0.
    juce::ValueTree bare (IDs::CueLists);
    bare.appendChild (juce::ValueTree (IDs::CueList), nullptr);
    manager.clear();
    manager.loadFromTree (bare);
    EXPECT_EQ (manager.getNumCueLists(), 1);
    EXPECT_FALSE (manager.isMidiShowControlOn());
    EXPECT_EQ (manager.getMidiShowControlId(), 0);
}

TEST_F (CueListManagerTest, EveryCueAndListEditMarksTheProjectChanged)
{
    struct Case { const char* name; std::function<void (CueListManager&, CueList&, Cue&)> edit; };
    const Case cases[] =
    {
        { "new cue",         [] (CueListManager&, CueList& l, Cue&)    { addCue (l, "9"); } },
        { "new list",        [] (CueListManager& m, CueList&, Cue&)    { m.addNewCueList(); } },
        { "cue name",        [] (CueListManager&, CueList&, Cue& c)    { c.setName ("Renamed"); } },
        { "cue number",      [] (CueListManager&, CueList&, Cue& c)    { c.setNumber ("7"); } },
        { "pre-wait",        [] (CueListManager&, CueList&, Cue& c)    { c.setPreWait (500); } },
        { "post-wait",       [] (CueListManager&, CueList&, Cue& c)    { c.setPostWait (500); } },
        { "trigger",         [] (CueListManager&, CueList&, Cue& c)    { c.setMidiTriggerActive (true); } },
        { "trigger message", [] (CueListManager&, CueList&, Cue& c)    { c.getMidiTrigger().setMessage (juce::MidiMessage (0x90, 1, 1)); } },
        { "group mode",      [] (CueListManager&, CueList& l, Cue&)    { l.createSubGroup (0)->setGroupMode (true); } },
        { "removed cue",     [] (CueListManager&, CueList& l, Cue& c)  { l.removeSubCueObject (&c, true); } },
        { "list name",       [] (CueListManager&, CueList& l, Cue&)    { l.setName ("Act Two"); } },
        { "list number",     [] (CueListManager&, CueList& l, Cue&)    { l.setListNumber ("3"); } },
        { "armed MIDI",      [] (CueListManager&, CueList& l, Cue&)    { l.setArmedMidiOnly (true); } },
        { "MSC on",          [] (CueListManager& m, CueList&, Cue&)    { m.setMidiShowControlEnabled (true); } },
        { "MSC id",          [] (CueListManager& m, CueList&, Cue&)    { m.setMidiShowControlId (9); } },
    };

    // One rig serves all rows: each round ends with a close that removes the lists, so the next
    // starts with none.
    CueRig rig;
    auto& manager = rig.manager();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* list = manager.addNewCueList();
        auto* cue = addCue (*list, "1");
        // The order matters: the messages of the setup must be delivered before the flag is
        // cleared, or they could set it again and spoil the check after GO.
        rig.settle();
        rig.project().setChanged (false);

        // Running the show changes nothing.
        list->goNext();
        manager.tickAllLists();
        rig.settle();
        EXPECT_FALSE (ProjectWaits::changedNow (rig.project()));

        // The "removed cue" row takes the cue out of its list, so the pointer must not be used
        // after this call.
        c.edit (manager, *list, *cue);
        rig.settle();
        EXPECT_TRUE (ProjectWaits::changedNow (rig.project()));

        rig.prompts.yesNoCancelAnswer = 2;
        rig.prompts.questions.clear();
        EXPECT_TRUE (ProjectWaits::closeNow (rig.project(), {}));
        EXPECT_EQ (rig.prompts.questions, juce::StringArray ({ "Save Project?|Do you want to save the changes to the current project?" }));
        EXPECT_EQ (manager.getNumCueLists(), 0);
    }
}

namespace
{
    // Depth first, each cue before those inside it. A list is passed in as a cue as well, so its
    // own uid is collected; a plain cue fails the cast, which ends the recursion.
    void collectUids (const Cue& cue, std::vector<juce::uint32>& uids)
    {
        uids.push_back (cue.getUid());

        if (auto* group = dynamic_cast<const CueGroup*> (&cue))
            for (int i = 0; i < group->getNumSubCues(); ++i)
                collectUids (*group->getSubCue (i), uids);
    }

    /** The uids of every list and cue of the project, groups nested. */
    std::vector<juce::uint32> projectUids (const CueListManager& manager)
    {
        std::vector<juce::uint32> uids;

        for (int l = 0; l < manager.getNumCueLists(); ++l)
            collectUids (*manager.getCueList (l), uids);

        return uids;
    }

    // Counts the surplus entries, plus one for a uid of 0, which no cue may have. For example 5,
    // 7, 5 sorts to 5, 5, 7, std::unique keeps two of the three, and the result is 1. The vector
    // is taken by value because sorting reorders it.
    size_t numRepeated (std::vector<juce::uint32> uids)
    {
        std::sort (uids.begin(), uids.end());
        return (size_t) (uids.end() - std::unique (uids.begin(), uids.end())) + (size_t) std::count (uids.begin(), uids.end(), 0u);
    }
}

TEST_F (CueListManagerTest, NewCuesAndCopiesGetUidsNoCueOfTheProjectHasAndLoadedOnesKeepTheirs)
{
    CueRig rig;
    auto& manager = rig.manager();
    auto* first = manager.addNewCueList();
    auto* second = manager.addNewCueList();

    // A group holding a group, copied whole: every cue inside gets a uid of its own.
    auto* outer = first->createSubGroup (0);
    auto* inner = outer->createSubGroup (0);
    addCue (*inner, "1");
    addCue (*inner, "2");
    addCue (*outer, "3");
    auto* copies = first->createSubGroup (1)->createSubGroup (0);

    // Thousands of copies and new cues within a few milliseconds: by the clock rule alone
    // they share 100000 draws, and some would meet.
    for (int i = 0; i < 600; ++i)
    {
        // Each round adds seven cues: five with the copy of outer (two groups and three cues), a
        // new one, and a single copy.
        second->addSubCue (outer->clone(), -1, true);
        first->addSubCue (std::make_unique<Cue>(), -1, false);
        copies->addSubCue (inner->getSubCue (0)->clone(), -1, true);
    }

    auto uids = projectUids (manager);
    // The 2 lists, the 5 cues of outer, the 2 groups made for the copies and 600 rounds of 7 make
    // 4209.
    ASSERT_EQ (uids.size(), (size_t) (2 + 5 + 2 + 600 * (5 + 1 + 1)));
    EXPECT_EQ (numRepeated (uids), 0u);

    // A stored project keeps its uids as they are, even two cues sharing one; what is new
    // afterwards keeps clear of them.
    juce::ValueTree stored (IDs::CueLists);
    manager.saveToTree (stored);
    auto items = stored.getChild (0).getChildWithName (IDs::CueGroupSubItems);
    // In the first list outer is at 0 and the group around copies at 1, so 2 and 3 are the first
    // two plain cues the loop appended.
    auto firstCue = items.getChild (2), secondCue = items.getChild (3);
    secondCue.setProperty (IDs::CueUid, firstCue[IDs::CueUid], nullptr);

    // From here on the earlier list and cue pointers are dead; what follows fetches them anew from
    // the manager.
    manager.clear();
    manager.loadFromTree (stored);
    auto loaded = projectUids (manager);
    ASSERT_EQ (loaded.size(), uids.size());
    EXPECT_EQ (numRepeated (loaded), 1u);
    // The cast goes through int64 so that a uid above 2147483647, too large for an int, still
    // compares correctly.
    EXPECT_EQ (manager.getCueList (0)->getSubCue (2)->getUid(), (juce::uint32) (juce::int64) firstCue[IDs::CueUid]);
    EXPECT_EQ (manager.getCueList (0)->getSubCue (3)->getUid(), (juce::uint32) (juce::int64) firstCue[IDs::CueUid]);

    // The copied group holds five cues, so 1500 further uids are drawn. A repeat count still at 1
    // means that none of them met a loaded uid or one another.
    for (int i = 0; i < 300; ++i)
        manager.getCueList (1)->addSubCue (manager.getCueList (0)->getSubCue (0)->clone(), -1, true);

    EXPECT_EQ (numRepeated (projectUids (manager)), 1u);
}
