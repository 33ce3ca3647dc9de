// The cues that recall a stored choice in one tick: a global snapshot, a controller map,
// a view set or a workspace; the comment cue, which does nothing; and the factory's ids
// of these kinds. On a real data module with the main content component where the cue
// reaches through it.

#include "app/DataModuleTestRig.h"

#include "app/UiComponent.h"
#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "common/ChangeCounter.h"
#include "controllers/ControllerManager.h"
#include "cues/CommentCue.h"
#include "cues/ControllerMapCue.h"
#include "cues/CueFactory.h"
#include "cues/GlobalSnapshotCue.h"
#include "cues/PluginSnapshotCue.h"
#include "cues/RecallCueIdentifiers.h"
#include "cues/ViewSetCue.h"
#include "cues/WorkspaceCue.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "snapshots/GlobalSnapshotList.h"

using namespace DataModuleTestRig;

namespace
{
    using RecallCueTest = SettingsFolderTest;

    // Adds the main content component to the rig, for cues that find their target through it. The
    // accessors return references without a null check, valid for as long as the rig lives.
    struct UiRig : Rig
    {
        // The data module belongs to the base, so it is there before the component is made and is
        // released only after it.
        UiComponent ui { dm };

        GlobalSnapshotList& snapshots() const   { return *dm->getGlobalSnapshotList(); }
        ControllerManager& maps() const         { return *dm->getControllerManagerObject(); }
        PluginWindowManager& windows() const    { return *ui.getPluginWindowManager(); }
        WorkspaceManager& workspaces() const    { return *ui.getWorkspaceManager(); }
    };

    /** Fires the cue and advances it until its action is done; the ticks that took,
        or -1 after 100 ticks. */
    int ticksToDone (Cue& cue, DataModule* dataModule)
    {
        // Preparing on every call lets one cue be fired several times in a row, also after it has
        // completed.
        cue.prepareToFire (dataModule);

        // Ticks count from 1, so a cue without waits that acts at once returns 1, and a pre-wait
        // of 100 ms, two ticks of 50, makes it 3.
        for (int tick = 1; tick <= 100; ++tick)
        {
            cue.advance (nullptr, dataModule);

            if (cue.isActionDone())
                return tick;
        }

        // No expected tick count is negative, so a cue that never completes fails the comparison
        // instead of hanging the test.
        return -1;
    }

    // Saves into a new, empty tree, so it holds just what the cue itself writes.
    juce::ValueTree treeOf (const Cue& cue)
    {
        juce::ValueTree tree (IDs::QVCue);
        cue.saveToTree (tree);
        return tree;
    }
}

//==============================================================================
TEST (CueFactory, MakesTheSnapshotMapViewSetWorkspaceAndCommentCues)
{
    // The kind is checked with a dynamic_cast as well as by the id, because an object of the wrong
    // class could still return the right number.
    struct Case { int id; std::function<bool (Cue*)> isKind; };
    const Case cases[] = {
        { 17, [] (Cue* c) { return dynamic_cast<PluginSnapshotCue*> (c) != nullptr; } },
        { 18, [] (Cue* c) { return dynamic_cast<GlobalSnapshotCue*> (c) != nullptr; } },
        { 27, [] (Cue* c) { return dynamic_cast<CommentCue*> (c) != nullptr; } },
        { 28, [] (Cue* c) { return dynamic_cast<WorkspaceCue*> (c) != nullptr; } },
        { 29, [] (Cue* c) { return dynamic_cast<ViewSetCue*> (c) != nullptr; } },
        { 30, [] (Cue* c) { return dynamic_cast<ControllerMapCue*> (c) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto cue = CueFactory::createCue (c.id);
        ASSERT_NE (cue, nullptr);
        EXPECT_EQ (cue->getTypeId(), c.id);
        EXPECT_TRUE (c.isKind (cue.get()));
        EXPECT_FALSE (cue->isGroup());

        // A copy is of the same kind with a new uid.
        auto copy = cue->clone();
        EXPECT_TRUE (c.isKind (copy.get()));
        EXPECT_NE (copy->getUid(), cue->getUid());
    }
}

//==============================================================================
TEST_F (RecallCueTest, TheGlobalSnapshotIdIsStoredUnsignedAndReadBackEqual)
{
    // The last two values do not fit a signed 32-bit integer: 2147483648 is one past its maximum,
    // and 4294967295 would come back as -1. The comparisons use 64 bits so that such a change of
    // sign cannot go unnoticed.
    for (auto id : { (juce::int64) 0, (juce::int64) 1, (juce::int64) 2147483648LL, (juce::int64) 4294967295LL })
    {
        SCOPED_TRACE (id);
        GlobalSnapshotCue cue;
        auto tree = treeOf (cue);
        EXPECT_EQ ((juce::int64) tree[IDs::GlobalSnapshotId], 0);
        // Puts the id straight into the tree, so no snapshot with that number has to exist.
        tree.setProperty (IDs::GlobalSnapshotId, id, nullptr);

        GlobalSnapshotCue loaded;
        loaded.loadFromTree (tree, false);
        EXPECT_EQ ((juce::int64) loaded.getGlobalSnapshotId(), id);
        // Saving what was loaded must give the same number again, so repeated saving and loading
        // does not alter the id.
        EXPECT_EQ ((juce::int64) treeOf (loaded)[IDs::GlobalSnapshotId], id);
        EXPECT_EQ ((juce::int64) dynamic_cast<GlobalSnapshotCue&> (*loaded.clone()).getGlobalSnapshotId(), id);
    }
}

// Stores two snapshots with different parameter values and checks, by the parameter and by the
// active snapshot, when a cue recalls one and when it leaves both alone.
TEST_F (RecallCueTest, FiringAGlobalSnapshotCueRecallsItAndMakesItActive)
{
#if CORVANE_HAVE_TEST_PLUGINS
    UiRig rig;
    auto* plugin = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (plugin, nullptr);
    auto& parameter = firstParameter (*plugin);

    // The parameter is 0.25 when Intro is made and 0.75 when Finale is made. Each new snapshot
    // becomes the active one, which is how the test gets its pointer.
    parameter.setValue (0.25f);
    rig.snapshots().createSnapshot ("Intro");
    auto* intro = rig.snapshots().getActiveSnapshot();
    parameter.setValue (0.75f);
    rig.snapshots().createSnapshot ("Finale");
    auto* finale = rig.snapshots().getActiveSnapshot();
    // Finale is now active with the parameter at 0.75, so recalling Intro has to change both.
    ASSERT_TRUE (intro != nullptr && finale != nullptr && intro != finale);

    GlobalSnapshotCue cue;
    EXPECT_TRUE (cue.getDefaultName().isEmpty());
    cue.setGlobalSnapshot (intro);
    EXPECT_EQ (cue.getGlobalSnapshotId(), intro->getId());
    EXPECT_EQ (cue.getDefaultName(), "Intro");

    // The recall comes on the first action tick, after the pre-wait.
    cue.setPreWait (100);
    cue.prepareToFire (rig.dm.get());
    cue.advance (nullptr, rig.dm.get());
    cue.advance (nullptr, rig.dm.get());
    // Two ticks of 50 ms have only used up the 100 ms pre-wait, so nothing is recalled yet; the
    // third tick does it.
    EXPECT_NEAR (parameter.getValue(), 0.75f, 1.0e-6f);
    EXPECT_EQ (rig.snapshots().getActiveSnapshot(), finale);

    cue.advance (nullptr, rig.dm.get());
    EXPECT_TRUE (cue.isActionDone());
    EXPECT_NEAR (parameter.getValue(), 0.25f, 1.0e-6f);
    EXPECT_EQ (rig.snapshots().getActiveSnapshot(), intro);

    // A renamed snapshot keeps the old name in the cue until it is chosen again.
    rig.snapshots().renameSnapshot (intro, "Opening");
    EXPECT_EQ (cue.getDefaultName(), "Intro");
    auto copy = cue.clone();
    // The clone takes over the stored name and does not look it up again, or it would be called
    // "Opening".
    EXPECT_EQ (copy->getDefaultName(), "Intro");
    EXPECT_EQ (dynamic_cast<GlobalSnapshotCue&> (*copy).getGlobalSnapshotId(), intro->getId());

    // Without a pre-wait the cue can complete on its first tick, as the loop below expects.
    cue.setPreWait (0);
    // Choosing no snapshot clears the id but leaves the last name standing.
    cue.setGlobalSnapshot (nullptr);
    EXPECT_EQ (cue.getGlobalSnapshotId(), 0u);
    EXPECT_EQ (cue.getDefaultName(), "Intro");

    // Id 0 and a deleted snapshot recall nothing; the cue still completes.
    GlobalSnapshotCue deleted;
    deleted.setGlobalSnapshot (finale);
    // The cue still carries the id of the deleted snapshot, which no longer matches anything in
    // the list.
    rig.snapshots().deleteSnapshot (finale);
    // 0.5 is the value of neither snapshot, so a recall of either one would show.
    parameter.setValue (0.5f);

    for (auto* inert : { &cue, &deleted })
    {
        EXPECT_EQ (ticksToDone (*inert, rig.dm.get()), 1);
        EXPECT_NEAR (parameter.getValue(), 0.5f, 1.0e-6f);
        EXPECT_EQ (rig.snapshots().getActiveSnapshot(), intro);
    }
#else
    GTEST_SKIP() << "test plug-ins not built";
#endif
}

//==============================================================================
TEST_F (RecallCueTest, MapViewSetAndWorkspaceCuesAreNamedByKindAndTarget)
{
    // Compares the default names before a target is chosen, with one, after it is renamed and
    // after it is cleared.
    UiRig rig;
    auto* set = rig.windows().addViewSet (false);
    set->setName ("Stage Left");
    rig.workspaces().addWorkspace();
    auto* workspace = rig.workspaces().getWorkspace (0);
    workspace->setName ("Rehearsal");

    ControllerMapCue map;
    ViewSetCue viewSet;
    WorkspaceCue space;
    EXPECT_EQ (map.getDefaultName(), "Change Controller Map");
    EXPECT_EQ (viewSet.getDefaultName(), "Recall View Set");
    EXPECT_EQ (space.getDefaultName(), "Recall Workspace");

    // The map cue is given only an id and its name never mentions the map; the other two take the
    // target object and with it the name.
    map.setMapId (rig.maps().getMap (0)->getMapId());
    viewSet.setViewSet (set);
    space.setWorkspace (workspace);
    EXPECT_EQ (map.getDefaultName(), "Change Controller Map");
    // The two kinds build the name differently: a colon before the view set's name, only a space
    // before the workspace's.
    EXPECT_EQ (viewSet.getDefaultName(), "Recall View Set: Stage Left");
    EXPECT_EQ (space.getDefaultName(), "Recall Workspace Rehearsal");
    EXPECT_EQ (viewSet.getViewSetId(), set->getId());
    EXPECT_EQ (space.getWorkspaceId(), workspace->getId());

    // Renamed targets keep the old names; none clears the id only.
    set->setName ("Renamed");
    workspace->setName ("Renamed");
    viewSet.setViewSet (nullptr);
    space.setWorkspace (nullptr);
    EXPECT_EQ (viewSet.getViewSetId(), 0);
    EXPECT_EQ (space.getWorkspaceId(), 0);
    EXPECT_EQ (viewSet.getDefaultName(), "Recall View Set: Stage Left");
    EXPECT_EQ (space.getDefaultName(), "Recall Workspace Rehearsal");

    // Sets the name back to that of the kind alone; clearing the target before did not do so.
    viewSet.setDefaultName();
    EXPECT_EQ (viewSet.getDefaultName(), "Recall View Set");
}

TEST_F (RecallCueTest, TheTargetIdsAreStoredUnsignedAndReadBackSigned)
{
    // The two functions hide the class of the cue, so the same checks run for all three kinds,
    // each with its own property and getter.
    struct Case { const char* name; juce::Identifier property; std::function<std::unique_ptr<Cue>()> make; std::function<int (Cue&)> id; };
    const Case cases[] = {
        { "map", IDs::mapId, [] { return std::make_unique<ControllerMapCue>(); }, [] (Cue& c) { return dynamic_cast<ControllerMapCue&> (c).getMapId(); } },
        { "view set", IDs::viewSetId, [] { return std::make_unique<ViewSetCue>(); }, [] (Cue& c) { return dynamic_cast<ViewSetCue&> (c).getViewSetId(); } },
        { "workspace", IDs::workspaceId, [] { return std::make_unique<WorkspaceCue>(); }, [] (Cue& c) { return dynamic_cast<WorkspaceCue&> (c).getWorkspaceId(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto fresh = c.make();
        auto tree = treeOf (*fresh);
        EXPECT_EQ (c.id (*fresh), 0);
        // Checked separately because a missing property would also read as 0 in the next
        // comparison.
        EXPECT_TRUE (tree.hasProperty (c.property));
        EXPECT_EQ ((juce::int64) tree[c.property], 0);

        // 4294967295 has all 32 bits set, which is -1 as a signed integer. The getter returns -1,
        // and saving must turn it back into 4294967295 instead of writing -1.
        tree.setProperty (c.property, (juce::int64) 4294967295LL, nullptr);
        auto loaded = c.make();
        loaded->loadFromTree (tree, false);
        EXPECT_EQ (c.id (*loaded), -1);
        EXPECT_EQ ((juce::int64) treeOf (*loaded)[c.property], 4294967295LL);
        EXPECT_EQ (c.id (*loaded->clone()), -1);

        juce::ValueTree bare (IDs::QVCue);
        // Loaded into a cue that holds -1: a tree without the property resets the id to 0 and does
        // not keep the old one.
        loaded->loadFromTree (bare, false);
        EXPECT_EQ (c.id (*loaded), 0);
    }
}

// Counts the manager's change messages as well as checking the active map, since choosing the
// active map again can only be seen in the count.
TEST_F (RecallCueTest, AControllerMapCueMakesItsMapActiveAndReattachesTheActiveOne)
{
    UiRig rig;
    auto& maps = rig.maps();
    maps.addControllerMap ("Second Map");
    auto* first = maps.getMap (0);
    auto* second = maps.getMap (1);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    ASSERT_EQ (maps.getActiveMap(), first);

    ChangeCounter changes;
    maps.addChangeListener (&changes);
    // Adding the map may have left a change message waiting. It is delivered first and the count
    // then cleared, so that the numbers below come from the cue alone.
    deliverMessages();
    changes.count = 0;

    ControllerMapCue cue;
    cue.setMapId (second->getMapId());
    EXPECT_EQ (ticksToDone (cue, rig.dm.get()), 1);
    EXPECT_EQ (maps.getActiveMap(), second);
    deliverMessages();
    EXPECT_EQ (changes.count, 1);

    // The active map again: detached, attached again and announced.
    EXPECT_EQ (ticksToDone (cue, rig.dm.get()), 1);
    // The active map is the same as before, so only the second message shows that the cue did its
    // work again and did not skip it.
    EXPECT_EQ (maps.getActiveMap(), second);
    deliverMessages();
    EXPECT_EQ (changes.count, 2);

    // No such map (and id 0): nothing changes, the cue completes.
    for (auto id : { 0, second->getMapId() ^ 0x5a5a5a5a })
    {
        SCOPED_TRACE (id);
        cue.setMapId (id);
        EXPECT_EQ (ticksToDone (cue, rig.dm.get()), 1);
        EXPECT_EQ (maps.getActiveMap(), second);
        deliverMessages();
        EXPECT_EQ (changes.count, 2);
    }

    // The counter is declared after the rig and destroyed before it, so it has to be taken off the
    // manager while both still exist.
    maps.removeChangeListener (&changes);
}

// Sets up a view set and two workspaces so that the state before each recall differs from the
// state it should bring back.
TEST_F (RecallCueTest, AViewSetCueRecallsItsSetAndAWorkspaceCueItsWorkspace)
{
    UiRig rig;
    auto& windows = rig.windows();
    auto* stage = windows.addViewSet (false);
    // A fixed id that the later checks can name; the next line makes sure it is not already the
    // current one.
    stage->setId (5);
    ASSERT_NE (windows.getCurrentViewSetId(), 5);

    ViewSetCue viewSet;
    viewSet.setViewSet (stage);
    EXPECT_EQ (ticksToDone (viewSet, rig.dm.get()), 1);
    EXPECT_EQ (windows.getCurrentViewSetId(), 5);

    // The workspace brings back its view set and view mode and becomes active.
    rig.ui.setViewMode (4);
    // The new workspace takes in what is set at this moment, view set 5 and view mode 4, so both
    // must be set before it is added.
    rig.workspaces().addWorkspace();
    auto* show = rig.workspaces().getWorkspace (0);
    // Leaves that state, then adds a second workspace, which becomes the active one. The recall of
    // the first must now change all three: view set, view mode and active workspace.
    windows.recallViewSet (0);
    rig.ui.setViewMode (1);
    rig.workspaces().addWorkspace();
    ASSERT_EQ (rig.workspaces().getActiveWorkspace(), rig.workspaces().getWorkspace (1));

    WorkspaceCue space;
    space.setWorkspace (show);
    EXPECT_EQ (ticksToDone (space, rig.dm.get()), 1);
    EXPECT_EQ (windows.getCurrentViewSetId(), 5);
    EXPECT_EQ (rig.ui.getViewMode(), 4);
    EXPECT_EQ (rig.workspaces().getActiveWorkspace(), show);

    // Missing targets: nothing changes and both complete.
    windows.recallViewSet (0);
    rig.ui.setViewMode (1);
    // Clearing the targets sets both ids to 0, which must not be taken for a view set or workspace
    // to recall.
    viewSet.setViewSet (nullptr);
    space.setWorkspace (nullptr);

    // The element type is spelled out because pointers to two different cue classes have no common
    // type the compiler could deduce.
    for (auto* cue : std::initializer_list<Cue*> { &viewSet, &space })
    {
        EXPECT_EQ (ticksToDone (*cue, rig.dm.get()), 1);
        EXPECT_NE (windows.getCurrentViewSetId(), 5);
        EXPECT_EQ (rig.ui.getViewMode(), 1);
        EXPECT_EQ (rig.workspaces().getActiveWorkspace(), show);
    }
}

// Uses the plain rig, which makes no component, and fires each cue once with the data module and
// once without any.
TEST_F (RecallCueTest, WithoutTheMainComponentViewSetAndWorkspaceCuesOnlyComplete)
{
    Rig rig;
    ASSERT_EQ (rig.dm->getUiComponent(), nullptr);

    ViewSetCue viewSet;
    WorkspaceCue space;
    GlobalSnapshotCue snapshot;

    juce::ValueTree stored (IDs::QVCue);
    viewSet.saveToTree (stored);
    // The id is written through the tree because the setter wants a view set object, and there is
    // no window manager here to make one. With 5 the cue has a target to look for, whereas the
    // other two keep id 0.
    stored.setProperty (IDs::viewSetId, 5, nullptr);
    viewSet.loadFromTree (stored, false);

    for (auto* cue : std::initializer_list<Cue*> { &viewSet, &space, &snapshot })
    {
        SCOPED_TRACE (cue->getTypeId());
        EXPECT_EQ (ticksToDone (*cue, rig.dm.get()), 1);
        // The data module itself may be null too; the cue still completes on its first tick.
        EXPECT_EQ (ticksToDone (*cue, nullptr), 1);
    }
}

//==============================================================================
TEST (CommentCue, TheCommentIsTheDefaultNameAndTheActionEndsAtOnce)
{
    CommentCue cue;
    EXPECT_EQ (cue.getTypeId(), 27);
    EXPECT_TRUE (cue.getComment().isEmpty());

    cue.setComment ("Wait for the applause");
    EXPECT_EQ (cue.getDefaultName(), "Wait for the applause");
    EXPECT_EQ (cue.getDisplayName(), "Wait for the applause");

    // The action takes the first tick after the pre-wait; the post-wait still counts.
    cue.setPreWait (100);
    cue.setPostWait (50);
    // The 100 ms pre-wait takes two ticks and the action the third. No data module is needed, as
    // the cue does not act on anything.
    EXPECT_EQ (ticksToDone (cue, nullptr), 3);
    // Done and finished are different things: the action is over, but the cue stays active while
    // its post-wait runs.
    EXPECT_TRUE (cue.isActive());
    cue.advance (nullptr, nullptr);
    // After one more tick the 50 ms post-wait still keeps the cue active; it goes inactive on the
    // second.
    EXPECT_TRUE (cue.isActive());
    cue.advance (nullptr, nullptr);
    EXPECT_FALSE (cue.isActive());

    CommentCue loaded;
    loaded.loadFromTree (treeOf (cue), false);
    EXPECT_EQ (loaded.getComment(), "Wait for the applause");
    EXPECT_EQ (loaded.getDefaultName(), "Wait for the applause");
    EXPECT_EQ (dynamic_cast<CommentCue&> (*loaded.clone()).getComment(), "Wait for the applause");

    juce::ValueTree bare (IDs::QVCue);
    // Loading a tree without a comment clears the one loaded before.
    loaded.loadFromTree (bare, false);
    EXPECT_TRUE (loaded.getComment().isEmpty());

    cue.setComment ({});
    // With no comment the name is empty as well; no name of the kind takes its place.
    EXPECT_TRUE (cue.getDefaultName().isEmpty());
    EXPECT_TRUE (cue.getDisplayName().isEmpty());
}
