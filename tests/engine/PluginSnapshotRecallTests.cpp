// Recall of stored plug-in snapshots whose trees lack parts or hold values out of range.

#include <gtest/gtest.h>

#include "common/StatePluginProbe.h"
#include "common/TestPluginFormats.h"
#include "engine/FakePluginEnvironment.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    // Checks that recalling a snapshot into a live plug-in changes only what the snapshot validly
    // holds. The tests share a pattern: put the plug-in into a known state, build a snapshot from
    // a hand-made tree or by capture, recall it, then read the plug-in back. The fixture hosts one
    // gain plug-in in a container for this; the last test builds its own container around a
    // different plug-in, whose internal state a probe can read. Starting values differ from the
    // stored ones, so a reading shows whether a recall wrote anything.
    class SnapshotRecall : public ::testing::Test
    {
    protected:
        // A failed assertion here is fatal, so gtest skips the test body and no test runs with a
        // null container.
        void SetUp() override
        {
            auto instance = TestPluginFormats::loadInstance ("VST", TestPluginPaths::gainVst, 48000.0, 64);
            ASSERT_NE (instance, nullptr);
            gain = std::make_unique<PluginContainer> (std::move (instance), &environment);
        }

        // The index is not checked: JUCE's array gives a null pointer for one out of range, which
        // is then dereferenced. Use only indices the gain plug-in has.
        float parameter (int index) const        { return gain->getPlugin()->getParameters()[index]->getValue(); }
        void setParameter (int index, float v)   { gain->getPlugin()->getParameters()[index]->setValue (v); }

        // Holds the plug-in type and nothing else: no parameters child, no program and no chunk.
        // Each test adds just the part it is about.
        juce::ValueTree storedTree() const
        {
            juce::ValueTree tree (IDs::PluginSnapshot);
            tree.setProperty (IDs::pluginTypeId, gain->getPluginIdentifierString(), nullptr);
            return tree;
        }

        // Declared before the container, which is given its address, so that it is destroyed after
        // it.
        FakePluginEnvironment environment;
        std::unique_ptr<PluginContainer> gain;
    };
}

TEST_F (SnapshotRecall, WithoutAParametersElementNoParameterIsTouched)
{
    // Two different values away from both ends of the range, so a recall that filled in 0 or one
    // common default would show.
    setParameter (0, 0.7f);
    setParameter (5, 0.3f);

    PluginSnapshot snapshot;
    snapshot.loadFromTree (storedTree(), false);

    EXPECT_FALSE (snapshot.hasParameters());
    // Having no parameters to apply is not a failure; the recall still reports success.
    EXPECT_TRUE (snapshot.recallTo (gain.get(), false));
    EXPECT_NEAR (parameter (0), 0.7f, 1.0e-6f);
    EXPECT_NEAR (parameter (5), 0.3f, 1.0e-6f);
}

TEST_F (SnapshotRecall, AMissingOrNonFiniteValueLeavesItsParameterAlone)
{
    // 0.6 matches none of the values stored below, so a parameter still at 0.6 was not written.
    for (int i : { 0, 1, 2, 3, 4, 5 })
        setParameter (i, 0.6f);

    auto tree = storedTree();
    juce::ValueTree parameters (IDs::parameters);
    parameters.setProperty ("P1", 0.25, nullptr);                                            // stored
    parameters.setProperty ("P2", std::numeric_limits<double>::quiet_NaN(), nullptr);        // not a number
    parameters.setProperty ("P3", std::numeric_limits<double>::infinity(), nullptr);
    // Finite as a double, but above the largest float of about 3.4e38, so a finiteness check made
    // before the conversion would let it through.
    parameters.setProperty ("P4", 1.0e308, nullptr);                                          // infinite as a float
    parameters.setProperty ("P5", 1.5, nullptr);                                              // beyond a parameter's range
    parameters.setProperty ("P2000000000", 0.5, nullptr);                                    // beyond any plug-in
    tree.appendChild (parameters, nullptr);                                                  // P0 is missing

    PluginSnapshot snapshot;
    snapshot.loadFromTree (tree, false);
    // The huge index in P2000000000 must not set the size of the parameter list; the count stays
    // below the limit.
    EXPECT_LT (snapshot.getNumParameters(), PluginSnapshot::maxParameters);
    EXPECT_TRUE (snapshot.recallTo (gain.get(), false));

    EXPECT_NEAR (parameter (0), 0.6f, 1.0e-6f);
    EXPECT_NEAR (parameter (1), 0.25f, 1.0e-6f);
    EXPECT_NEAR (parameter (2), 0.6f, 1.0e-6f);
    EXPECT_NEAR (parameter (3), 0.6f, 1.0e-6f);
    EXPECT_NEAR (parameter (4), 0.6f, 1.0e-6f);
    EXPECT_NEAR (parameter (5), 0.6f, 1.0e-6f);

    // saved again, the damaged and missing values stay unwritten
    const auto saved = snapshot.saveToTree().getChildWithName (IDs::parameters);
    EXPECT_NEAR ((float) (double) saved["P1"], 0.25f, 1.0e-6f);

    for (auto name : { "P0", "P2", "P3", "P4", "P5" })
        EXPECT_FALSE (saved.hasProperty (name)) << name;
}

// A project load restores each plug-in's state and then recalls the current state, mostly
// the same: within a skip, a recall that repeats the last one is left out, and nothing else.
TEST_F (SnapshotRecall, WithinARepeatedRecallSkipOnlyARepeatOfTheLastRecallIsLeftOut)
{
    // The two snapshots are told apart by parameter 0: the first holds 0.2, the second 0.8.
    setParameter (0, 0.2f);
    PluginSnapshot first, second;
    ASSERT_TRUE (first.updateFromPlugin (gain.get(), false));
    setParameter (0, 0.8f);
    ASSERT_TRUE (second.updateFromPlugin (gain.get(), false));

    // Returns parameter 0 as the recall left it, then moves it to 0.5, a value neither snapshot
    // holds. A later result of 0.5 therefore means that the recall was left out, while 0.2 or 0.8
    // names the snapshot that ran.
    const auto recallThenNudge = [this] (PluginSnapshot& s, const PluginSnapshot::Exclusions* exclusions = nullptr)
    {
        EXPECT_TRUE (s.recallTo (gain.get(), true, exclusions));
        const auto recalled = parameter (0);
        setParameter (0, 0.5f);   // what a recall that runs puts back
        return recalled;
    };

    {
        // The skip lasts as long as this object, so it needs a name: an unnamed temporary would
        // end with its own statement.
        const PluginSnapshot::RepeatedRecallSkip skip;
        EXPECT_NEAR (recallThenNudge (first), 0.2f, 1.0e-6f);
        EXPECT_NEAR (recallThenNudge (first), 0.5f, 1.0e-6f) << "the repeat is left out";
        EXPECT_NEAR (recallThenNudge (second), 0.8f, 1.0e-6f) << "another snapshot runs";
        EXPECT_NEAR (recallThenNudge (first), 0.2f, 1.0e-6f) << "a repeat of an earlier one, not the last, runs";

        // The entry is for 3, so parameter 0 is still recalled and can go on serving as the
        // indicator.
        const PluginSnapshot::Exclusions oneLeftOut { { 3, true } };
        EXPECT_NEAR (recallThenNudge (first, &oneLeftOut), 0.2f, 1.0e-6f) << "a recall with exclusions always runs";
        EXPECT_NEAR (recallThenNudge (first, &oneLeftOut), 0.2f, 1.0e-6f);

        // Another plug-in of the same type has had nothing recalled yet.
        auto other = std::make_unique<PluginContainer> (TestPluginFormats::loadInstance ("VST", TestPluginPaths::gainVst, 48000.0, 64),
                                                        &environment);
        other->getPlugin()->getParameters()[0]->setValue (0.5f);
        EXPECT_TRUE (second.recallTo (other.get(), true));
        EXPECT_NEAR (other->getPlugin()->getParameters()[0]->getValue(), 0.8f, 1.0e-6f);
    }

    EXPECT_NEAR (recallThenNudge (first), 0.2f, 1.0e-6f) << "outside a skip every recall runs";
    EXPECT_NEAR (recallThenNudge (first), 0.2f, 1.0e-6f);

    {
        // The same snapshot went into the same plug-in just before this scope, so its first recall
        // here would be left out if earlier recalls counted.
        const PluginSnapshot::RepeatedRecallSkip skip;
        EXPECT_NEAR (recallThenNudge (first), 0.2f, 1.0e-6f) << "a new skip remembers nothing of the last";
    }
}

TEST_F (SnapshotRecall, AStoredProgramOutsideThePluginsProgramsIsNotSet)
{
    // One value below the -1 that means no program, one far too high, one that is not a number and
    // one that lies between two programs.
    for (auto stored : { juce::var (-2), juce::var (1000), juce::var (std::numeric_limits<double>::quiet_NaN()),
                         juce::var (2.5) })
    {
        SCOPED_TRACE (stored.toString());
        gain->getPlugin()->setCurrentProgram (1);

        auto tree = storedTree();
        tree.setProperty (IDs::loadedPreset, stored, nullptr);

        PluginSnapshot snapshot;
        snapshot.loadFromTree (tree, false);
        EXPECT_TRUE (snapshot.recallTo (gain.get(), true));
        // The index must satisfy 0 <= program < number of programs.
        EXPECT_TRUE (juce::isPositiveAndBelow (gain->getPlugin()->getCurrentProgram(), gain->getPlugin()->getNumPrograms()));
    }
}

TEST_F (SnapshotRecall, AStoredProgramOfMinusOneChangesNoProgram)
{
    // Program 2 exists only if there are at least three. Starting there rather than at 0 exposes a
    // recall that turns -1 into the first program.
    ASSERT_GT (gain->getPlugin()->getNumPrograms(), 2);
    gain->getPlugin()->setCurrentProgram (2);

    auto tree = storedTree();
    tree.setProperty (IDs::loadedPreset, -1, nullptr);

    PluginSnapshot snapshot;
    snapshot.loadFromTree (tree, false);
    EXPECT_EQ (snapshot.getProgram(), -1);
    EXPECT_TRUE (snapshot.recallTo (gain.get(), true));
    EXPECT_EQ (gain->getPlugin()->getCurrentProgram(), 2);

    // and it stays none through a save
    PluginSnapshot again;
    again.loadFromTree (snapshot.saveToTree(), false);
    EXPECT_EQ (again.getProgram(), -1);
}

TEST_F (SnapshotRecall, ACopyOfASnapshotWithoutParametersLeavesTheParametersAlone)
{
    setParameter (0, 0.8f);

    PluginSnapshot stored;
    stored.loadFromTree (storedTree(), false);
    ASSERT_FALSE (stored.hasParameters());

    // a copy, and a copy read back from a file as "Load From File" does
    PluginSnapshot copy;
    copy.copyFrom (stored, true);
    EXPECT_FALSE (copy.hasParameters());
    EXPECT_TRUE (copy.recallTo (gain.get(), false));
    EXPECT_NEAR (parameter (0), 0.8f, 1.0e-6f);

    // The temporary file is deleted when this object goes out of scope, so it has to outlive the
    // load below.
    const juce::TemporaryFile file (".snp2");
    stored.saveToFile (file.getFile());
    PluginSnapshot read, fromFile;
    ASSERT_TRUE (read.loadFromFile (file.getFile()).wasOk());
    fromFile.copyFrom (read, true);
    EXPECT_TRUE (fromFile.recallTo (gain.get(), false));
    EXPECT_NEAR (parameter (0), 0.8f, 1.0e-6f);

    // a copy of a captured snapshot still recalls its values
    PluginSnapshot captured, copyOfCaptured;
    // The recalls above left parameter 0 at 0.8, so that is what gets captured. Moving it to 0.1
    // before the last recall proves that the 0.8 comes from the copy.
    ASSERT_TRUE (captured.updateFromPlugin (gain.get(), false));
    copyOfCaptured.copyFrom (captured, false);
    setParameter (0, 0.1f);
    EXPECT_TRUE (copyOfCaptured.recallTo (gain.get(), false));
    EXPECT_NEAR (parameter (0), 0.8f, 1.0e-6f);
}

TEST (SnapshotRecallOfAnEmptyChunk, LeavesThePluginsOwnStateAndFitsTheValuesToItsParameters)
{
    StatePluginProbe probe (false);
    ASSERT_TRUE (probe.isValid());
    FakePluginEnvironment environment;
    PluginContainer container (TestPluginFormats::loadInstance ("VST", TestPluginPaths::stateVst, 48000.0, 64), &environment);
    ASSERT_NE (container.getPlugin(), nullptr);
    const auto instance = StatePluginProbe::instanceOf (*container.getPlugin());
    const auto& parameters = container.getPlugin()->getParameters();
    // Gives the plug-in a value of its own that the tree does not carry; it must still be 5 after
    // the recall.
    ASSERT_TRUE (probe.silentEdit (instance, 5));

    juce::ValueTree tree (IDs::PluginSnapshot);
    tree.setProperty (IDs::pluginTypeId, container.getPluginIdentifierString(), nullptr);
    juce::ValueTree values (IDs::parameters);

    // Stores four values more than the plug-in has parameters, all 0.25.
    for (int i = 0; i < parameters.size() + 4; ++i)
        values.setProperty ("P" + juce::String (i), 0.25, nullptr);

    tree.appendChild (values, nullptr);

    PluginSnapshot snapshot;
    snapshot.loadFromTree (tree, false);
    ASSERT_TRUE (snapshot.getStateChunk().isEmpty());
    // Loading keeps the four extra values; the recall is what trims the snapshot's own list to the
    // plug-in's count.
    ASSERT_EQ (snapshot.getNumParameters(), parameters.size() + 4);

    // The state of nothing replaces nothing the plug-in keeps; the values it no longer
    // has are dropped.
    EXPECT_TRUE (snapshot.recallTo (&container, true));
    EXPECT_EQ (snapshot.getNumParameters(), parameters.size());
    EXPECT_EQ (probe.silentValue (instance), 5);
    EXPECT_FLOAT_EQ (parameters[TestPluginPaths::stateLevelParameter]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (probe.hiddenValue (instance), 0.25f);

    // A chunk reaches the plug-in only with program and chunk.
    PluginSnapshot captured;
    ASSERT_TRUE (captured.updateFromPlugin (&container, false));
    // Counting from here isolates the two recalls below: the one without program and chunk adds
    // nothing, the one with them adds exactly one.
    const auto sets = probe.stateSets (instance);
    EXPECT_TRUE (captured.recallTo (&container, false));
    EXPECT_EQ (probe.stateSets (instance), sets);
    EXPECT_TRUE (captured.recallTo (&container, true));
    EXPECT_EQ (probe.stateSets (instance), sets + 1);
}

#endif
