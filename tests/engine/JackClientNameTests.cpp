/*
 * Opens the JACK device on a test server and checks the client name other programs see. The name
 * is read from outside, through jack_lsp's port list, while the device is open, and again after
 * closing until its ports are gone. A machine without a server skips the test; a build without the
 * JACK device type fails it.
 */
#include <gtest/gtest.h>

#include "common/ScopedJackServer.h"
#include "engine/JackSystemDevice.h"
#include "common/TestWait.h"
#include "engine/AudioCore.h"

namespace
{
    /** jack_lsp's port list for the test server, or nothing when it did not answer in time. */
    juce::StringArray listJackPorts()
    {
        juce::ChildProcess lsp;

        if (! lsp.start (juce::StringArray { "jack_lsp" }, juce::ChildProcess::wantStdOut))
            return {};

        // Reading comes before the wait, so a long port list cannot fill the pipe and hold the
        // tool up.
        const auto output = lsp.readAllProcessOutput();

        if (! lsp.waitForProcessToFinish (10000))
        {
            lsp.kill();
            return {};
        }

        return juce::StringArray::fromLines (output.trim());
    }
}

// Patchbays and jack_lsp show the program under its own name, not the framework's default.
TEST (JackServer, TheProgramsClientIsNamedCorvane2)
{
    ScopedJackServer server;
    AudioCore core (nullptr);
    core.initialiseWithDefaultDevices (2, 2);

    const auto opened = JackSystemDevice::open (core);
    ASSERT_NE (opened, JackSystemDevice::Opened::noJackType);

    if (opened == JackSystemDevice::Opened::noServer)
        GTEST_SKIP() << "no JACK server answers";

    ASSERT_EQ (opened, JackSystemDevice::Opened::yes);
    ASSERT_NE (core.getCurrentAudioDevice(), nullptr);

    const auto ports = listJackPorts();
    juce::StringArray ours;

    for (auto& port : ports)
        if (port.startsWith ("Corvane 2:"))
            ours.add (port);

    // Each expectation prints the list it searched, so a wrong name shows in the failure itself.
    EXPECT_FALSE (ours.isEmpty()) << ports.joinIntoString (", ");
    EXPECT_TRUE (ours.contains ("Corvane 2:out_1")) << ours.joinIntoString (", ");
    EXPECT_TRUE (ours.contains ("Corvane 2:in_1")) << ours.joinIntoString (", ");

    for (auto& port : ports)
        EXPECT_FALSE (port.startsWith ("JUCEJack")) << port;

    core.closeAudioDevice();

    // Each check runs jack_lsp anew, as a list fetched earlier would still hold the old ports.
    EXPECT_TRUE (TestWait::pumpUntil ([] { return ! listJackPorts().joinIntoString ("\n").contains ("Corvane 2:"); }, 10000))
        << "the client stayed on the server after the device closed";
}
