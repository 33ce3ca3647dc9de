/*
 * Checks the virtual audio device: what its type offers, how open settles rate, size and channels,
 * and how the device's own thread calls back between start and stop. In each block the tap fills
 * the inputs, the callback renders from them, and the tap then sees the outputs. ConstantTap feeds
 * 0.25 and CountingCallback doubles it, so an output of 0.5 shows that the whole path worked. The
 * test thread reads the results through atomics and waits for counts to be reached.
 */
#include <gtest/gtest.h>

#include "common/TestWait.h"
#include "engine/VirtualAudioDeviceType.h"

#include <array>
#include <atomic>

namespace
{
    /** Counts callbacks and notes what the device handed over. */
    class CountingCallback : public juce::AudioIODeviceCallback
    {
    public:
        void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override
        {
            lastNumIns = numIns;
            lastNumOuts = numOuts;
            lastNumSamples = numSamples;
            hadHostTime = context.hostTimeNs != nullptr;

            // Only the first output is written, and only when there is an input to take it from.
            if (numIns > 0 && numOuts > 0)
                for (int i = 0; i < numSamples; ++i)
                    outs[0][i] = ins[0][i] * 2.0f;

            // Raised last, so a test that sees the count also finds the values above filled in.
            ++callbacks;
        }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            startedRate = device->getCurrentSampleRate();
            ++starts;
        }

        void audioDeviceStopped() override      { ++stops; }

        std::atomic<int> callbacks { 0 }, starts { 0 }, stops { 0 };
        // Starting at -1 keeps "never called" apart from a call with no channels.
        std::atomic<int> lastNumIns { -1 }, lastNumOuts { -1 }, lastNumSamples { -1 };
        std::atomic<bool> hadHostTime { false };
        std::atomic<double> startedRate { 0.0 };
    };

    /** Feeds 0.25 into input 0 and remembers the first output sample. */
    class ConstantTap : public VirtualAudioDeviceType::Device::Tap
    {
    public:
        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            if (numInputs > 0)
                juce::FloatVectorOperations::fill (inputs[0], 0.25f, numSamples);
        }

        void outputsRendered (const float* const* outputs, int numOutputs, int) override
        {
            if (numOutputs > 0)
                lastOutput = outputs[0][0];

            // Counted after lastOutput is stored, so a test that has seen a block can rely on the
            // sample.
            ++blocks;
        }

        std::atomic<float> lastOutput { 0.0f };
        std::atomic<int> blocks { 0 };
    };

    // A channel mask with the lowest n bits set: 3 gives channels 0, 1 and 2.
    juce::BigInteger firstChannels (int n)
    {
        juce::BigInteger b;
        b.setRange (0, n, true);
        return b;
    }
}

TEST (VirtualAudioDevice, TypeOffersNamedDevicesWithTheirChannels)
{
    VirtualAudioDeviceType type;
    EXPECT_EQ (type.getTypeName(), "Virtual");
    EXPECT_FALSE (type.hasSeparateInputsAndOutputs());
    // A device here has both directions, so the input list and the output list are the same.
    EXPECT_EQ (type.getDeviceNames (true), type.getDeviceNames (false));

    struct Case { const char* name; int ins; int outs; };

    for (auto c : { Case { "Virtual Stereo", 2, 2 }, Case { "Virtual 8 Channels", 8, 8 }, Case { "Virtual 32 Channels", 32, 32 },
                    Case { "Virtual 64 Channels", 64, 64 } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (type.getDeviceNames().contains (c.name));

        // The caller owns what createDevice returns.
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice (c.name, {}));
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), c.name);
        EXPECT_EQ (device->getTypeName(), "Virtual");
        EXPECT_EQ (device->getInputChannelNames().size(), c.ins);
        EXPECT_EQ (device->getOutputChannelNames().size(), c.outs);
        EXPECT_EQ (device->getAvailableSampleRates(), (juce::Array<double> { 44100.0, 48000.0, 96000.0 }));
        EXPECT_TRUE (device->getAvailableBufferSizes().contains (512));
        EXPECT_EQ (type.getIndexOfDevice (device.get(), false), type.getDeviceNames().indexOf (c.name));
    }

    EXPECT_EQ (type.createDevice ("No Such Device", {}), nullptr);

    // With no output name given, the input name alone picks the device.
    std::unique_ptr<juce::AudioIODevice> byInputName (type.createDevice ({}, "Virtual Stereo"));
    EXPECT_NE (byInputName, nullptr);
}

TEST (VirtualAudioDevice, OpenTakesTheNearestOfferedRateAndSizeAndItsOwnChannelsOnly)
{
    VirtualAudioDeviceType type;
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Virtual Stereo", {}));

    struct Case { double rate; int size; double expectedRate; int expectedSize; };

    // 44000 goes to the nearest rate, 44100, and 500 to the nearest size, 512. Zero is not matched
    // to the nearest value but means the defaults, 48000 and 512.
    for (auto c : { Case { 48000.0, 256, 48000.0, 256 }, Case { 96000.0, 64, 96000.0, 64 },
                    Case { 44000.0, 500, 44100.0, 512 }, Case { 0.0, 0, 48000.0, 512 } })
    {
        SCOPED_TRACE (c.rate);
        // From the second case on, the device is still open here, so open has to take new settings
        // without a close in between. Eight inputs are asked for, but the stereo device has only
        // two to activate.
        EXPECT_TRUE (device->open (firstChannels (8), firstChannels (1), c.rate, c.size).isEmpty());
        EXPECT_TRUE (device->isOpen());
        EXPECT_EQ (device->getCurrentSampleRate(), c.expectedRate);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), c.expectedSize);
        EXPECT_EQ (device->getActiveInputChannels(), firstChannels (2));
        EXPECT_EQ (device->getActiveOutputChannels(), firstChannels (1));
    }

    device->close();
    EXPECT_FALSE (device->isOpen());
}

TEST (VirtualAudioDevice, ItsThreadDrivesTheCallbackWithTheActiveChannels)
{
    VirtualAudioDeviceType type;
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Virtual 8 Channels", {}));
    auto& virtualDevice = dynamic_cast<VirtualAudioDeviceType::Device&> (*device);

    juce::BigInteger ins;
    // The active inputs do not start at channel 0. The callback gets them packed together, so it
    // sees two inputs, and its first is the buffer the tap knows as input 0.
    ins.setBit (4);
    ins.setBit (5);
    ASSERT_TRUE (device->open (ins, firstChannels (3), 96000.0, 64).isEmpty());

    CountingCallback callback;
    ConstantTap tap;
    virtualDevice.setTap (&tap);
    device->start (&callback);
    EXPECT_TRUE (device->isPlaying());
    // Read straight after start without waiting, so audioDeviceAboutToStart must have been called
    // before start returns.
    EXPECT_EQ (callback.starts.load(), 1);
    EXPECT_EQ (callback.startedRate.load(), 96000.0);

    // Both counts are awaited because the tap sees a block's outputs only after the callback has
    // returned.
    ASSERT_TRUE (TestWait::sleepUntil ([&] { return callback.callbacks.load() >= 10 && tap.blocks.load() >= 10; }));
    EXPECT_EQ (callback.lastNumIns.load(), 2);
    EXPECT_EQ (callback.lastNumOuts.load(), 3);
    EXPECT_EQ (callback.lastNumSamples.load(), 64);
    EXPECT_TRUE (callback.hadHostTime.load());
    EXPECT_EQ (tap.lastOutput.load(), 0.5f);    // the tap's input, doubled by the callback
    EXPECT_GE (virtualDevice.getNumCallbacks(), 10);

    // The tap is declared after the device and so is destroyed before it; the device must let go
    // of it first. This also takes a tap away while the thread is running.
    virtualDevice.setTap (nullptr);
    device->stop();
    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (callback.stops.load(), 1);

    const auto afterStop = callback.callbacks.load();    // the device thread has ended
    EXPECT_EQ (virtualDevice.getNumCallbacks(), afterStop);

    device->start (&callback);  // a second start runs again
    ASSERT_TRUE (TestWait::sleepUntil ([&] { return callback.callbacks.load() > afterStop; }));
    // Closing without a stop still tells the callback that the device has stopped, which makes the
    // second stop.
    device->close();
    EXPECT_EQ (callback.stops.load(), 2);
}

TEST (VirtualAudioDevice, ATapSetsEachBlocksLengthUpToTwiceTheBufferSize)
{
    VirtualAudioDeviceType type;
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Virtual 8 Channels", {}));
    auto& virtualDevice = dynamic_cast<VirtualAudioDeviceType::Device&> (*device);
    ASSERT_TRUE (device->open (firstChannels (2), firstChannels (2), 48000.0, 64).isEmpty());

    // Asks for 32, 96, 128 and 1000 samples in turn: the last is more than the device holds.
    struct LengthTap : ConstantTap
    {
        int getNextBlockLength (int bufferSize) override
        {
            EXPECT_EQ (bufferSize, 64);
            // Goes round the four lengths. The counter is a plain int, as only the device's thread
            // uses it.
            return asked[(size_t) (calls++ % 4)];
        }

        void fillInputs (float* const* inputs, int numInputs, int numSamples) override
        {
            ConstantTap::fillInputs (inputs, numInputs, numSamples);

            // Keeps the first eight lengths, two rounds of the four, and then stops so as not to
            // run past the array.
            if (filled < 8)
                lengths[(size_t) filled++] = numSamples;
        }

        const std::array<int, 4> asked { 32, 96, 128, 1000 };
        int calls = 0, filled = 0;
        std::array<std::atomic<int>, 8> lengths {};
    } tap;

    CountingCallback callback;
    virtualDevice.setTap (&tap);
    device->start (&callback);
    // A block's inputs are filled before its outputs are reported, so after eight blocks all eight
    // lengths are stored.
    ASSERT_TRUE (TestWait::sleepUntil ([&] { return tap.blocks.load() >= 8; }));
    virtualDevice.setTap (nullptr);
    device->close();

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        // 32, 96 and 128 pass unchanged, even above the buffer size of 64. 1000 is cut to 128,
        // which is twice that size.
        EXPECT_EQ (tap.lengths[(size_t) i].load(), juce::jmin (128, tap.asked[(size_t) i % 4]));
    }

    EXPECT_EQ (tap.lastOutput.load(), 0.5f);    // the callback got the tap's input
}

TEST (VirtualAudioDevice, StartWithoutOpenDoesNothing)
{
    VirtualAudioDeviceType type;
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Virtual Stereo", {}));
    CountingCallback callback;
    // Without an open the callback is not even told that a start is coming.
    device->start (&callback);
    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (callback.starts.load(), 0);
}

TEST (VirtualAudioDevice, DeviceManagerOpensItAndDeliversCallbacks)
{
    juce::AudioDeviceManager manager;
    // The type has to be added before it can be chosen by name on the next line.
    manager.addAudioDeviceType (std::make_unique<VirtualAudioDeviceType>());
    manager.setCurrentAudioDeviceType ("Virtual", true);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Virtual Stereo";
    setup.inputDeviceName = "Virtual Stereo";
    setup.sampleRate = 44100.0;
    setup.bufferSize = 128;
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Virtual Stereo");
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);

    CountingCallback callback;
    manager.addAudioCallback (&callback);
    EXPECT_TRUE (TestWait::sleepUntil ([&] { return callback.callbacks.load() >= 3; }));
    EXPECT_EQ (callback.lastNumOuts.load(), 2);
    // The callback is destroyed before the manager, so it has to be taken out while both still
    // exist.
    manager.removeAudioCallback (&callback);
    manager.closeAudioDevice();
}
