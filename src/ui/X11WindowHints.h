#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** What X11 needs to keep a floating tool window above its owner without embedding it
    in the owner's native window (a native parent would clip it there). Nothing on
    other platforms or without a display. Message thread.
*/
namespace X11WindowHints
{
    /** Marks the window of child as transient for the window of owner, so the window
        manager keeps it above the owner and moves it with it. False when either has
        no native window. */
    bool setTransientFor (juce::Component& child, juce::Component& owner);

    /** Puts the windows of child and owner into one window group, led by the owner's
        window, and marks child transient for that group (transient for the root window,
        as the conventions say): the window manager keeps it above the owner, and it
        minimises alone, where a window transient for the owner itself takes the owner
        along. False when either has no native window. */
    bool setTransientForGroupOf (juce::Component& child, juce::Component& owner);

    /** Marks the window of a modal box, before it is shown, modal for the window group
        of member (member's window leads a new group when it belongs to none): the window
        manager keeps it above every window of the group, the other group transients (the
        cue-list windows) too, and hands it the keyboard when one of them is clicked. False
        when either has no native window. */
    bool setModalForGroupOf (juce::Component& child, juce::Component& member);

    /** Asks the window manager to put the component's window above every other window
        of its layer, as a pager does: also when the window already has the keyboard, and
        whatever the window manager's rules against focus stealing make of requests
        from the program. */
    bool raiseToTop (juce::Component& component);

    /** Whether the component's window is marked modal (tests). */
    bool isModal (juce::Component& component);

    /** The owner the window of child is transient for, 0 when none (tests). */
    juce::uint64 getTransientFor (juce::Component& child);

    /** The leader of the window group of the component's window, 0 when none (tests). */
    juce::uint64 getWindowGroup (juce::Component& component);

    /** Whether the component's window is transient for its window group (tests). */
    bool isTransientForItsGroup (juce::Component& component);

    /** Where the window of the component lies among the screen's top-level windows,
        counted from the bottom (a managed window by its frame); -1 when it has none
        (tests: which window is in front). */
    int getStackingIndex (juce::Component& component);

    /** Where the X server has the top-left corner of the component's window on the
        screen, in physical pixels, whatever the framework believes; none when it has no
        window (tests: where the window manager put it). */
    std::optional<juce::Point<int>> getPlaceOnScreen (juce::Component& component);

    /** Makes the component's window no more than the area given (its own coordinates):
        elsewhere the screen shows what is under it, without a compositing manager too.
        An empty area gives the whole window back. False when it cannot. */
    bool setShape (juce::Component& component, const juce::RectangleList<int>& area);

    /** The window a running window manager names on the screen's root, 0 when none or
        when the manager that named it has ended (tests). */
    juce::uint64 getWindowManagerCheck();

    /** What takeWaitingKeyPresses() does with a key press it comes to. */
    enum class KeyChoice
    {
        take,       // off the connection, with its release
        leave,      // stays where it is, for the message loop
        stop        // stays, and so does every key after it
    };

    /** Walks the key presses on the display's connection that the message loop has not
        read yet, in the order they came, each as the framework will read it (whichever
        of the key codes that give its symbol it came on), and asks choose() what to do
        with it; the walk ends at a pointer button's press, which comes first with all
        behind it. Returns those taken, in their order; they leave the connection with
        their releases that have come (one that comes later reaches the framework, which
        has no key down to let go). Every other event stays where it is, in order.
        Message thread. */
    juce::Array<juce::KeyPress> takeWaitingKeyPresses (const std::function<KeyChoice (const juce::KeyPress&)>& choose);
}
