#pragma once

#include "ui/ScreenCapture.h"

#include <cstdlib>

/** Whether the screen shows the component as its window paints it now, in the area given
    (the component's own coordinates; all of it when empty). A view that was not repainted
    after a change, or a place left bare by a closed window, still shows the picture from
    before. False when the component is hidden or covered. Needs a display.
*/
inline bool screenShowsCurrentPicture (juce::Component& component, juce::Rectangle<int> area = {})
{
    auto* top = component.getTopLevelComponent();
    const auto onScreen = ScreenCapture::grabComponentWindow (component);

    if (! onScreen.isValid() || top == nullptr)
        return false;

    const auto painted = top->createComponentSnapshot (top->getLocalArea (&component, component.getLocalBounds()), true, 1.0f);

    if (painted.getBounds() != onScreen.getBounds())
        return false;

    area = area.isEmpty() ? painted.getBounds() : area.getIntersection (painted.getBounds());

    // The screen's own rounding leaves a channel one step off here and there.
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = painted.getPixelAt (x, y), b = onScreen.getPixelAt (x, y);

            if (std::abs (a.getRed() - b.getRed()) > 2 || std::abs (a.getGreen() - b.getGreen()) > 2
                 || std::abs (a.getBlue() - b.getBlue()) > 2)
                return false;
        }
    }

    return true;
}

/** Lets the message loop run until the screen shows the component's current picture in
    the area, at most the timeout, looking every 150 ms. */
inline bool waitUntilScreenShowsCurrentPicture (juce::Component& component, juce::Rectangle<int> area = {},
                                                int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    do
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

        if (screenShowsCurrentPicture (component, area))
            return true;
    }
    while (juce::Time::getMillisecondCounter() < end);

    return false;
}

/** Writes the whole screen into build/artifacts/ under the name given, for a person to look at. */
inline bool writeScreenToArtifacts (const juce::String& fileName)
{
    const auto folder = juce::File (CORVANE_BUILD_DIR).getChildFile ("artifacts");
    folder.createDirectory();
    juce::ChildProcess shot;
    return shot.start (juce::StringArray { "import", "-window", "root", folder.getChildFile (fileName).getFullPathName() }, 0)
        && shot.waitForProcessToFinish (20000) && shot.getExitCode() == 0;
}
