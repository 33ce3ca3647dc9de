#include <gtest/gtest.h>

#include "common/ScopedJackServer.h"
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

    juce::AudioIODeviceType* jack = nullptr;

    for (auto* type : core.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            jack = type;

    ASSERT_NE (jack, nullptr);
    jack->scanForDevices();

    if (! jack->getDeviceNames (false).contains ("system"))
        GTEST_SKIP() << "no JACK server answers";

    core.setCurrentAudioDeviceType ("JACK", true);
    auto setup = core.getAudioDeviceSetup();
    setup.outputDeviceName = "system";
    setup.inputDeviceName = "system";
    ASSERT_TRUE (core.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_NE (core.getCurrentAudioDevice(), nullptr);

    const auto ports = listJackPorts();
    juce::StringArray ours;

    for (auto& port : ports)
        if (port.startsWith ("Corvane 2:"))
            ours.add (port);

    EXPECT_FALSE (ours.isEmpty()) << ports.joinIntoString (", ");
    EXPECT_TRUE (ours.contains ("Corvane 2:out_1")) << ours.joinIntoString (", ");
    EXPECT_TRUE (ours.contains ("Corvane 2:in_1")) << ours.joinIntoString (", ");

    for (auto& port : ports)
        EXPECT_FALSE (port.startsWith ("JUCEJack")) << port;

    core.closeAudioDevice();

    EXPECT_TRUE (TestWait::pumpUntil ([] { return ! listJackPorts().joinIntoString ("\n").contains ("Corvane 2:"); }, 10000))
        << "the client stayed on the server after the device closed";
}
