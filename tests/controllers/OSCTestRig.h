#pragma once

// What the OSC tests share: free UDP ports on 127.0.0.1, an OSC controller put on one,
// liblo's oscdump and oscsend as the far side, and a small set of application commands.

#include "ControllerTestRig.h"
#include "common/TestWait.h"
#include "controllers/OSCcontroller.h"

#include <juce_osc/juce_osc.h>

namespace OSCTestRig
{
    /** A port nothing is bound to on 127.0.0.1 at the moment of asking. */
    inline int freeUdpPort()
    {
        juce::DatagramSocket probe (false);
        probe.bindToPort (0, "127.0.0.1");
        return probe.getBoundPort();
    }

    /** Puts the controller's receiver on a free port (a port taken meanwhile by a
        parallel test is skipped). */
    inline int listenOnFreePort (OSCcontroller& c)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const auto port = freeUdpPort();

            if (c.setInPort (port) && c.isReceiverConnected())
                return port;
        }

        return 0;
    }

    inline bool sendRaw (int port, const void* data, int numBytes, const juce::String& from = {})
    {
        juce::DatagramSocket s (false);

        if (from.isNotEmpty() && ! s.bindToPort (0, from))
            return false;

        return s.write ("127.0.0.1", port, data, numBytes) == numBytes;
    }

    inline bool send (int port, const juce::OSCMessage& message)
    {
        juce::OSCSender sender;
        return sender.connect ("127.0.0.1", port) && sender.send (message);
    }

    /** liblo's oscsend, run to its end. */
    inline bool oscsend (int port, const juce::String& address, const juce::String& types = {},
                         const juce::StringArray& values = {})
    {
        juce::StringArray args { "oscsend", "127.0.0.1", juce::String (port), address };

        if (types.isNotEmpty())
        {
            args.add (types);
            args.addArray (values);
        }

        juce::ChildProcess p;

        if (! p.start (args, 0))
            return false;

        return p.waitForProcessToFinish (10000) && p.getExitCode() == 0;
    }

    /** liblo's oscdump on a port of its own, writing one line a message to a file. */
    struct OscDump
    {
        OscDump()
        {
            port = freeUdpPort();
            const auto command = "exec oscdump -L " + juce::String (port) + " > " + output.getFile().getFullPathName().quoted();
            started = process.start (juce::StringArray { "/bin/sh", "-c", command }, 0);
        }

        ~OscDump()
        {
            process.kill();
        }

        /** What arrived, one message a line, without oscdump's time stamps. */
        juce::StringArray lines() const
        {
            juce::StringArray raw, result;
            raw.addLines (output.getFile().loadFileAsString());

            for (auto& line : raw)
                if (line.contains (" /"))
                    result.add (line.fromFirstOccurrenceOf (" ", false, false).trimEnd());

            return result;
        }

        bool hasLineStartingWith (const juce::String& start) const
        {
            for (auto& line : lines())
                if (line.startsWith (start))
                    return true;

            return false;
        }

        /** Sends a marker from a sender of its own until oscdump shows it: everything
            sent to it before is in the file by then. */
        bool waitForMarker (const juce::String& marker)
        {
            return TestWait::until ([&] { return hasLineStartingWith (marker); }, 10000, [&]
            {
                send (port, juce::OSCMessage (juce::OSCAddressPattern (marker)));
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            });
        }

        juce::TemporaryFile output { ".txt" };
        juce::ChildProcess process;
        int port = 0;
        bool started = false;
    };

    /** Three commands in two categories; what was performed is kept. */
    struct TestCommands : juce::ApplicationCommandTarget
    {
        enum { goToEnd = 0x7101, startOver, play };

        TestCommands()
        {
            manager.registerAllCommandsForTarget (this);
            manager.setFirstCommandTarget (this);
        }

        ~TestCommands() override    { manager.setFirstCommandTarget (nullptr); }

        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

        void getAllCommands (juce::Array<juce::CommandID>& ids) override
        {
            ids.addArray ({ goToEnd, startOver, play });
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            if (id == goToEnd)      info.setInfo ("Go To/End", "", "My Tools", 0);
            if (id == startOver)    info.setInfo ("Start Over", "", "My Tools", 0);
            if (id == play)         info.setInfo ("Play", "", "Transport", 0);
        }

        bool perform (const InvocationInfo& info) override
        {
            performed.add (info.commandID);
            return true;
        }

        juce::ApplicationCommandManager manager;
        juce::Array<juce::CommandID> performed;
    };
}
