#include <gtest/gtest.h>

#include "common/DeviceStarts.h"
#include "common/ScopedJackServer.h"
#include "common/TestWait.h"
#include "engine/AudioCore.h"
#include "engine/JackConnections.h"
#include "engine/JackSystemDevice.h"

namespace
{
    /** Runs one of JACK's command-line tools and gives its output; empty when it hangs. */
    juce::String runJackTool (const juce::StringArray& command)
    {
        juce::ChildProcess tool;

        if (! tool.start (command, juce::ChildProcess::wantStdOut))
            return {};

        const auto output = tool.readAllProcessOutput();

        if (! tool.waitForProcessToFinish (10000))
            tool.kill();

        return output;
    }

    /** jack_lsp -c for the program's ports: each port followed by what it is connected to. */
    juce::StringArray ownConnections()
    {
        juce::StringArray lines, result;
        lines.addLines (runJackTool ({ "jack_lsp", "-c" }));
        juce::String port;

        for (auto& line : lines)
        {
            if (! line.startsWithChar (' '))
                port = line;
            else if (port.startsWith ("Corvane 2:"))
                result.add (port + " -> " + line.trim());
        }

        result.sort (false);
        return result;
    }

    /** A second JACK client with two inputs and two outputs, as a patchbay user's other program. */
    struct ThruClient
    {
        ThruClient()
        {
            started = process.start (juce::StringArray { "jack_thru" }, 0)
                      && TestWait::sleepUntil ([] { return runJackTool ({ "jack_lsp" }).contains ("jack_thru:output_2"); }, 10000);
        }

        ~ThruClient()   { process.kill(); }

        juce::ChildProcess process;
        bool started = false;
    };
}

// A device reset (at a project load) keeps the client open and running: what other
// clients had connected to the program's ports stays, a system port the user had
// unplugged stays unplugged, and the device never stops (no silence while a client opens
// anew). A device opened anew all the same (closed by something else) connects its own
// ports again.
TEST (JackServer, ConnectionsOfOtherClientsSurviveADeviceReset)
{
    ScopedJackServer server;
    AudioCore core (nullptr);
    core.initialiseWithDefaultDevices (2, 2);

    const auto opened = JackSystemDevice::open (core);
    ASSERT_NE (opened, JackSystemDevice::Opened::noJackType);

    if (opened == JackSystemDevice::Opened::noServer)
        GTEST_SKIP() << "no JACK server answers";

    ASSERT_EQ (opened, JackSystemDevice::Opened::yes);

    ThruClient thru;
    ASSERT_TRUE (thru.started);

    runJackTool ({ "jack_connect", "Corvane 2:out_1", "jack_thru:input_1" });
    runJackTool ({ "jack_connect", "jack_thru:output_2", "Corvane 2:in_2" });
    runJackTool ({ "jack_disconnect", "Corvane 2:out_2", "system:playback_2" });

    const auto before = ownConnections();
    ASSERT_TRUE (before.contains ("Corvane 2:out_1 -> jack_thru:input_1")) << before.joinIntoString ("\n");
    ASSERT_TRUE (before.contains ("Corvane 2:in_2 -> jack_thru:output_2")) << before.joinIntoString ("\n");
    ASSERT_FALSE (before.contains ("Corvane 2:out_2 -> system:playback_2")) << before.joinIntoString ("\n");

    // Every callback of the device hears whether it stopped.
    DeviceStarts stops;
    core.addAudioCallback (&stops);
    auto* device = core.getCurrentAudioDevice();

    for (int reset = 0; reset < 2; ++reset)
    {
        SCOPED_TRACE (reset);
        core.resetAudioDevice();
        ASSERT_EQ (core.getCurrentAudioDevice(), device);
        EXPECT_TRUE (device->isPlaying());
        EXPECT_EQ (stops.stops.load(), 0);
        EXPECT_EQ (ownConnections(), before);
    }

    core.removeAudioCallback (&stops);

    // a reset the program did not prepare for (the device closed by something else) still
    // connects the device's own ports
    core.closeAudioDevice();
    core.restartLastAudioDevice();
    EXPECT_TRUE (ownConnections().contains ("Corvane 2:out_2 -> system:playback_2"));
    EXPECT_FALSE (ownConnections().contains ("Corvane 2:out_1 -> jack_thru:input_1"));

    core.closeAudioDevice();
}

TEST (JackConnections, WithoutAServerNothingIsReadAndRestoringDoesNothing)
{
    // the test main hides the test server
    EXPECT_TRUE (JackConnections::read().isEmpty());
    JackConnections::restore ({ { "out_1", "system:playback_1", true } });
    EXPECT_FALSE (JackConnections::isOwnClientUnambiguous());
}
