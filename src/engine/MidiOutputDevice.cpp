/*
 * Sends a node's MIDI to one output port. processBlock() stamps a block with the clock and
 * addBlock() packs its events, with due times, into a byte ring; the sending thread unpacks them
 * into a list sorted by due time and sends what has fallen due through the PortHandle, whose lock
 * also serialises direct sends. Changing the port follows a fixed order: clear running, stop the
 * thread, empty the queues, swap the port, restart.
 */
#include "engine/MidiOutputDevice.h"
#include "engine/ThreadName.h"

#include <algorithm>

namespace
{
    constexpr int ringBytes = 1 << 16;
    // Each record is a double due time, an int32 length and the raw bytes; with 8 + 4 header
    // bytes, a three-byte note message takes 15.
    constexpr int headerBytes = (int) sizeof (double) + (int) sizeof (juce::int32);
    constexpr int stopTimeoutMs = 5000;

    double highResolutionClock()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }
}

//==============================================================================
void MidiOutputDevice::PortHandle::send (const juce::MidiMessage& message)
{
    if (! MidiPortLayer::isWellFormed (message))
        return;

    const juce::ScopedLock sl (lock);

    if (port != nullptr)
        port->sendMessageNow (message);
}

void MidiOutputDevice::PortHandle::setPort (std::unique_ptr<MidiPortLayer::OutputPort> newPort)
{
    // Declared outside the locked scope, so the old port is destroyed after the lock is released
    // and closing it holds up no sender.
    std::unique_ptr<MidiPortLayer::OutputPort> old;

    {
        const juce::ScopedLock sl (lock);
        old = std::exchange (port, std::move (newPort));
    }
}

bool MidiOutputDevice::PortHandle::isOpen() const
{
    const juce::ScopedLock sl (lock);
    return port != nullptr;
}

//==============================================================================
MidiOutputDevice::Sender::Sender (SendFunction send, Clock c)
    : juce::Thread ("MIDI output thread"),
      sendFunction (std::move (send)),
      clock (c ? std::move (c) : Clock (highResolutionClock)),
      fifo (ringBytes),
      ring ((size_t) ringBytes)
{
    pending.reserve (256);
}

MidiOutputDevice::Sender::~Sender()
{
    // The thread must end before the ring, the list and the send function it uses are destroyed.
    stop (stopTimeoutMs);
}

bool MidiOutputDevice::Sender::addBlock (const juce::MidiBuffer& midi, double startMs, double sampleRate) noexcept
{
    if (sampleRate <= 0.0)
        sampleRate = 44100.0;

    for (const auto meta : midi)
    {
        if (! MidiPortLayer::isWellFormed (meta.data, meta.numBytes))
            continue;

        const auto total = headerBytes + meta.numBytes;

        // The ring can hold one byte less than its size, 65535. A larger record would never fit,
        // so it is skipped instead of being taken for a full ring, and later events still go in.
        if (total > fifo.getTotalSize() - 1)
            continue;

        int start1, size1, start2, size2;
        fifo.prepareToWrite (total, start1, size1, start2, size2);

        // Nothing of this event is published, as finishedWrite() is not reached; events already
        // added from this block stay queued.
        if (size1 + size2 < total)
            return false;

        // At 44100 Hz, sample 441 of a block starting at 1000 ms falls due at 1000 + 441 * 1000 /
        // 44100 = 1010 ms.
        const auto dueMs = startMs + meta.samplePosition * 1000.0 / sampleRate;
        const auto numBytes = (juce::int32) meta.numBytes;
        juce::uint8 header[headerBytes];
        std::memcpy (header, &dueMs, sizeof (double));
        std::memcpy (header + sizeof (double), &numBytes, sizeof (juce::int32));

        // Maps a record offset onto the two free stretches of the ring. With start1 65530, size1 6
        // and start2 0, offset 5 lands at 65535 and offset 6 at 0.
        auto put = [&] (int offset, juce::uint8 byte)
        {
            ring[(size_t) (offset < size1 ? start1 + offset : start2 + offset - size1)] = byte;
        };

        for (int i = 0; i < headerBytes; ++i)
            put (i, header[i]);

        for (int i = 0; i < meta.numBytes; ++i)
            put (headerBytes + i, meta.data[i]);

        fifo.finishedWrite (total);
    }

    return true;
}

void MidiOutputDevice::Sender::readRing()
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
    const auto available = size1 + size2;

    auto get = [&] (int offset)
    {
        return ring[(size_t) (offset < size1 ? start1 + offset : start2 + offset - size1)];
    };

    int offset = 0;
    juce::HeapBlock<juce::uint8> bytes;
    int bytesSize = 0;

    // the writer publishes whole records, so what is ready is always complete
    while (offset + headerBytes <= available)
    {
        juce::uint8 header[headerBytes];

        for (int i = 0; i < headerBytes; ++i)
            header[i] = get (offset + i);

        double dueMs;
        juce::int32 numBytes;
        std::memcpy (&dueMs, header, sizeof (double));
        std::memcpy (&numBytes, header + sizeof (double), sizeof (juce::int32));

        // Without a usable length the next record cannot be found, so all the bytes that were
        // ready are discarded.
        if (numBytes <= 0 || offset + headerBytes + numBytes > available)
        {
            jassertfalse;
            offset = available;
            break;
        }

        if (numBytes > bytesSize)
            bytes.realloc ((size_t) (bytesSize = numBytes));

        for (int i = 0; i < numBytes; ++i)
            bytes[i] = get (offset + headerBytes + i);

        offset += headerBytes + numBytes;

        Pending p { dueMs, juce::MidiMessage (bytes.get(), numBytes, dueMs * 0.001) };
        // upper_bound places a message after those with the same due time, so simultaneous events
        // keep their arrival order.
        const auto pos = std::upper_bound (pending.begin(), pending.end(), dueMs,
                                           [] (double t, const Pending& q) { return t < q.dueMs; });
        pending.insert (pos, std::move (p));
    }

    fifo.finishedRead (offset);
}

double MidiOutputDevice::Sender::sendDueMessages (double nowMs)
{
    readRing();

    size_t numDue = 0;

    // With messages due at 5, 8 and 20 and nowMs 10, the first two are sent and 20 is returned.
    while (numDue < pending.size() && pending[numDue].dueMs <= nowMs)
        sendFunction (pending[numDue++].message);

    pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) numDue);
    return pending.empty() ? -1.0 : pending.front().dueMs;
}

void MidiOutputDevice::Sender::start()
{
    startThread (juce::Thread::Priority::highest);
}

void MidiOutputDevice::Sender::stop (int timeoutMs)
{
    stopThread (timeoutMs);
}

void MidiOutputDevice::Sender::clear()
{
    jassert (! isThreadRunning());
    // Advancing the read position is otherwise the sending thread's job, hence the need for it to
    // be stopped.
    fifo.finishedRead (fifo.getNumReady());
    pending.clear();
}

void MidiOutputDevice::Sender::run()
{
    static std::atomic<int> numbering { 0 };
    ThreadName::set (ThreadName::numbered ("MIDI out", numbering));

    while (! threadShouldExit())
    {
        sendDueMessages (clock());

        // the audio thread never signals (that would take a lock), so look again soon:
        // this also keeps a message at most about a millisecond late
        wait (1);
    }
}

//==============================================================================
MidiOutputDevice::MidiOutputDevice (int index, Clock c)
    : clock (c ? std::move (c) : Clock (highResolutionClock)),
      portHandle (std::make_shared<PortHandle>()),
      sender ([handle = portHandle.get()] (const juce::MidiMessage& m) { handle->send (m); }, clock)
{
    setHardwareIndex (index);
}

MidiOutputDevice::~MidiOutputDevice()
{
    // The thread stops before the port goes. An input node that holds the handle at this moment
    // finds it without a port.
    running = false;
    sender.stop (stopTimeoutMs);
    masterReference.clear();
    portHandle->setPort (nullptr);
}

void MidiOutputDevice::setHardwareIndex (int index)
{
    if (index == hardwareIndex)
        return;

    hardwareIndex = index;
    missingPortName.clear();
    portName = "No Device";

    // The audio thread is told to stop feeding first; the thread then has to be stopped before
    // clear() may drop what was waiting for the old port.
    running = false;
    sender.stop (stopTimeoutMs);
    sender.clear();

    if (index < 0)
    {
        portHandle->setPort (nullptr);
        return;
    }

    auto& layer = MidiPortLayer::get();
    auto port = layer.openOutput (index);
    const auto opened = port != nullptr;
    portHandle->setPort (std::move (port));

    portName = layer.getOutputNames()[index];

    if (getLabel().isEmpty())
        setLabel (portName);

    if (opened)
    {
        sender.start();
        running = true;
    }
    else
    {
        // Replacing the index lets a later call with the same one try again instead of returning
        // as unchanged.
        hardwareIndex = portMissing;
    }
}

void MidiOutputDevice::closePort()
{
    running = false;
    setHardwareIndex (noPort);
}

void MidiOutputDevice::sendMessageNow (const juce::MidiMessage& message)
{
    portHandle->send (message);
}

void MidiOutputDevice::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    // The clock is read once per block and serves as the time of sample 0, which is therefore due
    // at once.
    if (running.load() && ! midi.isEmpty())
        sender.addBlock (midi, clock(), getSampleRate());
}
