#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

/** The "Virtual" audio device type, for machines without a sound card: a few named
    devices with fixed channel counts whose callback is driven by a thread of their
    own at the block rate, so the program runs, and can be tested, anywhere.

    Inputs are silent unless a Tap fills them; outputs go nowhere unless a Tap reads
    them. Both the device and the type are opened, started and closed on the message
    thread, as the device manager does.
*/
class VirtualAudioDeviceType  : public juce::AudioIODeviceType
{
public:
    /** One device this type offers. */
    struct DeviceInfo
    {
        juce::String name;
        int numInputs;
        int numOutputs;
    };

    class Device;

    VirtualAudioDeviceType();
    ~VirtualAudioDeviceType() override;

    static const juce::Array<DeviceInfo>& getDeviceInfos();
    static juce::Array<double> getSampleRates()     { return { 44100.0, 48000.0, 96000.0 }; }
    static juce::Array<int> getBufferSizes()        { return { 64, 128, 256, 512, 1024, 2048 }; }
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr int defaultBufferSize = 512;

    //==============================================================================
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override     { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override           { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualAudioDeviceType)
};

//==============================================================================
/** One virtual device. Its thread ("Virtual audio device") calls the callback once
    every block length of real time; a thread that falls far behind starts counting
    again from now instead of calling in a burst.
*/
class VirtualAudioDeviceType::Device  : public juce::AudioIODevice,
                                        private juce::Thread
{
public:
    /** Lets a test or a tool stand at the device's jacks. Both calls come on the
        device thread, around every callback, and must not block. */
    class Tap
    {
    public:
        virtual ~Tap() = default;

        /** Before the callback: write into the active inputs (silent on entry). */
        virtual void fillInputs (float* const* inputs, int numInputs, int numSamples) = 0;

        /** After the callback: what it wrote into the active outputs. */
        virtual void outputsRendered (const float* const* outputs, int numOutputs, int numSamples) = 0;

        /** Before each block: its length, from 1 to twice the buffer size. A driver that
            changes the length while it plays is played by answering other lengths. */
        virtual int getNextBlockLength (int bufferSize)     { return bufferSize; }
    };

    explicit Device (const DeviceInfo& info);
    ~Device() override;

    /** Installs a tap (not owned) or none. Waits for a block in progress, so once it
        returns the old tap is not called again. Not on the device thread. */
    void setTap (Tap* newTap);

    /** Callbacks made since the device was opened. */
    juce::int64 getNumCallbacks() const noexcept     { return numCallbacks.load(); }

    //==============================================================================
    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override  { return getSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override     { return getBufferSizes(); }
    int getDefaultBufferSize() override                     { return defaultBufferSize; }

    /** Rates and sizes it does not offer are taken as the nearest ones it does. */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override                                  { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override                    { return {}; }
    int getCurrentBufferSizeSamples() override              { return bufferSize; }
    double getCurrentSampleRate() override                  { return sampleRate; }
    int getCurrentBitDepth() override                       { return 32; }
    juce::BigInteger getActiveOutputChannels() const override   { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override    { return activeInputs; }
    int getOutputLatencyInSamples() override                { return bufferSize; }
    int getInputLatencyInSamples() override                 { return bufferSize; }

private:
    void run() override;
    /** Returns the block's length. */
    int renderBlock();
    void stopThreadNow();

    const DeviceInfo info;
    bool opened = false;
    double sampleRate = defaultSampleRate;
    int bufferSize = defaultBufferSize;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioBuffer<float> inputBuffer, outputBuffer;

    // The device thread holds this for a whole block; start, stop and setTap take it
    // to change what the next block calls.
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    Tap* tap = nullptr;

    std::mutex sleepMutex;
    std::condition_variable wakeUp;
    bool exitRequested = false;     // guarded by sleepMutex

    std::atomic<juce::int64> numCallbacks { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Device)
};
