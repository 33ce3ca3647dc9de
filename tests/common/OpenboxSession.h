#pragma once

// A real window manager (openbox) on the test's display, for as long as it lives: what
// stacks, places and minimises windows where it likes. For suites on a display of their
// own (*OnOwnDisplay).

#include "common/TestWait.h"
#include "ui/X11WindowHints.h"

#include <juce_core/juce_core.h>

struct OpenboxSession
{
    OpenboxSession()
    {
        // One still running on this display is replaced; its window then goes.
        const auto before = X11WindowHints::getWindowManagerCheck();
        started = wm.start (juce::StringArray { "openbox", "--sm-disable", "--replace" }, 0);
        running = started && TestWait::pumpUntil ([before]
        {
            const auto now = X11WindowHints::getWindowManagerCheck();
            return now != 0 && now != before;
        }, 10000);
    }

    ~OpenboxSession()
    {
        // Gone before the next one starts, which would otherwise find it still holding the screen.
        wm.kill();
        wm.waitForProcessToFinish (5000);
    }

    juce::ChildProcess wm;
    bool started = false, running = false;
};
