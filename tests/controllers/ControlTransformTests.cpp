/*
 * Checks the arithmetic of ControlTransform on its own, without controllers or plug-ins. Values go
 * forward from control to parameter through shapeInput(), mapContinuous() and mapToggle(), and
 * back through mapToControl(). The table tests build a new transform for each row, so rows cannot
 * affect each other; the toggle and relative tests carry a state or a last value from call to
 * call, so the order of their calls matters. The remaining tests cover linking to a second
 * transform, limits, and storage in a tree.
 */
#include <gtest/gtest.h>

#include "controllers/ControlTransform.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
    using Shape = std::function<void (ControlTransform&)>;

    // Each shape changes a new transform and leaves the rest at its defaults, where both ranges
    // run from 0 to 1.
    const Shape defaults = [] (ControlTransform&) {};
    const Shape reversed = [] (ControlTransform& t) { t.setReversed (true); };
    const Shape inputRange = [] (ControlTransform& t) { t.setMinInput (0.2f); t.setMaxInput (0.6f); };
    const Shape outputRange = [] (ControlTransform& t) { t.setMinOutput (0.2f); t.setMaxOutput (0.6f); };
    const Shape exponential = [] (ControlTransform& t) { t.setExponential (true); };
    const Shape reversedOutputRange = [] (ControlTransform& t) { t.setReversed (true); t.setMinOutput (0.2f); t.setMaxOutput (0.6f); };
}

TEST (ControlTransform, ShapesContinuousValues)
{
    struct Case { const char* name; Shape setUp; float in, out; };
    // Input range 0.2 to 0.6: (0.4 - 0.2) / 0.4 = 0.5, held to 0 and 1 outside. Output range: 0.2
    // + 0.5 x 0.4 = 0.4. Exponential squares the value. Reversing comes before the output range: 1
    // - 0.25 = 0.75, then 0.2 + 0.75 x 0.4 = 0.5.
    const Case cases[] = {
        { "identity", defaults, 0.3f, 0.3f },
        { "identity at 1", defaults, 1.0f, 1.0f },
        { "reverse", reversed, 0.25f, 0.75f },
        { "below the input range", inputRange, 0.1f, 0.0f },
        { "inside the input range", inputRange, 0.4f, 0.5f },
        { "above the input range", inputRange, 0.9f, 1.0f },
        { "output range", outputRange, 0.5f, 0.4f },
        { "exponential", exponential, 0.5f, 0.25f },
        { "reverse into an output range", reversedOutputRange, 0.25f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlTransform t;
        c.setUp (t);
        EXPECT_NEAR (t.shapeInput (c.in), c.out, 1.0e-6f);
        EXPECT_NEAR (t.mapContinuous (c.in, 0.9f), c.out, 1.0e-6f);   // current value not used
    }
}

TEST (ControlTransform, FeedbackMapsParameterValuesBackToControls)
{
    struct Case { const char* name; Shape setUp; float parameter, control; };
    // The way back takes the square root for exponential and clamps: (0.9 - 0.2) / 0.4 = 1.75
    // becomes 1. Reversing again comes first: 1 - 0.5 = 0.5, then (0.5 - 0.2) / 0.4 = 0.75. So
    // with both set this is not the exact inverse of shapeInput(), which maps 0.25 to 0.5.
    const Case cases[] = {
        { "identity", defaults, 0.3f, 0.3f },
        { "reverse", reversed, 0.75f, 0.25f },
        { "exponential", exponential, 0.25f, 0.5f },
        { "exponential at 0", exponential, 0.0f, 0.0f },
        { "clamped above", outputRange, 0.9f, 1.0f },
        { "clamped below", outputRange, 0.0f, 0.0f },
        { "reverse before rescaling", reversedOutputRange, 0.5f, 0.75f },
        { "input range", inputRange, 0.5f, 0.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlTransform t;
        c.setUp (t);
        EXPECT_NEAR (t.mapToControl (c.parameter), c.control, 1.0e-6f);
    }
}

TEST (ControlTransform, TogglesSwitchAboveTheInputMinimumOrFlipAtTheOutputMaximum)
{
    struct Case { bool toggle; float value; bool current, result; };
    // Plain mode ignores the current state: above the input minimum is on, exactly at it is off.
    // Toggle mode flips the state only at the output maximum, here 1.0, and otherwise returns it
    // unchanged, so 0.99 has no effect.
    for (auto c : { Case { false, 0.0f, true, false }, Case { false, 0.01f, false, true }, Case { false, 1.0f, false, true },
                    Case { true, 1.0f, false, true }, Case { true, 1.0f, true, false }, Case { true, 0.99f, true, true },
                    Case { true, 0.0f, false, false }, Case { true, 0.0f, true, true } })
    {
        SCOPED_TRACE (juce::String (c.toggle ? "toggle " : "plain ") + juce::String (c.value) + (c.current ? " on" : " off"));
        ControlTransform t;
        t.setToggle (c.toggle);
        EXPECT_EQ (t.mapToggle (c.value, c.current), c.result);
    }

    ControlTransform raised;
    raised.setMinInput (0.5f);
    EXPECT_FALSE (raised.mapToggle (0.5f, true));
    EXPECT_TRUE (raised.mapToggle (0.51f, false));
}

TEST (ControlTransform, ButtonPressesToggleOncePerPress)
{
    ControlTransform t;
    t.setToggle (true);
    float state = 0.0f;

    // A press sends 1 and a release 0. Only the presses flip, so the state runs 1, 1, 0, 0, 1.
    for (float v : { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f })
        state = t.mapContinuous (v, state);

    EXPECT_EQ (state, 1.0f);
    EXPECT_EQ (t.mapContinuous (1.0f, std::numeric_limits<float>::quiet_NaN()), 0.0f);   // NaN counts as on
    // 0.5 is no press, so the state is kept, but as a switch value: 0.3 counts as on and comes
    // back as 1.0.
    EXPECT_EQ (t.mapContinuous (0.5f, 0.3f), 1.0f);
}

TEST (ControlTransform, RelativeControlsAddTheChangeSinceTheLastValue)
{
    ControlTransform t;
    t.setRelative (true);
    // The last value starts at 0 and is replaced by each call: 0.5 + (0.2 - 0) = 0.7, then 0.7 +
    // (0.3 - 0.2) = 0.8, then 0.1 + (0 - 0.3) = -0.2.
    EXPECT_NEAR (t.mapContinuous (0.2f, 0.5f), 0.7f, 1.0e-6f);
    EXPECT_NEAR (t.mapContinuous (0.3f, 0.7f), 0.8f, 1.0e-6f);
    EXPECT_NEAR (t.mapContinuous (0.0f, 0.1f), -0.2f, 1.0e-6f);   // not clamped
    EXPECT_NEAR (t.getLastValue(), 0.0f, 1.0e-6f);
}

TEST (ControlTransform, LinkedRecordAddsItsFlagsAndNarrowsFeedbackRanges)
{
    // Held by pointer so that it can be destroyed while the other transform is still linked to it.
    auto control = std::make_unique<ControlTransform>();
    ControlTransform assignment;
    assignment.linkTo (control.get());
    EXPECT_EQ (assignment.getLink(), control.get());

    control->setToggle (true);
    EXPECT_TRUE (assignment.isEffectiveToggle());
    EXPECT_TRUE (assignment.mapToggle (1.0f, false));
    // In plain mode 0.5 would switch on, so a false result shows that the linked toggle flag is in
    // force.
    EXPECT_FALSE (assignment.mapToggle (0.5f, false));

    control->setToggle (false);
    control->setRelative (true);
    EXPECT_NEAR (assignment.mapContinuous (0.2f, 0.5f), 0.7f, 1.0e-6f);

    control->setRelative (false);
    control->setReversed (true);
    EXPECT_NEAR (assignment.mapContinuous (0.25f, 0.0f), 0.25f, 1.0e-6f);   // own reverse only
    // Feedback has to undo the control's reversal too, so here the linked flag counts: 1 - 0.25 =
    // 0.75.
    EXPECT_NEAR (assignment.mapToControl (0.25f), 0.75f, 1.0e-6f);

    control->setReversed (false);
    control->setMinOutput (0.5f);
    assignment.setMaxOutput (0.9f);
    EXPECT_FLOAT_EQ (assignment.getEffectiveMinOutput(), 0.5f);
    EXPECT_FLOAT_EQ (assignment.getEffectiveMaxOutput(), 0.9f);
    // The narrower bound of each pair wins, giving 0.5 to 0.9: (0.7 - 0.5) / 0.4 = 0.5.
    EXPECT_NEAR (assignment.mapToControl (0.7f), 0.5f, 1.0e-6f);

    control.reset();   // the control was deleted
    // The link clears itself when its target dies, and flags and ranges fall back to the
    // transform's own.
    EXPECT_EQ (assignment.getLink(), nullptr);
    EXPECT_FALSE (assignment.isEffectiveToggle());
    EXPECT_FLOAT_EQ (assignment.getEffectiveMinOutput(), 0.0f);
}

TEST (ControlTransform, SettersClampAllButTheOutputMaximum)
{
    ControlTransform t;
    t.setMinInput (-1.0f);
    t.setMaxInput (2.0f);
    t.setMinOutput (1.5f);
    t.setMaxOutput (4.0f);
    EXPECT_EQ (t.getMinInput(), 0.0f);
    EXPECT_EQ (t.getMaxInput(), 1.0f);
    EXPECT_EQ (t.getMinOutput(), 1.0f);
    EXPECT_EQ (t.getMaxOutput(), 4.0f);
}

TEST (ControlTransform, EqualBoundsGiveTheRangeStartInsteadOfDividingByZero)
{
    ControlTransform t;
    t.setMinInput (0.5f);
    t.setMaxInput (0.5f);
    t.setMinOutput (0.25f);
    // An input range without width counts as position 0, which the output range turns into its
    // start, 0.25.
    EXPECT_FLOAT_EQ (t.shapeInput (0.9f), 0.25f);
    EXPECT_TRUE (std::isfinite (t.mapContinuous (0.1f, 0.0f)));

    ControlTransform flat;
    flat.setMinOutput (0.5f);
    flat.setMaxOutput (0.5f);
    EXPECT_FLOAT_EQ (flat.mapToControl (0.7f), 0.0f);
}

TEST (ControlTransform, TreeRoundTripWithTypedKeys)
{
    ControlTransform t;
    t.setReversed (true);
    t.setRelative (true);
    t.setMaxOutput (0.8f);
    t.setMinInput (0.1f);
    t.setSelectMode (true);

    juce::ValueTree element ("Transform");
    t.saveToTree (element);

    const char* keys[] = { "Reverse", "Toggle", "Relative", "expCurve", "MaxOpValue", "MinOpValue", "MaxInpValue", "MinInpValue", "selectMode" };
    ASSERT_EQ (element.getNumProperties(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (element.getPropertyName (i).toString(), keys[i]);

    // Flags are stored as bool and ranges as double, so a change of type fails here even if the
    // values still convert.
    EXPECT_TRUE (element["Reverse"].isBool());
    EXPECT_TRUE (element["MaxOpValue"].isDouble());
    EXPECT_TRUE (element["selectMode"].isBool());

    ControlTransform loaded;
    loaded.loadFromTree (element);
    EXPECT_TRUE (loaded.isReversed());
    EXPECT_FALSE (loaded.isToggle());
    EXPECT_TRUE (loaded.isRelative());
    EXPECT_FLOAT_EQ (loaded.getMaxOutput(), 0.8f);
    EXPECT_FLOAT_EQ (loaded.getMinInput(), 0.1f);
    EXPECT_TRUE (loaded.isSelectMode());
}

TEST (ControlTransform, LoadingKeepsMissingKeysButTurnsSelectModeOff)
{
    ControlTransform t;
    t.setToggle (true);
    t.setMaxInput (0.7f);
    t.setSelectMode (true);

    juce::ValueTree partial ("Transform");
    partial.setProperty ("Reverse", true, nullptr);
    t.loadFromTree (partial);
    EXPECT_TRUE (t.isReversed());
    EXPECT_TRUE (t.isToggle());
    EXPECT_FLOAT_EQ (t.getMaxInput(), 0.7f);
    // Select mode is the exception: a missing key means off, while the other settings keep what
    // they had.
    EXPECT_FALSE (t.isSelectMode());

    t.setSelectMode (true);
    t.loadFromTree (juce::ValueTree());   // absent element: unchanged
    EXPECT_TRUE (t.isSelectMode());
}
