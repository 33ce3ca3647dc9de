#include "ui/WindowPlacement.h"

namespace WindowPlacement
{
juce::Rectangle<int> inside (juce::Rectangle<int> bounds, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return bounds;

    bounds.setSize (juce::jmin (bounds.getWidth(), area.getWidth()), juce::jmin (bounds.getHeight(), area.getHeight()));
    return bounds.withPosition (juce::jlimit (area.getX(), area.getRight() - bounds.getWidth(), bounds.getX()),
                                juce::jlimit (area.getY(), area.getBottom() - bounds.getHeight(), bounds.getY()));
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
