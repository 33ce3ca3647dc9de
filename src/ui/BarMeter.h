#pragma once

#include "ui/MeterBase.h"

/** The segmented vertical level bar of the chain view's boxes and the plug-in window
    header, lit from the bottom up on a fourth-root scale (half the bar is a linear
    level of 0.0625). The top segment is the clip zone.

    The bar is drawn by copying rows of two images made at each resize (one unlit,
    one lit), so a paint costs two image blits whatever the level. Message thread,
    apart from setLevel() (see MeterBase).
*/
class BarMeter : public MeterBase
{
public:
    static constexpr int defaultNumSegments = 20;

    explicit BarMeter (bool isInputMeter);
    ~BarMeter() override;

    int getSegmentSize() const noexcept             { return segmentSize; }
    /** The first lit row of the last paint, 0 when nothing was lit. */
    int getLastBarTop() const noexcept              { return lastBarTop; }

    juce::Rectangle<int> getLitBounds() override;
    int levelToPixels (float level) override;
    int levelToSegment (float level) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    const juce::Image& getUnlitImage() const noexcept   { return unlitImage; }
    const juce::Image& getLitImage() const noexcept     { return litImage; }

    /** Each of red, green and blue times the factor, truncated; alpha kept. */
    static juce::Colour scaleBrightness (juce::Colour colour, float factor) noexcept;

private:
    void makeImages();
    /** The top of the lit rows for a level: the segment row, scaled to n segments. */
    int segmentRow (float level) const;

    juce::Image unlitImage;
    juce::Image litImage;
    int segmentSize = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarMeter)
};
