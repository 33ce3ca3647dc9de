/*
 * Keeps the level, peak and clip state of a meter and limits repainting to what changed.
 * setLevel() only stores values; update() later compares them with the lastDrawn copies and asks
 * for the repaint.
 */
#include "ui/MeterBase.h"

MeterBase::MeterBase (bool isInputMeter)
    : isInput (isInputMeter)
{
    setOpaque (true);
}

MeterBase::~MeterBase() = default;

void MeterBase::setNumSegments (int newNumSegments)
{
    numSegments = newNumSegments;

    if (! getLocalBounds().isEmpty())
        resized();
}

void MeterBase::setColours (juce::Colour meter, juce::Colour background)
{
    meterColour = meter;
    backgroundColour = background;

    if (! getLocalBounds().isEmpty())
        resized();
}

void MeterBase::clearClip()
{
    clipped.store (false, std::memory_order_relaxed);
    repaintArea (getLocalBounds());
}

void MeterBase::setLevel (float x) noexcept
{
    level.store (x, std::memory_order_relaxed);

    if (x > clipLevel)
    {
        lastDrawnClipped.store (clipped.load (std::memory_order_relaxed), std::memory_order_relaxed);
        // Each further level above clipLevel starts the full hold again.
        clipHoldCount.store (clipHoldTicks, std::memory_order_relaxed);
        clipped.store (true, std::memory_order_relaxed);
    }

    const auto oldPeak = peak.load (std::memory_order_relaxed);

    if (x > oldPeak)
    {
        lastDrawnPeak.store (oldPeak, std::memory_order_relaxed);
        peak.store (x, std::memory_order_relaxed);
    }
}

void MeterBase::update()
{
    // The decay comes first so that the comparison sees the decayed level. An indicator that
    // tick() puts out is repainted by the next update().
    applyDecay();
    repaintIfChanged();
    tick();
}

void MeterBase::repaintIfChanged()
{
    const auto isClippedNow = clipped.load (std::memory_order_relaxed);

    if (isClippedNow != lastDrawnClipped.load (std::memory_order_relaxed))
    {
        repaintArea (getLocalBounds());
        lastDrawnClipped.store (isClippedNow, std::memory_order_relaxed);
        // The whole meter is being repainted, so the remaining checks can wait for the next tick.
        return;
    }

    const auto peakNow = peak.load (std::memory_order_relaxed);

    if (peakNow != lastDrawnPeak.load (std::memory_order_relaxed))
    {
        repaintArea (getLocalBounds());
        lastDrawnPeak.store (peakNow, std::memory_order_relaxed);
        return;
    }

    const auto levelNow = getLevel();
    // A segmented meter is repainted only when the level reaches another segment, not for movement
    // within one.
    const auto changed = segmented ? levelToSegment (lastDrawnLevel) != levelToSegment (levelNow)
                                   : lastDrawnLevel != levelNow;

    if (changed)
        repaintArea (getLitBounds());

    lastDrawnLevel = levelNow;
}

void MeterBase::tick()
{
    const auto count = clipHoldCount.load (std::memory_order_relaxed);

    if (count > 0)
    {
        clipHoldCount.store (count - 1, std::memory_order_relaxed);

        // Counting from 200, the indicator goes out on the 199th tick, when the count falls from 2
        // to 1.
        if (count - 1 == 1 && ! holdClipUntilClicked)
            clipped.store (false, std::memory_order_relaxed);
    }
}

int MeterBase::levelToSegment (float)
{
    // With every level in segment 0, level changes alone never repaint a segmented meter, so a
    // segmented subclass has to override this.
    return 0;
}

void MeterBase::mouseDown (const juce::MouseEvent&)
{
    clipped.store (false, std::memory_order_relaxed);
    lastDrawnClipped.store (false, std::memory_order_relaxed);
    repaintArea (getLocalBounds());
    peak.store (0.0f, std::memory_order_relaxed);
}

void MeterBase::resized()
{
    meterHeight = getHeight();
    meterWidth = getWidth();
}
