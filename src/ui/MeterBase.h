#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/MeterSource.h"

#include <atomic>

/** A level meter component: holds the level shown, the highest level since the last
    click (the peak) and the clip indicator, and decides when and where to repaint;
    subclasses draw.

    The audio threads call setLevel() under the feeding MeterSource's lock; everything
    else runs on the message thread, the decay, repaint decision and hold countdown
    once per MeterUpdater tick (update()). Values both sides write are atomics, in
    relaxed order: a decay step lost to a concurrent setLevel() is harmless.
*/
class MeterBase : public juce::Component,
                  public MeterSource::Meter
{
public:
    /** Levels above this light the clip indicator. */
    static constexpr float clipLevel = 0.98f;
    /** Ticks the clip indicator stays on after the last level above clipLevel. */
    static constexpr int clipHoldTicks = 200;

    explicit MeterBase (bool isInputMeter);
    ~MeterBase() override;

    //==============================================================================
    // Setup, on the message thread.
    /** Both take effect at once on a meter that already has a size. */
    void setNumSegments (int newNumSegments);
    int getNumSegments() const noexcept             { return numSegments; }
    void setColours (juce::Colour meter, juce::Colour background);
    juce::Colour getMeterColour() const noexcept    { return meterColour; }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    void hidePeak()                                 { showPeak = false; }
    bool isShowingPeak() const noexcept             { return showPeak; }
    /** The clip indicator goes out by itself after its hold instead of waiting for a click. */
    void releaseClipAfterHold()                     { holdClipUntilClicked = false; }
    bool isHoldingClipUntilClicked() const noexcept { return holdClipUntilClicked; }
    /** Puts the clip indicator out and repaints the meter. */
    void clearClip();
    bool isInputMeter() const noexcept              { return isInput; }
    bool isSegmented() const noexcept               { return segmented; }

    bool isClipped() const noexcept                 { return clipped.load (std::memory_order_relaxed); }
    float getPeak() const noexcept                  { return peak.load (std::memory_order_relaxed); }
    int getClipHoldCount() const noexcept           { return clipHoldCount.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Audio threads: a new level to show. Stores, compares, never paints or blocks. */
    void setLevel (float newLevel) noexcept override;

    /** Message thread, once per tick: decay, repaint what changed, count down. */
    void update() override;

    /** Repaints the part of the meter that the last change affects, if any. */
    virtual void repaintIfChanged();
    /** Counts the clip hold down; a released indicator goes out when it reaches 1. */
    virtual void tick();
    /** The area a level change affects. */
    virtual juce::Rectangle<int> getLitBounds() = 0;
    /** The pixel row of a level. */
    virtual int levelToPixels (float level) = 0;
    /** The pixel row of a level, quantised to segments. */
    virtual int levelToSegment (float level);

    /** A click puts the clip indicator out and forgets the peak. */
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

protected:
    /** Every repaint a tick or a click asks for goes through here, so that what a
        meter costs the message thread can be counted. */
    virtual void repaintArea (juce::Rectangle<int> area)   { repaint (area); }

    float lastDrawnLevel = 0.0f;
    std::atomic<bool> clipped { false };
    std::atomic<bool> lastDrawnClipped { false };
    bool showPeak = true;
    bool holdClipUntilClicked = true;
    int lastBarTop = 0;
    int meterHeight = 0;
    int meterWidth = 0;
    const bool isInput;
    bool segmented = false;
    int numSegments = 0;
    std::atomic<float> peak { 0.0f };
    std::atomic<float> lastDrawnPeak { 0.0f };
    juce::Colour meterColour { 0xff8fe954 };
    juce::Colour backgroundColour { 0xff1f1f1f };
    std::atomic<int> clipHoldCount { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBase)
};
