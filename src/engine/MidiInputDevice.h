#pragma once

#include "engine/CallbackSegment.h"
#include "engine/MidiDeviceProcessor.h"
#include "engine/MidiListener.h"
#include "engine/MidiOutputDevice.h"
#include "engine/MidiPortLayer.h"

/** A graph node that brings the messages of one system MIDI input port into the graph.

    Messages arrive on the MIDI input thread. There they go, in this order, into the
    collector that the audio thread empties into each block, straight out of the thru
    output (if any), and to the listeners, from the last to the first, so that thru
    and listeners never wait for an audio block. A disabled node drops everything.

    The listener list and the thru target are changed on the message thread while
    messages may be arriving; both are guarded by one lock that delivery holds, so
    once removeMidiListener() returns the listener is not called again. Listeners
    may add or remove listeners from inside their call.
*/
class MidiInputDevice : public MidiDeviceProcessor,
                        public juce::MidiInputCallback
{
public:
    explicit MidiInputDevice (int hardwareIndex);
    ~MidiInputDevice() override;

    /** Nothing when unchanged. An index >= 0 opens and starts that port (an empty label
        takes the port's name); when it cannot be opened the index is kept without a
        port. An index < 0 closes the port. Message thread. */
    void setHardwareIndex (int index) override;
    void closePort() override;
    juce::String getPortName() const override;

    /** The output that gets every incoming message directly, or none; missing marks a
        stored thru output that is not there (id -2). Message thread. */
    void setThruDevice (MidiOutputDevice* output, bool missing);
    int getThruDeviceId() const noexcept            { return thruDeviceId; }
    MidiOutputDevice* getThruDevice() const         { return thruDevice.get(); }

    /** "Not Connected", "Device Missing", the thru output's label, or empty text when
        that output has gone. */
    juce::String getThruName() const;

    void addMidiListener (MidiListener* listener);
    void removeMidiListener (MidiListener* listener);
    bool hasMidiListener (MidiListener* listener) const;

    /** MIDI input thread. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Audio thread: adds the messages collected since the last callback, spread over it
        (over the whole callback when it is rendered in pieces). */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

private:
    std::unique_ptr<MidiPortLayer::InputPort> port;
    juce::WeakReference<MidiOutputDevice> thruDevice;
    int thruDeviceId = -1;
    juce::MidiMessageCollector collector;
    juce::MidiBuffer callbackMidi;      // a long callback's messages, for its later pieces

    juce::CriticalSection deliveryLock;
    juce::Array<MidiListener*> listeners;           // guarded by deliveryLock
    std::weak_ptr<MidiOutputDevice::PortHandle> thruPort;   // guarded by deliveryLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputDevice)
};
