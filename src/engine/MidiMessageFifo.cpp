/*
 * Passes messages between one writer and one reader through a ring with two atomic indices, each
 * stored by one side only. A release store publishes a filled or freed slot, and the other side's
 * acquire load makes the slot's contents or its release visible before it is used.
 */
#include "engine/MidiMessageFifo.h"

int MidiMessageFifo::pending (int write, int read) noexcept
{
    // Once the writer has wrapped, the two stretches are added: write 3 and read 1020 give 1024 -
    // 1020 + 3 = 7.
    return write >= read ? write - read : capacity - read + write;
}

int MidiMessageFifo::numReady() const noexcept
{
    return pending (writeIndex.load (std::memory_order_acquire),
                    readIndex.load (std::memory_order_acquire));
}

bool MidiMessageFifo::push (const juce::MidiMessage& message)
{
    const auto write = writeIndex.load (std::memory_order_relaxed);
    // Acquire: the reader must be done with a slot before it is overwritten.
    const auto read = readIndex.load (std::memory_order_acquire);

    const auto freeSpace = write >= read ? capacity - (write - read) : read - write;

    // One slot stays empty so that equal indices can only mean an empty ring. With write 5 and
    // read 6, freeSpace is 1 and the message is refused.
    if (freeSpace - 1 < 1)
        return false;

    messages[(size_t) write] = message;
    writeIndex.store (next (write), std::memory_order_release);
    return true;
}

bool MidiMessageFifo::pop (juce::MidiMessage& message)
{
    const auto read = readIndex.load (std::memory_order_relaxed);
    // Acquire: the slot's contents must be visible before it is read.
    const auto write = writeIndex.load (std::memory_order_acquire);

    if (pending (write, read) < 1)
        return false;

    message = messages[(size_t) read];
    readIndex.store (next (read), std::memory_order_release);
    return true;
}

bool MidiMessageFifo::pop (juce::MidiBuffer& destination, int samplePosition)
{
    const auto read = readIndex.load (std::memory_order_relaxed);
    const auto write = writeIndex.load (std::memory_order_acquire);

    if (pending (write, read) < 1)
        return false;

    const auto& slot = messages[(size_t) read];
    destination.addEvent (slot.getRawData(), slot.getRawDataSize(), samplePosition);
    // Only after addEvent() has copied the bytes, because the writer may reuse the slot from here
    // on.
    readIndex.store (next (read), std::memory_order_release);
    return true;
}
