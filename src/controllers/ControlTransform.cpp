#include "controllers/ControlTransform.h"

namespace
{
    // Keys of the transform's element; only this class reads and writes them.
    const juce::Identifier reverseKey     { "Reverse" };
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

void ControlTransform::linkTo (juce::WeakReference<ControlTransform> other)
{
    if (other.get() != link.get())
        link = std::move (other);
}

float ControlTransform::shapeInput (float value) const noexcept
{
    const float v = reverse ? 1.0f - value : value;
    const float c = juce::jmin (maxInput, juce::jmax (minInput, v));
    float r = proportion (c, minInput, maxInput) * (maxOutput - minOutput) + minOutput;

    if (expCurve)
        r = r * r;

    return r;
}

bool ControlTransform::mapToggle (float value, bool currentState)
{
    if (isEffectiveToggle())
        return value == maxOutput ? ! currentState : currentState;

    return value > minInput;
}

float ControlTransform::mapContinuous (float value, float currentValue)
{
    const float r = shapeInput (value);

    if (isEffectiveToggle())
    {
        const bool on = currentValue != 0.0f;   // NaN counts as on
        const bool result = r == maxOutput ? ! on : on;
        return result ? 1.0f : 0.0f;
    }

    if (isEffectiveRelative())
    {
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
    float y = (inMax - inMin) * proportion (p, getEffectiveMinOutput(), getEffectiveMaxOutput()) + inMin;
    y = juce::jmax (0.0f, juce::jmin (1.0f, y));

    if (isEffectiveExponential() && y > 0.0f)
        y = std::sqrt (y);

    return y;
}

bool ControlTransform::isEffectiveToggle() const noexcept
{
    auto* other = link.get();
    return toggle || (other != nullptr && other->toggle);
}

bool ControlTransform::isEffectiveRelative() const noexcept
{
    auto* other = link.get();
    return relative || (other != nullptr && other->relative);
}

bool ControlTransform::isEffectiveReversed() const noexcept
{
    auto* other = link.get();
    return reverse || (other != nullptr && other->reverse);
}

bool ControlTransform::isEffectiveExponential() const noexcept
{
    auto* other = link.get();
    return expCurve || (other != nullptr && other->expCurve);
}

float ControlTransform::getEffectiveMaxOutput() const noexcept
{
    auto* other = link.get();
    return other != nullptr ? juce::jmin (maxOutput, other->maxOutput) : maxOutput;
}

float ControlTransform::getEffectiveMinOutput() const noexcept
{
    auto* other = link.get();
    return other != nullptr ? juce::jmax (minOutput, other->minOutput) : minOutput;
}

float ControlTransform::getEffectiveMaxInput() const noexcept
{
    auto* other = link.get();
    return other != nullptr ? juce::jmin (maxInput, other->maxInput) : maxInput;
}

float ControlTransform::getEffectiveMinInput() const noexcept
{
    auto* other = link.get();
    return other != nullptr ? juce::jmax (minInput, other->minInput) : minInput;
}

void ControlTransform::setMinOutput (float value) noexcept   { minOutput = juce::jlimit (0.0f, 1.0f, value); }
void ControlTransform::setMaxInput (float value) noexcept    { maxInput = juce::jlimit (0.0f, 1.0f, value); }
void ControlTransform::setMinInput (float value) noexcept    { minInput = juce::jlimit (0.0f, 1.0f, value); }

void ControlTransform::saveToTree (juce::ValueTree& element) const
{
    element.setProperty (reverseKey, reverse, nullptr);
    element.setProperty (toggleKey, toggle, nullptr);
    element.setProperty (relativeKey, relative, nullptr);
    element.setProperty (expCurveKey, expCurve, nullptr);
    element.setProperty (maxOutputKey, (double) maxOutput, nullptr);
    element.setProperty (minOutputKey, (double) minOutput, nullptr);
    element.setProperty (maxInputKey, (double) maxInput, nullptr);
    element.setProperty (minInputKey, (double) minInput, nullptr);
    element.setProperty (selectModeKey, selectMode, nullptr);
}

void ControlTransform::loadFromTree (const juce::ValueTree& element)
{
    if (! element.isValid())
        return;

    reverse   = element.getProperty (reverseKey, reverse);
    toggle    = element.getProperty (toggleKey, toggle);
    relative  = element.getProperty (relativeKey, relative);
    expCurve  = element.getProperty (expCurveKey, expCurve);
    maxOutput = (float) (double) element.getProperty (maxOutputKey, (double) maxOutput);
    minOutput = (float) (double) element.getProperty (minOutputKey, (double) minOutput);
    maxInput  = (float) (double) element.getProperty (maxInputKey, (double) maxInput);
    minInput  = (float) (double) element.getProperty (minInputKey, (double) minInput);
    selectMode = element.getProperty (selectModeKey, false);
}
