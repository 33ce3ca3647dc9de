#pragma once

#include "engine/MidiDeviceProcessor.h"
#include "engine/MidiPortLayer.h"

#include <functional>
#include <memory>
#include <vector>

/** A graph node that sends the MIDI routed to it out of one system MIDI output port.

    Each open port has its own sending thread ("MIDI output thread", in the system
    "MIDI out N"). The audio thread only copies a block's events, with their due
    times, into a lock-free ring and never waits; the sending thread sends them in
    time order when they fall due.
    Input nodes send their thru messages on the port at once, from the MIDI input
    thread; the port is guarded so both senders can share it, and an input that
    still points here after this node is deleted finds the port gone.

    Port and label are changed on the message thread.
*/
class MidiOutputDevice : public MidiDeviceProcessor
{
public:
    /** A millisecond counter (JUCE's high-resolution one unless a test injects another). */
    using Clock = std::function<double()>;

    /** The open port, shared with the input nodes that use this output as thru.
        Sends from any thread; they are serialised here. */
    class PortHandle
    {
    public:
        void send (const juce::MidiMessage& message);
        void setPort (std::unique_ptr<MidiPortLayer::OutputPort> newPort);
        bool isOpen() const;

    private:
        juce::CriticalSection lock;
        std::unique_ptr<MidiPortLayer::OutputPort> port;
    };

    /** Timed sending for one port: blocks go in on the audio thread, messages come
        out on the sending thread at their due time. */
    class Sender : private juce::Thread
    {
    public:
        using SendFunction = std::function<void (const juce::MidiMessage&)>;

        Sender (SendFunction send, Clock clock);
        ~Sender() override;

        /** Audio thread. An event at sample p falls due at startMs + p * 1000 / sampleRate.
            Malformed events are skipped; when the ring is full the rest of the block is
            dropped (returns false). No allocation, no lock. */
        bool addBlock (const juce::MidiBuffer& midi, double startMs, double sampleRate) noexcept;

        /** Sends everything due at nowMs, in time order. Returns the due time of the next
            waiting message, or -1 when nothing waits. Sending thread (or a test while the
            thread is stopped). */
        double sendDueMessages (double nowMs);

        /** Message thread. */
        void start();
        void stop (int timeoutMs);
        bool isRunning() const  { return isThreadRunning(); }

        /** Drops everything not yet sent. Only while the thread is stopped. */
        void clear();

    private:
        struct Pending
        {
            double dueMs;
            juce::MidiMessage message;
        };

        void readRing();
        void run() override;

        SendFunction sendFunction;
        Clock clock;
        juce::AbstractFifo fifo;
        std::vector<juce::uint8> ring;
        std::vector<Pending> pending;   // sending thread only, kept in due order

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sender)
    };

    explicit MidiOutputDevice (int hardwareIndex, Clock clock = {});
    ~MidiOutputDevice() override;

    /** Nothing when unchanged. An index < 0 stops the sending thread and closes the port;
        an index >= 0 opens that port and starts its sending thread, or leaves the index
        at -2 when it cannot be opened. Message thread. */
    void setHardwareIndex (int index) override;
    void closePort() override;
    juce::String getPortName() const override   { return portName; }

    /** True while a port is open and its sending thread runs. */
    bool isRunning() const noexcept             { return running.load(); }

    /** Sends at once on the open port; nothing without one. Any thread. */
    void sendMessageNow (const juce::MidiMessage& message);

    /** For input nodes that pass their messages straight on to this output. */
    std::weak_ptr<PortHandle> getPortHandle() const { return portHandle; }

    /** Audio thread: hands the block's MIDI to the sending thread; the MIDI passes on unchanged. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    bool acceptsMidi() const override           { return true; }
    bool producesMidi() const override          { return true; }

private:
    Clock clock;
    std::shared_ptr<PortHandle> portHandle;
    Sender sender;
    juce::String portName { "No Device" };
    std::atomic<bool> running { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiOutputDevice)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputDevice)
};
