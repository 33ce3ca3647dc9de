// Controls and their assignments: stored elements, the road of a value to its targets
// and back, active and inactive maps, deleted controls.

#include <gtest/gtest.h>

#include "ControllerTestRig.h"
#include "engine/qvProcessorListener.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace ControllerTestRig;
using QvProjectTestRig::pumpUntil;

namespace
{
    class ControlAssignmentTest : public QvProjectTestRig::ProjectTest {};

    // Lists the property names in stored order, then the direct children's types in angle
    // brackets, so one array comparison covers both which keys exist and their order. Values and
    // deeper levels are left out.
    juce::StringArray keysOf (const juce::ValueTree& t)
    {
        juce::StringArray keys;

        for (int i = 0; i < t.getNumProperties(); ++i)
            keys.add (t.getPropertyName (i).toString());

        for (const auto& child : t)
            keys.add ("<" + child.getType().toString() + ">");

        return keys;
    }

    // Adds its tag to a log shared with other listeners, so the array shows the order in which
    // different processors reported. It holds the array by reference, so the array has to outlive
    // it.
    struct GainLog : qvProcessorListener
    {
        GainLog (juce::StringArray& l, juce::String t) : log (l), tag (std::move (t)) {}
        void processorChanged (QvProcessorBase*) override   { log.add (tag); }
        juce::StringArray& log;
        juce::String tag;
    };
}

TEST_F (ControlAssignmentTest, ControlsAndAssignmentsWriteTheirKeysInTheStoredOrder)
{
    Rig rig;
    auto& chain = rig.addChain();
    auto& surface = rig.addController (1);
    auto& control = surface.control (0);
    control.setName ("Fader 1");

    juce::ValueTree controlElement ("HardwareControl");
    control.saveToTree (controlElement);
    EXPECT_EQ (keysOf (controlElement), juce::StringArray ({ "Name", "id", "ControlStyle", "<ControlTransform>" }));
    // The id is stored as a 64-bit integer although getId() is compared as an int, hence the
    // double cast further down.
    EXPECT_TRUE (controlElement["id"].isInt64());

    // Parameter 0x3004 is the input gain (12292 in the parameter tree), and 0x3005 the output
    // gain.
    auto* assignment = rig.manager().getActiveMap()->assign (control, chain.getControllableId(), 0x3004);
    ASSERT_NE (assignment, nullptr);
    juce::ValueTree assignmentElement ("Assignment");
    assignment->saveToTree (assignmentElement);
    EXPECT_EQ (keysOf (assignmentElement), juce::StringArray ({ "ControllerId", "ControllableId", "ParameterId", "selectMode", "<Transform>" }));
    EXPECT_EQ ((int) (juce::int64) assignmentElement["ControllerId"], control.getId());

    // A control read back keeps its id, so that stored maps find it.
    auto* copy = surface.createControl (QvControl::button);
    // The copy starts as a button, so the knob style found below can only have come from the
    // stored element.
    copy->loadFromTree (controlElement);
    EXPECT_EQ (copy->getId(), control.getId());
    EXPECT_EQ (copy->getName(), "Fader 1");
    EXPECT_EQ (copy->getStyle(), QvControl::knob);
}

// One control drives two chains. The shared log gives the order of delivery, and the gains give
// the value each target received.
TEST_F (ControlAssignmentTest, AValueReachesEveryTargetTheLaterAddedFirst)
{
    Rig rig;
    auto& a = rig.addChain ("A");
    auto& b = rig.addChain ("B");
    auto& surface = rig.addController (1);
    auto& control = surface.control (0);
    auto* map = rig.manager().getActiveMap();

    juce::StringArray log;
    GainLog logA (log, "A"), logB (log, "B");
    a.addProcessorListener (&logA);
    b.addProcessorListener (&logB);

    map->assign (control, a.getControllableId(), 0x3004);
    map->assign (control, b.getControllableId(), 0x3005);
    control.getTransform().setReversed (true);   // the control's own shaping comes first

    // Drops whatever the setup has logged, so that only the notifications of this one value are
    // compared.
    log.clear();
    control.handleIncomingValue (0.25f);
    // B was assigned last and is served first. The reversed control turns 0.25 into 0.75, and the
    // gain parameters span 0 to 4, so both gains become 0.75 x 4 = 3.0.
    EXPECT_EQ (log, juce::StringArray ({ "B", "A" }));
    EXPECT_FLOAT_EQ (control.getValue(), 0.75f);
    EXPECT_FLOAT_EQ (a.getInputGain(), 3.0f);
    EXPECT_FLOAT_EQ (b.getOutputGain(), 3.0f);

    // The listeners are locals declared after the rig and are destroyed before it. They have to
    // come off the chains first, or the chains would keep pointers to dead objects.
    a.removeProcessorListener (&logA);
    b.removeProcessorListener (&logB);
}

TEST_F (ControlAssignmentTest, AnInactiveMapStillShapesValuesAndFeedsLearnAndActivationSendsFeedbackOncePerAssignment)
{
    Rig rig;
    auto& chain = rig.addChain();
    auto* plugin = rig.loadIntoChain (rig.params(), chain);
    ASSERT_NE (plugin, nullptr);
    auto& manager = rig.manager();
    auto& surface = rig.addController (1);
    auto& control = surface.control (0);

    auto* live = manager.getActiveMap();
    auto* other = manager.createMap();
    ASSERT_NE (other->assign (control, plugin->getControllableId(), 4), nullptr);
    ASSERT_NE (other->assign (control, chain.getControllableId(), 0x3005), nullptr);
    // The active map is still empty, so with this one switched off no listener is left on the
    // control.
    other->deactivate();
    EXPECT_EQ (control.getNumListeners(), 0);

    control.getTransform().setMaxOutput (0.5f);
    // The control's own transform works without listeners: 1.0 is limited to 0.5 and kept as the
    // control's value, while both targets stay at their initial 0.0 and 1.0.
    control.handleIncomingValue (1.0f);
    EXPECT_FLOAT_EQ (control.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (rig.parameter (*plugin, 4).getValue(), 0.0f);
    EXPECT_FLOAT_EQ (chain.getOutputGain(), 1.0f);

    // Learn still sees the control: the pair goes into the active map.
    manager.setLearnMode (true);
    control.handleIncomingValue (1.0f);
    // Learning pairs the control moved last with the parameter that changes next. Parameter 7 is
    // used because the inactive map already holds 4, so the new assignment cannot be confused with
    // an old one.
    plugin->parameterChanged (7, 0.1f);
    ASSERT_EQ (live->getNumAssignments(), 1);
    EXPECT_TRUE (live->hasAssignment (&control, plugin->getControllableId(), 7));
    manager.setLearnMode (false);

    // Each assignment sends its target's value, mapped for the control, once.
    rig.parameter (*plugin, 4).setValueNotifyingHost (0.25f);
    chain.setOutputGain (2.0f, false);
    // Empties the record, so that what follows was sent by the activation alone.
    control.takeSent();
    manager.setActiveMap (other);
    auto sent = control.takeSent();
    // The order of sending is not the point here, so the values are sorted. The comparison still
    // fixes their number: the assignment just learnt into the other map must not add a third.
    std::sort (sent.begin(), sent.end());
    EXPECT_EQ (sent, std::vector<float> ({ 0.5f, 1.0f }));   // 0.25 and 2.0 x 0.25, over an output range of 0.5
}

// Two surfaces share plug-in parameter 4, and the first also drives the chain's bypass (0x3001)
// and output gain (0x3005). Values first come from the surface and are then changed at the targets
// themselves.
TEST_F (ControlAssignmentTest, AValueFromAControllerIsNotSentBackToItWhileChangesFromElsewhereAre)
{
    Rig rig;
    auto& chain = rig.addChain();
    auto* plugin = rig.loadIntoChain (rig.params(), chain);
    ASSERT_NE (plugin, nullptr);
    auto& a = rig.addController (3);
    auto& b = rig.addController (1);
    auto* map = rig.manager().getActiveMap();

    ASSERT_NE (map->assign (a.control (0), plugin->getControllableId(), 4), nullptr);
    ASSERT_NE (map->assign (b.control (0), plugin->getControllableId(), 4), nullptr);
    ASSERT_NE (map->assign (a.control (1), chain.getControllableId(), 0x3001), nullptr);
    ASSERT_NE (map->assign (a.control (2), chain.getControllableId(), 0x3005), nullptr);

    // Discards what was sent during the setup, since the later checks compare complete lists.
    for (auto* c : { &a.control (0), &a.control (1), &a.control (2), &b.control (0) })
        c->takeSent();

    // From the surface: the targets move, the surface hears nothing back.
    a.control (0).handleIncomingValue (0.75f);
    a.control (1).handleIncomingValue (1.0f);
    // 0.5 on the gain's 0 to 4 scale is a gain of 2.0.
    a.control (2).handleIncomingValue (0.5f);
    EXPECT_FLOAT_EQ (rig.parameter (*plugin, 4).getValue(), 0.75f);
    EXPECT_TRUE (chain.isBypassed());
    EXPECT_FLOAT_EQ (chain.getOutputGain(), 2.0f);

    for (auto* c : { &a.control (0), &a.control (1), &a.control (2) })
        EXPECT_TRUE (c->takeSent().empty());

    // Changed elsewhere (the editor, the chain's buttons and knobs): both surfaces follow.
    rig.parameter (*plugin, 4).setValueNotifyingHost (0.25f);
    EXPECT_EQ (a.control (0).takeSent(), std::vector<float> ({ 0.25f }));
    // This list has not been emptied since the setup, so a lone 0.25 also requires that the 0.75
    // from the first surface was not passed on to the second.
    EXPECT_EQ (b.control (0).takeSent(), std::vector<float> ({ 0.25f }));

    chain.setBypassed (false, true);
    EXPECT_EQ (a.control (1).takeSent(), std::vector<float> ({ 0.0f }));
    // Feedback uses the same scale backwards: gain 1.0 / 4 = 0.25.
    chain.setOutputGain (1.0f, true);
    EXPECT_EQ (a.control (2).takeSent(), std::vector<float> ({ 0.25f }));
}

TEST_F (ControlAssignmentTest, ATargetReportingAControlsValueAtOnceTellsOnlyTheOtherControllers)
{
    // Reports every value it is given straight away, as some plug-ins do.
    struct EchoingTarget : QvControllable
    {
        EchoingTarget() : QvControllable ({}) {}

        void fillParameterTree (juce::ValueTree&) override        { }
        juce::String getControllableId() override                 { return "echo"; }
        juce::String getControllableTypeId() override             { return "echo"; }
        float getParameterValue (int) override                    { return value; }

        // Reports from inside the call that delivers the value, so the feedback runs while the
        // control is still sending. The second report, for the next parameter id, shows that only
        // the echo to the sending control is held back, not everything for its surface.
        bool setParameterFromControl (int parameterId, float newValue, Mapping&) override
        {
            value = newValue;
            parameterChanged (parameterId, value);
            parameterChanged (parameterId + 1, value);   // another parameter of the same target
            return true;
        }

        float value = 0.0f;
    } target;

    Rig rig;
    auto& a = rig.addController (2);
    auto& b = rig.addController (1);
    // No map takes part: constructing an assignment is enough to connect control and target. Being
    // declared last, the three are destroyed before the rig and the target they refer to.
    ControlAssignment fromA (a.control (0), target, 1), otherOfA (a.control (1), target, 2), fromB (b.control (0), target, 1);

    for (auto* c : { &a.control (0), &a.control (1), &b.control (0) })
        c->takeSent();

    a.control (0).handleIncomingValue (0.5f);
    EXPECT_TRUE (a.control (0).takeSent().empty());
    // Same surface, but assigned to parameter 2, which the target reported as a change of its own.
    EXPECT_EQ (a.control (1).takeSent(), std::vector<float> ({ 0.5f }));
    EXPECT_EQ (b.control (0).takeSent(), std::vector<float> ({ 0.5f }));

    b.control (0).handleIncomingValue (0.25f);
    EXPECT_EQ (a.control (0).takeSent(), std::vector<float> ({ 0.25f }));
    EXPECT_TRUE (b.control (0).takeSent().empty());
}

TEST_F (ControlAssignmentTest, ADeletedControlLeavesInertAssignmentsThatSaveEmpty)
{
    Rig rig;
    auto& chain = rig.addChain();
    auto& surface = rig.addController (2);
    auto* map = rig.manager().getActiveMap();
    auto& doomed = surface.control (0);
    auto* assignment = map->assign (doomed, chain.getControllableId(), 0x3001);
    ASSERT_NE (assignment, nullptr);

    // From here on the reference to the control must not be used. The assignment stays in the map
    // and on the chain, but its control reads as null.
    surface.removeControl (&doomed);
    ASSERT_EQ (map->getNumAssignments(), 1);
    EXPECT_EQ (assignment->getControl(), nullptr);
    EXPECT_EQ (chain.getNumAssignments(), 1);

    chain.setBypassed (true, true);          // feedback skips it
    assignment->refreshFeedback();
    map->deactivate();
    map->activate();                         // attach stops early
    // Deactivating took the assignment off the chain, and activating did not put it back because
    // it has no control, so the count falls from 1 to 0.
    EXPECT_EQ (chain.getNumAssignments(), 0);

    juce::ValueTree stored ("HardwareCtrlMap");
    map->saveToTree (stored);
    const auto element = stored.getChildWithName ("Assignments").getChild (0);
    EXPECT_EQ (element.getNumProperties(), 0);
    EXPECT_EQ (element.getNumChildren(), 0);

    // Read back, the dead one is dropped.
    ControllerMap reloaded (rig.manager());
    reloaded.loadFromTree (stored, true);
    EXPECT_EQ (reloaded.getNumAssignments(), 0);
}

#endif
