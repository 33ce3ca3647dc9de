/*
 * Draws a segmented level bar from two prebuilt images, one with every segment dark and one with
 * every segment lit. resized() derives the segment height and rebuilds both images; paint() then
 * picks the row where the lit part starts and copies the rows above it from one image and those
 * below from the other. lastBarTop carries that row from one paint to the next getLitBounds()
 * call.
 */
#include "ui/BarMeter.h"

#include "ui/ThemeColours.h"

#include <cmath>

namespace
{
    constexpr float clipZoneShade = 0.625f;      // the unlit clip zone: 5/8 of the clip red
    constexpr float outlineShade = 0.71428573f;  // segment lines and the peak marker: 5/7

    /** v to the nearest integer, halves away from zero. */
    int nearest (double v)
    {
        return (int) std::round (v);
    }

    // The fourth root spreads out quiet levels: 0.0625 gives 0.5, which is 10 of 20 segments.
    double scaled (float level, int numSegments)
    {
        return std::pow ((double) level, 0.25) * numSegments;
    }
}

BarMeter::BarMeter (bool isInputMeter)
    : MeterBase (isInputMeter)
{
    segmented = true;
    numSegments = defaultNumSegments;
}

BarMeter::~BarMeter() = default;

juce::Colour BarMeter::scaleBrightness (juce::Colour colour, float factor) noexcept
{
    // Both factors used here are below 1, so each product still fits in a byte: 200 * 0.625 gives
    // 125.
    return juce::Colour ((juce::uint8) (colour.getRed() * factor),
                         (juce::uint8) (colour.getGreen() * factor),
                         (juce::uint8) (colour.getBlue() * factor),
                         colour.getAlpha());
}

int BarMeter::levelToPixels (float x)
{
    return (int) (meterHeight - segmentSize * nearest (scaled (x, numSegments)));
}

int BarMeter::levelToSegment (float x)
{
    // With 20 segments of 5 pixels in a height of 100, a level of 0.0625 gives row 50. The lower
    // limit matters when the bar has fewer pixels than segments, where the result would be
    // negative.
    return juce::jmax (0, meterHeight - segmentSize * nearest (scaled (juce::jmin (x, 1.0f), numSegments)));
}

juce::Rectangle<int> BarMeter::getLitBounds()
{
    const auto c = levelToPixels (getLevel());
    // Taking the higher of the new and the last painted top covers a falling bar as well as a
    // rising one. After a paint with nothing lit, lastBarTop is 0 and the whole height is
    // returned.
    const auto top = juce::jmax (0, juce::jmin (c, lastBarTop) - segmentSize);
    return { 0, top, meterWidth, meterHeight - top };
}

void BarMeter::resized()
{
    MeterBase::resized();
    segmentSize = numSegments > 0 ? meterHeight / numSegments : 0;

    // A step of 0 would keep the row loop in makeImages() from ever ending.
    if (segmentSize <= 0)
        segmentSize = 1;

    makeImages();
}

void BarMeter::makeImages()
{
    const auto w = meterWidth;
    const auto h = meterHeight;
    const auto s = segmentSize;

    if (w <= 0 || h <= 0)
    {
        unlitImage = {};
        litImage = {};
        return;
    }

    const auto clipRed = ThemeColours::warning;

    unlitImage = juce::Image (juce::Image::RGB, w, h, true);
    {
        juce::Graphics g (unlitImage);
        g.fillAll (backgroundColour);
        g.setColour (scaleBrightness (clipRed, clipZoneShade));
        g.fillRect (0, 0, w, s + 1);
        g.setColour (scaleBrightness (backgroundColour, outlineShade));

        // Frames are s + 1 high but s apart, so neighbours share one line.
        for (int y = 0; y < h; y += s)
            g.drawRect (0, y, w, s + 1, 1);
    }

    litImage = juce::Image (juce::Image::RGB, w, h, true);
    {
        juce::Graphics g (litImage);
        g.fillAll (meterColour);
        g.setColour (clipRed);
        g.fillRect (0, 0, w, s + 1);

        if (h > 1)
        {
            // After the first, the lit lines stand one row below the unlit ones.
            g.setColour (backgroundColour.withAlpha ((juce::uint8) 127));
            g.drawRect (0, 0, w, s + 1, 1);

            for (int k = 1; 1 + k * s < h; ++k)
                g.drawRect (0, 1 + k * s, w, s + 1, 1);
        }
    }
}

void BarMeter::paint (juce::Graphics& g)
{
    const auto w = meterWidth;
    const auto h = meterHeight;
    const auto s = segmentSize;
    const auto levelNow = getLevel();
    const auto peakNow = getPeak();

    lastBarTop = 0;
    auto litTop = h;   // nothing lit

    if (levelNow > 0.0f)
    {
        // Limiting the row to h - 1 keeps at least one row lit for any level above zero.
        litTop = juce::jmin (levelToSegment (juce::jmin (levelNow, 1.0f)) + 2, h - 1);
        lastBarTop = litTop;
    }

    // Only the rows asked for, each from one image: a tick usually repaints a strip.
    const auto clip = g.getClipBounds().getIntersection ({ 0, 0, w, h });

    if (unlitImage.isValid() && clip.getY() < litTop)
    {
        const auto rows = juce::jmin (litTop, clip.getBottom()) - clip.getY();
        g.drawImage (unlitImage, 0, clip.getY(), w, rows, 0, clip.getY(), w, rows);
    }

    if (litImage.isValid() && litTop < clip.getBottom())
    {
        const auto from = juce::jmax (litTop, clip.getY());
        g.drawImage (litImage, 0, from, w, clip.getBottom() - from, 0, from, w, clip.getBottom() - from);
    }

    if (showPeak && peakNow > 0.0f && peakNow < 1.0f)
    {
        const auto y = levelToSegment (peakNow);
        g.setColour (scaleBrightness (meterColour, outlineShade));
        g.fillRect (0, y, w, s + 1);
        g.setColour (backgroundColour.withAlpha (0.5f));
        g.drawRect (0, y, w, s + 1, 1);
    }

    if (isClipped())
    {
        g.setColour (ThemeColours::warning);
        g.fillRect (0, 0, w, s + 1);
        g.setColour (backgroundColour.withAlpha ((juce::uint8) 127));
        g.drawRect (0, 0, w, s + 1, 1);
    }
}
