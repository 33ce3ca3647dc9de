#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

    /** The window a running window manager names on the screen's root, 0 when none or
        when the manager that named it has ended (tests). */
    juce::uint64 getWindowManagerCheck();
}
