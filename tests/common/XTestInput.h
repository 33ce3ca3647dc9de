#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Real pointer and key input through the X server (the XTEST extension, on a connection
    of its own), so that a click or a key reaches the program the way a user's does: as X
    events read in the message loop, next to whatever else is pending there. Each call
    returns once the server has made its events, so they are on their way to the
    program's connection. Any thread, one at a time.
*/
namespace XTestInput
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

    /** Presses the keys (X keysyms, XK_Shift_L ...) in order and releases them in reverse,
        to whichever window has the keyboard: { XK_Shift_L, XK_Escape } is Shift+Escape. */
    bool pressKeys (std::initializer_list<unsigned long> keysyms);

    /** As pressKeys(), by key code. */
    bool pressKeyCodes (std::initializer_list<unsigned int> keyCodes);

    /** The first key code the keyboard gives the keysym, 0 when none. */
    unsigned int keyCodeOf (unsigned long keysym);

    /** Gives the keysym to a key code that had none as well (a second Escape, as some
        keyboards have), for every program on the display; returns it, 0 when there is
        none spare. */
    unsigned int giveSpareKeyCode (unsigned long keysym);

    /** The centre of the component in physical screen pixels. */
    juce::Point<int> centreOf (juce::Component& component);
}
