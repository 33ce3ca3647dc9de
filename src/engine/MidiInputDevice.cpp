/*
 * Opens a system MIDI port, queues what arrives for the audio callback and passes it straight on
 * to a thru port and to listeners. handleIncomingMidiMessage() fills the collector; processBlock()
 * empties it once per callback and keeps in callbackMidi what later pieces need. deliveryLock
 * stands between the message thread, which edits the targets, and the MIDI thread, which uses
 * them.
 */
#include "engine/MidiInputDevice.h"

MidiInputDevice::MidiInputDevice (int index)
{
    // The collector needs a rate before its first message, and the next line may already start the
    // port, so a provisional one is set until prepareToPlay().
    collector.reset (44100.0);
    setHardwareIndex (index);
}

MidiInputDevice::~MidiInputDevice()
{
    // the port goes first, so no callback can reach a half-destroyed node
    port.reset();
}

void MidiInputDevice::setHardwareIndex (int index)
{
    if (index == hardwareIndex)
        return;

    // Stored before the port is opened, so repeating the same index after a failed opening does
    // not try again.
    hardwareIndex = index;
    missingPortName.clear();

    if (index < 0)
    {
        if (port != nullptr)
            port->stop();

        port.reset();
        return;
    }

    auto newPort = MidiPortLayer::get().openInput (index, *this);
    // The old port goes before the new one starts, so the two never deliver at the same time.
    port.reset();
    port = std::move (newPort);

    if (port != nullptr)
    {
        if (getLabel().isEmpty())
            setLabel (port->getName());

        port->start();
    }
}

void MidiInputDevice::closePort()
{
    if (hardwareIndex == noPort)
        return;

    hardwareIndex = noPort;

    if (port != nullptr)
        port->stop();

    port.reset();
}

juce::String MidiInputDevice::getPortName() const
{
    return port != nullptr ? port->getName() : juce::String ("No Device");
}

void MidiInputDevice::setThruDevice (MidiOutputDevice* output, bool missing)
{
    if (missing)
        output = nullptr;

    const juce::ScopedLock sl (deliveryLock);
    thruDevice = output;
    // The MIDI thread uses only this weak handle, never the output node, which the message thread
    // may delete.
    thruPort = output != nullptr ? output->getPortHandle() : std::weak_ptr<MidiOutputDevice::PortHandle>();
    thruDeviceId = missing ? portMissing : (output != nullptr ? (int) output->getId() : noPort);
}

juce::String MidiInputDevice::getThruName() const
{
    if (thruDeviceId == noPort)
        return "Not Connected";

    if (thruDeviceId == portMissing)
        return "Device Missing";

    if (auto* output = thruDevice.get())
        return output->getLabel();

    return {};
}

void MidiInputDevice::addMidiListener (MidiListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (deliveryLock);
    listeners.addIfNotAlreadyThere (listener);
}

void MidiInputDevice::removeMidiListener (MidiListener* listener)
{
    const juce::ScopedLock sl (deliveryLock);
    listeners.removeFirstMatchingValue (listener);
}

bool MidiInputDevice::hasMidiListener (MidiListener* listener) const
{
    const juce::ScopedLock sl (deliveryLock);
    return listeners.contains (listener);
}

void MidiInputDevice::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (! isEnabled() || ! MidiPortLayer::isWellFormed (message))
        return;

    // the collector places messages by arrival time; stamp it here whatever the port gave
    auto stamped = message;
    stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    collector.addMessageToQueue (stamped);

    const juce::ScopedLock sl (deliveryLock);

    // Locking keeps the handle alive during the send. Thru and listeners get the message with the
    // port's own time, not the new stamp.
    if (auto thru = thruPort.lock())
        thru->send (message);

    for (int i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->handleIncomingMidiMessage (this, message);
        // A listener may shorten the list during its call. If the one at 2 of three removes two, i
        // becomes 1 and the loop goes on at 0, still inside the array.
        i = juce::jmin (i, listeners.size());
    }
}

void MidiInputDevice::prepareToPlay (double sampleRate, int)
{
    collector.reset (sampleRate > 0.0 ? sampleRate : 44100.0);
    // Reserves room up front, so that filling the buffer seldom allocates on the audio thread.
    callbackMidi.ensureSize (4096);
    callbackMidi.clear();
}

void MidiInputDevice::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    const auto numSamples = audio.getNumSamples();

    if (! isEnabled() || numSamples <= 0)
        return;

    // A long callback is rendered in pieces one right after another: the messages that
    // arrived since the last callback are spread over the whole callback once, at its
    // first piece, and each piece takes those that fall in it.
    CallbackSegment piece { 0, numSamples };

    if (auto* pieces = dynamic_cast<const CallbackSegments*> (getPlayHead()))
        if (const auto p = pieces->getCallbackSegment(); p.start >= 0 && p.start + numSamples <= p.callbackLength)
            piece = p;

    if (piece.start == 0 && piece.callbackLength == numSamples)
    {
        collector.removeNextBlockOfMessages (midi, numSamples);
        return;
    }

    if (piece.start == 0)
    {
        callbackMidi.clear();
        collector.removeNextBlockOfMessages (callbackMidi, piece.callbackLength);
    }

    // For a 256-sample piece starting at 512, this takes events 512 to 767 and shifts them back by
    // 512, so one at 600 lands at 88.
    midi.addEvents (callbackMidi, piece.start, numSamples, -piece.start);
}
