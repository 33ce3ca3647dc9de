/*
 * Exercises a GraphProcessor as device callback, play head, tap-tempo counter, MIDI clock follower
 * and keeper of the saved tempo state. Device tests hand it a processor and a TestDevice, run
 * callbacks on DeviceBuffers, then compare the samples and what HalvingProcessor or BlockRecorder
 * noted. Tap and clock tests move a time source by hand, so the intervals are chosen by the test
 * and not by real time. ChangeCounter shows whether a call announces a change. Device calls keep a
 * fixed order: set the processor, start the device, run, stop it, and take the processor away
 * before either object is destroyed.
 */
#include <gtest/gtest.h>

#include "common/AllocationCounter.h"
#include "common/ScopedSetting.h"
#include "engine/AppSettings.h"
#include "engine/AudioProcessorGraphMultiThreaded.h"
#include "engine/GraphTestProcessors.h"
#include "engine/GraphProcessor.h"
#include "engine/Identifiers.h"
#include "engine/MeterSource.h"
#include "engine/MidiInputDevice.h"
#include "engine/PlainAudioProcessor.h"
#include "engine/PluginSnapshot.h"
#include "engine/ShowRun.h"

#include <cmath>
#include <optional>
#include <chrono>
#include <thread>

namespace
{
    /** A millisecond clock that the test moves by hand. */
    struct TestClock
    {
        std::atomic<double> now { 10000.0 };
        // The returned function reads this object through its address, so the clock has to be
        // declared before the player that uses it and must outlive it.
        GraphProcessor::MillisecondClock get()   { return [this] { return now.load(); }; }
    };

    /** Stands in for an opened device: only what the player asks when it starts. */
    class TestDevice : public juce::AudioIODevice
    {
    public:
        TestDevice (int ins, int outs, double rate, int block)
            : AudioIODevice ("Test", "Test"), numIns (ins), numOuts (outs), sampleRate (rate), blockSize (block) {}

        juce::StringArray getOutputChannelNames() override        { return {}; }
        juce::StringArray getInputChannelNames() override         { return {}; }
        juce::Array<double> getAvailableSampleRates() override    { return { sampleRate }; }
        juce::Array<int> getAvailableBufferSizes() override       { return { blockSize }; }
        int getDefaultBufferSize() override                       { return blockSize; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override                                     {}
        bool isOpen() override                                    { return true; }
        void start (juce::AudioIODeviceCallback*) override        {}
        void stop() override                                      {}
        bool isPlaying() override                                 { return true; }
        juce::String getLastError() override                      { return {}; }
        int getCurrentBufferSizeSamples() override                { return blockSize; }
        double getCurrentSampleRate() override                    { return sampleRate; }
        int getCurrentBitDepth() override                         { return 32; }
        // Channel counts are reported as set bits: three outputs give bits 0 to 2, and zero
        // channels give an empty mask.
        juce::BigInteger getActiveOutputChannels() const override { return bits (numOuts); }
        juce::BigInteger getActiveInputChannels() const override  { return bits (numIns); }
        int getOutputLatencyInSamples() override                  { return 0; }
        int getInputLatencyInSamples() override                   { return 0; }

    private:
        static juce::BigInteger bits (int n)
        {
            juce::BigInteger b;
            b.setRange (0, n, true);
            return b;
        }

        int numIns, numOuts;
        double sampleRate;
        int blockSize;
    };

    /** Halves whatever comes in, meters its inputs and notes the play-head position
        of every block. */
    class HalvingProcessor : public PlainAudioProcessor,
                             public MeterSource
    {
    public:
        HalvingProcessor()
            : PlainAudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                    .withOutput ("Out", juce::AudioChannelSet::stereo()))
        {
            // processBlock stops recording when this capacity is used up, so noting a position
            // adds no allocation of its own to a callback.
            positions.reserve (4096);
        }

        bool isBusesLayoutSupported (const BusesLayout&) const override   { return true; }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            // Without a play head nothing is recorded, so a test that wants positions has to give
            // the processor one. A position that carries no sample time is noted as -1.
            if (auto* head = getPlayHead())
                if (auto pos = head->getPosition())
                    if (positions.size() < positions.capacity())
                        positions.push_back (pos->getTimeInSamples().orFallback (-1));

            // Levels are taken before the gain, so the meters show the input: a sample of -0.9
            // gives a level of 0.9 although -0.45 leaves the processor.
            for (int c = 0; c < getTotalNumInputChannels(); ++c)
                setInputLevel (c, buffer.getMagnitude (c, 0, buffer.getNumSamples()));

            buffer.applyGain (0.5f);
        }

        const juce::String getName() const override                 { return "Halving"; }

        std::vector<juce::int64> positions;
    };

    /** What one block of a processor saw: its play-head position, its length and the
        note numbers and sample positions of its MIDI. */
    struct SeenBlock
    {
        // Stays -1 when the processor has no play head or the head gives no position.
        juce::int64 position = -1;
        int numSamples = 0;
        std::vector<std::pair<int, int>> notes;   // note number, sample
    };

    /** Records every block it is given. */
    class BlockRecorder : public PlainAudioProcessor
    {
    public:
        BlockRecorder()
            : PlainAudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                    .withOutput ("Out", juce::AudioChannelSet::stereo()))
        {
            blocks.reserve (64);
        }

        bool isBusesLayoutSupported (const BusesLayout&) const override   { return true; }
        bool acceptsMidi() const override                                 { return true; }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            SeenBlock b;
            b.numSamples = buffer.getNumSamples();

            if (auto* head = getPlayHead())
                if (auto pos = head->getPosition())
                    b.position = pos->getTimeInSamples().orFallback (-1);

            // Each message is read as a note, so tests should send nothing but notes here. The
            // sample position counts from the start of this block, not of the device callback.
            for (const auto m : midi)
                b.notes.emplace_back (m.getMessage().getNoteNumber(), m.samplePosition);

            // Blocks past the reserved 64 are dropped. A longer test has to clear the list in
            // between; clear() keeps the capacity.
            if (blocks.size() < blocks.capacity())
                blocks.push_back (std::move (b));
        }

        const juce::String getName() const override    { return "Recorder"; }

        /** Every note seen, with its sample counted from the first block's start. */
        std::vector<std::pair<int, juce::int64>> notesInTime() const
        {
            // A note's time is its block's play-head position plus its offset in the block: offset
            // 40 in a block at 1280 gives 1320. A test whose first block does not start at 0 has
            // to subtract that block's position itself.
            std::vector<std::pair<int, juce::int64>> notes;

            for (auto& b : blocks)
                for (auto& [number, sample] : b.notes)
                    notes.emplace_back (number, b.position + sample);

            return notes;
        }

        std::vector<SeenBlock> blocks;
    };

    /** Device buffers of exactly the asked size, so any access past them is a real overrun. */
    struct DeviceBuffers
    {
        // The pointer lists refer to this object's own vectors, so a copy would still point into
        // the original. run() must not be given more samples than were asked for here.
        DeviceBuffers (int numIns, int numOuts, int numSamples)
        {
            for (int c = 0; c < numIns; ++c)
                inputs.emplace_back ((size_t) numSamples, inputValue (c));

            for (int c = 0; c < numOuts; ++c)
                outputs.emplace_back ((size_t) numSamples, 9.0f);   // leftovers the callback must overwrite

            for (auto& i : inputs)   inPtrs.push_back (i.data());
            for (auto& o : outputs)  outPtrs.push_back (o.data());
        }

        // Gives each channel its own constant, 0.1, 0.2, 0.3 and so on, so that a swapped or
        // doubled channel shows in the output.
        static float inputValue (int channel)   { return 0.1f * (float) (channel + 1); }

        void run (GraphProcessor& player, int numSamples)
        {
            // A side without channels is passed as a null pointer with a count of zero. The
            // outputs are not refilled between runs, so the 9.0 leftovers are there for the first
            // run only.
            player.audioDeviceIOCallbackWithContext (inPtrs.empty() ? nullptr : inPtrs.data(), (int) inPtrs.size(),
                                                     outPtrs.empty() ? nullptr : outPtrs.data(), (int) outPtrs.size(),
                                                     numSamples, {});
        }

        std::vector<std::vector<float>> inputs, outputs;
        std::vector<const float*> inPtrs;
        std::vector<float*> outPtrs;
    };

    struct ChangeCounter : public juce::ChangeListener
    {
        // Stays registered for its whole lifetime, so it has to be declared after the broadcaster
        // it watches and is then destroyed before it.
        explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)  { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override                                              { broadcaster.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override        { ++count; }

        /** Delivers what is pending and answers how many messages arrived since the last call. */
        int take()
        {
            // Change messages are asynchronous and merge while pending, so several sent before
            // this call arrive as one. A result of 1 therefore means that something was announced,
            // not how often.
            broadcaster.dispatchPendingMessages();
            return std::exchange (count, 0);
        }

        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };


    /** Puts the transport at a sample position through the clock offset. */
    void moveTo (GraphProcessor& player, int samples)
    {
        // Switching sync on jumps to the offset, and switching it off leaves the position there.
        // The offset stays stored, but with sync off a rewind still goes to 0. No device is
        // needed, so play-head tests can reach a sample directly.
        player.setMidiClockOffset (samples);
        player.setMidiClockSync (true);
        player.setMidiClockSync (false);
    }

    juce::AudioPlayHead::PositionInfo positionOf (const GraphProcessor& player)
    {
        // A missing position fails the test but still returns an empty PositionInfo, so the caller
        // can go on reading its fields with orFallback.
        auto pos = player.getPosition();
        EXPECT_TRUE (pos.hasValue());
        return pos.hasValue() ? *pos : juce::AudioPlayHead::PositionInfo();
    }

    /** Sends six clock ticks spread over spanMs, ending exactly spanMs after now. */
    void sendMeasurement (GraphProcessor& player, TestClock& clock, double spanMs)
    {
        const auto start = clock.now.load();

        // MIDI clock has 24 ticks to a quarter note, so six span a quarter of one and the tempo is
        // 15000 / span: 120 ms gives 125 BPM with a tick every 20 ms. The tick that opens the
        // measurement must already have been sent. The last tick here opens the next one, so calls
        // can follow each other directly.
        for (int k = 1; k <= 6; ++k)
        {
            clock.now = start + spanMs * k / 6.0;
            player.handleIncomingMidiMessage ((MidiInputDevice*) nullptr, juce::MidiMessage::midiClock());
        }
    }

    // Sends one tick at the clock's present time. Before sendMeasurement() it is the zero point
    // from which the six ticks are timed.
    void sendFirstTick (GraphProcessor& player)
    {
        player.handleIncomingMidiMessage ((MidiInputDevice*) nullptr, juce::MidiMessage::midiClock());
    }
}

//==============================================================================
TEST (GraphProcessorDevice, HalvesTheInputThroughTheGraphAndMetersIt)
{
    HalvingProcessor graph;
    GraphProcessor player;
    TestDevice device (2, 2, 48000.0, 64);
    player.setProcessor (&graph);
    player.audioDeviceAboutToStart (&device);

    MeterSource::Meter left, right;
    left.setChannel (0);
    right.setChannel (1);
    graph.addInputMeter (&left);
    graph.addInputMeter (&right);

    DeviceBuffers io (2, 2, 64);
    // The rest of this channel is 0.2 and leaves as 0.1. The peak leaves as -0.45, while its
    // meter, fed before the gain, holds the magnitude 0.9.
    io.inputs[1][10] = -0.9f;   // a single peak on the right
    io.run (player, 64);

    EXPECT_FLOAT_EQ (io.outputs[0][0], 0.05f);
    EXPECT_FLOAT_EQ (io.outputs[0][63], 0.05f);
    EXPECT_FLOAT_EQ (io.outputs[1][0], 0.1f);
    EXPECT_FLOAT_EQ (io.outputs[1][10], -0.45f);
    EXPECT_FLOAT_EQ (left.getLevel(), 0.1f);
    EXPECT_FLOAT_EQ (right.getLevel(), 0.9f);

    // The meters are declared after the graph and so destroyed before it; the graph has to forget
    // them first.
    graph.clearMeters();
    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}

TEST (GraphProcessorDevice, AdaptsToChannelCountsAndBlockSizesOtherThanTheDevicesOwn)
{
    struct Layout { int ins, outs; };
    // Each device is started with its own counts, and the callbacks then bring other ones. With 5
    // devices, 4 input counts, 4 output counts and 3 lengths, 240 combinations run.
    const Layout deviceLayouts[] = { { 2, 2 }, { 0, 2 }, { 2, 0 }, { 0, 0 }, { 1, 3 } };
    const int callbackCounts[] = { 0, 1, 2, 4 };
    constexpr int block = 64;

    for (auto d : deviceLayouts)
    {
        HalvingProcessor graph;
        GraphProcessor player;
        TestDevice device (d.ins, d.outs, 48000.0, block);
        player.setProcessor (&graph);
        player.audioDeviceAboutToStart (&device);

        // The lengths are the prepared 64, a single sample, and 150, which is two blocks of 64 and
        // a rest of 22.
        for (auto numIns : callbackCounts)
            for (auto numOuts : callbackCounts)
                for (auto numSamples : { block, 1, 2 * block + 22 })
                {
                    SCOPED_TRACE (juce::String::formatted ("device %d/%d, callback %d/%d, %d samples",
                                                           d.ins, d.outs, numIns, numOuts, numSamples).toStdString());
                    DeviceBuffers io (numIns, numOuts, numSamples);
                    io.run (player, numSamples);

                    for (int c = 0; c < numOuts; ++c)
                    {
                        // A channel is heard only if the device has it on both sides and the
                        // callback brings it as an input. With device 1/3 and callback 2/4,
                        // channel 0 gives 0.05 and channels 1 to 3 must be overwritten with
                        // silence. Checking the last sample too covers the end of a long callback.
                        const auto heard = c < d.outs && c < d.ins && c < numIns ? 0.5f * DeviceBuffers::inputValue (c) : 0.0f;
                        EXPECT_FLOAT_EQ (io.outputs[(size_t) c].front(), heard) << "channel " << c;
                        EXPECT_FLOAT_EQ (io.outputs[(size_t) c].back(), heard) << "channel " << c;
                    }
                }

        player.audioDeviceStopped();
        player.setProcessor (nullptr);
    }
}

TEST (GraphProcessorDevice, MismatchedBlocksAllocateNothing)
{
    HalvingProcessor graph;
    GraphProcessor player;
    TestDevice device (2, 2, 48000.0, 64);
    player.setProcessor (&graph);
    player.audioDeviceAboutToStart (&device);

    // The buffers allocate, so they are built before counting starts; the warm-up run likewise
    // keeps first-time allocations out of the count.
    DeviceBuffers matching (2, 2, 64), wider (4, 4, 200), narrower (1, 1, 64), none (0, 0, 64);
    matching.run (player, 64);   // warm up

    AllocationCounter::reset();
    {
        // Counting ends with this scope, before the EXPECT below. The rounds switch between
        // matching, larger, smaller and absent channel sets, since a change of shape is where a
        // buffer might be resized.
        AllocationCounter::ScopedCounting counting;

        for (int i = 0; i < 20; ++i)
        {
            matching.run (player, 64);
            wider.run (player, 200);
            narrower.run (player, 64);
            none.run (player, 64);
        }
    }

    EXPECT_EQ (AllocationCounter::getCount(), 0);
    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}

// Two players cover the two missing halves: a graph whose device never started, and a started
// device without a graph. The outputs begin at 9.0, so a zero shows that the callback wrote
// silence rather than just returning.
TEST (GraphProcessorDevice, IsSilentBeforeTheDeviceStartsAndWithoutAGraph)
{
    {
        HalvingProcessor graph;
        GraphProcessor player;
        player.setProcessor (&graph);
        DeviceBuffers io (2, 2, 32);
        io.run (player, 32);
        EXPECT_FLOAT_EQ (io.outputs[0][0], 0.0f);
        EXPECT_FLOAT_EQ (io.outputs[1][31], 0.0f);
        EXPECT_TRUE (graph.positions.empty());
        player.setProcessor (nullptr);
    }
    {
        GraphProcessor player;
        TestDevice device (2, 2, 48000.0, 32);
        player.audioDeviceAboutToStart (&device);
        DeviceBuffers io (2, 2, 32);
        io.run (player, 32);
        EXPECT_FLOAT_EQ (io.outputs[0][0], 0.0f);
        EXPECT_FLOAT_EQ (io.outputs[1][31], 0.0f);
        player.audioDeviceStopped();
    }
}

TEST (GraphProcessorDevice, PositionMovesOnAfterEachBlockOnlyWhilePlaying)
{
    HalvingProcessor graph;
    GraphProcessor player;
    TestDevice device (2, 2, 48000.0, 480);
    player.setProcessor (&graph);
    player.audioDeviceAboutToStart (&device);
    // HalvingProcessor notes positions only through a play head, so it is given the player here.
    // The graph outlives the player, which is why the pointer is taken back at the end.
    graph.setPlayHead (&player);
    player.setSampleRate (48000.0);

    DeviceBuffers io (2, 2, 480);
    // The stopped block is recorded too, at position 0. That is why 200 playing blocks give 201
    // entries and entry n holds (n - 1) * 480: entry 2 is 480 and entry 200 is 95520.
    io.run (player, 480);
    EXPECT_EQ (player.getSamplePosition(), 0);   // stopped

    player.play();

    for (int i = 0; i < 200; ++i)
        io.run (player, 480);

    ASSERT_EQ (graph.positions.size(), 201u);
    EXPECT_EQ (graph.positions[1], 0);           // the block reads its first sample's position
    EXPECT_EQ (graph.positions[2], 480);
    EXPECT_EQ (graph.positions[200], 199 * 480);

    // 200 * 480 samples at 48000 Hz are 2 s, or 4 quarter notes at 120 BPM. At 60 BPM the same
    // position reads as 2 quarter notes: the musical position follows from the samples and the
    // present tempo and is not summed up block by block.
    auto pos = positionOf (player);
    EXPECT_EQ (pos.getTimeInSamples().orFallback (0), 96000);
    EXPECT_DOUBLE_EQ (pos.getTimeInSeconds().orFallback (0), 2.0);
    EXPECT_DOUBLE_EQ (pos.getPpqPosition().orFallback (0), 4.0);
    EXPECT_TRUE (pos.getIsPlaying());

    player.setTempo (60.0);
    EXPECT_DOUBLE_EQ (positionOf (player).getPpqPosition().orFallback (0), 2.0);

    player.stop();
    io.run (player, 480);
    EXPECT_EQ (player.getSamplePosition(), 96000);

    graph.setPlayHead (nullptr);
    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}

// A device that hands over more than the graph was prepared for gets it rendered in pieces.
// Each piece is played in its own time: a tempo-synced plug-in reads the position of the
// piece's first sample, and each message of the callback comes in the piece and at the
// sample where it falls, as it would in one long block.
TEST (GraphProcessorDevice, EachPieceOfALongCallbackReadsItsOwnPositionAndGetsTheMidiThatFallsInIt)
{
    // 1024 / 256 gives four pieces to a callback, so the two callbacks leave eight recorded
    // blocks.
    constexpr int prepared = 256, callback = 1024;
    BlockRecorder graph;
    GraphProcessor player;
    TestDevice device (2, 2, 48000.0, prepared);
    player.setProcessor (&graph);
    player.audioDeviceAboutToStart (&device);
    graph.setPlayHead (&player);
    player.setSampleRate (48000.0);
    player.play();

    // A collector of the test's own, given the same messages at the same moments, says
    // where the player's collector spreads them over the callback (to a sample or two).
    juce::MidiMessageCollector reference;
    reference.reset (48000.0);
    juce::MidiBuffer expected;

    DeviceBuffers io (2, 2, callback);
    // Both collectors place messages by the time since their last removal. Emptying them one right
    // after the other gives them nearly the same starting time for the notes that follow.
    reference.removeNextBlockOfMessages (expected, callback);
    io.run (player, callback);

    for (int k = 0; k < 6; ++k)
    {
        // The pauses spread the notes over time, so that they can land in different pieces. The
        // collector needs time stamps in seconds on JUCE's millisecond counter, hence the factor
        // 0.001, and both collectors get the very same message.
        std::this_thread::sleep_for (std::chrono::milliseconds (4));
        const auto m = juce::MidiMessage::noteOn (1, 60 + k, (juce::uint8) 100)
                           .withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        player.getMidiMessageCollector().addMessageToQueue (m);
        reference.addMessageToQueue (m);
    }

    // removeNextBlockOfMessages() adds to the buffer it is given, so whatever the first removal
    // left there has to go.
    expected.clear();
    reference.removeNextBlockOfMessages (expected, callback);
    io.run (player, callback);

    ASSERT_EQ (graph.blocks.size(), 8u);

    for (size_t i = 0; i < graph.blocks.size(); ++i)
    {
        // Block 5, for example, is the second piece of the second callback and must start at 1280.
        EXPECT_EQ (graph.blocks[i].numSamples, prepared) << "piece " << i;
        EXPECT_EQ (graph.blocks[i].position, (juce::int64) i * prepared) << "piece " << i;
    }

    EXPECT_EQ (player.getSamplePosition(), 2 * callback);

    const auto seen = graph.notesInTime();
    // A note lost or played twice is caught here, and the equal counts keep seen[k] in range
    // during the walk below.
    ASSERT_EQ (seen.size(), (size_t) expected.getNumEvents());

    size_t k = 0;

    for (const auto m : expected)
    {
        SCOPED_TRACE ("note " + std::to_string (m.getMessage().getNoteNumber()));
        EXPECT_EQ (seen[k].first, m.getMessage().getNoteNumber());
        // The expected samples count from the start of the second callback, hence the added 1024.
        // The two collectors are read a moment apart, for which 3 samples, about 0.06 ms, are
        // allowed.
        EXPECT_NEAR ((double) seen[k].second, (double) (callback + m.samplePosition), 3.0);
        ++k;
    }

    // Spread over the callback's 21 ms, not squeezed into its first piece.
    ASSERT_FALSE (seen.empty());
    // 1024 + 512 is where the third piece of the second callback begins.
    EXPECT_GE (seen.back().second, callback + prepared * 2);

    graph.setPlayHead (nullptr);
    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}

// A MIDI input node gathers its port's messages by arrival: over a long callback rendered
// in pieces they are spread once over the whole callback, so a message that came just
// before the callback is played near its end, once, and not at the end of its first piece.
TEST (GraphProcessorDevice, AMidiInputSpreadsItsMessagesOverTheWholeOfALongCallback)
{
    constexpr int prepared = 256, callback = 1024;
    GraphTest::ScopedThreadSettings ownQueue (false, -1);
    AudioProcessorGraphMultiThreaded graph;
    GraphProcessor player;
    graph.setPlayHead (&player);

    // The graph takes ownership through the unique_ptrs below; the raw pointers are for sending
    // and reading while the graph lives.
    auto* input = new MidiInputDevice (MidiDeviceProcessor::noPort);
    auto* recorder = new BlockRecorder();
    graph.addNode (std::unique_ptr<juce::AudioProcessor> (input), 10);
    graph.addNode (std::unique_ptr<juce::AudioProcessor> (recorder), 11);
    ASSERT_TRUE (graph.addConnection (10, AudioProcessorGraphMultiThreaded::midiChannelIndex,
                                      11, AudioProcessorGraphMultiThreaded::midiChannelIndex));

    TestDevice device (0, 2, 48000.0, prepared);
    player.setProcessor (&graph);
    player.audioDeviceAboutToStart (&device);
    graph.startWorkerThreads();
    player.play();

    DeviceBuffers io (0, 2, callback);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // This callback uses up the time since the last round, so the note sent next arrives just
        // before the following callback. Clearing the recorder then leaves only that callback's
        // four pieces to check.
        io.run (player, callback);
        recorder->blocks.clear();

        input->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 70 + round, (juce::uint8) 100));
        io.run (player, callback);

        ASSERT_EQ (recorder->blocks.size(), 4u);
        const auto seen = recorder->notesInTime();
        ASSERT_EQ (seen.size(), 1u) << "once";
        EXPECT_EQ (seen[0].first, 70 + round);

        // The transport runs on through the rounds, so the start is 1024, 3072 and 5120 in turn,
        // and the note is measured from there. An offset of 768 or more lies in the fourth piece.
        const auto start = recorder->blocks.front().position;
        EXPECT_GE (seen[0].second - start, callback - prepared) << "in the last piece";

        for (size_t i = 0; i < recorder->blocks.size(); ++i)
            EXPECT_EQ (recorder->blocks[i].position, start + (juce::int64) i * prepared);
    }

    player.audioDeviceStopped();
    player.setProcessor (nullptr);
    graph.setPlayHead (nullptr);
}

//==============================================================================
TEST (GraphProcessorPlayHead, ReportsDefaultsBeforeAnyDevice)
{
    // The fallbacks below differ from the expected values, such as -1 against 0 or 0/0 against
    // 4/4, so a field that is not set fails instead of passing by accident.
    GraphProcessor player;
    auto pos = positionOf (player);

    EXPECT_DOUBLE_EQ (pos.getBpm().orFallback (0), 120.0);
    auto sig = pos.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature { 0, 0 });
    EXPECT_EQ (sig.numerator, 4);
    EXPECT_EQ (sig.denominator, 4);
    EXPECT_EQ (pos.getTimeInSamples().orFallback (-1), 0);
    EXPECT_DOUBLE_EQ (pos.getTimeInSeconds().orFallback (-1), 0.0);
    EXPECT_DOUBLE_EQ (pos.getPpqPosition().orFallback (-1), 0.0);
    EXPECT_DOUBLE_EQ (pos.getPpqPositionOfLastBarStart().orFallback (-1), 0.0);
    EXPECT_DOUBLE_EQ (pos.getEditOriginTime().orFallback (-1), 0.0);
    EXPECT_FALSE (pos.getIsPlaying());
    EXPECT_FALSE (pos.getIsRecording());
    EXPECT_FALSE (pos.getIsLooping());
    auto loop = pos.getLoopPoints().orFallback (juce::AudioPlayHead::LoopPoints { -1.0, -1.0 });
    EXPECT_DOUBLE_EQ (loop.ppqStart, 0.0);
    EXPECT_DOUBLE_EQ (loop.ppqEnd, 0.0);
    ASSERT_TRUE (pos.getFrameRate().hasValue());
    EXPECT_EQ (pos.getFrameRate()->getType(), juce::AudioPlayHead::fpsUnknown);

    EXPECT_DOUBLE_EQ (player.getSampleRate(), 44100.0);
    moveTo (player, 44100);
    EXPECT_DOUBLE_EQ (player.getTimeInSeconds(), 1.0);
}

TEST (GraphProcessorPlayHead, GivesSecondsAndQuarterNotesAtEachRateAndTempo)
{
    struct Case { double rate, bpm; int samples; double seconds, ppq; };

    // Seconds are samples / rate and quarter notes are seconds * bpm / 60: 48000 samples at 96000
    // Hz are 0.5 s, which at 90 BPM is 0.75. The last row checks that position 0 stays 0 at an odd
    // rate and tempo.
    for (auto c : { Case { 48000.0, 120.0, 96000, 2.0, 4.0 },
                    Case { 48000.0, 60.0, 96000, 2.0, 2.0 },
                    Case { 44100.0, 120.0, 44100, 1.0, 2.0 },
                    Case { 96000.0, 90.0, 48000, 0.5, 0.75 },
                    Case { 44100.0, 140.0, 22050, 0.5, 140.0 / 120.0 },
                    Case { 88200.0, 174.5, 0, 0.0, 0.0 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bpm) + " BPM, " + juce::String (c.samples));
        GraphProcessor player;
        player.setSampleRate (c.rate);
        player.setTempo (c.bpm);
        moveTo (player, c.samples);

        auto pos = positionOf (player);
        EXPECT_EQ (pos.getTimeInSamples().orFallback (-1), c.samples);
        EXPECT_DOUBLE_EQ (pos.getTimeInSeconds().orFallback (-1), c.seconds);
        EXPECT_DOUBLE_EQ (pos.getPpqPosition().orFallback (-1), c.ppq);
        EXPECT_DOUBLE_EQ (pos.getBpm().orFallback (-1), c.bpm);
        EXPECT_DOUBLE_EQ (player.getTimeInSeconds(), c.seconds);
    }
}

TEST (GraphProcessorPlayHead, ReportsTheStartOfTheBarHoldingThePosition)
{
    // At 48000 Hz and 120 BPM a quarter note is 24000 samples.
    struct Case { int numerator, denominator; double ppq, lastBarStart; };

    // A bar lasts numerator * 4 / denominator quarter notes, and its start is the largest multiple
    // of that not above the position. 7/8 has bars of 3.5, so 4.0 lies in the bar from 3.5; 2/2
    // has bars of 4, so 3.5 is still in the bar from 0. A position on a bar line, such as 8.0 in
    // 4/4, belongs to the bar it begins.
    for (auto c : { Case { 4, 4, 5.5, 4.0 }, Case { 4, 4, 3.75, 0.0 }, Case { 4, 4, 8.0, 8.0 },
                    Case { 3, 4, 7.5, 6.0 }, Case { 6, 8, 7.0, 6.0 }, Case { 7, 8, 4.0, 3.5 },
                    Case { 5, 4, 12.0, 10.0 }, Case { 2, 2, 4.0, 4.0 }, Case { 2, 2, 3.5, 0.0 } })
    {
        SCOPED_TRACE (juce::String (c.numerator) + "/" + juce::String (c.denominator) + " at " + juce::String (c.ppq));
        GraphProcessor player;
        player.setSampleRate (48000.0);
        player.setTempoAndTimeSignature (120.0, c.numerator, c.denominator);
        moveTo (player, (int) (c.ppq * 24000.0));

        auto pos = positionOf (player);
        EXPECT_DOUBLE_EQ (pos.getPpqPosition().orFallback (-1), c.ppq);
        EXPECT_DOUBLE_EQ (pos.getPpqPositionOfLastBarStart().orFallback (-1), c.lastBarStart);
    }
}

TEST (GraphProcessorPlayHead, RewindsToZeroOrToTheClockOffsetAndNeverLoops)
{
    struct Case { bool sync; int offset; juce::int64 expected; };

    // The offset counts only with sync on; without it a stored 1000 is ignored both when the
    // switch is set and at the rewind.
    for (auto c : { Case { false, 0, 0 }, Case { false, 1000, 0 }, Case { true, 1000, 1000 }, Case { true, 0, 0 } })
    {
        SCOPED_TRACE (juce::String (c.sync ? "sync on, offset " : "sync off, offset ") + juce::String (c.offset));
        HalvingProcessor graph;
        GraphProcessor player;
        TestDevice device (1, 1, 48000.0, 256);
        player.setProcessor (&graph);
        player.audioDeviceAboutToStart (&device);

        player.setMidiClockOffset (c.offset);
        player.setMidiClockSync (c.sync);
        EXPECT_EQ (player.getSamplePosition(), c.sync ? c.offset : 0);   // switching sync on jumps to the offset

        player.play();
        DeviceBuffers io (1, 1, 256);
        for (int i = 0; i < 10; ++i)
            io.run (player, 256);

        // Ten blocks of 256 are 2560 samples. The position has to have moved on, or the rewind
        // below would show nothing.
        EXPECT_EQ (player.getSamplePosition(), (c.sync ? c.offset : 0) + 2560);

        player.rewind();
        EXPECT_EQ (player.getSamplePosition(), c.expected);
        EXPECT_TRUE (player.isPlaying());   // a rewind keeps the transport running

        auto pos = positionOf (player);
        EXPECT_FALSE (pos.getIsLooping());
        EXPECT_DOUBLE_EQ (pos.getLoopPoints().orFallback (juce::AudioPlayHead::LoopPoints { -1.0, -1.0 }).ppqEnd, 0.0);

        player.audioDeviceStopped();
        player.setProcessor (nullptr);
    }
}

//==============================================================================
TEST (GraphProcessorTempo, RefusesValuesThatAreNotPositiveButAlwaysAnnounces)
{
    GraphProcessor player;
    ChangeCounter changes (player);

    struct Case { const char* what; std::function<void()> call; double tempo; int numerator, denominator; };
    // The rows run in order on one player, so each expects what the rows before it left. In
    // setTempoAndTimeSignature() a bad tempo refuses the whole call, so 0 in 3/4 keeps 90 in 7/8.
    // A bad numerator or denominator is skipped by itself, so 100 in 3/0 sets the tempo and the 3
    // and keeps the 8.
    const Case cases[] = {
        { "tempo 0",           [&] { player.setTempo (0.0); },                     120.0, 4, 4 },
        { "tempo -5",          [&] { player.setTempo (-5.0); },                    120.0, 4, 4 },
        { "tempo NaN",         [&] { player.setTempo (std::nan ("")); },           120.0, 4, 4 },
        { "tempo infinite",    [&] { player.setTempo (HUGE_VAL); },                120.0, 4, 4 },
        { "tempo 90",          [&] { player.setTempo (90.0); },                    90.0, 4, 4 },
        { "numerator 0",       [&] { player.setTimeSigNumerator (0); },            90.0, 4, 4 },
        { "numerator 7",       [&] { player.setTimeSigNumerator (7); },            90.0, 7, 4 },
        { "denominator 0",     [&] { player.setTimeSigDenominator (0); },          90.0, 7, 4 },
        { "denominator -8",    [&] { player.setTimeSigDenominator (-8); },         90.0, 7, 4 },
        { "denominator 8",     [&] { player.setTimeSigDenominator (8); },          90.0, 7, 8 },
        { "all, tempo 0",      [&] { player.setTempoAndTimeSignature (0.0, 3, 4); }, 90.0, 7, 8 },
        { "all, 100 in 3/0",   [&] { player.setTempoAndTimeSignature (100.0, 3, 0); }, 100.0, 3, 8 },
        { "all, 110 in 0/2",   [&] { player.setTempoAndTimeSignature (110.0, 0, 2); }, 110.0, 3, 2 },
        { "all, 115 in -1/-1", [&] { player.setTempoAndTimeSignature (115.0, -1, -1); }, 115.0, 3, 2 },
        { "all, 130 in 6/8",   [&] { player.setTempoAndTimeSignature (130.0, 6, 8); }, 130.0, 6, 8 },
    };

    changes.take();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.call();
        // One delivery is expected for refused values too: listeners hear of the call although
        // nothing changed.
        EXPECT_EQ (changes.take(), 1);
        EXPECT_DOUBLE_EQ (player.getTempo(), c.tempo);
        EXPECT_EQ (player.getTimeSigNumerator(), c.numerator);
        EXPECT_EQ (player.getTimeSigDenominator(), c.denominator);

        auto sig = positionOf (player).getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature { 0, 0 });
        EXPECT_EQ (sig.numerator, c.numerator);
        EXPECT_EQ (sig.denominator, c.denominator);
        EXPECT_GT (sig.denominator, 0);
    }
}

TEST (GraphProcessorTempo, TransportChangesAreAnnounced)
{
    GraphProcessor player;
    ChangeCounter changes (player);
    // Clears anything still pending, so that the counts below belong to the calls before them.
    changes.take();

    player.play();
    EXPECT_EQ (changes.take(), 1);
    EXPECT_TRUE (player.isPlaying());
    player.rewind();
    EXPECT_EQ (changes.take(), 1);
    player.stop();
    EXPECT_EQ (changes.take(), 1);
    EXPECT_FALSE (player.isPlaying());
    player.setMidiClockSync (true);
    EXPECT_EQ (changes.take(), 1);
}

//==============================================================================
TEST (GraphProcessorTapTempo, AveragesTheLastTapsAsTheSettingSays)
{
    struct Case { juce::var maxTaps; std::vector<double> tapTimes; std::vector<double> results; double tempo; };
    // The results average tempos, not intervals, and the setting limits how many intervals count.
    // With 4, the sixth tap sees 500, 500, 400 and 400 ms, so 120, 120, 150 and 150 BPM give 135;
    // the mean interval of 450 ms would give 133.3. With 1 the newest interval decides alone: 250
    // ms is 240 BPM. The unset case gives the same results as 4 for the same taps.
    const Case cases[] = {
        { {},  { 0, 500, 1000, 1500, 1900 }, { 0, 120, 120, 120, 127.5 }, 127.5 },
        { 4,   { 0, 500, 1000, 1500, 1900, 2300 }, { 0, 120, 120, 120, 127.5, 135 }, 135 },
        { 2,   { 0, 500, 1000, 1400 },       { 0, 120, 120, 135 },         135 },
        { 1,   { 0, 500, 750 },              { 0, 120, 240 },              240 },
        { 8,   { 0, 400, 800, 1300 },        { 0, 150, 150, 140 },         140 },
        // Fewer than one tap reads as one: the newest interval alone.
        { 0,   { 0, 500, 750 },              { 0, 120, 240 },              240 },
        { -3,  { 0, 500 },                   { 0, 120 },                   120 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("MaxTapCount " + (c.maxTaps.isVoid() ? juce::String ("unset") : c.maxTaps.toString()));
        ScopedSetting setting (IDs::MaxTapCount, c.maxTaps);
        TestClock clock;
        GraphProcessor player (clock.get());
        // No row expects 100, so the final check shows that the taps set the tempo.
        player.setTempo (100.0);

        for (size_t i = 0; i < c.tapTimes.size(); ++i)
        {
            clock.now = 10000.0 + c.tapTimes[i];
            EXPECT_DOUBLE_EQ (player.tapTempo(), c.results[i]) << "tap " << i;
        }

        EXPECT_DOUBLE_EQ (player.getTempo(), c.tempo);
    }
}

TEST (GraphProcessorTapTempo, ARunEndsAfterTheResetTime)
{
    ScopedSetting setting (IDs::MaxTapCount, {});
    TestClock clock;
    GraphProcessor player (clock.get());
    ChangeCounter changes (player);

    EXPECT_FALSE (player.isTapping());
    EXPECT_DOUBLE_EQ (player.tapTempo(), 0.0);   // the first tap only starts the run
    EXPECT_DOUBLE_EQ (player.getTempo(), 120.0);
    EXPECT_TRUE (player.isTapping());
    EXPECT_TRUE (player.isTimerRunning());
    EXPECT_EQ (player.getTimerInterval(), player.getResetTimeMs());
    EXPECT_EQ (player.getResetTimeMs(), 2000);

    clock.now = clock.now + 400.0;
    EXPECT_DOUBLE_EQ (player.tapTempo(), 150.0);
    EXPECT_DOUBLE_EQ (player.getTempo(), 150.0);
    EXPECT_TRUE (player.isTimerRunning());       // restarted by every tap
    changes.take();

    // Calling the timer's function directly needs neither a message loop nor a wait of two
    // seconds. It ends the run but leaves the tapped tempo readable.
    clock.now = clock.now + 2000.0;
    player.timerCallback();                      // what the timer does 2000 ms after the last tap
    EXPECT_FALSE (player.isTapping());
    EXPECT_FALSE (player.isTimerRunning());
    EXPECT_EQ (changes.take(), 1);
    EXPECT_DOUBLE_EQ (player.getTappedTempo(), 150.0);

    EXPECT_DOUBLE_EQ (player.tapTempo(), 0.0);   // a first tap again
    // 500 ms is 120 BPM. Had the old run's 150 still counted, the average would be 135.
    clock.now = clock.now + 500.0;
    EXPECT_DOUBLE_EQ (player.tapTempo(), 120.0); // the old run's taps are gone
    // The taps above started the timer again.
    player.stopTimer();
}

//==============================================================================
TEST (GraphProcessorMidiClock, FollowsTheClockTempo)
{
    // Each measurement is six ticks; its span in ms gives 15000 / span BPM.
    struct Case { const char* what; bool averaging; bool primeAt120; std::vector<double> spans; std::vector<double> tempos; };
    // Without averaging the tempo is the plain 15000 / span, fractions included. With averaging,
    // an unprimed player takes its first measurement at once, while a primed one moves from 120
    // towards 125 in whole numbers. A jump to 140 is then taken over directly, whereas 126
    // followed by 117 stays blended with the history.
    const Case cases[] = {
        { "raw, steady 125",              false, false, { 120, 120, 120 },        { 125, 125, 125 } },
        { "raw, unrounded",               false, false, { 125, 130 },             { 120, 15000.0 / 130.0 } },
        { "averaged, first clears seeds", true,  false, { 120 },                  { 125 } },
        { "averaged, climbs from seeds",  true,  true,  { 120, 120, 120, 120, 15000.0 / 140.0 },
                                                        { 121, 121, 122, 122, 140 } },
        { "averaged, small steps average", true, true,  { 15000.0 / 126.0, 15000.0 / 117.0 }, { 121, 120 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestClock clock;
        GraphProcessor player (clock.get());
        player.setMidiClockAveraging (c.averaging);
        player.setMidiClockSync (true);

        if (c.primeAt120)
        {
            // Priming measures 120 once and then switches sync on again, which fills the history
            // anew. The row's own spans thus meet a player that has already measured a tempo.
            sendFirstTick (player);
            sendMeasurement (player, clock, 125.0);
            ASSERT_DOUBLE_EQ (player.getTempo(), 120.0);
            player.setMidiClockSync (true);   // reseeds ten values of 120
            ASSERT_EQ (player.getClockTempoHistory().size(), 10);
        }

        sendFirstTick (player);

        for (size_t i = 0; i < c.spans.size(); ++i)
        {
            sendMeasurement (player, clock, c.spans[i]);
            // Spans are cut into sixths and added to a large clock value, so the last digits of
            // the result can differ.
            EXPECT_NEAR (player.getTempo(), c.tempos[i], 1e-9) << "measurement " << i;
        }
    }
}

TEST (GraphProcessorMidiClock, KeepsAtMost21Measurements)
{
    TestClock clock;
    GraphProcessor player (clock.get());
    player.setMidiClockAveraging (true);
    player.setMidiClockSync (true);
    sendFirstTick (player);

    for (int i = 0; i < 50; ++i)
    {
        // The two spans stand for 120 and 124 BPM, close enough together for the history to go on
        // growing. 50 measurements are more than twice the limit, so old ones must be dropped.
        sendMeasurement (player, clock, i % 2 == 0 ? 125.0 : 15000.0 / 124.0);
        EXPECT_LE (player.getClockTempoHistory().size(), GraphProcessor::maxClockHistory);
    }

    EXPECT_EQ (player.getClockTempoHistory().size(), 21);
    EXPECT_DOUBLE_EQ (player.getTempo(), 122.0);   // 11 × 120 and 10 × 124 (or the reverse) round to 122
}

TEST (GraphProcessorMidiClock, StartContinueAndStopDriveTheTransport)
{
    struct Case { juce::MidiMessage message; bool playing; juce::int64 position; };
    // The offset of 500 and two blocks of 100 put the transport at 700. Start and Continue set it
    // running from there without moving it; Stop returns it to the offset.
    const Case cases[] = {
        { juce::MidiMessage::midiStart(),    true,  700 },
        { juce::MidiMessage::midiContinue(), true,  700 },
        { juce::MidiMessage::midiStop(),     false, 500 },   // stop, then rewind to the offset
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.message.getDescription().toStdString());
        GraphProcessor player;
        player.setMidiClockOffset (500);
        player.setMidiClockSync (true);

        HalvingProcessor graph;
        TestDevice device (0, 1, 48000.0, 100);
        player.setProcessor (&graph);
        player.audioDeviceAboutToStart (&device);
        DeviceBuffers io (0, 1, 100);
        player.play();
        io.run (player, 100);
        io.run (player, 100);
        // The transport has to be in the opposite state first: running for Stop, halted for Start
        // and Continue. Otherwise isPlaying() would give the expected answer without the message
        // doing anything.
        if (c.message.isMidiStop())
            EXPECT_TRUE (player.isPlaying());
        else
            player.stop();

        player.handleIncomingMidiMessage ((MidiInputDevice*) nullptr, c.message);
        EXPECT_EQ (player.isPlaying(), c.playing);
        EXPECT_EQ (player.getSamplePosition(), c.position);

        player.audioDeviceStopped();
        // graph and device are declared after the player here and so destroyed before it, which
        // makes it necessary to take the processor away first.
        player.setProcessor (nullptr);
    }
}

TEST (GraphProcessorMidiClock, StartBeginsANewMeasurement)
{
    TestClock clock;
    GraphProcessor player (clock.get());
    player.setMidiClockSync (true);

    sendFirstTick (player);
    for (int i = 1; i <= 3; ++i)     // half a measurement ...
    {
        clock.now = clock.now + 20.0;
        sendFirstTick (player);
    }

    // If Start did not discard the four ticks so far, the second tick of sendMeasurement() would
    // complete six intervals of 60 + 5000 + 40 ms, and the tempo would come out near 3 BPM.
    clock.now = clock.now + 5000.0;  // ... then a long pause and Start
    player.handleIncomingMidiMessage ((MidiInputDevice*) nullptr, juce::MidiMessage::midiStart());
    sendFirstTick (player);
    sendMeasurement (player, clock, 120.0);
    EXPECT_DOUBLE_EQ (player.getTempo(), 125.0);
    EXPECT_TRUE (player.isPlaying());
}

TEST (GraphProcessorMidiClock, IgnoresEverythingWhileSyncIsOffAndOtherMessagesAlways)
{
    TestClock clock;
    GraphProcessor player (clock.get());
    player.setMidiClockOffset (300);

    auto send = [&] (const juce::MidiMessage& m) { player.handleIncomingMidiMessage ((MidiInputDevice*) nullptr, m); };

    send (juce::MidiMessage::midiStart());
    EXPECT_FALSE (player.isPlaying());
    sendFirstTick (player);
    // 100 ms would be 150 BPM if the ticks counted. A Stop that counted would halt the player and
    // move it to 300.
    sendMeasurement (player, clock, 100.0);
    EXPECT_DOUBLE_EQ (player.getTempo(), 120.0);
    player.play();
    send (juce::MidiMessage::midiStop());
    EXPECT_TRUE (player.isPlaying());
    EXPECT_EQ (player.getSamplePosition(), 0);

    player.stop();
    player.setMidiClockSync (true);
    // Switching sync on has put the position at 300. The list includes messages close to transport
    // commands: a song position that must not move it and a machine-control play that must not
    // start it.
    for (auto& m : { juce::MidiMessage::songPositionPointer (64), juce::MidiMessage::noteOn (1, 60, 0.5f),
                     juce::MidiMessage::controllerEvent (1, 7, 100), juce::MidiMessage::midiMachineControlCommand (juce::MidiMessage::mmc_play) })
        send (m);

    EXPECT_FALSE (player.isPlaying());
    EXPECT_DOUBLE_EQ (player.getTempo(), 120.0);
    EXPECT_EQ (player.getSamplePosition(), 300);
}

TEST (GraphProcessorMidiClock, FollowsTheChosenInputNodeOnly)
{
    TestClock clock;
    GraphProcessor player (clock.get());
    MidiInputDevice first (-1), second (-1);
    player.setMidiClockSync (true);

    // The arguments are the node to stop listening to, the node to listen to and the id to keep,
    // which is stored as given.
    player.setMidiClockDevice (nullptr, &first, 10);
    EXPECT_EQ (player.getMidiClockDevice(), 10);
    first.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiStart());
    EXPECT_TRUE (player.isPlaying());

    player.setMidiClockDevice (&first, &second, 11);
    EXPECT_EQ (player.getMidiClockDevice(), 11);
    first.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiStop());
    EXPECT_TRUE (player.isPlaying());                // no longer listening there
    second.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiStop());
    EXPECT_FALSE (player.isPlaying());

    player.setMidiClockDevice (&second, nullptr, 42); // an id without a node: stored, detached
    EXPECT_EQ (player.getMidiClockDevice(), 42);
    EXPECT_FALSE (second.hasMidiListener (&player));
}

TEST (GraphProcessorMidiClockStress, HistoryResetsFromTheMessageThreadNeverMeetAHalfWrittenHistory)
{
    std::atomic<double> midiTime { 10000.0 };
    GraphProcessor player ([&] { return midiTime.load(); });
    player.setMidiClockAveraging (true);
    player.setMidiClockSync (true);

    std::atomic<bool> done { false };
    // Ticks 20 ms apart give 120 ms for six, so 125 is the one tempo measured. Each 500th message
    // is a Continue in place of a tick. It has to begin a new measurement, or the gap would make a
    // span of 140 ms and about 107 BPM, which the checks below refuse.
    std::thread midiThread ([&]
    {
        for (int i = 0; i < 30000; ++i)
        {
            midiTime = midiTime.load() + 20.0;   // 125 BPM
            player.handleIncomingMidiMessage ((MidiInputDevice*) nullptr,
                                              i % 500 == 0 ? juce::MidiMessage::midiContinue()
                                                           : juce::MidiMessage::midiClock());
        }

        done = true;
    });

    int rounds = 0;

    // Runs while the MIDI thread does, with a cap on the rounds. Two rounds in three clear the
    // history and the third seeds it again, so the other thread meets it both empty and filled.
    while (! done.load() && rounds < 200000)
    {
        ++rounds;

        if (rounds % 3 == 0)
            player.setMidiClockSync (true);
        else
            player.clearClockTempoHistory();

        auto history = player.getClockTempoHistory();
        ASSERT_LE (history.size(), GraphProcessor::maxClockHistory);

        // 120 comes from the seeds and 125 from the ticks; another value would mean that an entry
        // was read while it was being written. The tempo may lie in between, as an average of the
        // two.
        for (auto v : history)
            ASSERT_TRUE (v == 120.0 || v == 125.0) << v;

        const auto t = player.getTempo();
        ASSERT_TRUE (t >= 120.0 && t <= 125.0) << t;
    }

    // The thread uses the player, the clock and the flag by reference, so it must have ended
    // before they go out of scope. Change messages still pending are then delivered on this
    // thread.
    midiThread.join();
    player.dispatchPendingMessages();
}

//==============================================================================
TEST (GraphProcessorTempoAndSync, RoundTripsThroughTheProjectStream)
{
    struct State { double tempo; bool playing; int num, den; bool sync; int device; int offset; bool averaging; };

    for (auto s : { State { 120.0, false, 4, 4, false, -1, 0, false },
                    State { 97.5, true, 7, 8, true, 12, 2048, true },
                    State { 60.0, false, 3, 2, false, 0, -64, true },
                    State { 180.25, true, 12, 16, true, 63, 0, false } })
    {
        SCOPED_TRACE (juce::String (s.tempo) + " BPM, device " + juce::String (s.device));
        GraphProcessor saved;
        saved.setTempoAndTimeSignature (s.tempo, s.num, s.den);
        saved.setMidiClockDevice (nullptr, nullptr, s.device);
        saved.setMidiClockOffset (s.offset);
        saved.setMidiClockSync (s.sync);
        saved.setMidiClockAveraging (s.averaging);
        if (s.playing)
            saved.play();

        juce::ValueTree tree (IDs::TempoAndSync);
        saved.saveTempoAndSync (tree);
        // The id is saved as an unsigned 32-bit number: -1 is written as 4294967295 and must come
        // back as -1.
        EXPECT_EQ ((juce::int64) tree[IDs::MidiClockDevice], (juce::int64) (juce::uint32) s.device);

        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        auto loadedTree = juce::ValueTree::readFromData (out.getData(), out.getDataSize());

        GraphProcessor loaded;
        int chosen = -99;
        // With a callback the loaded id is handed to it; without one, as for plain, the player
        // keeps the id itself. No row uses -99, so a callback that is not called shows.
        loaded.loadTempoAndSync (loadedTree, [&] (int id) { chosen = id; });
        EXPECT_EQ (chosen, s.device);

        GraphProcessor plain;
        plain.loadTempoAndSync (loadedTree);

        for (auto* p : { &loaded, &plain })
        {
            EXPECT_DOUBLE_EQ (p->getTempo(), s.tempo);
            EXPECT_EQ (p->isPlaying(), s.playing);
            EXPECT_EQ (p->getTimeSigNumerator(), s.num);
            EXPECT_EQ (p->getTimeSigDenominator(), s.den);
            EXPECT_EQ (p->isMidiClockSync(), s.sync);
            EXPECT_EQ (p->getMidiClockOffset(), s.offset);
            EXPECT_EQ (p->isMidiClockAveraging(), s.averaging);
            // Loading with sync on puts the transport at the loaded offset, 2048 in the second
            // row. With sync off the offset is stored, as with -64, but the position stays 0.
            EXPECT_EQ (p->getSamplePosition(), s.sync ? s.offset : 0);
            // Averaging starts from an empty history after a load, not from the seeds.
            EXPECT_EQ (p->getClockTempoHistory().size(), s.averaging ? 0 : 10);
        }

        EXPECT_EQ (plain.getMidiClockDevice(), s.device);
    }
}

TEST (GraphProcessorTempoAndSync, ReadsMissingPropertiesAsTheirDefaults)
{
    GraphProcessor player;
    // The state starts away from the defaults, and the tree carries only a tempo. The clock
    // device, both switches and the transport then fall to 0 and off, while the time signature
    // stays 3/8.
    player.setTempoAndTimeSignature (130.0, 3, 8);
    player.setMidiClockDevice (nullptr, nullptr, 12);
    player.setMidiClockSync (true);
    player.setMidiClockAveraging (true);
    player.play();

    juce::ValueTree tree (IDs::TempoAndSync);
    tree.setProperty (IDs::Tempo, 90.0, nullptr);
    player.loadTempoAndSync (tree);

    EXPECT_DOUBLE_EQ (player.getTempo(), 90.0);
    EXPECT_EQ (player.getTimeSigNumerator(), 3);
    EXPECT_EQ (player.getTimeSigDenominator(), 8);
    EXPECT_EQ (player.getMidiClockDevice(), 0);
    EXPECT_FALSE (player.isMidiClockSync());
    EXPECT_FALSE (player.isMidiClockAveraging());
    EXPECT_FALSE (player.isPlaying());
}

TEST (GraphProcessorTempoAndSync, IgnoresOtherTreesAndBadSignatures)
{
    GraphProcessor player;
    player.setTempoAndTimeSignature (130.0, 3, 8);

    // A tree of another type and an invalid tree must leave the state alone, even though the first
    // holds a usable tempo.
    juce::ValueTree other ("TempoAndSyncX");
    other.setProperty (IDs::Tempo, 90.0, nullptr);
    player.loadTempoAndSync (other);
    player.loadTempoAndSync ({});
    EXPECT_DOUBLE_EQ (player.getTempo(), 130.0);

    // Here the type is right but the values are not. They are refused as in the setters, and 130
    // in 3/8 stays.
    juce::ValueTree bad (IDs::TempoAndSync);
    bad.setProperty (IDs::Tempo, -1.0, nullptr);
    bad.setProperty (IDs::TimeSigNum, 0, nullptr);
    bad.setProperty (IDs::TimeSigDenum, 0, nullptr);
    player.loadTempoAndSync (bad);
    EXPECT_DOUBLE_EQ (player.getTempo(), 130.0);
    EXPECT_EQ (player.getTimeSigNumerator(), 3);
    EXPECT_EQ (player.getTimeSigDenominator(), 8);
}

TEST (GraphProcessorTempoAndSync, ResetGivesAFreshProjectsState)
{
    GraphProcessor fresh;
    EXPECT_FALSE (fresh.isMidiClockAveraging());   // only a reset turns averaging on

    GraphProcessor player;
    // Moves tempo, signature, offset, sync and transport away from a fresh project's values, so
    // that the checks below see the reset undo each of them.
    player.setTempoAndTimeSignature (90.0, 7, 8);
    player.setMidiClockOffset (1000);
    player.setMidiClockSync (true);
    player.play();
    ChangeCounter changes (player);

    player.resetTempoAndSync();

    EXPECT_GE (changes.take(), 1);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getSamplePosition(), 0);
    EXPECT_FALSE (player.isMidiClockSync());
    EXPECT_DOUBLE_EQ (player.getTempo(), 120.0);
    EXPECT_EQ (player.getTimeSigNumerator(), 4);
    EXPECT_EQ (player.getTimeSigDenominator(), 4);
    EXPECT_EQ (player.getMidiClockOffset(), 0);
    // With averaging on, the history is empty rather than seeded, just as after loading a project
    // that averages.
    EXPECT_TRUE (player.isMidiClockAveraging());
    EXPECT_EQ (player.getClockTempoHistory().size(), 0);
}

TEST (GraphProcessorTempo, TheStoredTempoAndSignatureAreEachTheUsersWhileTheShowsRunMovesThem)
{
    GraphProcessor player;
    player.setTempoAndTimeSignature (100.0, 4, 4);

    // Saves and returns tempo and signature as one string. With inStoredTree a StatePass is in use
    // during the save, and the player then writes the user's values instead of those in force. The
    // optional keeps that use alive until the lambda returns.
    const auto stored = [&player] (bool inStoredTree)
    {
        PluginSnapshot::StatePass pass;
        std::optional<PluginSnapshot::StatePass::Use> use;

        if (inStoredTree)
            use.emplace (pass);

        juce::ValueTree tree (IDs::TempoAndSync);
        player.saveTempoAndSync (tree);
        return juce::String ((double) tree[IDs::Tempo]) + " " + tree[IDs::TimeSigNum].toString() + "/"
             + tree[IDs::TimeSigDenum].toString();
    };

    {
        // Changes made while this object exists count as the show's and not the user's. Two calls
        // in a row check that the remembered 100 is not replaced by the show's own 140.
        const ShowRun::Acting run;
        player.setTempoAndTimeSignature (140.0, 3, 4);
        player.setTempo (150.0);
    }

    EXPECT_EQ (player.getTempo(), 150.0);
    EXPECT_EQ (stored (true), juce::String ("100 4/4"));
    EXPECT_EQ (stored (false), juce::String ("150 3/4"));

    // The user's tempo is the user's; the signature the run moved stays out.
    player.setTempo (90.0);
    EXPECT_EQ (stored (true), juce::String ("90 4/4"));
    EXPECT_EQ (stored (false), juce::String ("90 3/4"));

    // The signature now becomes the user's as well: the saved numerator goes from 4 to 5. The
    // denominator is 4 for user and show alike.
    player.setTimeSigNumerator (5);
    EXPECT_EQ (stored (true), juce::String ("90 5/4"));
}
