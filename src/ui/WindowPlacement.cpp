/*
 * Fits a rectangle into an area by shrinking before moving, and applies that to a window and its
 * display's user area; 1000 wide at x 1500 in a 1920 wide area moves to x 920.
 */
#include "ui/WindowPlacement.h"

namespace WindowPlacement
{
juce::Rectangle<int> inside (juce::Rectangle<int> bounds, juce::Rectangle<int> area)
{
    // An empty area could shrink the bounds to nothing, so they come back unchanged.
    if (area.isEmpty())
        return bounds;

    // Shrunk to the area first: the framework's constraint wants a rectangle that fits.
    return bounds.withSize (juce::jmin (bounds.getWidth(), area.getWidth()), juce::jmin (bounds.getHeight(), area.getHeight()))
                 .constrainedWithin (area);
}

void keepOnScreen (juce::ResizableWindow& window)
{
    if (window.isFullScreen() || window.isKioskMode() || window.isMinimised())
        return;

    const auto bounds = window.getBounds();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
    {
        const auto placed = inside (bounds, display->userArea);

        if (placed != bounds)
            window.setBounds (placed);
    }
}
}
