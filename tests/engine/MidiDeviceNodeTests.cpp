/*
 * Checks the MIDI input and output nodes, and the output's Sender, over a loopback port layer
 * instead of real ports. The fixture installs the layer before a test makes its nodes and takes it
 * out afterwards. A message injected into "Keys" passes through an input node to its listeners,
 * its thru output and the next graph block; what an output sends to "Synth" comes back to a
 * PortListener on the input of that name. Delivery runs on other threads, so tests wait on the
 * layer or on a Received before they count. Several Sender tests start no thread and hand in the
 * times themselves.
 */
#include <gtest/gtest.h>

#include "common/AllocationCounter.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiOutputDevice.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // A ceiling in milliseconds, not a delay: a wait ends as soon as its condition holds, so a
    // high value costs time only when a test fails.
    constexpr int waitMs = 5000;

    // Messages as they reach one side, with the thread they arrived on.
    class Received
    {
    public:
        // Runs on whichever thread delivers the message. One lock covers all three fields, so
        // messages and threadNames keep matching indices.
        void add (const juce::MidiMessage& m)
        {
            {
                std::lock_guard<std::mutex> g (mutex);
                messages.push_back (m);
                threadNames.push_back (currentThreadName());
                onMessageThread = onMessageThread || juce::MessageManager::existsAndIsCurrentThread();
            }
            // Signalled after the lock is released, so a woken waiter does not run straight into a
            // held mutex.
            arrived.signal();
        }

        // Returns at once when enough messages are already there. Otherwise it counts again after
        // each wake-up, as one signal does not mean that the wanted number has come: waitFor (2)
        // goes back to waiting after the first message.
        bool waitFor (size_t count)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

            while (size() < count)
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return false;

                // The short limit brings the loop back to its deadline check even when nothing
                // arrives.
                arrived.wait (50);
            }

            return true;
        }

        size_t size() const                            { std::lock_guard<std::mutex> g (mutex); return messages.size(); }
        // Hands out a copy made under the lock, so a test can index it while further messages
        // arrive.
        std::vector<juce::MidiMessage> get() const     { std::lock_guard<std::mutex> g (mutex); return messages; }
        std::vector<juce::String> threads() const      { std::lock_guard<std::mutex> g (mutex); return threadNames; }
        bool anyOnMessageThread() const                { std::lock_guard<std::mutex> g (mutex); return onMessageThread; }

        static juce::String currentThreadName()
        {
            // JUCE knows only threads it started itself; on another one, such as a std::thread,
            // this is null and the name stays empty.
            auto* t = juce::Thread::getCurrentThread();
            return t != nullptr ? t->getThreadName() : juce::String();
        }

    private:
        mutable std::mutex mutex;
        std::vector<juce::MidiMessage> messages;
        std::vector<juce::String> threadNames;
        bool onMessageThread = false;
        juce::WaitableEvent arrived;
    };

    // Plays the device at the far end of a loopback output: listens to the input of the same name.
    struct PortListener : juce::MidiInputCallback
    {
        // Opening only ties the port to this callback; messages flow after start(). The name has
        // to exist in the layer, or indexOf gives -1.
        PortListener (MidiPortLayer& layer, const juce::String& name)
        {
            port = layer.openInput (layer.getInputNames().indexOf (name), *this);
            port->start();
        }

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override { received.add (m); }

        Received received;
        // Declared after received and so destroyed first: the port is gone before the record its
        // callback writes to.
        std::unique_ptr<MidiPortLayer::InputPort> port;
    };

    struct RecordingListener : MidiListener
    {
        void handleIncomingMidiMessage (MidiInputDevice* source, const juce::MidiMessage& m) override
        {
            sources.push_back (source);
            received.add (m);
            // Runs after the message is recorded, so a listener that removes itself here has still
            // counted it.
            if (onMessage) onMessage();
        }

        std::vector<MidiInputDevice*> sources;   // MIDI input thread only, read after it is idle
        Received received;
        std::function<void()> onMessage;
    };

    // Time in milliseconds that stands still until a test moves it. It is atomic because the test
    // sets it while an output's sending thread reads it.
    class ManualClock
    {
    public:
        // The returned function keeps a pointer to this object, so the clock must outlive the
        // device that uses it.
        MidiOutputDevice::Clock get()      { return [this] { return now.load(); }; }
        void set (double ms)               { now = ms; }
    private:
        std::atomic<double> now { 1000.0 };
    };

    // Compares the sizes first, so memcmp cannot read past the shorter message. Timestamps are
    // left out, as they change on the way.
    bool sameBytes (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        return a.getRawDataSize() == b.getRawDataSize()
            && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
    }

    // Gives -1 for an unknown name, the same value the nodes take as "no device".
    int indexOf (MidiPortLayer& layer, const juce::String& name, bool input)
    {
        return (input ? layer.getInputNames() : layer.getOutputNames()).indexOf (name);
    }

    class MidiDeviceNodes : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            layer.addPort ("Keys");
            layer.addPort ("Synth");
            // The nodes take no layer as an argument, so it must be installed before a test
            // constructs one.
            MidiPortLayer::install (&layer);
        }

        // Null brings the system's layer back, before the fixture's own layer is destroyed.
        void TearDown() override    { MidiPortLayer::install (nullptr); }

        int keysIn() { return indexOf (layer, "Keys", true); }
        int synthOut() { return indexOf (layer, "Synth", false); }

        /** Plays one message into "Keys"; true once the layer has handed it on. */
        bool playOnKeys (const juce::MidiMessage& m)
        {
            layer.inject ("Keys", m);
            return layer.waitUntilDelivered (waitMs);
        }

        /** The MIDI of one graph block from the input node. */
        static juce::MidiBuffer nextBlock (MidiInputDevice& input)
        {
            // Only the MIDI matters; the audio is there to give the block its length of 4096
            // samples, the size the tests prepare the input with.
            juce::AudioBuffer<float> audio (2, 4096);
            juce::MidiBuffer midi;
            input.processBlock (audio, midi);
            return midi;
        }

        // A fixture member, so it outlives the nodes and listeners that are local to a test body.
        LoopbackMidiPortLayer layer;
    };

    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const auto noteOff = juce::MidiMessage::noteOff (1, 60);
}

//==============================================================================
TEST_F (MidiDeviceNodes, ANewInputHasNoPortAndNoThru)
{
    MidiInputDevice input (-1);

    EXPECT_EQ (input.getHardwareIndex(), -1);
    EXPECT_EQ (input.getPortName(), "No Device");
    EXPECT_EQ (input.getThruName(), "Not Connected");
    EXPECT_EQ (input.getThruDeviceId(), -1);
    EXPECT_TRUE (input.isEnabled());
    EXPECT_FALSE (input.acceptsMidi());
    EXPECT_TRUE (input.producesMidi());
    // Index -1 must not even try to open a port, which the layer's count of opens would show.
    EXPECT_EQ (layer.getNumInputOpens(), 0);
}

TEST_F (MidiDeviceNodes, AnInputOpenedOnAPortTakesItsNameUnlessLabelled)
{
    MidiInputDevice unlabelled (keysIn());
    EXPECT_EQ (unlabelled.getPortName(), "Keys");
    EXPECT_EQ (unlabelled.getLabel(), "Keys");
    EXPECT_EQ (unlabelled.getName(), "Keys");

    MidiInputDevice labelled (-1);
    // The label is set before the port is opened, so opening must leave a label that is already
    // there alone.
    labelled.setLabel ("Stage left");
    labelled.setHardwareIndex (keysIn());
    EXPECT_EQ (labelled.getPortName(), "Keys");
    EXPECT_EQ (labelled.getLabel(), "Stage left");
}

TEST_F (MidiDeviceNodes, SettingTheSameIndexDoesNotReopenThePort)
{
    MidiInputDevice input (keysIn());
    ASSERT_EQ (layer.getNumInputOpens(), 1);

    // The count covers all opens so far, so closing and reopening the port would read 2 here.
    input.setHardwareIndex (keysIn());
    EXPECT_EQ (layer.getNumInputOpens(), 1);

    input.setHardwareIndex (-1);
    EXPECT_EQ (layer.getNumOpenInputs(), 0);
    EXPECT_EQ (input.getPortName(), "No Device");
}

TEST_F (MidiDeviceNodes, AnInputThatCannotOpenKeepsItsIndexWithoutAPort)
{
    // The layer has two ports, so index 7 cannot open. The input keeps the 7, whereas an output in
    // the same position reads -2.
    MidiInputDevice input (7);

    EXPECT_EQ (input.getHardwareIndex(), 7);
    EXPECT_EQ (input.getPortName(), "No Device");
    EXPECT_TRUE (input.getLabel().isEmpty());

    input.closePort();
    EXPECT_EQ (input.getHardwareIndex(), -1);
}

TEST_F (MidiDeviceNodes, ListenersHearEveryMessageOnTheMidiInputThreadLastFirst)
{
    MidiInputDevice input (keysIn());
    std::vector<int> order;
    std::mutex orderMutex;
    RecordingListener first, second;
    first.onMessage = [&] { std::lock_guard<std::mutex> g (orderMutex); order.push_back (1); };
    second.onMessage = [&] { std::lock_guard<std::mutex> g (orderMutex); order.push_back (2); };

    input.addMidiListener (&first);
    input.addMidiListener (&second);
    input.addMidiListener (&first);     // already there: ignored
    input.addMidiListener (nullptr);

    // Waiting for delivery is also what allows order and sources to be read below without a lock.
    ASSERT_TRUE (playOnKeys (noteOn));

    ASSERT_EQ (first.received.size(), 1u);
    ASSERT_EQ (second.received.size(), 1u);
    EXPECT_TRUE (sameBytes (first.received.get()[0], noteOn));
    EXPECT_EQ (first.sources[0], &input);
    EXPECT_EQ (first.received.threads()[0], "MIDI input thread");
    EXPECT_FALSE (first.received.anyOnMessageThread());
    // The second listener was added last and is called first. Had the repeated add of the first
    // one counted, the order would be 1, 2, 1.
    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));

    input.removeMidiListener (&second);
    ASSERT_TRUE (playOnKeys (noteOff));
    EXPECT_EQ (first.received.size(), 2u);
    EXPECT_EQ (second.received.size(), 1u);
}

TEST_F (MidiDeviceNodes, AListenerMayRemoveListenersDuringTheCall)
{
    MidiInputDevice input (keysIn());
    RecordingListener a, b, c;
    input.addMidiListener (&a);
    input.addMidiListener (&b);
    input.addMidiListener (&c);

    // c is called first and removes itself and b: the loop goes on with a
    c.onMessage = [&] { input.removeMidiListener (&c); input.removeMidiListener (&b); };

    ASSERT_TRUE (playOnKeys (noteOn));

    EXPECT_EQ (c.received.size(), 1u);
    // b was still registered when the message came in, but was removed before its turn. Calling
    // from a copy of the list made at the start would reach it and give 1.
    EXPECT_EQ (b.received.size(), 0u);
    EXPECT_EQ (a.received.size(), 1u);
}

TEST_F (MidiDeviceNodes, MessagesReachTheGraphBlockInArrivalOrder)
{
    MidiInputDevice input (keysIn());
    // At 44100 Hz a block of 4096 samples lasts about 93 ms, and the positions checked below must
    // fall within it.
    input.setRateAndBufferSizeDetails (44100.0, 4096);
    input.prepareToPlay (44100.0, 4096);

    layer.inject ("Keys", noteOn);
    ASSERT_TRUE (playOnKeys (noteOff));

    const auto midi = nextBlock (input);
    std::vector<juce::MidiMessage> got;
    for (const auto meta : midi)
    {
        EXPECT_GE (meta.samplePosition, 0);
        EXPECT_LT (meta.samplePosition, 4096);
        got.push_back (meta.getMessage());
    }

    ASSERT_EQ (got.size(), 2u);
    EXPECT_TRUE (got[0].isNoteOn());
    EXPECT_TRUE (got[1].isNoteOff());

    // The first block took both messages out, so they are not played a second time.
    EXPECT_TRUE (nextBlock (input).isEmpty());
}

TEST_F (MidiDeviceNodes, ADisabledInputPassesNothingOn)
{
    MidiInputDevice input (keysIn());
    MidiOutputDevice output (synthOut());
    PortListener synth (layer, "Synth");
    RecordingListener listener;
    input.addMidiListener (&listener);
    input.setThruDevice (&output, false);
    input.prepareToPlay (44100.0, 4096);
    // Disabled only after the listener, the thru output and the collecting for the graph are all
    // in place, so each of the three paths is tested.
    input.setEnabled (false);

    ASSERT_TRUE (playOnKeys (noteOn));

    EXPECT_TRUE (nextBlock (input).isEmpty());
    EXPECT_EQ (listener.received.size(), 0u);
    EXPECT_EQ (synth.received.size(), 0u);

    // switched on again it passes the next message everywhere
    input.setEnabled (true);
    ASSERT_TRUE (playOnKeys (noteOff));
    // One, not two: the note-on played while the input was off was dropped, not held back until it
    // was switched on.
    EXPECT_EQ (listener.received.size(), 1u);
    EXPECT_EQ (synth.received.size(), 1u);
}

TEST_F (MidiDeviceNodes, ThruSendsEveryMessageStraightToTheOutputPort)
{
    MidiInputDevice input (keysIn());
    MidiOutputDevice output (synthOut());
    output.setId (64);
    PortListener synth (layer, "Synth");

    input.setThruDevice (&output, false);
    EXPECT_EQ (input.getThruDeviceId(), 64);
    EXPECT_EQ (input.getThruName(), "Synth");

    // thru ignores the output's enabled flag
    output.setEnabled (false);
    ASSERT_TRUE (playOnKeys (noteOn));

    // The size is read without waitFor, so the wait in playOnKeys has to cover the message's
    // second trip through the layer to "Synth" too.
    ASSERT_EQ (synth.received.size(), 1u);
    EXPECT_TRUE (sameBytes (synth.received.get()[0], noteOn));
}

TEST_F (MidiDeviceNodes, ADeletedThruOutputEndsThruButKeepsItsId)
{
    MidiInputDevice input (keysIn());
    auto output = std::make_unique<MidiOutputDevice> (synthOut());
    output->setId (65);
    PortListener synth (layer, "Synth");
    input.setThruDevice (output.get(), false);

    // The input still points at this output, so deleting it has to end the link; the message
    // played below would otherwise go to freed memory.
    output.reset();

    // Three states stay distinct: a deleted output leaves an empty name and its old id, a missing
    // one reads "Device Missing" and -2, and none at all reads "Not Connected" and -1.
    EXPECT_EQ (input.getThruName(), "");
    EXPECT_EQ (input.getThruDeviceId(), 65);

    ASSERT_TRUE (playOnKeys (noteOn));
    EXPECT_EQ (synth.received.size(), 0u);
}

TEST_F (MidiDeviceNodes, AMissingThruOutputReadsDeviceMissing)
{
    MidiInputDevice input (-1);
    MidiOutputDevice output (-1);
    output.setId (64);

    // True marks the output as missing: the input then reports -2 instead of the output's id 64
    // and hands out no pointer.
    input.setThruDevice (&output, true);
    EXPECT_EQ (input.getThruDeviceId(), -2);
    EXPECT_EQ (input.getThruName(), "Device Missing");
    EXPECT_EQ (input.getThruDevice(), nullptr);

    input.setThruDevice (nullptr, false);
    EXPECT_EQ (input.getThruDeviceId(), -1);
    EXPECT_EQ (input.getThruName(), "Not Connected");
}

TEST_F (MidiDeviceNodes, MalformedMessagesAreDroppedOnBothSides)
{
    MidiInputDevice input (keysIn());
    RecordingListener listener;
    input.addMidiListener (&listener);
    MidiOutputDevice output (synthOut());
    output.setRateAndBufferSizeDetails (44100.0, 512);
    PortListener synth (layer, "Synth");

    // In order: data without a status byte, a note-on without velocity, a data byte with its top
    // bit set, a sysex without its end, an end without a sysex, and a one-byte clock message with
    // a byte too many.
    const juce::uint8 dataOnly[] = { 0x40, 0x10 };
    const juce::uint8 shortNote[] = { 0x90, 0x3c };
    const juce::uint8 highData[] = { 0x90, 0x3c, 0x90 };
    const juce::uint8 openSysex[] = { 0xf0, 0x7e, 0x01 };
    const juce::uint8 loneEnd[] = { 0xf7 };
    const juce::uint8 longClock[] = { 0xf8, 0x00 };

    juce::MidiBuffer block;
    block.addEvent (dataOnly, 2, 0);
    block.addEvent (shortNote, 2, 1);
    block.addEvent (highData, 3, 2);
    block.addEvent (openSysex, 3, 3);
    block.addEvent (loneEnd, 1, 4);
    // The valid message comes last, so its arrival shows that the malformed ones before it have
    // been dealt with.
    block.addEvent (noteOn, 6);
    juce::AudioBuffer<float> audio (2, 512);
    output.processBlock (audio, block);

    ASSERT_TRUE (synth.received.waitFor (1));
    ASSERT_TRUE (layer.waitUntilDelivered (waitMs));

    // longClock is tried on the input side only: a MidiBuffer cuts an event to the length its
    // status byte calls for, which would turn it into a valid clock message.
    for (auto* bytes : { dataOnly, shortNote, highData, openSysex, longClock })
        layer.inject ("Keys", juce::MidiMessage (bytes, bytes == dataOnly || bytes == shortNote || bytes == longClock ? 2 : 3));
    layer.inject ("Keys", juce::MidiMessage (loneEnd, 1));
    ASSERT_TRUE (playOnKeys (noteOff));

    ASSERT_EQ (synth.received.size(), 1u);
    EXPECT_TRUE (sameBytes (synth.received.get()[0], noteOn));
    ASSERT_EQ (listener.received.size(), 1u);
    EXPECT_TRUE (sameBytes (listener.received.get()[0], noteOff));
}

TEST (MidiPortLayer, WellFormedMessages)
{
    struct Case { std::vector<juce::uint8> bytes; bool ok; };
    // The length must match the status byte exactly: 0xc5 takes one data byte, so two bytes pass
    // and three fail. A sysex may be empty but must end in 0xf7 and hold no status byte in
    // between; 0xf4 is undefined in MIDI.
    const Case cases[] = {
        { { 0x90, 0x3c, 0x64 }, true },  { { 0xc5, 0x07 }, true },       { { 0xf8 }, true },
        { { 0xf2, 0x01, 0x02 }, true },  { { 0xf0, 0x7e, 0xf7 }, true }, { { 0xf0, 0xf7 }, true },
        { {}, false },                    { { 0x3c }, false },            { { 0x90, 0x3c }, false },
        { { 0xc5, 0x07, 0x01 }, false }, { { 0xb0, 0x07, 0x80 }, false }, { { 0xf0, 0x7e }, false },
        { { 0xf0, 0x90, 0xf7 }, false }, { { 0xf4 }, false },            { { 0xf7 }, false },
    };

    for (const auto& c : cases)
    {
        // Names the failing case by its bytes, as the loop shares one expectation.
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()).toStdString());
        EXPECT_EQ (MidiPortLayer::isWellFormed (c.bytes.data(), (int) c.bytes.size()), c.ok);
    }
}

//==============================================================================
TEST_F (MidiDeviceNodes, AnOutputSendsTheGraphsMidiOutOfItsPortAndPassesItOn)
{
    MidiOutputDevice output (synthOut());
    // The rate turns sample positions into send times: at 48000 Hz, position 10 falls due about
    // 0.2 ms after the block starts.
    output.setRateAndBufferSizeDetails (48000.0, 256);
    PortListener synth (layer, "Synth");

    EXPECT_EQ (output.getPortName(), "Synth");
    EXPECT_EQ (output.getLabel(), "Synth");
    EXPECT_TRUE (output.isRunning());
    EXPECT_TRUE (output.acceptsMidi());
    EXPECT_TRUE (output.producesMidi());

    juce::MidiBuffer block;
    block.addEvent (noteOn, 0);
    block.addEvent (noteOff, 10);
    juce::AudioBuffer<float> audio (2, 256);
    output.processBlock (audio, block);

    ASSERT_TRUE (synth.received.waitFor (2));
    const auto got = synth.received.get();
    EXPECT_TRUE (got[0].isNoteOn());
    EXPECT_TRUE (got[1].isNoteOff());
    // Sending leaves the block as it was, so the graph can pass the same events on to later nodes.
    EXPECT_EQ (block.getNumEvents(), 2);
}

TEST_F (MidiDeviceNodes, AnOutputWithoutAPortReadsNoDevice)
{
    MidiOutputDevice output (-1);
    EXPECT_EQ (output.getHardwareIndex(), -1);
    EXPECT_EQ (output.getPortName(), "No Device");
    EXPECT_FALSE (output.isRunning());

    // isRunning follows the port: it turns true once one is open and false again when it closes.
    output.setHardwareIndex (synthOut());
    EXPECT_TRUE (output.isRunning());

    output.closePort();
    EXPECT_EQ (output.getHardwareIndex(), -1);
    EXPECT_EQ (output.getPortName(), "No Device");
    EXPECT_FALSE (output.isRunning());
}

TEST_F (MidiDeviceNodes, AnOutputWhosePortCannotOpenReadsMissingAndSendsNothing)
{
    MidiOutputDevice output (9);
    PortListener synth (layer, "Synth");

    // -2 stands for a port that was asked for but could not open, -1 for none chosen.
    EXPECT_EQ (output.getHardwareIndex(), -2);
    EXPECT_FALSE (output.isRunning());

    juce::MidiBuffer block;
    block.addEvent (noteOn, 0);
    juce::AudioBuffer<float> audio (2, 64);
    output.processBlock (audio, block);
    // Both ways out, the graph block and the direct send, have to cope with the absent port.
    output.sendMessageNow (noteOn);

    ASSERT_TRUE (layer.waitUntilDelivered (waitMs));
    EXPECT_EQ (synth.received.size(), 0u);
}

TEST (MidiOutputSender, EventsFallDueAtTheirPlaceInTheBlock)
{
    std::vector<std::pair<double, juce::MidiMessage>> sent;
    double now = 0;
    // The sender is never started, so everything runs on this thread and now can be a plain
    // double. The clock stays empty, since each call below is given its time.
    MidiOutputDevice::Sender sender ([&] (const juce::MidiMessage& m) { sent.push_back ({ now, m }); }, {});

    juce::MidiBuffer block;
    block.addEvent (noteOn, 0);
    block.addEvent (noteOff, 441);
    // Position 441 at 44100 Hz is 10 ms into the block, so the note-off falls due at 1010.
    ASSERT_TRUE (sender.addBlock (block, 1000.0, 44100.0));

    // The time of the call, the total sent by then, and the due time returned for the next event,
    // with -1 when none is waiting.
    struct Step { double now; size_t sent; double next; };
    // An event goes out at its due time and not before: at 1009.99 the note-off still waits, at
    // 1010 it is sent.
    for (auto s : { Step { 999.0, 0, 1000.0 }, Step { 1000.0, 1, 1010.0 }, Step { 1009.99, 1, 1010.0 }, Step { 1010.0, 2, -1.0 } })
    {
        SCOPED_TRACE (s.now);
        now = s.now;
        EXPECT_DOUBLE_EQ (sender.sendDueMessages (now), s.next);
        EXPECT_EQ (sent.size(), s.sent);
    }

    EXPECT_TRUE (sent[0].second.isNoteOn());
    EXPECT_TRUE (sent[1].second.isNoteOff());
}

TEST (MidiOutputSender, SendsInTimeOrderAcrossBlocks)
{
    std::vector<int> notes;
    MidiOutputDevice::Sender sender ([&] (const juce::MidiMessage& m) { notes.push_back (m.getNoteNumber()); }, {});

    juce::MidiBuffer first, second;
    first.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    first.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 480);   // 1010 ms
    second.addEvent (juce::MidiMessage::noteOn (1, 61, 1.0f), 0);    // 1005 ms: block started early
    second.addEvent (juce::MidiMessage::noteOn (1, 63, 1.0f), 480);  // 1015 ms
    sender.addBlock (first, 1000.0, 48000.0);
    sender.addBlock (second, 1005.0, 48000.0);

    // A single late call sends all that is overdue, sorted by due time: 1000, 1005, 1010, 1015.
    // Sending block by block would give 60, 62, 61, 63.
    EXPECT_DOUBLE_EQ (sender.sendDueMessages (2000.0), -1.0);
    EXPECT_EQ (notes, (std::vector<int> { 60, 61, 62, 63 }));
}

TEST (MidiOutputSender, AFullRingDropsWhatDoesNotFitAndCarriesSysex)
{
    std::vector<juce::MidiMessage> sent;
    MidiOutputDevice::Sender sender ([&] (const juce::MidiMessage& m) { sent.push_back (m); }, {});

    std::vector<juce::uint8> sysex (1000, 0x11);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    juce::MidiBuffer block;
    block.addEvent (sysex.data(), (int) sysex.size(), 0);

    int accepted = 0;
    // No thread reads the ring here, so it fills until addBlock refuses. The limit of 1000 ends
    // the loop should it never refuse, and the check below then fails.
    while (sender.addBlock (block, 0.0, 44100.0) && accepted < 1000)
        ++accepted;

    EXPECT_GT (accepted, 10);
    EXPECT_LT (accepted, 1000);
    // Every block was due at 0, so one call at 1 ms empties the ring.
    sender.sendDueMessages (1.0);
    // The counts match exactly, so the refused block left no part of itself behind, and the last
    // sysex kept its full 1000 bytes.
    ASSERT_EQ ((int) sent.size(), accepted);
    EXPECT_EQ (sent.back().getRawDataSize(), 1000);
    EXPECT_TRUE (sent.back().isSysEx());

    // read out, the ring takes blocks again
    EXPECT_TRUE (sender.addBlock (block, 0.0, 44100.0));
}

TEST_F (MidiDeviceNodes, AnOutputBlockIsSentWhenItsEventsFallDue)
{
    // Declared before the output, whose sending thread reads it until the output is destroyed.
    ManualClock clock;
    MidiOutputDevice output (synthOut(), clock.get());
    output.setRateAndBufferSizeDetails (44100.0, 512);
    PortListener synth (layer, "Synth");

    juce::MidiBuffer block;
    block.addEvent (noteOn, 0);
    block.addEvent (noteOff, 441);
    juce::AudioBuffer<float> audio (2, 512);
    output.processBlock (audio, block);      // starts at 1000 ms: the note-off falls due at 1010

    ASSERT_TRUE (synth.received.waitFor (1));
    EXPECT_TRUE (synth.received.get()[0].isNoteOn());

    // Only the clock moves and no new block comes in, so the sending thread has to notice by
    // itself that the note-off is due.
    clock.set (1010.0);
    ASSERT_TRUE (synth.received.waitFor (2));
    EXPECT_TRUE (synth.received.get()[1].isNoteOff());
}

TEST_F (MidiDeviceNodes, EachOutputSendsFromItsOwnThreadAndTheAudioThreadDoesNotAllocate)
{
    struct ThreadRecorder
    {
        void record()
        {
            std::lock_guard<std::mutex> g (mutex);
            ids.insert (juce::Thread::getCurrentThreadId());
            names.add (Received::currentThreadName());
            done.signal();
        }

        std::mutex mutex;
        std::set<juce::Thread::ThreadID> ids;
        juce::StringArray names;
        juce::WaitableEvent done;
    };

    // The recorders come before the senders and so outlive the threads that write to them.
    ThreadRecorder a, b;
    MidiOutputDevice::Sender senderA ([&] (const juce::MidiMessage&) { a.record(); }, {});
    MidiOutputDevice::Sender senderB ([&] (const juce::MidiMessage&) { b.record(); }, {});
    senderA.start();
    senderB.start();

    juce::MidiBuffer block;
    block.addEvent (noteOn, 0);
    std::thread audio ([&]
    {
        // The block was filled before this thread began, so the count holds only what addBlock
        // allocates.
        AllocationCounter::reset();
        AllocationCounter::ScopedCounting counting;
        senderA.addBlock (block, 0.0, 44100.0);
        senderB.addBlock (block, 0.0, 44100.0);
        EXPECT_EQ (AllocationCounter::getCount(), 0);
    });
    audio.join();

    // Waits until each sender has sent its message before stopping it, since stopping first could
    // leave nothing recorded.
    ASSERT_TRUE (a.done.wait (waitMs));
    ASSERT_TRUE (b.done.wait (waitMs));
    senderA.stop (waitMs);
    senderB.stop (waitMs);

    // Both threads have stopped by now, so the recorders are read without their mutex.
    ASSERT_EQ (a.ids.size(), 1u);
    ASSERT_EQ (b.ids.size(), 1u);
    EXPECT_NE (*a.ids.begin(), *b.ids.begin());
    EXPECT_NE (*a.ids.begin(), juce::Thread::getCurrentThreadId());
    EXPECT_EQ (a.names[0], "MIDI output thread");

    // the node's own audio-thread path, sysex included
    MidiOutputDevice output (synthOut());
    output.setRateAndBufferSizeDetails (44100.0, 512);
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 };
    juce::MidiBuffer big;
    // Reserves room up front; the events are added outside the counted part in either case.
    big.ensureSize (256);
    big.addEvent (noteOn, 0);
    big.addEvent (sysex, (int) sizeof (sysex), 100);
    juce::AudioBuffer<float> buffer (2, 512);
    std::thread audio2 ([&]
    {
        AllocationCounter::reset();
        AllocationCounter::ScopedCounting counting;
        output.processBlock (buffer, big);
        EXPECT_EQ (AllocationCounter::getCount(), 0);
    });
    audio2.join();
}

TEST (MidiDeviceProcessor, TheProgramIsNamedAfterTheLabel)
{
    MidiOutputDevice node (-1);
    node.setLabel ("Keys");
    EXPECT_EQ (node.getProgramName (0), "default Keys");
    EXPECT_EQ (node.getNumPrograms(), 1);
    EXPECT_EQ (node.getName(), "Keys");
    EXPECT_TRUE (node.getParameters().isEmpty());
    EXPECT_EQ (node.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (node.hasEditor());
}

//==============================================================================
TEST_F (MidiDeviceNodes, StressListenersComeAndGoWhileMessagesArrive)
{
    MidiInputDevice input (keysIn());
    MidiOutputDevice output (synthOut());
    PortListener synth (layer, "Synth");

    std::atomic<bool> stop { false };
    std::thread device ([&]
    {
        // The modulo keeps the note number within 0 to 127, and the fixed count ends the thread
        // even if stop is never set.
        for (int i = 0; i < 2000 && ! stop; ++i)
            layer.inject ("Keys", juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 1));
    });

    struct RemovableListener : MidiListener
    {
        // Counts only calls that arrive after removal. The counter belongs to the test, so it
        // outlives each listener.
        void handleIncomingMidiMessage (MidiInputDevice*, const juce::MidiMessage&) override
        {
            if (removed)
                ++*lateCalls;
        }

        std::atomic<bool> removed { false };
        std::atomic<int>* lateCalls = nullptr;
    };

    std::atomic<int> lateCalls { 0 };

    for (int round = 0; round < 200; ++round)
    {
        auto listener = std::make_unique<RemovableListener>();
        listener->lateCalls = &lateCalls;
        input.addMidiListener (listener.get());
        // Even rounds connect the output and odd rounds disconnect it, so thru changes under the
        // same load as the listeners.
        input.setThruDevice (round % 2 == 0 ? &output : nullptr, false);
        // Must not return while a call to this listener is still running on the MIDI thread,
        // because the listener is deleted two lines on.
        input.removeMidiListener (listener.get());
        listener->removed = true;
        listener.reset();   // deleted at once: a late call would touch freed memory
    }

    stop = true;
    // Joined before the wait, as messages injected later would not be covered by it.
    device.join();
    ASSERT_TRUE (layer.waitUntilDelivered (waitMs));
    EXPECT_EQ (lateCalls.load(), 0);
}

TEST_F (MidiDeviceNodes, StressAThruOutputDeletedWhileMessagesPass)
{
    MidiInputDevice input (keysIn());

    std::thread device ([&]
    {
        for (int i = 0; i < 2000; ++i)
            layer.inject ("Keys", noteOn);
    });

    for (int round = 0; round < 100; ++round)
    {
        auto output = std::make_unique<MidiOutputDevice> (synthOut());
        input.setThruDevice (output.get(), false);
        // Deletes the output while it is the thru target and messages are passing, so its
        // destructor has to detach it from the input without a send still under way.
        output.reset();
    }

    device.join();
    ASSERT_TRUE (layer.waitUntilDelivered (waitMs));
    // The last output was deleted and not replaced, so the name is empty and not "Not Connected".
    EXPECT_EQ (input.getThruName(), "");
}

TEST (MidiPortLayer, AnInstalledLayerStandsInForTheSystemsPorts)
{
    LoopbackMidiPortLayer loopback;
    // Fetched before anything is installed, so this is the system's own layer, to compare with
    // after the loopback is taken out.
    auto& system = MidiPortLayer::get();

    MidiPortLayer::install (&loopback);
    EXPECT_EQ (&MidiPortLayer::get(), &loopback);

    // Also needed because loopback is local: left installed, it would be a dangling pointer for
    // the tests that follow.
    MidiPortLayer::install (nullptr);
    EXPECT_EQ (&MidiPortLayer::get(), &system);

    // without an ALSA sequencer the system has no ports, and opening one fails quietly
    if (! juce::File ("/dev/snd/seq").exists())
    {
        EXPECT_TRUE (system.getInputNames().isEmpty());
        EXPECT_EQ (system.openOutput (0), nullptr);
    }
}
