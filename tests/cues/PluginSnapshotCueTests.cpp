// The plug-in snapshot cue on a real test gain plug-in (VST2, 300 parameters) loaded through
// the data module: what each tick of a recall or fade does to the parameters, the
// filter, what stops a fade, and a snapshot of another plug-in type.

#include "app/DataModuleTestRig.h"

#include "cues/CueFactory.h"
#include "cues/PluginSnapshotCue.h"
#include "cues/RecallCueIdentifiers.h"
#include "engine/PluginSnapshotList.h"

#include <map>

using namespace DataModuleTestRig;

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    // Adds one gain plug-in and short helpers to the data module rig. The helpers go through the
    // plugin pointer unchecked, so each test first asserts that the plug-in loaded.
    struct SnapshotCueRig : Rig
    {
        SnapshotCueRig()
        {
            // The VST2 form: its program is no parameter of its own, so a fade of the
            // parameters leaves it where it is until the final recall.
            plugin = dm->loadPlugin (describe ("VST", TestPluginPaths::gainVst), 0, true, nullptr);
        }

        PluginSnapshotList& snapshots() const       { return plugin->getSnapshotList(); }

        // The list recalls and deletes by position while the tests hold pointers, so this turns
        // one into the other. It gives -1 for a snapshot that is not in the list.
        int indexOf (const PluginSnapshot* snapshot) const
        {
            for (int i = 0; i < snapshots().getNumSnapshots(); ++i)
                if (snapshots().getSnapshot (i) == snapshot)
                    return i;

            return -1;
        }

        int program() const                         { return plugin->getPlugin()->getCurrentProgram(); }
        // Reads the plug-in itself rather than the cue's or the snapshot's idea of it. Values are
        // normalised to the range 0 to 1.
        float value (int index) const               { return plugin->getPlugin()->getParameters()[index]->getValue(); }
        void set (int index, float v) const         { plugin->getPlugin()->getParameters()[index]->setValue (v); }

        /** Captures the plug-in as it is now; the new snapshot becomes the active one. */
        PluginSnapshot* capture (juce::String name) const
        {
            snapshots().createSnapshot (name);
            return snapshots().getActiveSnapshot();
        }

        /** A snapshot read from a tree into the plug-in's list: only parameters 0 to
            numStored - 1 stored, at value, with the given plug-in type. */
        PluginSnapshot* addStored (int id, const juce::String& typeId, int numStored, float v) const
        {
            juce::ValueTree snapshot (IDs::PluginSnapshot);
            snapshot.setProperty (IDs::name, "Stored " + juce::String (id), nullptr);
            snapshot.setProperty (IDs::uId, id, nullptr);
            snapshot.setProperty (IDs::pluginTypeId, typeId, nullptr);
            juce::ValueTree parameters (IDs::parameters);

            // Parameters are stored as "P" and their index, so numStored = 10 writes P0 to P9 and
            // nothing for the rest.
            for (int i = 0; i < numStored; ++i)
                parameters.setProperty ("P" + juce::String (i), v, nullptr);

            snapshot.appendChild (parameters, nullptr);
            // Adds the snapshot by saving the whole list, appending to that tree and loading it
            // again. The snapshot object is built by the load, so it is then looked up by its id.
            auto element = snapshots().saveToTree();
            element.appendChild (snapshot, nullptr);
            snapshots().loadFromTree (element, true);
            return snapshots().findSnapshotById (id);
        }

        // Returns a cue that is aimed and timed but not yet prepared. Loading chunks stays at its
        // default, which is on, unless the test changes it.
        std::unique_ptr<PluginSnapshotCue> cueFor (PluginSnapshot* snapshot, juce::int64 fade) const
        {
            auto cue = std::make_unique<PluginSnapshotCue>();
            cue->setProcessor (plugin);
            cue->setSnapshot (snapshot);
            cue->setFadeTime (fade);
            return cue;
        }

        // Belongs to the data module. A test that removes the plug-in has to set this to null
        // itself.
        PluginContainer* plugin = nullptr;
    };

    using PluginSnapshotCueTest = SettingsFolderTest;

    // Leaves room for float rounding over twenty steps while staying far below the smallest step
    // checked, 0.01.
    constexpr float tolerance = 1.0e-5f;
}

TEST_F (PluginSnapshotCueTest, ANewCueRecallsNothingAndIsNamedByPluginAndSnapshot)
{
    PluginSnapshotCue cue;
    EXPECT_EQ (cue.getTypeId(), 17);
    EXPECT_EQ (cue.getName(), "Plugin Snapshot Action");
    EXPECT_TRUE (cue.getLoadChunks());
    EXPECT_EQ (cue.getSnapshotId(), 0);
    EXPECT_EQ (cue.getParameterFilter().size(), 0);
    EXPECT_TRUE (cue.hasDuration());

    SnapshotCueRig rig;
    ASSERT_NE (rig.plugin, nullptr);
    auto* snapshot = rig.capture ("Verse");
    ASSERT_NE (snapshot, nullptr);

    // Either order ends with the full name.
    cue.setSnapshot (snapshot);
    // With only the snapshot known there is no default name yet; it needs the processor too.
    EXPECT_TRUE (cue.getDefaultName().isEmpty());
    cue.setProcessor (rig.plugin);
    EXPECT_EQ (cue.getDefaultName(), "Recall Verse on " + rig.plugin->getName());
    // A name that is set wins over the default name. Only after it is cleared does the default
    // name show.
    EXPECT_EQ (cue.getDisplayName(), "Plugin Snapshot Action");
    cue.setName ({});
    EXPECT_EQ (cue.getDisplayName(), cue.getDefaultName());

    // Nothing chosen: the cue completes at once and the plug-in keeps its state.
    PluginSnapshotCue empty;
    rig.set (1, 0.9f);
    empty.prepareToFire (rig.dm.get());
    empty.advance (nullptr, rig.dm.get());
    EXPECT_TRUE (empty.isActionDone());
    EXPECT_NEAR (rig.value (1), 0.9f, tolerance);
}

TEST_F (PluginSnapshotCueTest, EachTickStepsTowardsTheSnapshotAndTheLastRecallsIt)
{
    SnapshotCueRig rig;
    ASSERT_NE (rig.plugin, nullptr);

    struct Case { juce::int64 fade; int steps; };

    // The number of steps is the fade divided by ticks of 50, rounded up: 30 gives 1, 1000 gives
    // 20 and 1020 gives 21. The recall takes one more tick after the steps, so a fade of 0 recalls
    // on its first tick.
    for (auto c : { Case { 0, 0 }, Case { 30, 1 }, Case { 1000, 20 }, Case { 1020, 21 } })
    {
        SCOPED_TRACE (c.fade);
        rig.plugin->setCurrentProgram (1);
        rig.set (1, 0.2f);
        rig.set (2, 0.6f);
        auto* target = rig.capture ("Target " + juce::String (c.fade));
        ASSERT_NE (target, nullptr);
        const auto storedProgram = target->getProgram();

        // Moves the plug-in away from the snapshot in its program and in parameter 1, but leaves
        // parameter 2 equal. That separates what has to change from what must stay.
        rig.plugin->setCurrentProgram (0);
        rig.set (1, 0.8f);
        rig.set (2, 0.6f);

        auto cue = rig.cueFor (target, c.fade);
        cue->prepareToFire (rig.dm.get());

        // The step is a twentieth of the way whatever the rest of the fade.
        const float step = c.fade == 0 ? 0.0f : c.fade < 50 ? 0.6f : 0.03f;
        const int recallTick = c.steps + 1;

        for (int tick = 1; tick <= recallTick; ++tick)
        {
            SCOPED_TRACE (tick);
            cue->advance (nullptr, rig.dm.get());
            EXPECT_EQ (cue->isActionDone(), tick == recallTick);

            // The value stops at the target. With a fade of 1020 the 21st step would reach 0.8 -
            // 21 * 0.03 = 0.17, so it is held at 0.2 until the recall.
            const float expected = c.fade == 0 || tick == recallTick ? 0.2f : juce::jmax (0.2f, 0.8f - step * (float) tick);
            EXPECT_NEAR (rig.value (1), expected, tolerance);
            EXPECT_NEAR (rig.value (2), 0.6f, tolerance);   // already there: left alone
            EXPECT_EQ (rig.program(), tick == recallTick ? storedProgram : 0);
            EXPECT_EQ (rig.snapshots().getActiveSnapshot(), target);
            // The plug-in names the cue as its active one for as long as the fade runs, and the
            // tick that recalls the snapshot clears it. Other recalls rely on this to find the cue
            // they have to stop.
            EXPECT_EQ (rig.plugin->getActiveCue(), tick == recallTick ? nullptr : cue.get());
        }

        // Progress reads 0 again once the action is done, not 1.
        EXPECT_EQ (cue->getProgress(), 0.0f);
    }
}

// A plug-in that keeps its parameters on their steps (a choice, a level in tenths) reads
// back a small step as no step at all. Each step of the fade counts from where the fade
// started, so those parameters cross their steps on the way and arrive, with chunks and
// without.
TEST_F (PluginSnapshotCueTest, ParametersThatSnapCrossTheirStepsOnTheWayAndArriveWithAndWithoutChunks)
{
    SnapshotCueRig rig;
    // This test uses a second plug-in whose parameters snap; the rig's gain plug-in only stands
    // beside it.
    auto* mono = rig.dm->loadPlugin (rig.describe ("VST", TestPluginPaths::monoVst), 0, true, nullptr);
    ASSERT_NE (mono, nullptr);
    const auto& parameters = mono->getPlugin()->getParameters();
    auto& source = *parameters[TestPluginPaths::monoSourceParameter];   // Mean, Left, Right: 0, 0.5, 1
    auto& level = *parameters[TestPluginPaths::monoLevelParameter];     // in tenths

    // Checks the condition the test depends on: 0.04 has to read back as 0, the nearest tenth.
    // With a plug-in that kept 0.04 the fade would meet no snapping at all.
    level.setValue (0.04f);
    ASSERT_EQ (level.getValue(), 0.0f) << "the plug-in reports its value on its step";

    source.setValue (1.0f);
    level.setValue (0.3f);
    juce::String name ("Right, 0.3");
    mono->getSnapshotList().createSnapshot (name);
    auto* target = mono->getSnapshotList().getActiveSnapshot();
    ASSERT_NE (target, nullptr);

    for (bool chunks : { true, false })
    {
        SCOPED_TRACE (chunks ? "loading chunks" : "Don't Load Chunks");
        // Both rounds use the same plug-in, so the values that the previous round recalled are put
        // back to 0 first.
        source.setValue (0.0f);
        level.setValue (0.0f);

        PluginSnapshotCue cue;
        cue.setProcessor (mono);
        cue.setSnapshot (target);
        cue.setFadeTime (1000);     // steps of 0.05 and 0.015
        cue.setLoadChunks (chunks);
        cue.prepareToFire (rig.dm.get());

        // Steps 3, 8 and 17 put the choice at 0.15, 0.4 and 0.85; steps 5, 14 and 20 the
        // level at 0.075, 0.21 and 0.3.
        const std::map<int, float> sourceAt { { 3, 0.0f }, { 8, 0.5f }, { 17, 1.0f } };
        const std::map<int, float> levelAt { { 5, 0.1f }, { 14, 0.2f }, { 20, 0.3f } };

        // Twenty steps and then the recall. Ticks that are in neither map are checked only for the
        // end of the action and for the level's upper limit.
        for (int tick = 1; tick <= 21; ++tick)
        {
            SCOPED_TRACE (tick);
            cue.advance (nullptr, rig.dm.get());
            EXPECT_EQ (cue.isActionDone(), tick == 21);
            // Counting from the start must not carry the level past its target on any tick.
            EXPECT_LE (level.getValue(), 0.3f + tolerance);

            if (auto s = sourceAt.find (tick); s != sourceAt.end())
            {
                EXPECT_NEAR (source.getValue(), s->second, tolerance);
            }

            if (auto l = levelAt.find (tick); l != levelAt.end())
            {
                EXPECT_NEAR (level.getValue(), l->second, tolerance);
            }
        }

        // Compares each parameter of the plug-in with the snapshot, not just the two that were
        // watched, so both ways of recalling have to arrive in full.
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR (parameters[i]->getValue(), target->getParameterValue (i), tolerance) << "parameter " << i;
    }
}

TEST_F (PluginSnapshotCueTest, ParametersPastTheStoredValuesFadeTowardsZero)
{
    SnapshotCueRig rig;
    ASSERT_NE (rig.plugin, nullptr);
    const auto numParameters = rig.plugin->getPlugin()->getParameters().size();
    // The test goes up to index 299, so the plug-in needs at least 300 parameters.
    ASSERT_GE (numParameters, 300);

    // Only parameters 0 to 9 have a stored value, 0.3. Of the three set below, 5 has one, while 50
    // and 299 lie past the stored values.
    auto* partial = rig.addStored (4242, rig.plugin->getPluginIdentifierString(), 10, 0.3f);
    ASSERT_NE (partial, nullptr);

    for (auto index : { 5, 50, 299 })
        rig.set (index, 0.5f);

    auto cue = rig.cueFor (partial, 1000);
    cue->setLoadChunks (false);
    cue->prepareToFire (rig.dm.get());
    // The cue works out a step for each parameter of the plug-in, not only for the ten that are
    // stored.
    EXPECT_EQ (cue->getFadeSteps().size(), numParameters);

    cue->advance (nullptr, rig.dm.get());
    // A step is a twentieth of the distance: (0.5 - 0.3) / 20 = 0.01 for the stored parameter.
    // Those without a value head for 0, so theirs is 0.5 / 20 = 0.025.
    EXPECT_NEAR (rig.value (5), 0.5f - 0.01f, tolerance);
    EXPECT_NEAR (rig.value (50), 0.5f - 0.025f, tolerance);
    EXPECT_NEAR (rig.value (299), 0.5f - 0.025f, tolerance);

    // Ticks 2 to 20 make the remaining steps and tick 21 is the recall, which has to leave the
    // parameters without a stored value at 0 too.
    for (int tick = 2; tick <= 21; ++tick)
        cue->advance (nullptr, rig.dm.get());

    EXPECT_TRUE (cue->isActionDone());
    EXPECT_NEAR (rig.value (5), 0.3f, tolerance);
    EXPECT_NEAR (rig.value (50), 0.0f, tolerance);
    EXPECT_NEAR (rig.value (299), 0.0f, tolerance);
}

TEST_F (PluginSnapshotCueTest, ADontRecallParameterIsLeftOutAndKeepsProgramAndChunkOut)
{
    SnapshotCueRig rig;
    ASSERT_NE (rig.plugin, nullptr);

    rig.plugin->setCurrentProgram (1);
    rig.set (3, 0.1f);
    rig.set (4, 0.1f);
    auto* target = rig.capture ("Chorus");
    ASSERT_NE (target, nullptr);

    // The last two fields are the expected program and the expected value of parameter 3 after the
    // recall.
    struct Case { const char* name; bool filterThree; int program; float three; };

    // A program or chunk sets the plug-in as a whole, including a parameter that should be left
    // out. One filtered parameter therefore keeps both out: the program stays 0 and parameter 3
    // stays at 0.9.
    for (auto c : { Case { "empty filter", false, 1, 0.1f }, Case { "3 left out", true, 0, 0.9f } })
    {
        SCOPED_TRACE (c.name);
        rig.plugin->setCurrentProgram (0);
        rig.set (3, 0.9f);
        rig.set (4, 0.9f);

        auto cue = rig.cueFor (target, 0);

        if (c.filterThree)
        {
            cue->setParameterFiltered (3, true);
            // An entry set to false sits in the filter but does not leave its parameter out, so
            // parameter 4 is still recalled.
            cue->setParameterFiltered (4, false);
        }

        EXPECT_EQ (cue->isParameterFiltered (3), c.filterThree);
        EXPECT_FALSE (cue->isParameterFiltered (4));

        cue->prepareToFire (rig.dm.get());
        cue->advance (nullptr, rig.dm.get());
        EXPECT_TRUE (cue->isActionDone());
        EXPECT_EQ (rig.program(), c.program);
        EXPECT_NEAR (rig.value (3), c.three, tolerance);
        // Parameter 4 arrives in both cases: through the full recall, or by its own value when
        // parameter 3 is left out.
        EXPECT_NEAR (rig.value (4), 0.1f, tolerance);
    }
}

TEST_F (PluginSnapshotCueTest, AnotherRecallOnThePluginEndsTheFadeWithoutTheFinalRecall)
{
    SnapshotCueRig rig;
    ASSERT_NE (rig.plugin, nullptr);

    rig.set (1, 0.2f);
    auto* target = rig.capture ("Target");
    rig.set (1, 0.6f);
    auto* other = rig.capture ("Other");
    ASSERT_TRUE (target != nullptr && other != nullptr);

    // The last field is parameter 1 after the tick that follows the interruption. A panel recall
    // puts it at the other snapshot's 0.6 and no step follows; marking a snapshot active allows
    // one more step, from 0.5 to 0.48.
    struct Case { const char* name; bool fromPanel; float afterNextTick; };

    // From the panel the list stops the cue at once: no step runs over what it
    // recalled. Another snapshot only marked active lets one more step run.
    for (auto c : { Case { "panel recall", true, 0.6f }, Case { "marked active", false, 0.5f - 0.02f } })
    {
        SCOPED_TRACE (c.name);
        rig.plugin->setCurrentProgram (0);
        // From 0.6 down to the target's 0.2 a step is 0.4 / 20 = 0.02, so five ticks bring the
        // value to 0.5.
        rig.set (1, 0.6f);

        auto cue = rig.cueFor (target, 1000);
        cue->setLoadChunks (true);
        cue->prepareToFire (rig.dm.get());

        for (int tick = 0; tick < 5; ++tick)
            cue->advance (nullptr, rig.dm.get());

        EXPECT_NEAR (rig.value (1), 0.6f - 5 * 0.02f, tolerance);

        if (c.fromPanel)
            rig.snapshots().recallSnapshot (rig.indexOf (other));
        else
            rig.snapshots().setActiveSnapshot (other);

        cue->advance (nullptr, rig.dm.get());
        EXPECT_TRUE (cue->isActionDone());
        EXPECT_NEAR (rig.value (1), c.afterNextTick, tolerance);

        // A whole fade takes 21 ticks, so 30 more would reveal a final recall that still came
        // through: the value would drop to 0.2 and the target would be active again.
        for (int tick = 0; tick < 30; ++tick)
            cue->advance (nullptr, rig.dm.get());

        EXPECT_NEAR (rig.value (1), c.afterNextTick, tolerance);
        EXPECT_EQ (rig.snapshots().getActiveSnapshot(), other);
    }
}

TEST_F (PluginSnapshotCueTest, ASecondCueOnThePluginStopsTheFirstBeforeItsNextStep)
{
    SnapshotCueRig rig;
    ASSERT_NE (rig.plugin, nullptr);

    rig.set (1, 0.2f);
    auto* low = rig.capture ("Low");
    rig.set (1, 1.0f);
    auto* high = rig.capture ("High");
    ASSERT_TRUE (low != nullptr && high != nullptr);

    // The start lies halfway between the snapshots at 0.2 and 1.0, so the two cues pull the same
    // parameter in opposite directions.
    rig.set (1, 0.6f);
    auto first = rig.cueFor (low, 1000);
    first->prepareToFire (rig.dm.get());

    for (int tick = 0; tick < 3; ++tick)
        first->advance (nullptr, rig.dm.get());

    EXPECT_EQ (rig.plugin->getActiveCue(), first.get());

    // Fired while the first fade is still under way. By its first tick the second cue has taken
    // the plug-in's active place and asked the first to stop.
    auto second = rig.cueFor (high, 1000);
    second->prepareToFire (rig.dm.get());
    second->advance (nullptr, rig.dm.get());
    EXPECT_EQ (rig.plugin->getActiveCue(), second.get());
    EXPECT_TRUE (first->isStopRequested());

    // Taken between the two cues' ticks, so a step by the stopped cue would show as a difference.
    // The first cue's end must not finish the second one either.
    const auto afterSecond = rig.value (1);
    first->advance (nullptr, rig.dm.get());
    EXPECT_NEAR (rig.value (1), afterSecond, tolerance);
    EXPECT_FALSE (second->isActionDone());

    // The second carries on to the end and recalls in full.
    for (int tick = 0; tick < 20; ++tick)
        second->advance (nullptr, rig.dm.get());

    // One tick before the loop and twenty in it make the 21 that a fade of 1000 needs, and the
    // interruption has not shortened it.
    EXPECT_TRUE (second->isActionDone());
    EXPECT_NEAR (rig.value (1), 1.0f, tolerance);
    EXPECT_EQ (rig.plugin->getActiveCue(), nullptr);
}

TEST_F (PluginSnapshotCueTest, ASnapshotOfAnotherPluginTypeLeavesThePluginUntouched)
{
    SnapshotCueRig rig;
    ASSERT_NE (rig.plugin, nullptr);

    // The type differs from the plug-in's, while the 300 values are present and at 0.9. Parameter
    // 1 would therefore visibly leave 0.4 if the type were ignored.
    auto* foreign = rig.addStored (777, "VST3-Some Other Plugin-1234", 300, 0.9f);
    ASSERT_NE (foreign, nullptr);
    // Read after the snapshot was added, because adding it reloads the list. It may be null; it
    // only must not be the foreign snapshot.
    auto* activeBefore = rig.snapshots().getActiveSnapshot();
    ASSERT_NE (activeBefore, foreign);

    // A fade of 0 covers the direct recall, and 1000 covers the path through the steps.
    for (auto fade : { 0, 1000 })
    {
        SCOPED_TRACE (fade);
        rig.set (1, 0.4f);
        auto cue = rig.cueFor (foreign, fade);
        cue->prepareToFire (rig.dm.get());

        // The limit of 25 lies above the 21 ticks of a full fade, so a cue that never completes
        // fails the check below instead of looping forever.
        for (int tick = 0; tick < 25 && ! cue->isActionDone(); ++tick)
            cue->advance (nullptr, rig.dm.get());

        EXPECT_TRUE (cue->isActionDone());
        EXPECT_NEAR (rig.value (1), 0.4f, tolerance);
        EXPECT_EQ (rig.snapshots().getActiveSnapshot(), activeBefore);
        EXPECT_EQ (rig.plugin->getActiveCue(), nullptr);
    }
}

TEST_F (PluginSnapshotCueTest, AMissingPluginOrSnapshotCompletesWithoutChanges)
{
    SnapshotCueRig rig;
    ASSERT_NE (rig.plugin, nullptr);
    rig.set (1, 0.3f);
    auto* snapshot = rig.capture ("Gone");
    rig.set (1, 0.7f);

    auto cue = rig.cueFor (snapshot, 1000);
    // The snapshot goes after the cue was aimed at it, so the firing has nothing to recall.
    // Parameter 1 has to keep 0.7 and not return to the deleted 0.3.
    rig.snapshots().deleteSnapshot (rig.indexOf (snapshot));
    ASSERT_EQ (rig.snapshots().getNumSnapshots(), 0);

    cue->prepareToFire (rig.dm.get());
    cue->advance (nullptr, rig.dm.get());
    EXPECT_TRUE (cue->isActionDone());
    EXPECT_NEAR (rig.value (1), 0.7f, tolerance);

    // The plug-in removed while the fade runs: the next tick ends it.
    auto* again = rig.capture ("Again");
    rig.set (1, 0.1f);
    auto running = rig.cueFor (again, 1000);
    running->prepareToFire (rig.dm.get());
    running->advance (nullptr, rig.dm.get());
    // The fade has to be still running here, or the removal below would test nothing.
    EXPECT_FALSE (running->isActionDone());
    rig.dm->removePlugin (rig.plugin, false);
    // The pointer no longer leads to a plug-in, so none of the rig's helpers may be used from here
    // on.
    rig.plugin = nullptr;
    // The cue's target is cleared while messages are being handled, so the test pumps them until
    // that has happened and only then ticks the cue.
    ASSERT_TRUE (pumpUntil ([&] { return running->getProcessor() == nullptr; }));
    running->advance (nullptr, rig.dm.get());
    EXPECT_TRUE (running->isActionDone());
}

TEST_F (PluginSnapshotCueTest, TheIdsAndTheFilterAreStoredAndReadBack)
{
    PluginSnapshotCue cue;
    cue.setParameterFiltered (3, true);
    cue.setParameterFiltered (5, false);
    cue.setLoadChunks (false);

    juce::ValueTree stored (IDs::QVCue);
    cue.saveToTree (stored);
    // Puts an id above the signed range into the tree: 4294967291 is 4294967296 - 5, so it has to
    // load as -5 and be saved again in its unsigned form.
    stored.setProperty (IDs::SnapshotId, (juce::int64) 4294967291LL, nullptr);

    const auto filter = stored.getChildWithName (IDs::SnapshotFilter);
    ASSERT_TRUE (filter.isValid());
    // The filter has to be the last child of the cue's tree.
    EXPECT_EQ (stored.indexOf (filter), stored.getNumChildren() - 1);
    EXPECT_EQ (filter.getNumChildren(), 2);

    PluginSnapshotCue loaded;
    // This entry is not in the stored filter. It has to be gone after the load, because a stored
    // filter replaces the old one and is not merged into it.
    loaded.setParameterFiltered (9, true);
    loaded.loadFromTree (stored, false);
    EXPECT_EQ (loaded.getSnapshotId(), -5);
    EXPECT_FALSE (loaded.getLoadChunks());
    EXPECT_EQ (loaded.getParameterFilter().size(), 2);
    EXPECT_TRUE (loaded.isParameterFiltered (3));
    EXPECT_FALSE (loaded.isParameterFiltered (5));
    // The entry for 5 comes back although it filters nothing, so the filter keeps false entries
    // apart from missing ones.
    EXPECT_TRUE (loaded.getParameterFilter().contains (5));
    EXPECT_FALSE (loaded.isParameterFiltered (9));

    juce::ValueTree again (IDs::QVCue);
    loaded.saveToTree (again);
    EXPECT_EQ ((juce::int64) again[IDs::SnapshotId], 4294967291LL);
    EXPECT_TRUE (again.getChildWithName (IDs::SnapshotFilter).isEquivalentTo (filter));

    // No filter element: the filter stays; no "LoadChunks": loads chunks.
    juce::ValueTree bare (IDs::QVCue);
    loaded.loadFromTree (bare, false);
    EXPECT_EQ (loaded.getParameterFilter().size(), 2);
    EXPECT_TRUE (loaded.getLoadChunks());
    // Unlike the filter, the snapshot id does not keep its old value: with no property in the tree
    // it goes from -5 to 0.
    EXPECT_EQ (loaded.getSnapshotId(), 0);

    auto copy = loaded.clone();
    auto* copied = dynamic_cast<PluginSnapshotCue*> (copy.get());
    ASSERT_NE (copied, nullptr);
    EXPECT_NE (copied->getUid(), loaded.getUid());
    EXPECT_TRUE (copied->isParameterFiltered (3));
}

TEST_F (PluginSnapshotCueTest, FilterAllMarksTheChosenSnapshotsParametersOnly)
{
    SnapshotCueRig rig;
    ASSERT_NE (rig.plugin, nullptr);
    auto* snapshot = rig.capture ("All");
    ASSERT_NE (snapshot, nullptr);

    // The chosen snapshot is passed through a stored tree here, so the loaded cue has its id but
    // has not yet been given the snapshot itself. Marking the parameters needs the snapshot, so
    // the first call adds nothing.
    auto cue = rig.cueFor (snapshot, 0);
    juce::ValueTree stored (IDs::QVCue);
    cue->saveToTree (stored);

    PluginSnapshotCue loaded;
    loaded.loadFromTree (stored, false);
    loaded.filterAllParameters();
    EXPECT_EQ (loaded.getParameterFilter().size(), 0);

    loaded.setSnapshot (snapshot);
    loaded.filterAllParameters();
    // One entry per parameter in the snapshot, so the highest index marked is the count less one.
    EXPECT_EQ (loaded.getParameterFilter().size(), snapshot->getNumParameters());
    EXPECT_TRUE (loaded.isParameterFiltered (snapshot->getNumParameters() - 1));

    loaded.clearFilter();
    EXPECT_EQ (loaded.getParameterFilter().size(), 0);
}

#endif
