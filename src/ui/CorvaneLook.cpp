/*
 * Paints document window title bars: the background first, then the logo dots on the main window
 * or the title text on others.
 */
#include "ui/CorvaneLook.h"
#include "app/qvMainWindow.h"

CorvaneLook::CorvaneLook() = default;
CorvaneLook::~CorvaneLook() = default;

void CorvaneLook::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                              int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                              bool drawTitleTextOnLeft)
{
    fillTitleBar (window, g, w, h);

    // The window's type decides, and the return keeps the title text from being drawn over the
    // dots.
    if (dynamic_cast<qvMainWindow*> (&window) != nullptr)
    {
        drawMainWindowLogo (window, g, w, h, titleSpaceX, titleSpaceW, icon, drawTitleTextOnLeft);
        return;
    }

    drawTitleBarText (window, g, w, h, titleSpaceX, titleSpaceW, icon, drawTitleTextOnLeft);
}

void CorvaneLook::drawMainWindowLogo (juce::DocumentWindow&, juce::Graphics& g, int, int, int, int,
                                      const juce::Image*, bool)
{
    // The dots are 10 wide and touch, starting at x 4, 14 and 24, whatever the bar's size.
    g.setColour (ThemeColours::blue);
    g.fillEllipse (4.0f, 7.0f, 10.0f, 10.0f);
    g.setColour (ThemeColours::logoMagenta);
    g.fillEllipse (14.0f, 7.0f, 10.0f, 10.0f);
    g.setColour (ThemeColours::green);
    g.fillEllipse (24.0f, 7.0f, 10.0f, 10.0f);
}
