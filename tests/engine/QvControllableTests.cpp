/*
 * Tests the part of a processor that links it to controllers: attaching assignments, sending them
 * feedback, offering a parameter to a learning manager and building map nodes. Each test drives a
 * TestProcessor directly and reads what the fake assignments and manager logged.
 */
#include <gtest/gtest.h>

#include "ProcessorTestDoubles.h"

using namespace ProcessorTestDoubles;

TEST (QvControllable, FeedbackGoesToAssignmentsLastAttachedFirst)
{
    TestProcessor p (nullptr);

    struct Ordered : QvControllable::Assignment
    {
        Ordered (std::vector<int>& log, int tag) : order (log), name (tag) {}
        void sendFeedback (int, float) override   { order.push_back (name); }
        std::vector<int>& order;
        int name;
    };

    std::vector<int> order;
    Ordered a (order, 1), b (order, 2), c (order, 3);
    p.addAssignment (&a);
    p.addAssignment (&b);
    p.addAssignment (&c);
    // The second add of b must neither duplicate nor move it: had it moved to the end, the order
    // below would be 2, 3, 1.
    p.addAssignment (&b);
    p.addAssignment (nullptr);
    EXPECT_EQ (p.getNumAssignments(), 3);

    p.sendBoolFeedback (0x3001, true);
    EXPECT_EQ (order, std::vector<int> ({ 3, 2, 1 }));

    p.removeAssignment (&b);
    p.removeAssignment (&b);
    p.removeAssignment (nullptr);
    order.clear();
    p.parameterChanged (0x3004, 0.5f);
    EXPECT_EQ (order, std::vector<int> ({ 3, 1 }));
}

TEST (QvControllable, BoolFeedbackSendsOneOrZero)
{
    TestProcessor p (nullptr);
    FakeAssignment assignment;
    p.addAssignment (&assignment);
    p.sendBoolFeedback (0x3002, true);
    p.sendBoolFeedback (0x3002, false);
    ASSERT_EQ (assignment.sent.size(), 2u);
    EXPECT_EQ (assignment.sent[0].second, 1.0f);
    EXPECT_EQ (assignment.sent[1].second, 0.0f);
    // The assignment is declared after p and so destroyed before it; detaching keeps p from
    // holding a dead pointer.
    p.removeAssignment (&assignment);
}

TEST (QvControllable, AnAssignmentMayDetachWhileFeedbackRuns)
{
    TestProcessor p (nullptr);

    struct SelfRemoving : QvControllable::Assignment
    {
        explicit SelfRemoving (QvControllable& t) : target (t) {}
        // Shrinks the list while the processor is still walking it. With b called first, a must
        // still get exactly one call.
        void sendFeedback (int, float) override   { ++calls; target.removeAssignment (this); }
        QvControllable& target;
        int calls = 0;
    };

    SelfRemoving a (p), b (p);
    p.addAssignment (&a);
    p.addAssignment (&b);
    p.parameterChanged (1, 0.0f);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (p.getNumAssignments(), 0);
}

TEST (QvControllable, LearnOfferOnlyWhileTheManagerLearnsAndLives)
{
    // Held by pointer so that it can be destroyed while the processor still lives.
    auto env = std::make_unique<FakeEnvironment>();
    TestProcessor p (env.get());

    p.parameterChanged (3, 0.1f);
    EXPECT_TRUE (env->manager.learned.empty());

    env->manager.learning = true;
    p.parameterChanged (3, 0.1f);
    ASSERT_EQ (env->manager.learned.size(), 1u);
    EXPECT_EQ (env->manager.learned[0].second, 3);

    FakeAssignment assignment;
    p.addAssignment (&assignment);
    env.reset();                               // the manager goes first
    p.parameterChanged (3, 0.2f);              // feedback still goes out
    p.sendAllFeedback();
    // The single entry comes from parameterChanged; sendAllFeedback adds none once the manager is
    // gone.
    EXPECT_EQ (assignment.sent.size(), 1u);
    EXPECT_EQ (p.getControllerManager().get(), nullptr);
    p.removeAssignment (&assignment);
}

TEST (QvControllable, MapNodeWithoutATargetHasAnEmptyId)
{
    // A null target leaves only the id empty; the parameter number and name are still filled in.
    auto node = QvControllable::createMapNode (nullptr, 12, "Twelve");
    EXPECT_EQ (node.getType().toString(), "ControllerMapNode");
    EXPECT_EQ (node["ctrl_ControllableId"].toString(), "");
    EXPECT_EQ ((int) node["ctrl_ParameterId"], 12);
    EXPECT_EQ (node["ctrl_ParameterName"].toString(), "Twelve");
}
