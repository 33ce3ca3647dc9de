/*
 * Checks the fade arithmetic, storage and copying of cue actions without a data module. A small
 * test cue stands on the processor-aimed base class, since that state is shared by the kinds built
 * on it. Values are set, saved to a tree or cloned, then read back, and change counts are read
 * only after pending messages have been delivered.
 */
#include <gtest/gtest.h>

#include "cues/PluginCueAction.h"
#include "common/ChangeCounter.h"
#include "cues/CueIdentifiers.h"

#include <cmath>

namespace
{
    /** A kind aimed at one processor, the way the processor cue kinds are built. */
    struct TargetedCue : PluginCueAction
    {
        TargetedCue() : PluginCueAction (19) {}

        std::unique_ptr<Cue> clone() const override
        {
            auto copy = std::make_unique<TargetedCue>();
            copyStateTo (*copy);
            return copy;
        }

        // Counts calls instead of naming, so the test can see that setting a processor asks for a
        // new default name.
        void setDefaultName() override  { ++namings; }
        int namings = 0;
    };
}

TEST (CueAction, TheFadeStepIsTheDifferenceOverTheWholeTicksOfTheFade)
{
    struct Case { juce::int64 fade; double target, current, step; };
    // A tick is 50 ms, so 1020 ms gives 20 whole ticks and 75 ms gives one. The casts through
    // float matter because the comparison is exact: 0.05 as a plain double would not match.
    const Case cases[] =
    {
        { 1000, 0.5, 0.5, 0.0 },
        { 0,    0.5, 0.5, 0.0 },
        { 0,    0.8, 0.2, 0.8 },                        // no fade: the target itself
        { 1000, 1.0, 0.0, (double) 0.05f },             // 20 steps
        { 1000, 0.0, 1.0, (double) -0.05f },
        { 1020, 0.3, 0.0, (double) (float) (0.3 / 20) },  // whole ticks only
        { 75,   0.9, 0.1, (double) (float) 0.8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fade) + " " + juce::String (c.target) + " " + juce::String (c.current));
        CueAction action (22);
        action.setFadeTime (c.fade);
        EXPECT_EQ (action.computeFadeStep (c.target, c.current), c.step);
    }

    // Under one tick the step is infinite towards the target.
    CueAction quick (22);
    // 30 ms holds no whole tick, so the difference is divided by zero and only its sign survives.
    quick.setFadeTime (30);
    EXPECT_TRUE (std::isinf (quick.computeFadeStep (1.0, 0.0)));
    EXPECT_GT (quick.computeFadeStep (1.0, 0.0), 0.0);
    EXPECT_LT (quick.computeFadeStep (0.0, 1.0), 0.0);
}

TEST (CueAction, TheFadeTimeIsTheDurationAndIsStoredAndCopied)
{
    CueAction action (22);
    ChangeCounter changes;
    action.addChangeListener (&changes);
    action.setFadeTime (1500);
    deliverMessages();
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (action.getDuration(), 1500);
    EXPECT_FALSE (action.hasDuration());
    action.setDefaultName();
    EXPECT_EQ (action.getDisplayName(), "Empty Cue Action");

    // Firing the plain action activates it but works out no step, even with a 1500 ms fade.
    action.prepareToFire (nullptr);
    EXPECT_TRUE (action.isActive());
    EXPECT_EQ (action.getFadeStep(), 0.0);

    auto copy = action.clone();
    EXPECT_EQ (copy->getTypeId(), 22);
    EXPECT_EQ (copy->getFadeTime(), 1500);
    EXPECT_NE (copy->getUid(), action.getUid());
    // The counter is destroyed before the action, so it must be unregistered first.
    action.removeChangeListener (&changes);
}

TEST (PluginCueAction, TheProcessorIdIsStoredUnsignedAndCopiedWithANewUid)
{
    TargetedCue cue;
    ChangeCounter changes;
    cue.addChangeListener (&changes);
    cue.setProcessor (nullptr);
    deliverMessages();
    EXPECT_EQ (cue.getPluginId(), 0);
    EXPECT_EQ (cue.namings, 1);
    EXPECT_EQ (changes.count, 1);
    cue.removeChangeListener (&changes);

    juce::ValueTree tree (IDs::QVCue);
    cue.saveToTree (tree);
    // A 33-bit value: loading keeps the low 32 bits, 0xfffffffe. Saving must write that as a
    // positive number, not sign-extended from -2.
    tree.setProperty (IDs::PluginId, (juce::int64) 0x1fffffffell, nullptr);

    TargetedCue loaded;
    loaded.loadFromTree (tree, false);
    EXPECT_EQ ((juce::uint32) loaded.getPluginId(), 0xfffffffeu);

    juce::ValueTree again (IDs::QVCue);
    loaded.saveToTree (again);
    EXPECT_EQ ((juce::int64) again[IDs::PluginId], (juce::int64) 0xfffffffell);
    EXPECT_EQ (again.getPropertyName (again.getNumProperties() - 1), IDs::PluginId);

    auto copy = loaded.clone();
    EXPECT_NE (dynamic_cast<TargetedCue*> (copy.get()), nullptr);
    EXPECT_EQ (static_cast<PluginCueAction*> (copy.get())->getPluginId(), loaded.getPluginId());
    EXPECT_NE (copy->getUid(), loaded.getUid());

    // Without a data module nothing is found.
    EXPECT_EQ (loaded.resolveProcessor (nullptr), nullptr);
}
