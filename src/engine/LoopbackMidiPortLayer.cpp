/*
 * Carries MIDI messages between named ports inside the program, without any device. Sending to an
 * output and calling inject both put a message with a port name into one queue; the layer's thread
 * takes them out in order and calls the callbacks of the started inputs with that name. The names,
 * the queue with its counts, and the list of open inputs are guarded by separate locks. Ports keep
 * a reference to the layer, so they must be deleted before it.
 */
#include "engine/LoopbackMidiPortLayer.h"
#include "engine/ThreadName.h"

class LoopbackMidiPortLayer::LoopInput : public MidiPortLayer::InputPort
{
public:
    LoopInput (LoopbackMidiPortLayer& l, juce::String n, juce::MidiInputCallback& c)
        : layer (l), name (std::move (n)), callback (c)
    {
        layer.addInput (this);
    }

    // removeInput waits for portsLock, which deliver holds during callbacks, so once this returns
    // on another thread the callback is no longer called.
    ~LoopInput() override
    {
        started = false;
        layer.removeInput (this);
    }

    juce::String getName() const override { return name; }
    void start() override                 { started = true; }
    void stop() override                  { started = false; }

    LoopbackMidiPortLayer& layer;
    const juce::String name;
    juce::MidiInputCallback& callback;
    std::atomic<bool> started { false };
};

class LoopbackMidiPortLayer::LoopOutput : public MidiPortLayer::OutputPort
{
public:
    LoopOutput (LoopbackMidiPortLayer& l, juce::String n) : layer (l), name (std::move (n)) {}

    juce::String getName() const override                           { return name; }
    void sendMessageNow (const juce::MidiMessage& message) override { layer.enqueue (name, message); }

private:
    LoopbackMidiPortLayer& layer;
    const juce::String name;
};

//==============================================================================
LoopbackMidiPortLayer::LoopbackMidiPortLayer()
    : juce::Thread ("MIDI input thread")
{
    startThread();
}

LoopbackMidiPortLayer::~LoopbackMidiPortLayer()
{
    jassert (openInputs.isEmpty());
    stopThread (5000);
}

void LoopbackMidiPortLayer::setInputNames (const juce::StringArray& names)
{
    const juce::ScopedLock sl (namesLock);
    inputNames = names;
}

void LoopbackMidiPortLayer::setOutputNames (const juce::StringArray& names)
{
    const juce::ScopedLock sl (namesLock);
    outputNames = names;
}

// With the name in both lists, what is sent to the output comes back at the input.
void LoopbackMidiPortLayer::addPort (const juce::String& name)
{
    const juce::ScopedLock sl (namesLock);
    inputNames.add (name);
    outputNames.add (name);
}

void LoopbackMidiPortLayer::inject (const juce::String& inputName, const juce::MidiMessage& message)
{
    enqueue (inputName, message);
}

// Waits for everything queued, including messages added meanwhile. A message counts only after its
// callbacks returned, so a call from inside a callback runs into the timeout.
bool LoopbackMidiPortLayer::waitUntilDelivered (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        {
            const juce::ScopedLock sl (queueLock);

            if (numDelivered == numQueued)
                return true;
        }

        const auto left = end - juce::Time::getMillisecondCounterHiRes();

        if (left <= 0)
            return false;

        deliveredEvent.wait (juce::jmax (1.0, left));
    }
}

juce::StringArray LoopbackMidiPortLayer::getInputNames()
{
    const juce::ScopedLock sl (namesLock);
    return inputNames;
}

juce::StringArray LoopbackMidiPortLayer::getOutputNames()
{
    const juce::ScopedLock sl (namesLock);
    return outputNames;
}

std::unique_ptr<MidiPortLayer::InputPort> LoopbackMidiPortLayer::openInput (int index, juce::MidiInputCallback& callback)
{
    // A copy, so that the bounds check and the name use the same list even if another thread
    // changes it.
    const auto names = getInputNames();

    if (! juce::isPositiveAndBelow (index, names.size()))
        return {};

    ++numInputOpens;
    return std::make_unique<LoopInput> (*this, names[index], callback);
}

std::unique_ptr<MidiPortLayer::OutputPort> LoopbackMidiPortLayer::openOutput (int index)
{
    const auto names = getOutputNames();

    if (! juce::isPositiveAndBelow (index, names.size()))
        return {};

    ++numOutputOpens;
    return std::make_unique<LoopOutput> (*this, names[index]);
}

int LoopbackMidiPortLayer::getNumOpenInputs() const
{
    const juce::ScopedLock sl (portsLock);
    return openInputs.size();
}

void LoopbackMidiPortLayer::enqueue (const juce::String& portName, const juce::MidiMessage& message)
{
    {
        // The message and its count change together, so waitUntilDelivered cannot miss one that is
        // queued.
        const juce::ScopedLock sl (queueLock);
        queue.push_back ({ portName, message });
        ++numQueued;
    }

    notify();
}

void LoopbackMidiPortLayer::addInput (LoopInput* input)
{
    const juce::ScopedLock sl (portsLock);
    openInputs.add (input);
}

void LoopbackMidiPortLayer::removeInput (LoopInput* input)
{
    const juce::ScopedLock sl (portsLock);
    openInputs.removeAllInstancesOf (input);
}

void LoopbackMidiPortLayer::deliver (const Pending& pending)
{
    // stamped on arrival, as a driver does
    auto message = pending.message;
    // In seconds, replacing the sender's stamp: a counter of 12500 ms gives 12.5.
    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);

    const juce::ScopedLock sl (portsLock);
    // Walked as a copy because a callback may change openInputs. The lock is re-entrant, so
    // closing a port from the callback does not deadlock, and the live list is asked before each
    // pointer is used.
    const auto inputs = openInputs;

    for (auto* input : inputs)
    {
        // a callback may close ports, this one included
        if (openInputs.contains (input) && input->started && input->name == pending.portName)
            input->callback.handleIncomingMidiMessage (nullptr, message);
    }
}

void LoopbackMidiPortLayer::run()
{
    ThreadName::set ("MIDI input");

    while (! threadShouldExit())
    {
        for (;;)
        {
            Pending next;

            {
                const juce::ScopedLock sl (queueLock);

                if (queue.empty())
                    break;

                next = std::move (queue.front());
                queue.pop_front();
            }

            // Called without queueLock, so other threads can add messages while a callback runs.
            deliver (next);

            {
                const juce::ScopedLock sl (queueLock);
                ++numDelivered;
            }

            deliveredEvent.signal();
        }

        // notify ends this wait early, also when it came just before it; otherwise the exit flag
        // is looked at again after 100 ms.
        wait (100);
    }
}
