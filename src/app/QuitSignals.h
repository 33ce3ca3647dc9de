#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGTERM, SIGHUP and SIGINT (a service manager, a logout, Ctrl+C) into a call on
    the message thread, so that they take the program's own quit path.

    The handler only writes the signal number into a pipe; the read end is watched by the
    framework's event loop, which calls onSignal on the message thread. Nothing else runs
    inside the handler. While an instance exists the three signals are caught; its
    destructor restores what was there before.
*/
class QuitSignals
{
public:
    QuitSignals();
    ~QuitSignals();

    /** Called on the message thread with the signal number. */
    std::function<void (int signalNumber)> onSignal;

    bool isInstalled() const noexcept       { return installed; }

    /** The signals caught. */
    static juce::Array<int> getCaughtSignals();

private:
    void readPending();

    int pipeEnds[2] { -1, -1 };
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};
