// Targets as the controllers see them: ids, parameter trees, program actions and the
// feedback they send, on real processors and the test plug-ins.

#include <gtest/gtest.h>

#include "ControllerTestRig.h"
#include "controllers/ProgramActionControl.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllerTestRig;
using QvProjectTestRig::pumpUntil;

namespace
{
    class ControllableTarget : public QvProjectTestRig::ProjectTest {};

    // Renders the direct children as "name=id" in tree order. Nodes that only group others carry
    // the id -1.
    juce::StringArray namesOf (const juce::ValueTree& node)
    {
        juce::StringArray names;

        for (const auto& child : node)
            names.add (child["ctrl_ParameterName"].toString() + "=" + juce::String ((int) child["ctrl_ParameterId"]));

        return names;
    }

    /** A command target with commands in three categories, listed out of category order,
        and one id far above the others (as the window manager's "Add a new ViewSet"). */
    struct Commands : juce::ApplicationCommandTarget
    {
        static constexpr int addViewSet = 0x1001650;

        juce::ApplicationCommandTarget* getNextCommandTarget() override    { return nullptr; }

        void getAllCommands (juce::Array<juce::CommandID>& ids) override
        {
            ids.addArray ({ 0x100010, 0x100651, 0x100011, addViewSet, 0x100900 });
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            switch (id)
            {
                case 0x100010:   info.setInfo ("New", "", "Project", 0); break;
                case 0x100011:   info.setInfo ("Open", "", "Project", 0); break;
                case 0x100651:   info.setInfo ("Recall View Set 1", "", "View Sets", 0); break;
                case addViewSet: info.setInfo ("Add a new ViewSet", "", "View Sets", 0); break;
                // Any id not listed above is described as Play in Transport; of the ids offered
                // here that is 0x100900.
                default:         info.setInfo ("Play", "", "Transport", 0); break;
            }
        }

        // Only records the id, so the tests can count how often a command fired and which one.
        bool perform (const InvocationInfo& info) override
        {
            performed.add (info.commandID);
            return true;
        }

        juce::Array<int> performed;
    };

    // Passes a ControlTransform off as the Mapping a target expects. Both bounds differ from their
    // defaults, so results depend on them: plain mode switches on above 0.25, toggle mode flips at
    // 0.75.
    struct Transform : QvControllable::Mapping
    {
        explicit Transform (bool toggleMode) { t.setToggle (toggleMode); t.setMinInput (0.25f); t.setMaxOutput (0.75f); }
        bool mapToggle (float v, bool s) override           { return t.mapToggle (v, s); }
        float mapContinuous (float v, float c) override     { return t.mapContinuous (v, c); }
        bool isSelectMode() const override                  { return true; }
        ControlTransform t;
    };
}

TEST_F (ControllableTarget, AChainFindsItselfAndItsPluginsByIdAndTheTreesHaveTheirFixedShape)
{
    Rig rig;
    auto& chain = rig.addChain ("Keys");
    auto* plugin = rig.loadIntoChain (rig.params(), chain);
    ASSERT_NE (plugin, nullptr);

    const auto chainId = "Processor" + juce::String (chain.getId());
    const auto pluginId = "Processor" + juce::String (plugin->getId());
    EXPECT_EQ (chain.getControllableId(), chainId);
    EXPECT_EQ (chain.getControllableTypeId(), "ProcessorChain");
    EXPECT_EQ (plugin->getControllableTypeId(), "plugin-UID" + juce::String (plugin->getPluginDescription().uniqueId));

    EXPECT_EQ (chain.findControllable (chainId), &chain);
    EXPECT_EQ (chain.findControllable (pluginId), plugin);
    // An unknown id gives null rather than a nearest match.
    EXPECT_EQ (chain.findControllable ("Processor4294967"), nullptr);
    EXPECT_EQ (chain.findControllable (pluginId.toLowerCase()), nullptr);   // exact, case and all
    EXPECT_EQ (rig.manager().findControllable (pluginId), plugin);

    juce::ValueTree parent ("Parent");
    plugin->fillParameterTree (parent);
    ASSERT_EQ (parent.getNumChildren(), 2);

    const auto state = parent.getChild (0);
    EXPECT_EQ (state.getType().toString(), "ControllerMapNode");
    EXPECT_EQ (state["ctrl_ControllableId"].toString(), pluginId);
    EXPECT_EQ (namesOf (parent), juce::StringArray ({ "Processing State=-1", "Plugin Parameters=-1" }));
    // The order shown is not the order of the ids, which run from 12288 (0x3000) to 12295
    // (0x3007): Select has the highest and comes first. Maps store the ids, so changing one would
    // redirect stored assignments.
    EXPECT_EQ (namesOf (state), juce::StringArray ({ "Select=12295", "Enable Processing=12288", "Bypass Processing=12289",
                                                     "Audio Mute=12290", "Midi Mute=12291", "Isolate=12294",
                                                     "Input Gain=12292", "Output Gain=12293" }));

    // 200 parameters (202 in VST3): nodes for the first 150 only ...
    const auto parameters = parent.getChild (1);
    ASSERT_EQ (parameters.getNumChildren(), 150);
    EXPECT_EQ (namesOf (parameters)[149], "Param 149=149");

    // ... but higher indexes stored in a map still act.
    ControlTransform plain;
    // Index 199 has no node in the tree. The limit of 150 applies to what is offered, not to what
    // can be set or read.
    EXPECT_TRUE (plugin->setParameterFromControl (199, 0.5f, plain));
    EXPECT_FLOAT_EQ (rig.parameter (*plugin, 199).getValue(), 0.5f);
    EXPECT_FLOAT_EQ (plugin->getParameterValue (199), 0.5f);

    // Appending only: a second fill doubles the parent.
    plugin->fillParameterTree (parent);
    EXPECT_EQ (parent.getNumChildren(), 4);
}

TEST (ProgramActionControl, GroupsCommandsByCategoryAndCompletesTheViewSets)
{
    Commands commands;
    // The second argument is the view set recall callback. Filling the tree does not need it, so
    // null will do here.
    ProgramActionControl actions (commands, nullptr, nullptr);
    EXPECT_EQ (actions.getControllableId(), "ProgramActions");
    EXPECT_EQ (actions.getControllableTypeId(), "ProgramActions");

    juce::ValueTree parent ("ProgramActionsTree");
    actions.fillParameterTree (parent);

    // Categories appear in the order in which the command list first mentions them, and commands
    // keep their list order within each: 0x100651 comes before 0x100011, yet Open stands under
    // Project.
    EXPECT_EQ (namesOf (parent), juce::StringArray ({ "Project=-1", "View Sets=-1", "Transport=-1" }));
    EXPECT_EQ (namesOf (parent.getChild (0)), juce::StringArray ({ "New=1048592", "Open=1048593" }));

    const auto viewSets = parent.getChild (1);
    // Two real commands, then one recall node each for view sets 11 to 32, which makes 22.
    ASSERT_EQ (viewSets.getNumChildren(), 2 + 22);
    EXPECT_EQ (namesOf (viewSets)[1], "Add a new ViewSet=" + juce::String (Commands::addViewSet));
    // Recall ids count up from 0x200100 for view set 11, so view set 32 is 0x200100 + 21 =
    // 0x200115.
    EXPECT_EQ (namesOf (viewSets)[2], "Recall View Set 11=" + juce::String (0x200100));
    EXPECT_EQ (namesOf (viewSets)[23], "Recall View Set 32=" + juce::String (0x200115));

    // Without a "View Sets" category, no recall nodes.
    struct NoViewSets : Commands
    {
        // Offers a single Project command, while the names and categories still come from the base
        // class.
        void getAllCommands (juce::Array<juce::CommandID>& ids) override   { ids.add (0x100010); }
    } fewer;

    ProgramActionControl fewerActions (fewer, nullptr, nullptr);
    juce::ValueTree other ("ProgramActionsTree");
    fewerActions.fillParameterTree (other);
    EXPECT_EQ (namesOf (other), juce::StringArray ({ "Project=-1" }));
}

TEST (ProgramActionControl, CommandsFireOnTheirMappedToggleAndViewSetIdsRecallForEveryValue)
{
    Commands commands;
    juce::Array<int> recalled;
    ProgramActionControl actions (commands, [&] (int index) { recalled.add (index); }, nullptr);

    // The fires column is the count for one call. Each row makes two calls, hence the doubled
    // number expected below.
    struct Case { bool toggleMode; float value; int fires; };
    // With the input minimum at 0.25, plain mode fires at 0.26 but not at 0.25. In toggle mode
    // only exactly 0.75, the output maximum, fires; 1.0 lies beyond it and does nothing.
    for (auto c : { Case { false, 0.25f, 0 }, Case { false, 0.26f, 1 }, Case { false, 1.0f, 1 }, Case { false, 0.0f, 0 },
                    Case { true, 0.75f, 1 }, Case { true, 1.0f, 0 }, Case { true, 0.5f, 0 } })
    {
        SCOPED_TRACE (juce::String ((int) c.toggleMode) + " " + juce::String (c.value));
        Transform transform (c.toggleMode);
        commands.performed.clear();

        // A held button repeats its value: every repeat fires again.
        EXPECT_TRUE (actions.setParameterFromControl (0x100900, c.value, transform));
        EXPECT_TRUE (actions.setParameterFromControl (0x100900, c.value, transform));
        // Commands can arrive through the message loop, so it runs for 20 ms before they are
        // counted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (commands.performed.size(), 2 * c.fires);
        // A command has no lasting state and always reads as off. That is why a repeated value in
        // toggle mode fires again instead of switching back.
        EXPECT_EQ (actions.getParameterValue (0x100900), 0.0f);
    }

    // The window manager's commands above 0x200000 fire like the others.
    Transform plain (false);
    commands.performed.clear();
    actions.setParameterFromControl (Commands::addViewSet, 1.0f, plain);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (commands.performed, juce::Array<int> ({ Commands::addViewSet }));

    // View sets: every value recalls, also ids the tree does not offer; other high ids
    // do nothing, and every id is taken.
    for (int id : { 0x200100, 0x200115, 0x200116, 0x200131, 0x200132, 0x2000FF, 0x300000 })
        EXPECT_TRUE (actions.setParameterFromControl (id, 0.0f, plain));

    // The callback gets a zero-based index: 0x200100 gives 10 for view set 11. Ids up to 0x200131
    // are accepted (10 + 49 = 59); 0x200132 and 0x2000FF fall just outside. The value 0.0 would
    // fire no command, but it does recall.
    EXPECT_EQ (recalled, juce::Array<int> ({ 10, 31, 32, 59 }));
}

TEST_F (ControllableTarget, FeedbackGoesLastAttachedFirstAndADestroyedTargetLeavesEveryMap)
{
    Rig rig;
    auto* plugin = rig.loadStandalone (rig.params());
    ASSERT_NE (plugin, nullptr);
    const auto id = plugin->getControllableId();

    auto& surface = rig.addController (2);
    auto& manager = rig.manager();
    auto* live = manager.getActiveMap();
    auto* spare = manager.createMap();

    ASSERT_NE (live->assign (surface.control (0), id, 3), nullptr);
    ASSERT_NE (live->assign (surface.control (1), id, 3), nullptr);
    ASSERT_NE (spare->assign (surface.control (0), id, 3), nullptr);
    // Only the live map may answer now, so control 0 gets one value although two maps assign it to
    // the same parameter.
    spare->deactivate();

    surface.control (0).takeSent();
    surface.control (1).takeSent();
    plugin->parameterChanged (3, 0.5f);
    EXPECT_EQ (surface.control (1).takeSent(), std::vector<float> ({ 0.5f }));
    EXPECT_EQ (surface.control (0).takeSent(), std::vector<float> ({ 0.5f }));

    // The order itself, through a recording of both controls' calls.
    struct Ordered : QvControllable::Assignment
    {
        Ordered (std::vector<int>& l, int t) : log (l), tag (t) {}
        void sendFeedback (int, float) override    { log.push_back (tag); }
        std::vector<int>& log; int tag;
    };

    std::vector<int> calls;
    Ordered first (calls, 1), second (calls, 2);
    plugin->addAssignment (&first);
    plugin->addAssignment (&second);
    plugin->parameterChanged (3, 0.25f);
    EXPECT_EQ (calls, std::vector<int> ({ 2, 1 }));
    // Both are locals and have to be taken off before they go out of scope, and before the plug-in
    // is removed below.
    plugin->removeAssignment (&first);
    plugin->removeAssignment (&second);

    // The graph lets go of a removed node once it has rebuilt.
    rig.dm->removePlugin (plugin, false);
    EXPECT_TRUE (pumpUntil ([&] { return live->getNumAssignments() == 0; }));
    // The inactive map is not attached to the target, yet it has to drop its assignment as well.
    // It is checked without further waiting, so both maps are cleared together.
    EXPECT_EQ (spare->getNumAssignments(), 0);
}

// Here feedback starts on a thread of the plug-in, not on the message thread that runs the test
// and edits the map.
TEST_F (ControllableTarget, AParameterMovedByThePluginsOwnThreadComesBackToItsControl)
{
    Rig rig;
    auto* plugin = rig.loadStandalone (rig.params());
    ASSERT_NE (plugin, nullptr);

    auto& surface = rig.addController (1);
    auto& control = surface.control (0);
    ASSERT_NE (rig.manager().getActiveMap()->assign (control, plugin->getControllableId(), 0), nullptr);
    control.takeSent();

    plugin->getPlugin()->setCurrentProgram (TestPluginPaths::paramsMovingProgram);
    const auto messageThread = std::this_thread::get_id();
    // Waits for a steady stream of more than 20 values, at least one sent from another thread, so
    // that the loop below really overlaps with feedback.
    EXPECT_TRUE (pumpUntil ([&] { return control.numSent.load() > 20 && control.anySentFromAnotherThread (messageThread); }));

    // While it moves, the map is switched off and on and edited.
    for (int i = 0; i < 50; ++i)
    {
        // Nothing is compared inside the loop. It detaches, attaches and alters the input range,
        // which feedback reads, while values keep arriving from the other thread.
        rig.manager().getActiveMap()->deactivate();
        rig.manager().getActiveMap()->activate();
        control.getTransform().setMaxInput (i % 2 == 0 ? 0.5f : 1.0f);
    }

    plugin->getPlugin()->setCurrentProgram (0);
    rig.dm->removePlugin (plugin, false);
    // The assignment goes once the graph has released the node, which takes further turns of the
    // message loop.
    EXPECT_TRUE (pumpUntil ([&] { return rig.manager().getActiveMap()->getNumAssignments() == 0; }));
}

#endif
