#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Real key presses and clicks on the test's X display, and a window manager's notices,
    through the helper scripts, so that they go through the same X11 event handling as a
    hand's and a manager's. Each waits for its helper, which is bounded; a loaded machine
    gets 30 s.
*/
namespace X11Input
{
    inline bool runHelper (const juce::String& script, const juce::StringArray& arguments)
    {
        juce::StringArray command { "python3", juce::String (CORVANE_SOURCE_DIR) + "/tests/" + script };
        command.addArray (arguments);

        juce::ChildProcess child;
        return child.start (command, 0) && child.waitForProcessToFinish (30000) && child.getExitCode() == 0;
    }

    /** Groups of keys pressed and released one after another, to whichever window has the X focus. */
    inline bool pressKeys (const juce::StringArray& groups)   { return runHelper ("common/x11_key.py", groups); }
    inline bool pressKeys (const juce::String& keysyms)       { return pressKeys (juce::StringArray { keysyms }); }

    inline bool clickOnScreen (juce::Point<int> p)
    {
        return runHelper ("app/x11_click.py", { juce::String (p.x), juce::String (p.y) });
    }

    /** The notice a window manager sends a window after it raised or placed it: the
        window's place and size, unchanged. */
    inline bool restatePlaceOf (juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr
                 && runHelper ("common/x11_configure.py",
                               { "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle()) });
    }

    /** The window manager puts the window on top, without the keyboard, as it does a
        window it restores. */
    inline bool raiseWithoutKeyboard (juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr
                 && runHelper ("common/x11_restack.py",
                               { "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle()) });
    }
}
