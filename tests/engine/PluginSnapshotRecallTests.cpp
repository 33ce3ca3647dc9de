// Recall of stored plug-in snapshots whose trees lack parts or hold values out of range.

#include <gtest/gtest.h>

#include "common/TestPluginFormats.h"
#include "engine/FakePluginEnvironment.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshot.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    class SnapshotRecall : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            auto instance = TestPluginFormats::loadInstance ("VST", TestPluginPaths::gainVst, 48000.0, 64);
            ASSERT_NE (instance, nullptr);
            gain = std::make_unique<PluginContainer> (std::move (instance), &environment);
        }

        float parameter (int index) const        { return gain->getPlugin()->getParameters()[index]->getValue(); }
        void setParameter (int index, float v)   { gain->getPlugin()->getParameters()[index]->setValue (v); }

        juce::ValueTree storedTree() const
        {
            juce::ValueTree tree (IDs::PluginSnapshot);
            tree.setProperty (IDs::pluginTypeId, gain->getPluginIdentifierString(), nullptr);
            return tree;
        }

        FakePluginEnvironment environment;
        std::unique_ptr<PluginContainer> gain;
    };
}

TEST_F (SnapshotRecall, WithoutAParametersElementNoParameterIsTouched)
{
    setParameter (0, 0.7f);
    setParameter (5, 0.3f);

    PluginSnapshot snapshot;
    snapshot.loadFromTree (storedTree(), false);

    EXPECT_FALSE (snapshot.hasParameters());
    EXPECT_TRUE (snapshot.recallTo (gain.get(), false));
    EXPECT_NEAR (parameter (0), 0.7f, 1.0e-6f);
    EXPECT_NEAR (parameter (5), 0.3f, 1.0e-6f);
}

TEST_F (SnapshotRecall, AMissingOrNonFiniteValueLeavesItsParameterAlone)
{
    for (int i : { 0, 1, 2, 3 })
        setParameter (i, 0.6f);

    auto tree = storedTree();
    juce::ValueTree parameters (IDs::parameters);
    parameters.setProperty ("P1", 0.25, nullptr);                                            // stored
    parameters.setProperty ("P2", std::numeric_limits<double>::quiet_NaN(), nullptr);        // not a number
    parameters.setProperty ("P3", std::numeric_limits<double>::infinity(), nullptr);
    parameters.setProperty ("P2000000000", 0.5, nullptr);                                    // beyond any plug-in
    tree.appendChild (parameters, nullptr);                                                  // P0 is missing

    PluginSnapshot snapshot;
    snapshot.loadFromTree (tree, false);
    EXPECT_LT (snapshot.getNumParameters(), PluginSnapshot::maxParameters);
    EXPECT_TRUE (snapshot.recallTo (gain.get(), false));

    EXPECT_NEAR (parameter (0), 0.6f, 1.0e-6f);
    EXPECT_NEAR (parameter (1), 0.25f, 1.0e-6f);
    EXPECT_NEAR (parameter (2), 0.6f, 1.0e-6f);
    EXPECT_NEAR (parameter (3), 0.6f, 1.0e-6f);

    // saved again, the damaged and missing values stay unwritten
    const auto saved = snapshot.saveToTree().getChildWithName (IDs::parameters);
    EXPECT_NEAR ((float) (double) saved["P1"], 0.25f, 1.0e-6f);

    for (auto name : { "P0", "P2", "P3" })
        EXPECT_FALSE (saved.hasProperty (name)) << name;
}

TEST_F (SnapshotRecall, AStoredProgramOutsideThePluginsProgramsIsNotSet)
{
    for (auto stored : { juce::var (-1), juce::var (1000), juce::var (std::numeric_limits<double>::quiet_NaN()),
                         juce::var (2.5) })
    {
        SCOPED_TRACE (stored.toString());
        gain->getPlugin()->setCurrentProgram (1);

        auto tree = storedTree();
        tree.setProperty (IDs::loadedPreset, stored, nullptr);

        PluginSnapshot snapshot;
        snapshot.loadFromTree (tree, false);
        EXPECT_TRUE (snapshot.recallTo (gain.get(), true));
        EXPECT_TRUE (juce::isPositiveAndBelow (gain->getPlugin()->getCurrentProgram(), gain->getPlugin()->getNumPrograms()));
    }
}

#endif
