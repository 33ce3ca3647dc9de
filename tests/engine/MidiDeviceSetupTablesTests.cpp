/*
 * Checks the input and output device lists without a handler or a graph behind them. The tests own
 * the devices through unique_ptr and hand raw pointers to the lists, so a device has to stay alive
 * for as long as a list points at it. The fixture installs a loopback layer with three ports, and
 * their positions 0, 1 and 2 are the hardware indexes the tests choose from. Change messages are
 * counted after deliverMessages() has run, so a count read before that call proves nothing.
 */
#include <gtest/gtest.h>

#include "common/ChangeCounter.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiOutputDevice.h"
#include "engine/MidiOutputDeviceList.h"

namespace
{
    template <typename Device>
    std::unique_ptr<Device> makeNode (int id, const juce::String& label, int port)
    {
        auto device = std::make_unique<Device> (-1);
        device->setId ((juce::uint32) id);
        device->setLabel (label);

        // 0 is a real port and has to pass this test. The default of -1 skips the call, so the
        // device keeps the state it was built with.
        if (port >= 0)
            device->setHardwareIndex (port);

        return device;
    }

    std::unique_ptr<MidiInputDevice> makeInput (int id, const juce::String& label, int port = -1)
    {
        return makeNode<MidiInputDevice> (id, label, port);
    }

    std::unique_ptr<MidiOutputDevice> makeOutput (int id, const juce::String& label, int port = -1)
    {
        return makeNode<MidiOutputDevice> (id, label, port);
    }

    /** Input "In" (10) and output "Out" (64) in lists that count their change messages. */
    struct ListenedPair
    {
        ListenedPair()
        {
            inputs.addDevice (in.get());
            outputs.addDevice (out.get());
            inputs.addChangeListener (&inputChanges);
            outputs.addChangeListener (&outputChanges);
        }

        // The counters are destroyed before the lists, so they are detached here while both sides
        // still exist.
        ~ListenedPair()
        {
            inputs.removeChangeListener (&inputChanges);
            outputs.removeChangeListener (&outputChanges);
        }

        // The declaration order matters twice. Destruction runs in reverse, so the lists go before
        // the devices they point at, and the tests unpack the members by position with a
        // structured binding.
        std::unique_ptr<MidiInputDevice> in = makeInput (10, "In");
        std::unique_ptr<MidiOutputDevice> out = makeOutput (64, "Out");
        MidiOutputDeviceList outputs;
        // Takes the address of outputs, which therefore has to be declared first.
        MidiInputDeviceList inputs { &outputs };
        ChangeCounter inputChanges, outputChanges;
    };

    class MidiDeviceLists : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            layer.addPort ("Keys");
            layer.addPort ("Pads");
            layer.addPort ("Faders");
            MidiPortLayer::install (&layer);
        }

        // Runs after the locals of the test body are gone, so their devices are destroyed while
        // the layer is still installed.
        void TearDown() override    { MidiPortLayer::install (nullptr); }

        LoopbackMidiPortLayer layer;
    };
}

TEST_F (MidiDeviceLists, KeepPointersInOrderAndFindThemById)
{
    auto a = makeInput (10, "A"), b = makeInput (12, "B");
    MidiOutputDeviceList outputs;
    MidiInputDeviceList inputs (&outputs);

    EXPECT_EQ (inputs.getOutputList(), &outputs);
    EXPECT_EQ (inputs.getNumDevices(), 0);
    EXPECT_EQ (inputs.getDevice (0), nullptr);

    inputs.addDevice (a.get());
    inputs.addDevice (b.get());
    // A second add of the same pointer is kept, giving a, b, a. Index 3 below is therefore the
    // first one past the end.
    inputs.addDevice (a.get());
    EXPECT_EQ (inputs.getNumDevices(), 3);
    EXPECT_EQ (inputs.getDevice (1), b.get());
    EXPECT_EQ (inputs.getDevice (-1), nullptr);
    EXPECT_EQ (inputs.getDevice (3), nullptr);
    EXPECT_EQ (inputs.findById (12), b.get());
    EXPECT_EQ (inputs.findById (11), nullptr);
    EXPECT_TRUE (inputs.hasId (10));
    EXPECT_FALSE (inputs.hasId (64));

    inputs.removeDevice (a.get());      // every occurrence
    EXPECT_EQ (inputs.getNumDevices(), 1);
    EXPECT_EQ (inputs.getDevice (0), b.get());

    inputs.clearDevices();
    EXPECT_EQ (inputs.getNumDevices(), 0);

    auto out = makeOutput (64, "Synth");
    outputs.addDevice (out.get());
    EXPECT_EQ (outputs.findById (64), out.get());
    outputs.removeDevice (out.get());
    EXPECT_FALSE (outputs.hasId (64));
}

TEST_F (MidiDeviceLists, AHardwareIndexCountsAsUsedOnlyByAnotherNode)
{
    auto first = makeInput (10, "First", 0), second = makeInput (11, "Second");
    MidiInputDeviceList inputs (nullptr);
    inputs.addDevice (first.get());
    inputs.addDevice (second.get());
    ASSERT_EQ (first->getHardwareIndex(), 0);

    // The second argument is the index the asking device holds itself. The second device holds -1,
    // so port 0 counts as taken by someone else; the first holds 0 and is not blocked by its own
    // choice.
    EXPECT_TRUE (inputs.isHardwareIndexUsed (0, second->getHardwareIndex()));
    EXPECT_FALSE (inputs.isHardwareIndexUsed (0, first->getHardwareIndex()));
    EXPECT_FALSE (inputs.isHardwareIndexUsed (1, second->getHardwareIndex()));

    first->closePort();
}

TEST_F (MidiDeviceLists, TogglingUseTwiceRestoresTheFlagAndTellsListenersTwice)
{
    ListenedPair pair;
    auto& [in, out, outputs, inputs, inputChanges, outputChanges] = pair;

    inputs.toggleEnabled (0);
    EXPECT_FALSE (in->isEnabled());
    // Delivered between the two toggles, because pending change messages merge and the count would
    // then be 1 instead of 2.
    deliverMessages();
    inputs.toggleEnabled (0);
    EXPECT_TRUE (in->isEnabled());
    deliverMessages();
    EXPECT_EQ (inputChanges.count, 2);

    outputs.toggleEnabled (0);
    deliverMessages();
    EXPECT_FALSE (out->isEnabled());
    EXPECT_EQ (outputChanges.count, 1);

    inputs.toggleEnabled (5);    // outside the list: nothing
    deliverMessages();
    EXPECT_EQ (inputChanges.count, 2);
}

TEST_F (MidiDeviceLists, RenamingAnOutputTellsListenersRenamingAnInputDoesNot)
{
    ListenedPair pair;
    auto& [in, out, outputs, inputs, inputChanges, outputChanges] = pair;

    inputs.setDeviceLabel (0, "Keyboard");
    outputs.setDeviceLabel (0, "Synth");
    deliverMessages();

    EXPECT_EQ (in->getLabel(), "Keyboard");
    EXPECT_EQ (out->getLabel(), "Synth");
    EXPECT_EQ (inputChanges.count, 0);
    EXPECT_EQ (outputChanges.count, 1);
}

TEST_F (MidiDeviceLists, PortAndThruChoicesReachTheNodeWithoutAChangeMessage)
{
    ListenedPair pair;
    auto& [in, out, outputs, inputs, inputChanges, outputChanges] = pair;

    inputs.setDevicePort (0, 1);
    EXPECT_EQ (in->getHardwareIndex(), 1);
    EXPECT_EQ (in->getPortName(), "Pads");
    inputs.setDevicePort (0, -1);
    EXPECT_EQ (in->getHardwareIndex(), -1);
    EXPECT_EQ (in->getPortName(), "No Device");

    outputs.setDevicePort (0, 2);
    EXPECT_EQ (out->getPortName(), "Faders");

    // The output is chosen by its id, 64, and not by its position 0 in the output list.
    inputs.setThruOutput (0, 64);
    EXPECT_EQ (in->getThruDevice(), out.get());
    EXPECT_EQ (in->getThruName(), "Out");
    inputs.setThruOutput (0, -1);
    EXPECT_EQ (in->getThruDevice(), nullptr);
    EXPECT_EQ (in->getThruName(), "Not Connected");

    deliverMessages();
    EXPECT_EQ (inputChanges.count, 0);
    EXPECT_EQ (outputChanges.count, 0);

    // Port 2 is still selected from above, so it is given up before the pair is destroyed.
    outputs.setDevicePort (0, -1);}
