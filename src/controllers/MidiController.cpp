/*
 * Carries MIDI between a hardware device and a set of controls. Incoming messages go from the
 * input device into a queue; a timer takes them out and offers each to every MIDI control, which
 * may learn it and, if it matches, turns it into a value. Values going back are sent at once on
 * the message thread; from other threads they are parked in the control until the next tick.
 * Devices are kept as ids and looked up when needed. The destructor stops both sources of work,
 * the timer and the input device, before it deletes the controls.
 */
#include "controllers/MidiController.h"

#include "app/DataModule.h"
#include "controllers/ControllerManager.h"
#include "controllers/MidiControllerInputEditor.h"
#include "controllers/MidiControllerSettings.h"
#include "engine/AudioCore.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"
#include "engine/MidiHandler.h"
#include "engine/MidiOutputDevice.h"
#include "engine/MidiPortLayer.h"
#include "engine/MidiTrigger.h"
#include "engine/Router.h"

#include <cmath>

namespace
{
    constexpr int queueIntervalMs = 50;

    // A pitch wheel spans 14 bits; its full travel maps onto 0 to 1.
    constexpr float pitchWheelRange = 16383.0f;

    // Clock, sensing and time code can arrive on their own while a device runs, so a learning
    // control would take one before the user touches anything. The size is tested first because
    // the bytes are read directly.
    bool isLearnable (const juce::MidiMessage& m)
    {
        const auto* data = m.getRawData();
        const auto size = m.getRawDataSize();

        if (size < 1)
            return false;

        switch (data[0])
        {
            case 0xFE: case 0xFF: case 0xF8: case 0xF1: case 0xF2:
                return false;
            default:
                break;
        }

        // A full time-code frame.
        if (m.isSysEx() && size > 9 && data[1] == 0x7F && data[3] == 0x01 && data[4] == 0x01)
            return false;

        return true;
    }

    // 0.5 gives 63.5, which rounds to 64. The result is not limited to 0 to 127 here; callers
    // clamp or mask it.
    int toSevenBits (float value)
    {
        return (int) std::nearbyint (value * 127.0f);
    }
}

//==============================================================================
MidiControl::MidiControl (MidiController& owner)
    : QvControl (owner)
{
}

MidiControl::~MidiControl() = default;

void MidiControl::sendValue (float value)
{
    getController().sendControlValue (*this, value);
}

void MidiControl::setMidiData (const juce::MidiMessage& message)
{
    midiData = message;
    sendChangeMessage();
}

void MidiControl::saveToTree (juce::ValueTree& element)
{
    QvControl::saveToTree (element);
    // The raw bytes are kept, so a message of any kind or length can be stored; its time stamp is
    // not.
    element.setProperty (IDs::MidiData, juce::var (juce::MemoryBlock (midiData.getRawData(), (size_t) midiData.getRawDataSize())), nullptr);
}

void MidiControl::loadFromTree (const juce::ValueTree& element)
{
    QvControl::loadFromTree (element);

    const auto& stored = element.getProperty (IDs::MidiData);

    if (! stored.isBinaryData())
        return;

    const auto& block = *stored.getBinaryData();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Fewer than two bytes give the default message. Bytes that are not well formed, like a
    // property that is not binary, leave the current message as it was.
    if (block.getSize() < 2)
        midiData = juce::MidiMessage();
    else if (MidiPortLayer::isWellFormed (bytes, (int) block.getSize()))   // a damaged message is not taken
        midiData = juce::MidiMessage (bytes, (int) block.getSize(), 0.0);
}

bool MidiControl::matches (const juce::MidiMessage& message) const noexcept
{
    // A wheel's data bytes are its position, so any position on the channel counts;
    // matching the learned low byte would let through one position in 128.
    if (midiData.isPitchWheel() && message.isPitchWheel())
        return midiData.getChannel() == message.getChannel();

    return matchMidiTrigger (midiData, message, true, false);
}

void MidiControl::learnMessage (const juce::MidiMessage& message)
{
    // A refused message leaves learning on, so the control keeps waiting for a usable one.
    if (! isLearnable (message))
        return;

    midiData = message;
    setLearning (false);

    // A program change has no matching release, so a button is made a toggle. A note's velocity
    // becomes the transform's maximum input: 100 gives 100 / 127, about 0.79.
    if (isButton())
    {
        if (message.isProgramChange())
            getTransform().setToggle (true);
        else if (message.isNoteOn() && message.getVelocity() > 0)
            getTransform().setMaxInput (juce::jlimit (0.0f, 1.0f, (float) message.getVelocity() / 127.0f));
    }

    sendChangeMessage();
}

void MidiControl::handleMessage (const juce::MidiMessage& m)
{
    // Stays 0 for a note-off, and for a note-on with velocity 0, which isNoteOn() does not count;
    // that is how a released key gives 0.
    float raw = 0.0f;

    if (m.isProgramChange())
    {
        if (isButton())
        {
            // matches() does not tell program numbers apart, so a button picks out its own here.
            // Other controls read the number as the value: 64 gives about 0.5.
            if (! midiData.isProgramChange() || m.getProgramChangeNumber() != midiData.getProgramChangeNumber())
                return;

            raw = getTransform().getMaxOutput();
        }
        else
        {
            raw = (float) m.getProgramChangeNumber() / 127.0f;
        }
    }
    else if (m.isNoteOn())
    {
        raw = (float) m.getVelocity() / 127.0f;
    }
    else if (m.isController())
    {
        raw = (float) m.getControllerValue() / 127.0f;
    }
    else if (m.isPitchWheel())
    {
        raw = (float) m.getPitchWheelValue() / pitchWheelRange;
    }

    handleIncomingValue (raw);
}

bool MidiControl::createFeedbackMessage (float value, juce::MidiMessage& result) const
{
    const int channel = midiData.getChannel() > 0 ? midiData.getChannel() : 1;
    const int n = toSevenBits (value);

    if (midiData.isController())
    {
        result = juce::MidiMessage::controllerEvent (channel, midiData.getControllerNumber(), n & 0x7F);
        return true;
    }

    if (midiData.isNoteOnOrOff())
    {
        const auto velocity = (juce::uint8) juce::jlimit (0, 127, n);
        // With true, a taught note-on of velocity 0 counts as a note-on too, so only a real
        // note-off is answered with a note-off.
        result = midiData.isNoteOn (true) ? juce::MidiMessage::noteOn (channel, midiData.getNoteNumber(), velocity)
                                          : juce::MidiMessage::noteOff (channel, midiData.getNoteNumber(), velocity);
        return true;
    }

    if (midiData.isProgramChange())
    {
        // The value chooses the program; the learned number plays no part.
        result = juce::MidiMessage::programChange (channel, n & 0x7F);
        return true;
    }

    if (midiData.isPitchWheel())
    {
        // A value of 0.5 gives 8191.5, which rounds to 8192, the wheel's centre.
        result = juce::MidiMessage::pitchWheel (channel, juce::jlimit (0, 16383, (int) std::nearbyint (value * pitchWheelRange)));
        return true;
    }

    return false;
}

void MidiControl::setPendingFeedback (float value) noexcept
{
    // The value is stored before the flag, so whoever sees the flag finds this value or a newer
    // one.
    pendingValue.store (value);
    feedbackPending.store (true);
}

bool MidiControl::takePendingFeedback (float& value) noexcept
{
    // The flag is cleared before the value is read: a value written in between raises it again and
    // goes out at a later tick instead of being lost.
    if (! feedbackPending.exchange (false))
        return false;

    value = pendingValue.load();
    return true;
}

//==============================================================================
MidiController::MidiController (ControllerManager& m)
    : QvController (m)
{
    startTimer (queueIntervalMs);
}

MidiController::~MidiController()
{
    stopTimer();
    detachInputDevice();
    deleteControls();
}

QvControl* MidiController::createControl (int style)
{
    return addNewControl (std::make_unique<MidiControl> (*this), style);
}

std::unique_ptr<juce::Component> MidiController::createInputEditor()
{
    return std::make_unique<MidiControllerInputEditor>();
}

std::unique_ptr<juce::Component> MidiController::createSettingsComponent()
{
    auto* dm = getDataModule();

    if (dm == nullptr)
        return {};

    auto settings = std::make_unique<MidiControllerSettings> (*dm, true);
    settings->setValues (getName(), inputId, outputId, this);
    return settings;
}

namespace
{
    MidiInputDevice* findInput (DataModule* dm, int id)
    {
        // Id 0 stands for no device. The audio core has to exist before the MIDI handler is asked.
        if (dm == nullptr || id == 0 || dm->getAudioCore() == nullptr)
            return nullptr;

        return dm->getMidiHandler().getInputDeviceById (id);
    }
}

void MidiController::setInputDevice (int deviceId)
{
    if (deviceId != inputId)
    {
        // Detaching looks the device up by inputId, so it has to come before the new id is stored.
        detachInputDevice();
        inputId = deviceId;
    }

    if (auto* device = findInput (getDataModule(), inputId))
        device->addMidiListener (this);

    sendChangeMessage();
}

void MidiController::detachInputDevice()
{
    if (auto* device = findInput (getDataModule(), inputId))
        device->removeMidiListener (this);
}

void MidiController::setOutputDevice (int deviceId)
{
    outputId = deviceId;
}

void MidiController::handleIncomingMidiMessage (MidiInputDevice*, const juce::MidiMessage& message)
{
    queue.push (message);
}

void MidiController::timerCallback()
{
    handleQueuedMessages();
    sendPendingFeedback();
}

void MidiController::handleQueuedMessages()
{
    juce::MidiMessage message;

    while (queue.numReady() > 0 && queue.pop (message))
    {
        for (int i = 0; i < getNumControls(); ++i)
        {
            auto* control = dynamic_cast<MidiControl*> (getControl (i));

            if (control == nullptr)
                continue;

            // Learning comes first, so the message that taught the control is then matched and can
            // set its value at once.
            if (control->isLearning())
                control->learnMessage (message);

            if (control->matches (message))
                control->handleMessage (message);
        }
    }
}

void MidiController::sendControlValue (QvControl& control, float value)
{
    auto* midiControl = dynamic_cast<MidiControl*> (&control);

    if (midiControl == nullptr)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        sendNow (*midiControl, value);
        return;
    }

    // One writer for the output device's queue: the message thread sends it.
    midiControl->setPendingFeedback (value);
    // Raised last here and cleared first in sendPendingFeedback, so a value that arrives while the
    // controls are being scanned is found in this tick or the next. An idle tick sees the flag
    // down and skips the scan.
    feedbackWaiting = true;
}

void MidiController::sendPendingFeedback()
{
    if (! feedbackWaiting.exchange (false))
        return;

    for (int i = 0; i < getNumControls(); ++i)
    {
        float value = 0.0f;

        if (auto* control = dynamic_cast<MidiControl*> (getControl (i)))
            if (control->takePendingFeedback (value))
                sendNow (*control, value);
    }
}

void MidiController::sendNow (MidiControl& control, float value)
{
    auto* dm = getDataModule();

    if (outputId == 0 || dm == nullptr || dm->getAudioCore() == nullptr)
        return;

    // Looked up on every send: the device may have been removed since the last one.
    auto* node = dm->getAudioCore()->getRouter().getNodeForId ((juce::uint32) outputId);

    // The id may belong to a node that is no MIDI output; such a node gets no message.
    if (node == nullptr || dynamic_cast<MidiOutputDevice*> (node->getProcessor()) == nullptr)
        return;

    juce::MidiMessage message;

    if (control.createFeedbackMessage (value, message))
        node->addMidiMessage (&message);
}

void MidiController::saveToTree (juce::ValueTree& element)
{
    QvController::saveToTree (element);
    element.setProperty (IDs::MidiInputId, (juce::int64) inputId, nullptr);
    element.setProperty (IDs::MidiOutputId, (juce::int64) outputId, nullptr);
}

void MidiController::loadFromTree (const juce::ValueTree& element)
{
    QvController::loadFromTree (element);
    // This also attaches the listener and sends a change message, so a loaded controller needs no
    // further step to receive.
    setInputDevice ((int) InputChecks::readInt64 (element.getProperty (IDs::MidiInputId), 0));
    setOutputDevice ((int) InputChecks::readInt64 (element.getProperty (IDs::MidiOutputId), 0));
}
