/*
 * Splits the width between the side margins into equal slots, one per child. resized() passes the
 * current size, gap and margins to getButtonBounds(), a static calculation that uses nothing but
 * its arguments.
 */
#include "ui/LiquidButtonBar.h"

LiquidButtonBar::LiquidButtonBar()
{
    setInterceptsMouseClicks (false, true);
}

LiquidButtonBar::~LiquidButtonBar() = default;

void LiquidButtonBar::setMargins (int top, int left, int bottom, int right)
{
    topMargin = top;
    leftMargin = left;
    bottomMargin = bottom;
    rightMargin = right;
    resized();
}

juce::Rectangle<int> LiquidButtonBar::getButtonBounds (int index, int numButtons, int width, int height,
                                                       int gapBetween, int top, int left, int bottom, int right)
{
    if (numButtons <= 0)
        return {};

    // Whole pixels only: 3 buttons in a width of 100 with gap 3 and no margins are 33 - 3 = 30
    // wide, at x = 1, 34 and 67.
    const int buttonWidth = (width - right - left) / numButtons - gapBetween;
    return { index * (buttonWidth + gapBetween) + gapBetween / 2 + left, top,
             buttonWidth, height - bottom - top };
}

void LiquidButtonBar::resized()
{
    const int n = getNumChildComponents();

    for (int i = 0; i < n; ++i)
        getChildComponent (i)->setBounds (getButtonBounds (i, n, getWidth(), getHeight(), gap,
                                                           topMargin, leftMargin, bottomMargin, rightMargin));
}

void LiquidButtonBar::paint (juce::Graphics&)
{
}
