// A cue aimed at a processor finds it again by its id at every firing: plug-ins first
// (in a chain or not), then chains. On a real data module with the test plug-ins.

#include "app/DataModuleTestRig.h"

#include "cues/PluginCueAction.h"

using namespace DataModuleTestRig;

namespace
{
    using PluginCueActionTest = SettingsFolderTest;

    struct AimedCue : PluginCueAction
    {
        AimedCue() : PluginCueAction (20) {}
    };
}

TEST_F (PluginCueActionTest, TheTargetIsFoundAgainByItsIdAtEveryFiring)
{
#if CORVANE_HAVE_TEST_PLUGINS
    Rig rig;
    auto* chain = rig.chains().createChain ("Keys");
    ASSERT_NE (chain, nullptr);
    auto* member = rig.loadIntoChain (rig.gain(), *chain);
    auto* plugin = rig.dm->loadPlugin (rig.gain(), 0, true, nullptr);
    ASSERT_NE (member, nullptr);
    ASSERT_NE (plugin, nullptr);
    const auto pluginId = plugin->getId();

    struct Case { const char* name; QvProcessorBase* target; };
    const Case cases[] = { { "plug-in", plugin }, { "chain member", member }, { "chain", chain } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AimedCue cue;
        cue.setProcessor (c.target);
        EXPECT_EQ ((juce::uint32) cue.getPluginId(), c.target->getId());

        AimedCue loaded;
        juce::ValueTree tree ("QVCue");
        cue.saveToTree (tree);
        loaded.loadFromTree (tree, false);
        EXPECT_EQ (loaded.getProcessor(), nullptr);
        loaded.prepareToFire (rig.dm.get());
        EXPECT_EQ (loaded.getProcessor(), c.target);
    }

    // Removed, the target goes; loaded again with the same id, the next firing finds it.
    AimedCue cue;
    cue.setProcessor (plugin);
    rig.dm->removePlugin (plugin, false);
    cue.prepareToFire (rig.dm.get());
    EXPECT_EQ (cue.getProcessor(), nullptr);
    EXPECT_EQ ((juce::uint32) cue.getPluginId(), pluginId);

    auto* again = rig.dm->loadPlugin (rig.gain(), pluginId, true, nullptr);
    ASSERT_NE (again, nullptr);
    ASSERT_EQ (again->getId(), pluginId);
    cue.prepareToFire (rig.dm.get());
    EXPECT_EQ (cue.getProcessor(), again);
#else
    GTEST_SKIP() << "test plug-ins not built";
#endif
}
