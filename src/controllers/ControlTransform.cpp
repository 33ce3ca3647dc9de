/*
 * Turns incoming control values into parameter values and parameter values back into control
 * values. Incoming values go through shapeInput, which uses this record's own fields, and
 * mapContinuous then applies toggle or relative behaviour. Feedback goes through mapToControl,
 * which works on the effective settings, combined from this record and its link. The only state
 * kept between values is lastValue, which relative mode needs to measure movement.
 */
#include "controllers/ControlTransform.h"

#include <cmath>

namespace
{
    // Keys of the transform's element; only this class reads and writes them.
    const juce::Identifier reverseKey     { "Reverse" };
    // The spelling of these keys is the saved format. After a rename, loadFromTree would no longer
    // find the values stored under the old name.
    const juce::Identifier toggleKey      { "Toggle" };
    const juce::Identifier relativeKey    { "Relative" };
    const juce::Identifier expCurveKey    { "expCurve" };
    const juce::Identifier maxOutputKey   { "MaxOpValue" };
    const juce::Identifier minOutputKey   { "MinOpValue" };
    const juce::Identifier maxInputKey    { "MaxInpValue" };
    const juce::Identifier minInputKey    { "MinInpValue" };
    const juce::Identifier selectModeKey  { "selectMode" };

    // Equal bounds would divide by zero; such a range maps everything to its start.
    float proportion (float value, float low, float high) noexcept
    {
        const float width = high - low;
        return width != 0.0f ? (value - low) / width : 0.0f;
    }
}

float ControlTransform::readBound (const juce::var& stored, float current) noexcept
{
    // A missing property arrives here as a void var, which is how an absent key keeps the current
    // bound.
    if (stored.isVoid() || stored.isObject() || stored.isArray() || stored.isBinaryData())
        return current;

    // Values read back from XML are strings, so text is parsed as a number here.
    const auto value = stored.isString() ? stored.toString().getDoubleValue() : (double) stored;

    // Checked as a double and clamped as the setters do: 1e300 must not become infinity.
    return std::isfinite (value) ? (float) juce::jlimit (0.0, 1.0, value) : current;
}

void ControlTransform::linkTo (juce::WeakReference<ControlTransform> other)
{
    if (other.get() != link.get())
        link = std::move (other);
}

float ControlTransform::shapeInput (float value) const noexcept
{
    const float inMax = getMaxInput(), inMin = getMinInput(), outMax = getMaxOutput(), outMin = getMinOutput();
    // Reversing comes before the clamp, so the input limits apply to the reversed value. With
    // reverse on, input 0.25 to 0.75, output 0 to 0.5 and the curve on, 0.4 becomes 0.6, lies at
    // 0.7 of the input range, scales to 0.35 and is squared to 0.1225.
    const float v = isReversed() ? 1.0f - value : value;
    const float c = juce::jmin (inMax, juce::jmax (inMin, v));
    float r = proportion (c, inMin, inMax) * (outMax - outMin) + outMin;

    if (isExponential())
        r = r * r;

    return r;
}

bool ControlTransform::mapToggle (float value, bool currentState)
{
    // In toggle mode only a value exactly equal to this record's maximum output flips the state.
    // With a maximum of 1.0, a press that sends 1.0 flips it and a release that sends 0.0 leaves
    // it alone.
    if (isEffectiveToggle())
        return value == getMaxOutput() ? ! currentState : currentState;

    return value > getMinInput();
}

float ControlTransform::mapContinuous (float value, float currentValue)
{
    const float r = shapeInput (value);

    // Toggle is tested first, so it wins when relative is set as well. A current value of 0.3
    // counts as on, and a flip then gives 0.
    if (isEffectiveToggle())
    {
        const bool on = currentValue != 0.0f;   // NaN counts as on
        const bool result = r == getMaxOutput() ? ! on : on;
        return result ? 1.0f : 0.0f;
    }

    if (isEffectiveRelative())
    {
        // Adds the movement since the previous relative call to the parameter. If the last shaped
        // value was 0.40 and this one is 0.45, a parameter at 0.70 goes to 0.75. lastValue may be
        // overwritten only after the subtraction.
        const float result = r - lastValue + currentValue;
        lastValue = r;
        return result;
    }

    return r;
}

float ControlTransform::mapToControl (float parameterValue) const noexcept
{
    const float p = isEffectiveReversed() ? 1.0f - parameterValue : parameterValue;
    const float inMax = getEffectiveMaxInput();
    const float inMin = getEffectiveMinInput();
    // Finds where the parameter lies in the output range and takes the same place in the input
    // range. With output 0.2 to 0.6 and input 0 to 1, 0.5 gives 0.75. Equal output bounds give the
    // minimum input.
    float y = (inMax - inMin) * proportion (p, getEffectiveMinOutput(), getEffectiveMaxOutput()) + inMin;
    // A parameter can lie outside the output range: in the same example 0.9 gives 1.75, which is
    // held at 1.
    y = juce::jmax (0.0f, juce::jmin (1.0f, y));

    // The square root answers the squaring in shapeInput, so 0.75 is shown as about 0.866. It
    // comes after the clamp, so it never sees a negative number.
    if (isEffectiveExponential() && y > 0.0f)
        y = std::sqrt (y);

    return y;
}

bool ControlTransform::isEffectiveToggle() const noexcept
{
    // The link is fetched once, so the null test and the call use the same pointer.
    auto* other = link.get();
    return isToggle() || (other != nullptr && other->isToggle());
}

bool ControlTransform::isEffectiveRelative() const noexcept
{
    auto* other = link.get();
    return isRelative() || (other != nullptr && other->isRelative());
}

bool ControlTransform::isEffectiveReversed() const noexcept
{
    auto* other = link.get();
    return isReversed() || (other != nullptr && other->isReversed());
}

bool ControlTransform::isEffectiveExponential() const noexcept
{
    auto* other = link.get();
    return isExponential() || (other != nullptr && other->isExponential());
}

// The effective range is the overlap of both records: the smaller maximum and the larger minimum.
// Ranges of 0 to 0.8 and 0.3 to 1 give 0.3 to 0.8.
float ControlTransform::getEffectiveMaxOutput() const noexcept
{
    auto* other = link.get();
    return other != nullptr ? juce::jmin (getMaxOutput(), other->getMaxOutput()) : getMaxOutput();
}

float ControlTransform::getEffectiveMinOutput() const noexcept
{
    auto* other = link.get();
    return other != nullptr ? juce::jmax (getMinOutput(), other->getMinOutput()) : getMinOutput();
}

float ControlTransform::getEffectiveMaxInput() const noexcept
{
    auto* other = link.get();
    return other != nullptr ? juce::jmin (getMaxInput(), other->getMaxInput()) : getMaxInput();
}

float ControlTransform::getEffectiveMinInput() const noexcept
{
    auto* other = link.get();
    return other != nullptr ? juce::jmax (getMinInput(), other->getMinInput()) : getMinInput();
}

// Out-of-range bounds go to the nearest end, so 1.3 becomes 1.0. The opposite bound is not
// consulted.
void ControlTransform::setMinOutput (float value) noexcept   { minOutput = juce::jlimit (0.0f, 1.0f, value); }
void ControlTransform::setMaxInput (float value) noexcept    { maxInput = juce::jlimit (0.0f, 1.0f, value); }
void ControlTransform::setMinInput (float value) noexcept    { minInput = juce::jlimit (0.0f, 1.0f, value); }

// Writes this record's own settings, not the effective ones, so nothing of the link ends up in the
// element. lastValue is not stored either. The null undo manager keeps the writes out of any undo
// history.
void ControlTransform::saveToTree (juce::ValueTree& element) const
{
    element.setProperty (reverseKey, isReversed(), nullptr);
    element.setProperty (toggleKey, isToggle(), nullptr);
    element.setProperty (relativeKey, isRelative(), nullptr);
    element.setProperty (expCurveKey, isExponential(), nullptr);
    element.setProperty (maxOutputKey, (double) getMaxOutput(), nullptr);
    element.setProperty (minOutputKey, (double) getMinOutput(), nullptr);
    element.setProperty (maxInputKey, (double) getMaxInput(), nullptr);
    element.setProperty (minInputKey, (double) getMinInput(), nullptr);
    element.setProperty (selectModeKey, isSelectMode(), nullptr);
}

void ControlTransform::loadFromTree (const juce::ValueTree& element)
{
    // An invalid tree changes nothing, not even select mode.
    if (! element.isValid())
        return;

    reverse   = (bool) element.getProperty (reverseKey, isReversed());
    toggle    = (bool) element.getProperty (toggleKey, isToggle());
    relative  = (bool) element.getProperty (relativeKey, isRelative());
    expCurve  = (bool) element.getProperty (expCurveKey, isExponential());
    // The bounds are stored directly, without the setters, so readBound does the clamping.
    maxOutput = readBound (element.getProperty (maxOutputKey), getMaxOutput());
    minOutput = readBound (element.getProperty (minOutputKey), getMinOutput());
    maxInput  = readBound (element.getProperty (maxInputKey), getMaxInput());
    minInput  = readBound (element.getProperty (minInputKey), getMinInput());
    selectMode = (bool) element.getProperty (selectModeKey, false);
}
