/*
 * A type keeps a list of specs and, asked for a device by name, copies the matching spec into a
 * new device and lends it the type's counters. The device answers the manager's questions from its
 * copy and records successful opens, closes and control panel requests in those counters. Because
 * it holds them by reference, and its destructor may still write to them, the type must outlive
 * its devices. A test has to alter a spec before the device is created, since an existing device
 * keeps its own copy.
 */
#pragma once

// Device types that a test registers on a device manager: their devices open at once,
// never call back, count what the manager does with them and can refuse to open.

#include <juce_audio_devices/juce_audio_devices.h>

namespace FakeAudio
{
    struct DeviceSpec
    {
        juce::String name;
        juce::StringArray inputs { "In 1", "In 2", "In 3", "In 4" };
        juce::StringArray outputs { "Out 1", "Out 2", "Out 3", "Out 4" };
        // The rate below 1 Hz here and the buffer size of 0 below are passed on unfiltered, so
        // code that lists the choices meets them among ordinary values.
        juce::Array<double> rates { 44100.0, 48000.0, 0.2, 96000.0 };
        juce::Array<int> bufferSizes { 128, 0, 256, 512 };
        bool controlPanel = false;
        bool controlPanelAnswer = true;
        int inputLatency = 64;
        int outputLatency = 96;
        bool reportsZeroRate = false;
        juce::String openError;     // non-empty: open() fails with it
    };

    /** What happened to the devices of one type, kept by the type. */
    struct Counters
    {
        int opens = 0;
        int closes = 0;
        int controlPanelsShown = 0;
    };

    class Device  : public juce::AudioIODevice
    {
    public:
        Device (const DeviceSpec& s, const juce::String& typeName, Counters& c)
            : juce::AudioIODevice (s.name, typeName), spec (s), counters (c) {}

        ~Device() override      { close(); }

        juce::StringArray getOutputChannelNames() override     { return spec.outputs; }
        juce::StringArray getInputChannelNames() override      { return spec.inputs; }
        juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
        juce::Array<int> getAvailableBufferSizes() override    { return spec.bufferSizes; }
        int getDefaultBufferSize() override                    { return 256; }

        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
        {
            // A refused open returns before anything changes: the counter, the active channels and
            // the opened flag keep their values.
            if (spec.openError.isNotEmpty())
                return spec.openError;

            ++counters.opens;
            activeIns = ins;
            // Clears the bits from the channel count upwards, so a request for more channels than
            // exist is cut down: with 4 inputs, a mask of bits 0 to 5 becomes bits 0 to 3.
            activeIns.setRange (spec.inputs.size(), 256, false);
            activeOuts = outs;
            activeOuts.setRange (spec.outputs.size(), 256, false);
            sampleRate = rate > 0 ? rate : 48000.0;
            bufferSize = size > 0 ? size : 256;
            opened = true;
            return {};
        }

        void close() override
        {
            if (! opened)
                return;

            // Stopping comes first, so the callback hears audioDeviceStopped() while isOpen()
            // still answers true.
            stop();
            opened = false;
            ++counters.closes;
        }

        bool isOpen() override                                 { return opened; }

        void start (juce::AudioIODeviceCallback* cb) override
        {
            // Starting again with the same callback does not announce the device twice, and a null
            // callback is just stored, which leaves the device not playing.
            if (cb != nullptr && cb != callback)
                cb->audioDeviceAboutToStart (this);

            callback = cb;
        }

        void stop() override
        {
            // The member is cleared before the callback is told, so isPlaying() is already false
            // inside audioDeviceStopped() and a second stop() does nothing.
            if (auto* cb = std::exchange (callback, nullptr))
                cb->audioDeviceStopped();
        }

        bool isPlaying() override                              { return callback != nullptr; }
        juce::String getLastError() override                   { return {}; }
        int getCurrentBufferSizeSamples() override             { return bufferSize; }
        double getCurrentSampleRate() override                 { return spec.reportsZeroRate ? 0.0 : sampleRate; }
        int getCurrentBitDepth() override                      { return 32; }
        juce::BigInteger getActiveOutputChannels() const override  { return activeOuts; }
        juce::BigInteger getActiveInputChannels() const override   { return activeIns; }
        int getOutputLatencyInSamples() override               { return spec.outputLatency; }
        int getInputLatencyInSamples() override                { return spec.inputLatency; }
        bool hasControlPanel() const override                  { return spec.controlPanel; }

        bool showControlPanel() override
        {
            ++counters.controlPanelsShown;
            return spec.controlPanelAnswer;
        }

    private:
        DeviceSpec spec;
        Counters& counters;
        bool opened = false;
        double sampleRate = 48000.0;
        int bufferSize = 256;
        juce::BigInteger activeIns, activeOuts;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    class Type  : public juce::AudioIODeviceType
    {
    public:
        /** Separate types list outputNames as outputs and inputNames as inputs; a
            combined type offers outputNames both ways. */
        Type (const juce::String& name, bool separate, juce::Array<DeviceSpec> outputSpecs,
              juce::StringArray inputNames = {})
            : juce::AudioIODeviceType (name), isSeparate (separate),
              specs (std::move (outputSpecs)), inputs (std::move (inputNames)) {}

        void scanForDevices() override                         { ++scans; }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            if (wantInputNames && isSeparate)
                return inputs;

            juce::StringArray names;

            for (auto& s : specs)
                names.add (s.name);

            return names;
        }

        int getDefaultDeviceIndex (bool) const override         { return 0; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            // The null check comes first and guards the getTypeName() call; a null device or one
            // of another type gives -1.
            if (dynamic_cast<Device*> (device) == nullptr || device->getTypeName() != getTypeName())
                return -1;

            // A device is named after its output spec, so on a separate type the input name has to
            // come from the last successful createDevice() call. The type remembers one such name,
            // not one per device.
            const auto& name = asInput && isSeparate ? openInputName : device->getName();
            return getDeviceNames (asInput).indexOf (name);
        }

        bool hasSeparateInputsAndOutputs() const override      { return isSeparate; }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            const auto name = outputName.isNotEmpty() ? outputName : inputName;

            for (auto& s : specs)
            {
                // An input-only request on a separate type matches no spec by name, so the first
                // spec stands in: with outputs A and B and input Mic, asking for an empty output
                // and Mic gives a device named A.
                if (s.name == name || (outputName.isEmpty() && isSeparate && inputs.contains (inputName)))
                {
                    openInputName = inputName;
                    return new Device (s, getTypeName(), counters);
                }
            }

            return nullptr;
        }

        // The reference points into the array, so the index must be valid.
        DeviceSpec& spec (int index)                            { return specs.getReference (index); }

        Counters counters;
        int scans = 0;

    private:
        const bool isSeparate;
        juce::Array<DeviceSpec> specs;
        juce::StringArray inputs;
        juce::String openInputName;
    };

    inline DeviceSpec spec (const juce::String& name)
    {
        DeviceSpec s;
        s.name = name;
        return s;
    }

    inline DeviceSpec panelSpec (const juce::String& name)
    {
        auto s = spec (name);
        s.controlPanel = true;
        return s;
    }
}
