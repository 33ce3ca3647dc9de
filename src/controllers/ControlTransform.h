#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "engine/QvControllable.h"

/** Shapes control values: every control owns one for the raw hardware value, and
    every assignment owns another, linked to its control's, for how the value acts on
    the target parameter and how the parameter's value goes back to the hardware.

    A linked transform ORs the link's toggle and relative flags into its own; feedback
    (mapToControl) also ORs reverse and the curve and takes the narrower ranges. When
    the linked record is gone, the own fields are used everywhere.

    Message thread, except mapToControl(), which only reads and runs on the thread of
    the feedback that calls it.
*/
class ControlTransform : public QvControllable::Mapping
{
public:
    ControlTransform() = default;
    ~ControlTransform() override = default;

    void linkTo (juce::WeakReference<ControlTransform> other);
    ControlTransform* getLink() const       { return link.get(); }

    /** The control's own shaping of a hardware value: reverse, clamp to the input
        range, scale to the output range, square on the exponential curve. */
    float shapeInput (float value) const noexcept;

    bool mapToggle (float value, bool currentState) override;
    float mapContinuous (float value, float currentValue) override;
    bool isSelectMode() const override      { return selectMode; }

    /** The control value that shows a parameter value on the hardware. */
    float mapToControl (float parameterValue) const noexcept;

    void saveToTree (juce::ValueTree& element) const;
    /** Missing keys keep the current values, except select mode, which turns off. */
    void loadFromTree (const juce::ValueTree& element);

    bool isReversed() const noexcept            { return reverse; }
    bool isToggle() const noexcept              { return toggle; }
    bool isRelative() const noexcept            { return relative; }
    bool isExponential() const noexcept         { return expCurve; }
    float getMaxOutput() const noexcept         { return maxOutput; }
    float getMinOutput() const noexcept         { return minOutput; }
    float getMaxInput() const noexcept          { return maxInput; }
    float getMinInput() const noexcept          { return minInput; }
    float getLastValue() const noexcept         { return lastValue; }

    bool isEffectiveToggle() const noexcept;
    bool isEffectiveRelative() const noexcept;
    bool isEffectiveReversed() const noexcept;
    bool isEffectiveExponential() const noexcept;
    float getEffectiveMaxOutput() const noexcept;
    float getEffectiveMinOutput() const noexcept;
    float getEffectiveMaxInput() const noexcept;
    float getEffectiveMinInput() const noexcept;

    void setReversed (bool shouldReverse) noexcept          { reverse = shouldReverse; }
    void setToggle (bool shouldToggle) noexcept             { toggle = shouldToggle; }
    void setRelative (bool shouldBeRelative) noexcept       { relative = shouldBeRelative; }
    void setExponential (bool shouldBeExponential) noexcept { expCurve = shouldBeExponential; }
    void setSelectMode (bool shouldOnlyActWhenSelected) noexcept { selectMode = shouldOnlyActWhenSelected; }
    void setMaxOutput (float value) noexcept                { maxOutput = value; }
    void setMinOutput (float value) noexcept;
    void setMaxInput (float value) noexcept;
    void setMinInput (float value) noexcept;

private:
    bool reverse = false;
    bool toggle = false;
    bool relative = false;
    bool expCurve = false;
    float maxOutput = 1.0f;
    float minOutput = 0.0f;
    float maxInput = 1.0f;
    float minInput = 0.0f;
    float lastValue = 0.0f;
    bool selectMode = false;
    juce::WeakReference<ControlTransform> link;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ControlTransform)
    JUCE_LEAK_DETECTOR (ControlTransform)
};
