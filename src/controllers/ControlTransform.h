#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "engine/QvControllable.h"

#include <atomic>

/** Shapes control values: every control owns one for the raw hardware value, and
    every assignment owns another, linked to its control's, for how the value acts on
    the target parameter and how the parameter's value goes back to the hardware.

    A linked transform ORs the link's toggle and relative flags into its own; feedback
    (mapToControl) also ORs reverse and the curve and takes the narrower ranges. When
    the linked record is gone, the own fields are used everywhere.

    Message thread, except mapToControl(), which only reads and runs on the thread of
    the feedback that calls it; the fields are atomics for that read, so an edit on the
    message thread never tears what feedback sees. The link is set before the record is
    shared with another thread.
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
    bool isSelectMode() const override      { return selectMode.load (std::memory_order_relaxed); }

    /** The control value that shows a parameter value on the hardware. */
    float mapToControl (float parameterValue) const noexcept;

    void saveToTree (juce::ValueTree& element) const;
    /** Missing keys keep the current values, except select mode, which turns off. A
        bound that is not a finite number keeps its current value; one outside 0 to 1 is
        clamped, as the setters do. */
    void loadFromTree (const juce::ValueTree& element);

    /** A stored bound as loadFromTree reads it. */
    static float readBound (const juce::var& stored, float current) noexcept;

    bool isReversed() const noexcept            { return reverse.load (std::memory_order_relaxed); }
    bool isToggle() const noexcept              { return toggle.load (std::memory_order_relaxed); }
    bool isRelative() const noexcept            { return relative.load (std::memory_order_relaxed); }
    bool isExponential() const noexcept         { return expCurve.load (std::memory_order_relaxed); }
    float getMaxOutput() const noexcept         { return maxOutput.load (std::memory_order_relaxed); }
    float getMinOutput() const noexcept         { return minOutput.load (std::memory_order_relaxed); }
    float getMaxInput() const noexcept          { return maxInput.load (std::memory_order_relaxed); }
    float getMinInput() const noexcept          { return minInput.load (std::memory_order_relaxed); }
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
    std::atomic<bool> reverse { false };
    std::atomic<bool> toggle { false };
    std::atomic<bool> relative { false };
    std::atomic<bool> expCurve { false };
    std::atomic<float> maxOutput { 1.0f };
    std::atomic<float> minOutput { 0.0f };
    std::atomic<float> maxInput { 1.0f };
    std::atomic<float> minInput { 0.0f };
    float lastValue = 0.0f;   // message thread only
    std::atomic<bool> selectMode { false };
    juce::WeakReference<ControlTransform> link;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ControlTransform)
    JUCE_LEAK_DETECTOR (ControlTransform)
};
