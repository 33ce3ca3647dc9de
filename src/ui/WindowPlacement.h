#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a restored or centred top-level window whole on a screen, so that its title
    bar (and with it the menu bar, the buttons and the edge to drag it by) never lies
    off the screen or under the task bar. Message thread.
*/
namespace WindowPlacement
{
    /** The bounds moved, and shrunk where they are larger, to lie wholly inside area. */
    juce::Rectangle<int> inside (juce::Rectangle<int> bounds, juce::Rectangle<int> area);

    /** Moves a window in its normal state inside the user area of the screen that holds
        most of it; a maximised, full-screen or minimised window is left alone. */
    void keepOnScreen (juce::ResizableWindow& window);
}
