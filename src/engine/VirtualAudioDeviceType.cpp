/*
 * Offers a fixed list of soundless audio devices and paces their callbacks from a thread instead
 * of hardware. open settles rate, block size and channels and sizes the buffers; start prepares
 * the callback and launches the thread, whose run loop sleeps until a block is due and then has
 * renderBlock take it from the tap's inputs through the callback to the tap's outputs.
 * callbackLock guards the callback and tap pointers, sleepMutex the exit flag. start does nothing
 * on a device that is not open, and stop ends the thread before it lets the callback go.
 */
#include "engine/VirtualAudioDeviceType.h"
#include "engine/ThreadName.h"

#include <chrono>

namespace
{
    // Only a strictly closer choice replaces the best so far, so a tie goes to the earlier one:
    // 72000 lies 24000 from both 48000 and 96000 and gives 48000. A block size of 300 gives 256.
    template <typename Value>
    Value nearestOf (const juce::Array<Value>& choices, double wanted)
    {
        auto best = choices.getFirst();

        for (auto choice : choices)
            if (std::abs ((double) choice - wanted) < std::abs ((double) best - wanted))
                best = choice;

        return best;
    }

    // Drops the channels the device does not have: bits 0 to 15 asked of an 8-channel device leave
    // bits 0 to 7.
    juce::BigInteger limitToChannels (const juce::BigInteger& wanted, int numChannels)
    {
        juce::BigInteger result;

        for (int i = 0; i < numChannels; ++i)
            if (wanted[i])
                result.setBit (i);

        return result;
    }
}

VirtualAudioDeviceType::VirtualAudioDeviceType()
    : juce::AudioIODeviceType ("Virtual")
{
}

VirtualAudioDeviceType::~VirtualAudioDeviceType() = default;

const juce::Array<VirtualAudioDeviceType::DeviceInfo>& VirtualAudioDeviceType::getDeviceInfos()
{
    static const juce::Array<DeviceInfo> infos {
        DeviceInfo { "Virtual Stereo", 2, 2 },
        DeviceInfo { "Virtual 8 Channels", 8, 8 },
        DeviceInfo { "Virtual 32 Channels", 32, 32 },
        DeviceInfo { "Virtual 64 Channels", 64, 64 }
    };

    return infos;
}

juce::StringArray VirtualAudioDeviceType::getDeviceNames (bool) const
{
    juce::StringArray names;

    for (auto& info : getDeviceInfos())
        names.add (info.name);

    return names;
}

// A null device or one of another type fails the cast and gives -1.
int VirtualAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    if (dynamic_cast<Device*> (device) == nullptr)
        return -1;

    return getDeviceNames().indexOf (device->getName());
}

juce::AudioIODevice* VirtualAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                           const juce::String& inputDeviceName)
{
    // Inputs and outputs belong to one device here, so the output name decides and the input name
    // counts only when the other is empty. An unknown name gives nullptr.
    const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;

    for (auto& info : getDeviceInfos())
        if (info.name == name)
            return new Device (info);

    return nullptr;
}

//==============================================================================
VirtualAudioDeviceType::Device::Device (const DeviceInfo& deviceInfo)
    : juce::AudioIODevice (deviceInfo.name, "Virtual"),
      juce::Thread ("Virtual audio device"),
      info (deviceInfo)
{
}

VirtualAudioDeviceType::Device::~Device()
{
    // The thread uses the members below, so it has to end before they are destroyed.
    close();
}

void VirtualAudioDeviceType::Device::setTap (Tap* newTap)
{
    const juce::ScopedLock sl (callbackLock);
    tap = newTap;
}

juce::StringArray VirtualAudioDeviceType::Device::getOutputChannelNames()
{
    juce::StringArray names;

    for (int i = 0; i < info.numOutputs; ++i)
        names.add ("Out " + juce::String (i + 1));

    return names;
}

juce::StringArray VirtualAudioDeviceType::Device::getInputChannelNames()
{
    juce::StringArray names;

    for (int i = 0; i < info.numInputs; ++i)
        names.add ("In " + juce::String (i + 1));

    return names;
}

juce::String VirtualAudioDeviceType::Device::open (const juce::BigInteger& inputChannels,
                                                   const juce::BigInteger& outputChannels,
                                                   double newSampleRate, int bufferSizeSamples)
{
    // Stops a running thread first, because the buffers and the rate are changed below without
    // taking callbackLock.
    close();

    sampleRate = nearestOf (getSampleRates(), newSampleRate > 0 ? newSampleRate : defaultSampleRate);
    bufferSize = nearestOf (getBufferSizes(), bufferSizeSamples > 0 ? bufferSizeSamples : defaultBufferSize);
    activeInputs = limitToChannels (inputChannels, info.numInputs);
    activeOutputs = limitToChannels (outputChannels, info.numOutputs);

    // room for the longest block a tap may ask for
    inputBuffer.setSize (activeInputs.countNumberOfSetBits(), 2 * bufferSize);
    outputBuffer.setSize (activeOutputs.countNumberOfSetBits(), 2 * bufferSize);
    numCallbacks = 0;
    opened = true;
    // An empty string tells the caller that opening succeeded.
    return {};
}

void VirtualAudioDeviceType::Device::close()
{
    stop();
    opened = false;
}

void VirtualAudioDeviceType::Device::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr)
        return;

    // Prepared before it is installed, so its first block cannot arrive ahead of this call. A
    // callback that is already installed is not prepared a second time.
    if (newCallback != callback)
        newCallback->audioDeviceAboutToStart (this);

    juce::AudioIODeviceCallback* previous = nullptr;

    {
        // The lock covers just the swap; once it is released no block can still be using the old
        // callback, which is then told it has stopped.
        const juce::ScopedLock sl (callbackLock);
        previous = std::exchange (callback, newCallback);
    }

    if (previous != nullptr && previous != newCallback)
        previous->audioDeviceStopped();

    if (! isThreadRunning())
    {
        {
            // An earlier stop leaves the flag set, and run() would return at once if it were not
            // cleared before the thread starts.
            const std::lock_guard<std::mutex> l (sleepMutex);
            exitRequested = false;
        }

        startRealtimeThread (juce::Thread::RealtimeOptions{});

        if (! isThreadRunning())    // no realtime rights: an ordinary thread keeps time well enough
            startThread (juce::Thread::Priority::highest);
    }
}

void VirtualAudioDeviceType::Device::stop()
{
    // The thread goes first, so that no block is in progress when the callback is removed and told
    // it has stopped.
    stopThreadNow();

    juce::AudioIODeviceCallback* previous = nullptr;

    {
        const juce::ScopedLock sl (callbackLock);
        previous = std::exchange (callback, nullptr);
    }

    if (previous != nullptr)
        previous->audioDeviceStopped();
}

bool VirtualAudioDeviceType::Device::isPlaying()
{
    const juce::ScopedLock sl (callbackLock);
    return callback != nullptr;
}

void VirtualAudioDeviceType::Device::stopThreadNow()
{
    {
        // Set under the mutex so that the change cannot slip in between the thread's test of the
        // flag and its sleep, where the wake-up would be missed. run() watches this flag alone,
        // not the thread's own exit signal.
        const std::lock_guard<std::mutex> l (sleepMutex);
        exitRequested = true;
    }

    wakeUp.notify_all();
    stopThread (10000);
}

void VirtualAudioDeviceType::Device::run()
{
    ThreadName::set ("VirtualDevice");
    using Clock = std::chrono::steady_clock;

    const auto lengthOf = [this] (int numSamples)
    {
        return std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (numSamples / sampleRate));
    };

    const auto blockLength = lengthOf (bufferSize);
    // due is an absolute time moved on by each block's length, so time spent rendering does not
    // add up as drift. The first block is due at once.
    auto due = Clock::now();

    for (;;)
    {
        {
            std::unique_lock<std::mutex> l (sleepMutex);

            // True means an exit was requested; false means the block's time has come, or had
            // already passed.
            if (wakeUp.wait_until (l, due, [this] { return exitRequested; }))
                return;
        }

        due += lengthOf (renderBlock());

        // After a long stall (a debugger, a swapped-out machine) resume from now
        // rather than firing the missed blocks back to back.
        const auto now = Clock::now();

        // A block of 512 samples at 48000 Hz lasts about 10.7 ms, so a lag of up to about 85 ms is
        // still made up by running the late blocks without sleeping.
        if (now - due > 8 * blockLength)
            due = now;
    }
}

int VirtualAudioDeviceType::Device::renderBlock()
{
    const juce::ScopedLock sl (callbackLock);

    inputBuffer.clear();
    outputBuffer.clear();

    const auto numIns = inputBuffer.getNumChannels();
    const auto numOuts = outputBuffer.getNumChannels();
    // A tap's answer is held between 1 and the 2 * bufferSize samples that open() made room for; a
    // longer block would overrun both buffers.
    const auto numSamples = tap != nullptr ? juce::jlimit (1, inputBuffer.getNumSamples(), tap->getNextBlockLength (bufferSize))
                                           : bufferSize;

    if (tap != nullptr)
        tap->fillInputs (inputBuffer.getArrayOfWritePointers(), numIns, numSamples);

    if (callback != nullptr)
    {
        const auto hostTimeNs = (uint64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (
                                    std::chrono::steady_clock::now().time_since_epoch()).count();
        // The context merely points at hostTimeNs, a local, so the time can be read during this
        // call but the pointer must not be kept.
        juce::AudioIODeviceCallbackContext context;
        context.hostTimeNs = &hostTimeNs;

        callback->audioDeviceIOCallbackWithContext (inputBuffer.getArrayOfReadPointers(), numIns,
                                                    outputBuffer.getArrayOfWritePointers(), numOuts,
                                                    numSamples, context);
        ++numCallbacks;
    }

    // Runs without a callback too; the tap then gets the silence left by the clear above.
    if (tap != nullptr)
        tap->outputsRendered (outputBuffer.getArrayOfReadPointers(), numOuts, numSamples);

    return numSamples;
}
