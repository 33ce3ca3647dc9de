#pragma once

#include "engine/MidiPortLayer.h"

#include <deque>

/** MIDI ports inside the process, for tests and machines without MIDI hardware.

    Ports are named; whatever is sent to the output "X" arrives at every open,
    started input "X". Delivery runs on the layer's own "MIDI input thread", as it
    would from a real driver, so input callbacks never run on the sender's thread.
    inject() plays a device that sends to an input.

    Port lists are set on the message thread; sends come from any thread.
*/
class LoopbackMidiPortLayer : public MidiPortLayer,
                              private juce::Thread
{
public:
    LoopbackMidiPortLayer();

    /** Every port must be closed first. */
    ~LoopbackMidiPortLayer() override;

    void setInputNames (const juce::StringArray& names);
    void setOutputNames (const juce::StringArray& names);

    /** An input and an output of that name. */
    void addPort (const juce::String& name);

    /** Delivers a message to the inputs of that name as if a device had sent it. */
    void inject (const juce::String& inputName, const juce::MidiMessage& message);

    /** Waits until everything sent or injected so far has been delivered. */
    bool waitUntilDelivered (int timeoutMs);

    /** How often a port was opened, and how many inputs are open now. */
    int getNumInputOpens() const noexcept   { return numInputOpens.load(); }
    int getNumOutputOpens() const noexcept  { return numOutputOpens.load(); }
    int getNumOpenInputs() const;

    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<InputPort> openInput (int index, juce::MidiInputCallback& callback) override;
    std::unique_ptr<OutputPort> openOutput (int index) override;

private:
    class LoopInput;
    class LoopOutput;

    struct Pending
    {
        juce::String portName;
        juce::MidiMessage message;
    };

    void enqueue (const juce::String& portName, const juce::MidiMessage& message);
    void deliver (const Pending& pending);
    void addInput (LoopInput* input);
    void removeInput (LoopInput* input);
    void run() override;

    juce::CriticalSection namesLock;
    juce::StringArray inputNames, outputNames;

    juce::CriticalSection queueLock;
    std::deque<Pending> queue;
    juce::int64 numQueued = 0, numDelivered = 0;
    juce::WaitableEvent deliveredEvent;

    // held while a callback runs, so closing an input waits for its delivery
    juce::CriticalSection portsLock;
    juce::Array<LoopInput*> openInputs;

    std::atomic<int> numInputOpens { 0 }, numOutputOpens { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopbackMidiPortLayer)
};
