#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/** A probe the program's own end-to-end tests talk to; it does nothing and does not
    exist unless the environment variable "CORVANE_TEST_HOOK_PORT" names a port.

    Then, before the model is built, it installs in-process MIDI ports ("Loopback A"
    and "Loopback B", each an input and an output: what is sent to one output arrives
    at the input of the same name) and listens on that TCP port of 127.0.0.1 for one
    text command per message (the framework's interprocess-connection framing):

      "midi <port> <hex bytes>"    a device sends the message to that input
      "state"                      the cue lists, processors, global snapshots, tempo, MIDI
                                   sent out of "Loopback B", the main window's bounds and
                                   the frames recorded so far, as JSON
      "capture-start"              records the Virtual device's outputs (at most 30 s)
      "capture-stop <file>"        ends it and writes them as interleaved 32-bit floats
      "command <id>"               invokes an application command (hex or decimal id) and
                                   answers once it has run
      "bounds <component id>"      the screen bounds of the shown component of that id or
                                   name that a click on its centre reaches
      "resize <width> <height>"    gives the main window that size, within its limits, as a
                                   drag of its edge would; answers with its bounds

    The application makes it first and deletes it after the main window. Commands run
    on the message thread; the recording runs on the Virtual device's thread and only
    copies into a buffer made beforehand.
*/
class TestHook
{
public:
    static constexpr const char* portVariable = "CORVANE_TEST_HOOK_PORT";
    static constexpr const char* triggerPortName = "Loopback A";
    static constexpr const char* sendPortName = "Loopback B";

    /** None unless the variable holds a port from 1 to 65535. */
    static std::unique_ptr<TestHook> createFromEnvironment();

    ~TestHook();

    /** Answers one command: at once, but for "state", whose answer waits for the
        project's change check. */
    void handleCommand (const juce::String& command, std::function<void (const juce::String& answer)> answer);

private:
    explicit TestHook (int port);

    /** The answer to one command; "state" without "projectChanged". */
    juce::String answerAtOnce (const juce::String& command);

    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestHook)
};
