#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Real pointer input through the X server (the XTEST extension, on a connection of
    its own), so that a click reaches the program the way a user's does: as X events
    read in the message loop, next to whatever else is pending there. */
namespace XTestPointer
{
    /** False when the server or the library lacks XTEST. */
    bool isAvailable();

    /** Moves the pointer to the screen position (physical pixels). */
    bool moveTo (juce::Point<int> screenPosition);

    /** Presses and releases the left button where the pointer is. */
    bool click();

    /** Moves the pointer onto the component's centre, waits until the program has seen
        it there, and clicks. False when the pointer never reached the component. */
    bool clickOn (juce::Component& component);

    /** Runs the message loop until the condition holds (at most 5 s). Now and then the
        pointer moves by a pixel and back: events the framework's connection has already
        read stay unhandled until more arrive. */
    bool pumpUntil (const std::function<bool()>& condition);

    /** The centre of the component in physical screen pixels. */
    juce::Point<int> centreOf (juce::Component& component);
}
