/*
 * Runs the lamp in steps: setLevel() raises the level, tick() turns it into the lit flag and the
 * fade counter, repaintIfChanged() asks for a redraw, and paint() notes the state it drew for the
 * next tick.
 */
#include "ui/DrawableLedMeter.h"

namespace
{
    /** Only a lamp brighter than this decays twice per tick. */
    constexpr float extraDecayAbove = 0.1f;
}

DrawableLedMeter::DrawableLedMeter (bool isInputMeter)
    : DrawableMeter (isInputMeter)
{
}

DrawableLedMeter::~DrawableLedMeter() = default;

void DrawableLedMeter::setLevel (float x) noexcept
{
    level.store (juce::jmax (getLevel(), x), std::memory_order_relaxed);
}

void DrawableLedMeter::tick()
{
    if (fadeCount > 0)
        --fadeCount;

    if (const auto l = getLevel(); l > extraDecayAbove)
        level.store (l * getDecay(), std::memory_order_relaxed);

    lit = getLevel() > threshold;

    // A fade starts only when the last paint showed the lamp lit.
    if (! lit && fadeCount == 0 && lastDrawnLit)
        fadeCount = fadeTicks;
}

void DrawableLedMeter::repaintIfChanged()
{
    if (lit != lastDrawnLit || fadeCount > 0)
        repaintArea (litBounds);
}

void DrawableLedMeter::resized()
{
    MeterBase::resized();
    drawBounds = getLocalBounds().toFloat();
    litBounds = getLocalBounds();
}

void DrawableLedMeter::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillRect (g.getClipBounds());

    auto draw = [&] (const std::unique_ptr<juce::Drawable>& picture, float opacity)
    {
        if (picture != nullptr)
            picture->drawWithin (g, drawBounds, juce::RectanglePlacement::fillDestination, opacity);
    };

    // The count gives the opacity: 10 draws the on picture at 1.0, 2 at 0.2, and 1 leaves just the
    // off picture.
    if (fadeCount < 2)
    {
        draw (lit ? onImage : offImage, 1.0f);
    }
    else
    {
        draw (offImage, 1.0f);
        draw (onImage, (float) fadeCount / (float) fadeTicks);
    }

    lastDrawnLit = lit;
}
