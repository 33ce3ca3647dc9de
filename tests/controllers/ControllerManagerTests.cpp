// The controller manager: its maps and their rules, presets across instances, the
// project's "HardwareControllers", the target tree, the target search and learn.

#include <gtest/gtest.h>

#include "ControllerTestRig.h"
#include "controllers/ControllerMapPreset.h"
#include "controllers/MidiController.h"
#include "app/ProjectFile.h"
#include "controllers/ProgramActionControl.h"
#include "plugins/PluginManager.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllerTestRig;
using QvProjectTestRig::pumpUntil;

namespace
{
    class ControllerManagerTest : public QvProjectTestRig::ProjectTest {};

    // Offers a single command, "Play" in the category "Transport", which is what the target tree
    // test expects to find as one group with one leaf. The null next target ends the command chain
    // here.
    struct NoCommands : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override    { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override    { ids.add (0x100900); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override  { info.setInfo ("Play", "", "Transport", 0); }
        bool perform (const InvocationInfo&) override                       { return true; }
    };

    // Flattens a tree into one line per node so that a test can compare it as text: two spaces per
    // level, the type, a space, the name, then " *" for a processor. A property that is not set
    // reads as empty or false, which is why the root's expected line is "ControlParameterList "
    // with a trailing space.
    juce::StringArray shapeOf (const juce::ValueTree& node, int depth = 0)
    {
        juce::StringArray lines;
        lines.add (juce::String::repeatedString ("  ", depth) + node.getType().toString() + " " + node["ctrl_ParameterName"].toString()
                   + ((bool) node["ctrl_isProcessor"] ? " *" : ""));

        // The two parameter groups are skipped before the recursion, so their whole subtrees stay
        // out of the result and the expected text does not depend on a plug-in's parameter list.
        for (const auto& child : node)
            if (child["ctrl_ParameterName"].toString() != "Processing State" && child["ctrl_ParameterName"].toString() != "Plugin Parameters")
                lines.addArray (shapeOf (child, depth + 1));

        return lines;
    }
}

TEST_F (ControllerManagerTest, MapsHaveADefaultAndTheirNewDuplicateRenameAndDeleteRules)
{
    Rig rig;
    auto& manager = rig.manager();
    auto& chain = rig.addChain();
    auto& surface = rig.addController (1);

    ASSERT_EQ (manager.getNumMaps(), 1);
    EXPECT_EQ (manager.getActiveMapName(), "Default Controller Map");
    EXPECT_EQ (manager.getActiveMapIndex(), 0);

    ChangeCounter changes;
    manager.addChangeListener (&changes);
    auto* map = manager.getActiveMap();
    auto* first = map->assign (surface.control (0), chain.getControllableId(), 0x3004);
    ChangeCounter mapChanges;
    map->addChangeListener (&mapChanges);
    // Assigning the same control, target and parameter again hands back the existing object, and
    // an unknown target id gives null. Neither may announce a change. Change messages arrive
    // asynchronously, so deliverMessages() has to run before the zero count means anything.
    EXPECT_EQ (map->assign (surface.control (0), chain.getControllableId(), 0x3004), first);   // one assignment
    EXPECT_EQ (map->assign (surface.control (0), "Processor123456", 0x3004), nullptr);
    deliverMessages();
    EXPECT_EQ (map->getNumAssignments(), 1);
    EXPECT_EQ (mapChanges.count, 0);
    map->removeChangeListener (&mapChanges);

    auto* second = manager.createMap();
    EXPECT_EQ (second->getName(), "Controller Map 2");
    EXPECT_EQ (manager.getActiveMap(), map);

    // A duplicate takes over the assignments but gets its own id, and making one does not switch
    // the active map. An index past the end, here 7 with three maps, gives null.
    auto* copy = manager.duplicateMap (0);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getName(), "Default Controller Map Copy");
    EXPECT_NE (copy->getMapId(), map->getMapId());
    EXPECT_TRUE (copy->hasAssignment (&surface.control (0), chain.getControllableId(), 0x3004));
    EXPECT_EQ (manager.getActiveMap(), map);
    EXPECT_EQ (manager.duplicateMap (7), nullptr);

    // The copy does not move its target until it is made active.
    surface.control (0).handleIncomingValue (0.5f);
    EXPECT_FLOAT_EQ (chain.getInputGain(), 2.0f);
    // With the active map's assignment gone, 0.25 leaves the gain at 2.0 although the copy still
    // holds the same assignment. After the copy is made active the same 0.25 gives 1.0, so the two
    // outcomes cannot be confused.
    map->removeAssignmentsOfControl (&surface.control (0));
    surface.control (0).handleIncomingValue (0.25f);
    EXPECT_FLOAT_EQ (chain.getInputGain(), 2.0f);
    manager.setActiveMapById (copy->getMapId());
    surface.control (0).handleIncomingValue (0.25f);
    EXPECT_FLOAT_EQ (chain.getInputGain(), 1.0f);

    NamePrompts names;
    WidgetPrompts::ScopedOverride answers (names);
    manager.renameMap (1);                       // cancelled
    EXPECT_EQ (second->getName(), "Controller Map 2");
    names.answer = "Strings";
    manager.renameMap (1);
    manager.renameMap (9);
    EXPECT_EQ (second->getName(), "Strings");
    // Three renames were tried but two prompts are recorded: index 9 has no map and returns
    // without asking. Both prompts show the old name, because the first one was cancelled and
    // changed nothing.
    EXPECT_EQ (names.asked, juce::StringArray ({ "Rename Controller Map|New Name|Controller Map 2",
                                                 "Rename Controller Map|New Name|Controller Map 2" }));

    // Deleting a map that is not active makes the first one active.
    manager.deleteMap (1);
    // The maps were the default, "Strings" and the copy, with the copy active. Removing index 1
    // still moves the active map to the default one. Removing index 0 then leaves the copy alone,
    // and the next delete is refused.
    EXPECT_EQ (manager.getNumMaps(), 2);
    EXPECT_EQ (manager.getActiveMap(), map);
    manager.deleteMap (0);
    manager.deleteMap (0);                       // the last map stays
    ASSERT_EQ (manager.getNumMaps(), 1);
    EXPECT_EQ (manager.getActiveMap(), copy);

    manager.setActiveMap (nullptr);              // none changes nothing
    manager.setActiveMapById (424242);
    EXPECT_EQ (manager.getActiveMap(), copy);
    EXPECT_EQ (manager.getActiveMapId(), copy->getMapId());

    // The reset clears the controllers as well as the maps, so surface and the map pointers are
    // not used after it. The active map was called "Default Controller Map Copy" until here, so
    // the expected name shows that it was replaced.
    manager.resetToDefaultMap();
    EXPECT_EQ (manager.getNumControllers(), 0);
    EXPECT_EQ (manager.getActiveMapName(), "Default Controller Map");
    manager.removeChangeListener (&changes);
}

// A preset is taken from one instance and applied to another, so it has to carry parameter ids,
// transforms and the select mode without being tied to the first instance's id. The type of the
// target decides whether it applies.
TEST_F (ControllerManagerTest, APresetAppliesToAnotherInstanceOfTheSamePluginAndAnotherTypeKeepsTheMapping)
{
    Rig rig;
    auto* one = rig.loadStandalone (rig.params());
    auto* two = rig.loadStandalone (rig.params());
    auto& chain = rig.addChain();
    ASSERT_TRUE (one != nullptr && two != nullptr);

    auto& surface = rig.addController (2);
    auto* map = rig.manager().getActiveMap();
    map->assign (surface.control (0), one->getControllableId(), 3)->getTransform().setReversed (true);
    map->assign (surface.control (1), one->getControllableId(), 170);
    // Set after both assignments exist. The check on onTwo[0] below shows that the mode is found
    // on the assignment's own transform as well as on the map's entry for the target.
    map->setSelectMode (one->getControllableId(), true, true);

    auto* preset = surface.getPresets().addNewPreset();
    preset->setName ("Two knobs");
    createMapPresetFromMap (*preset, surface, *map, *one);

    applyMapPreset (*map, preset, two->getControllableId());
    const auto onTwo = map->getAssignmentsForControllable (two->getControllableId());
    ASSERT_EQ (onTwo.size(), 2);
    EXPECT_EQ (onTwo[0]->getParameterId(), 3);
    EXPECT_TRUE (onTwo[0]->getTransform().isReversed());
    EXPECT_TRUE (onTwo[0]->getTransform().isSelectMode());
    EXPECT_EQ (onTwo[1]->getParameterId(), 170);
    EXPECT_TRUE (map->isSelectMode (two->getControllableId()));

    surface.control (1).handleIncomingValue (0.75f);
    EXPECT_FLOAT_EQ (rig.parameter (*two, 170).getValue(), 0.0f);   // select mode: not selected
    // The same 0.75 is sent twice, so the mode is the one thing that differs: while it is on and
    // the plug-in is not selected the parameter stays at 0, and once it is off the value passes
    // straight through.
    map->setSelectMode (two->getControllableId(), false, true);
    surface.control (1).handleIncomingValue (0.75f);
    EXPECT_FLOAT_EQ (rig.parameter (*two, 170).getValue(), 0.75f);

    // A preset of another type leaves the chain's own assignment alone.
    map->assign (surface.control (0), chain.getControllableId(), 0x3005);
    applyMapPreset (*map, preset, chain.getControllableId());
    EXPECT_EQ (map->getAssignmentsForControllable (chain.getControllableId()).size(), 1);

    // The pop-up lists every preset and greys those of another type.
    auto& list = surface.getPresets();
    list.setTarget (chain.getControllableId());
    EXPECT_EQ (list.getTargetTypeId(), "ProcessorChain");
    EXPECT_EQ (list.getNumRows(), 1);
    list.setTarget (two->getControllableId());
    // Emptied first, so that the two assignments counted below can only come from applying row 0
    // of the list.
    map->removeAssignmentsOfControllable (two->getControllableId());
    list.applyPresetAt (0);
    EXPECT_EQ (map->getAssignmentsForControllable (two->getControllableId()).size(), 2);
}

// The first rig lives in its own block and is gone before the second one loads, so what the second
// finds comes from the file. Only activeId is carried over, to show that map ids survive saving
// and loading.
TEST_F (ControllerManagerTest, HardwareControllersAndTheActiveMapRoundTripThroughAProject)
{
    const auto file = folder.getChildFile ("show.rack2");
    int activeId = 0;

    {
        Rig rig;
        auto& chain = rig.addChain ("Vox");
        auto* plugin = rig.loadIntoChain (rig.params(), chain);
        ASSERT_NE (plugin, nullptr);

        auto* midi = rig.manager().addController (std::make_unique<MidiController> (rig.manager()));
        midi->setName ("Faders");
        auto* knob = dynamic_cast<MidiControl*> (midi->createControl (QvControl::knob));
        knob->setMidiData (juce::MidiMessage::controllerEvent (1, 20, 0));
        // This control is mapped in the second map and then removed before saving. That map is
        // given two assignments but must come back with one.
        auto* doomed = midi->createControl (QvControl::button);

        rig.manager().getActiveMap()->assign (*knob, plugin->getControllableId(), 2);
        auto* second = rig.manager().createMap();
        second->assign (*knob, chain.getControllableId(), 0x3004);
        second->assign (*doomed, chain.getControllableId(), 0x3001);
        second->setSelectMode (chain.getControllableId(), true, true);
        midi->removeControl (doomed);
        rig.manager().setActiveMap (second);
        activeId = second->getMapId();
        chain.setInputGain (2.0f, false);

        ASSERT_TRUE (rig.saveAs (file));

        const auto saved = ProjectFile::read (file).tree.getChildWithName ("HardwareControllers");
        // The outer node has a child of its own type name: child 0 holds the controllers and child
        // 1 the maps, while ActiveMap is a property of the outer node. Code that reads the project
        // has to keep the two levels apart.
        EXPECT_EQ (saved.getChild (0).getType().toString(), "HardwareControllers");
        EXPECT_EQ (saved.getChild (1).getType().toString(), "HardwareCtrlMaps");
        EXPECT_EQ ((int) saved["ActiveMap"], activeId);
    }

    Rig rig;
    rig.params();   // the plug-in in the catalogue of this run
    ASSERT_TRUE (rig.project().loadProject (file));
    auto& manager = rig.manager();
    ASSERT_EQ (manager.getNumControllers(), 1);
    ASSERT_EQ (manager.getNumMaps(), 2);
    ASSERT_NE (manager.getActiveMap(), nullptr);
    EXPECT_EQ (manager.getActiveMapId(), activeId);
    EXPECT_EQ (manager.getActiveMapName(), "Controller Map 2");

    auto* chain = rig.chains().getChain (0);
    auto* active = manager.getActiveMap();
    EXPECT_EQ (active->getNumAssignments(), 1);   // the dead control's is dropped
    EXPECT_TRUE (active->isSelectMode (chain->getControllableId()));
    EXPECT_EQ (manager.getMap (0)->getNumAssignments(), 1);
    // A target's own count covers the active map alone. The first map does hold the plug-in's
    // assignment, as its count of 1 shows, yet the plug-in reports 0 because the second map is
    // active.
    EXPECT_EQ (chain->getNumAssignments(), 1);
    EXPECT_EQ (chain->getProcessor (0)->getNumAssignments(), 0);   // its map is not active

    // A project whose ActiveMap names no map loads with none active.
    auto tree = ProjectFile::read (file).tree;
    // Loading differs from setActiveMapById(), which keeps the current map when the id is unknown:
    // here 77 matches neither map and the active map becomes null. Callers of getActiveMap() must
    // therefore allow for null after a load. The pointers chain and active belong to the first
    // load and are not used again.
    tree.getChildWithName ("HardwareControllers").setProperty ("ActiveMap", 77, nullptr);
    ASSERT_TRUE (ProjectFile::write (tree, file).wasOk());
    ASSERT_TRUE (rig.project().loadProject (file));
    EXPECT_EQ (manager.getActiveMap(), nullptr);
    EXPECT_EQ (manager.getActiveMapName(), "No Map Selected");
    EXPECT_EQ (manager.getNumMaps(), 2);
}

TEST_F (ControllerManagerTest, TheTargetTreeAndTheSearchGoProgramActionsChainsThenPlugins)
{
    Rig rig;
    auto& chain = rig.addChain ("Keys");
    auto* member = rig.loadIntoChain (rig.gain(), chain);
    auto* loose = rig.loadStandalone (rig.params());
    ASSERT_TRUE (member != nullptr && loose != nullptr);
    member->setName ("Gain", false);
    loose->setName ("Loose", false);

    NoCommands commands;
    // Constructing it with the manager is what makes "ProgramActions" findable and puts the
    // command branch into the tree, so it must exist before buildTargetTree(). It is declared
    // after commands and the rig and so is destroyed before both.
    ProgramActionControl actions (commands, nullptr, &rig.manager());
    auto& manager = rig.manager();

    juce::ValueTree root;
    manager.buildTargetTree (root);
    // The order is fixed: program commands first, then chains with their members nested below
    // them, then plug-ins outside a chain. "Gain" appears once, under "Keys", and not again beside
    // "Loose".
    EXPECT_EQ (shapeOf (root), juce::StringArray ({ "ControlParameterList ",
                                                    "  ProgramActionsTree Corvane Commands",
                                                    "    ControllerMapNode Transport",
                                                    "      ControllerMapNode Play",
                                                    "  PluginTree Plugins",
                                                    "    ControllerMapNode Keys *",
                                                    "      ControllerMapNode Gain *",
                                                    "    ControllerMapNode Loose *" }));
    EXPECT_EQ (root.getChild (0)["ctrl_ControllableId"].toString(), "ProgramActions");
    EXPECT_EQ (root.getChild (1).getChild (0)["ctrl_ControllableId"].toString(), chain.getControllableId());

    EXPECT_EQ (manager.findControllable ("ProgramActions"), &actions);
    EXPECT_EQ (manager.findControllable (chain.getControllableId()), &chain);
    EXPECT_EQ (manager.findControllable (member->getControllableId()), member);
    EXPECT_EQ (manager.findControllable (loose->getControllableId()), loose);
    EXPECT_EQ (manager.findControllable ("Processor1"), nullptr);
}

// Learning waits for two halves, a moved control and a moved parameter, and binds them once it has
// both. Binding replaces what the control had before, so the counts below matter as much as the
// pairs.
TEST_F (ControllerManagerTest, LearnBindsAControlAndATargetInEitherOrderAndEndsAtTheFifthIdleTick)
{
    Rig rig;
    auto& manager = rig.manager();
    auto* x = rig.loadStandalone (rig.params());
    ASSERT_NE (x, nullptr);
    auto& surface = rig.addController (2);
    auto& a = surface.control (0);
    auto& b = surface.control (1);
    auto* map = manager.getActiveMap();
    const auto id = x->getControllableId();

    map->assign (a, id, 9);                      // A's old assignment goes
    manager.setLearnMode (true);
    EXPECT_TRUE (manager.isLearning());

    a.handleIncomingValue (0.5f);
    x->parameterChanged (1, 0.2f);               // P
    EXPECT_EQ (map->getNumAssignments(), 1);
    EXPECT_TRUE (map->hasAssignment (&a, id, 1));

    // Echoes and repeats bind nothing.
    x->parameterChanged (1, 0.3f);
    // Both halves of the pair just bound move again, as they would when a plug-in reports back a
    // value it was sent. The count must stay at 1.
    a.handleIncomingValue (0.6f);
    EXPECT_EQ (map->getNumAssignments(), 1);

    // B then Q binds; B then P again binds nothing.
    b.handleIncomingValue (0.1f);
    x->parameterChanged (2, 0.2f);
    EXPECT_TRUE (map->hasAssignment (&b, id, 2));
    b.handleIncomingValue (0.1f);
    x->parameterChanged (2, 0.4f);
    EXPECT_EQ (map->getNumAssignments(), 2);

    // Target first, then control.
    manager.setLearnMode (true);
    x->parameterChanged (5, 0.1f);
    // Parameter 5 was waiting when the control moved, so the pair forms in this order too. It
    // takes the place of b's assignment to parameter 2.
    b.handleIncomingValue (0.9f);
    EXPECT_TRUE (map->hasAssignment (&b, id, 5));
    EXPECT_FALSE (map->hasAssignment (&b, id, 2));

    // Four idle ticks keep learning; moving without pairing does not extend it.
    for (int tick = 1; tick <= 4; ++tick)
    {
        // The test calls the tick itself, so the count is exact: learning survives ticks 1 to 4
        // and the call after the loop is the fifth. The control moves each time without a
        // parameter to pair with, which must not restart the count.
        manager.learnTimerTick();
        a.handleIncomingValue (0.5f);
        EXPECT_TRUE (manager.isLearning()) << tick;
    }

    manager.learnTimerTick();
    EXPECT_FALSE (manager.isLearning());

    // A half that is destroyed meanwhile never pairs.
    manager.setLearnMode (true);
    x->parameterChanged (4, 0.5f);
    // Parameter 4 of x is the waiting half when its plug-in is removed. The removal finishes
    // through the message loop, hence the pumping until its assignments are gone. The control that
    // moves next must not pair with the dead target.
    rig.dm->removePlugin (x, false);
    ASSERT_TRUE (pumpUntil ([&] { return map->getNumAssignments() == 0; }));
    a.handleIncomingValue (0.5f);
    EXPECT_EQ (map->getNumAssignments(), 0);

    auto* y = rig.loadStandalone (rig.params());
    ASSERT_NE (y, nullptr);
    // The control's move above found no partner and is still waiting, so the first parameter that
    // moves on a live plug-in completes the pair.
    y->parameterChanged (4, 0.5f);
    EXPECT_TRUE (map->hasAssignment (&a, y->getControllableId(), 4));
    manager.setLearnMode (false);
}

TEST_F (ControllerManagerTest, LearnTakesAParameterThePluginMovesOnItsOwnThread)
{
    Rig rig;
    auto& manager = rig.manager();
    auto* x = rig.loadStandalone (rig.params());
    ASSERT_NE (x, nullptr);
    auto& surface = rig.addController (1);

    // The program is a parameter of its own: switched before learning starts.
    x->getPlugin()->setCurrentProgram (TestPluginPaths::paramsMovingProgram);
    // Messages caused by the program change are handled before learning begins. Otherwise the
    // program itself could be taken as the moved parameter instead of parameter 0.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    manager.setLearnMode (true);
    surface.control (0).handleIncomingValue (0.5f);

    // The test never moves the parameter itself. The plug-in does, and pumping the message loop
    // gives that movement the chance to reach the manager and pair with the waiting control.
    EXPECT_TRUE (pumpUntil ([&] { return manager.getActiveMap()->hasAssignment (&surface.control (0), x->getControllableId(), 0); }));
    x->getPlugin()->setCurrentProgram (0);
    manager.setLearnMode (false);
}

#endif
