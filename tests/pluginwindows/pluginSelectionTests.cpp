/*
 * Checks that the selection and the processors' own selected flags stay in step. The first test
 * drives the selection directly and listens for its change message; the second sends a control
 * value to a processor, which reaches the selection through its environment.
 */
#include <gtest/gtest.h>

#include "engine/ProcessorTestDoubles.h"
#include "pluginwindows/pluginSelection.h"

using namespace ProcessorTestDoubles;

TEST (pluginSelection, SelectingSetsTheProcessorsFlagAndSendsAChange)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
        int count = 0;
    };

    TestProcessor a (nullptr), b (nullptr);
    pluginSelection selection;
    Counter counter;
    selection.addChangeListener (&counter);

    selection.selectOnly (&a);
    EXPECT_TRUE (a.isSelected());
    selection.selectOnly (&b);
    EXPECT_FALSE (a.isSelected());
    EXPECT_TRUE (b.isSelected());
    EXPECT_EQ (selection.getNumSelected(), 1);
    EXPECT_EQ (selection.getSelectedItem (0), &b);

    // Deselecting a processor that is not selected must leave the current one alone.
    selection.deselect (&a);
    EXPECT_TRUE (b.isSelected());
    selection.deselectAll();
    EXPECT_FALSE (b.isSelected());

    // Change messages are asynchronous and merge while pending, so they are delivered here by hand
    // and the count is only bounded from below.
    selection.dispatchPendingMessages();
    EXPECT_GE (counter.count, 1);
    selection.removeChangeListener (&counter);
}

TEST (pluginSelection, ASelectControlMakesItsProcessorTheOnlySelectedOne)
{
    struct Environment : ProcessorEnvironment
    {
        QvControllable::Manager* getControllerManager() override    { return nullptr; }
        ProcessorSelection* getProcessorSelection() override        { return &selection; }
        pluginSelection selection;
    };

    Environment env;
    TestProcessor a (&env), b (&env);
    env.selection.selectOnly (&a);

    struct Plain : QvControllable::Mapping
    {
        bool mapToggle (float v, bool) override         { return v > 0.0f; }
        float mapContinuous (float v, float) override   { return v; }
        bool isSelectMode() const override              { return true; }
    } selectMode;

    EXPECT_TRUE (b.setParameterFromControl (0x3007, 1.0f, selectMode));
    EXPECT_TRUE (b.isSelected());
    EXPECT_FALSE (a.isSelected());
    EXPECT_EQ (env.selection.getSelectedItem (0), &b);
    // The processors are destroyed before env, so the selection is emptied while they still exist.
    env.selection.deselectAll();
}
