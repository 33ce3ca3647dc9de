#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A row of buttons that share its width equally, with a gap between them and
    margins around. The creating panel owns the buttons; the bar only lays them out
    and lets clicks through to them. Message thread.
*/
class LiquidButtonBar  : public juce::Component
{
public:
    LiquidButtonBar();
    ~LiquidButtonBar() override;

    void setGap (int newGap)                            { gap = newGap; resized(); }
    void setMargins (int top, int left, int bottom, int right);

    int getGap() const noexcept                         { return gap; }

    /** The bounds child i of n gets in a bar of the given size. */
    static juce::Rectangle<int> getButtonBounds (int index, int numButtons, int width, int height,
                                                 int gap, int topMargin, int leftMargin,
                                                 int bottomMargin, int rightMargin);

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    int gap = 3;
    int topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiquidButtonBar)
};
