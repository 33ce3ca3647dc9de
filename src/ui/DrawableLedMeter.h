#pragma once

#include "ui/DrawableMeter.h"

/** An on/off lamp, used as the MIDI activity light: it lights at the tick after a
    level above its threshold arrives, stays lit while the level (decayed twice per
    tick while above 0.1) stays above the threshold, then fades out over fadeTicks
    ticks. No peak, no clip indicator. Message thread, apart from setLevel().
*/
class DrawableLedMeter : public DrawableMeter
{
public:
    explicit DrawableLedMeter (bool isInputMeter);
    ~DrawableLedMeter() override;

    void setThreshold (float newThreshold)          { threshold = newThreshold; }
    float getThreshold() const noexcept             { return threshold; }

    bool isLit() const noexcept                     { return lit; }
    int getFadeCount() const noexcept               { return fadeCount; }
    static constexpr int fadeTicks = 10;

    void setLevel (float newLevel) noexcept override;
    void tick() override;
    void repaintIfChanged() override;
    juce::Rectangle<int> getLitBounds() override    { return litBounds; }
    int levelToPixels (float) override              { return 0; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    float threshold = 0.5f;
    int fadeCount = 0;
    bool lit = false;
    bool lastDrawnLit = true;   // so that the first tick repaints
    juce::Rectangle<float> drawBounds;
    juce::Rectangle<int> litBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableLedMeter)
};
