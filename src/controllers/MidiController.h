#pragma once

#include "controllers/QvController.h"
#include "engine/MidiListener.h"
#include "engine/MidiMessageFifo.h"

#include <atomic>

class MidiController;

/** A control of a MIDI controller: it reacts to the one message it was taught (note,
    controller, program change, pitch wheel...), turns a matching message into a value,
    and packs feedback values into that message for the output device. A new control
    holds the empty system-exclusive message, which matches nothing. Message thread;
    sendValue() from any thread.
*/
class MidiControl  : public QvControl
{
public:
    explicit MidiControl (MidiController& owner);
    ~MidiControl() override;

    void sendValue (float value) override;
    void saveToTree (juce::ValueTree& element) override;
    void loadFromTree (const juce::ValueTree& element) override;

    const juce::MidiMessage& getMidiData() const noexcept  { return midiData; }
    /** The stored message itself, for the input editor that changes it in place. */
    juce::MidiMessage& getMidiDataForEditing() noexcept     { return midiData; }
    void setMidiData (const juce::MidiMessage& message);

    /** Takes the message as this control's, unless it is clock, sensing, reset, song
        position or time code; ends learning. */
    void learnMessage (const juce::MidiMessage& message);
    /** The value a matching message stands for, given on to the control. */
    void handleMessage (const juce::MidiMessage& message);
    /** Whether the incoming message is this control's (same channel, and the same note,
        any program change, or the same status and first data byte). */
    bool matches (const juce::MidiMessage& message) const noexcept;

    /** The control's message carrying the value, or nothing for a message that cannot
        carry one. Built on a copy: the stored message never changes here. */
    bool createFeedbackMessage (float value, juce::MidiMessage& result) const;

    /** Feedback that arrived on another thread, waiting for the message thread. */
    bool takePendingFeedback (float& value) noexcept;
    void setPendingFeedback (float value) noexcept;

private:
    juce::MidiMessage midiData;
    std::atomic<float> pendingValue { 0.0f };
    std::atomic<bool> feedbackPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControl)
};

/** The hardware controller for MIDI control surfaces. It listens to one MIDI input
    device of the engine and queues what arrives; every 50 ms the queue is handed to the
    controls. Feedback goes out as the controls' messages on one MIDI output device.

    The input thread only pushes into the queue. Feedback is sent from the message
    thread only, so the output device's queue has one writer: a value that arrives on
    another thread waits in its control (the newest one wins) for the next tick. The
    output device is looked up by its id on every send, so a removed device is never
    used. Message thread otherwise.
*/
class MidiController  : public QvController,
                        public MidiListener,
                        private juce::Timer
{
public:
    static constexpr const char* typeName = "Midi Controller";

    explicit MidiController (ControllerManager& manager);
    ~MidiController() override;

    juce::String getTypeName() const override           { return typeName; }
    juce::String getShortTypeName() const override      { return "MIDI"; }
    QvControl* createControl (int style) override;
    /** A MidiControllerInputEditor. */
    std::unique_ptr<juce::Component> createInputEditor() override;
    /** A MidiControllerSettings with this controller's name and devices, bound to it. */
    std::unique_ptr<juce::Component> createSettingsComponent() override;
    void sendControlValue (QvControl& control, float value) override;
    void saveToTree (juce::ValueTree& element) override;
    void loadFromTree (const juce::ValueTree& element) override;

    /** Listens to the input device with the id (0 for none); sends a change message. */
    void setInputDevice (int deviceId);
    void detachInputDevice();
    /** The output device's id (0 for none); no change message. */
    void setOutputDevice (int deviceId);
    int getInputDeviceId() const noexcept               { return inputId; }
    int getOutputDeviceId() const noexcept              { return outputId; }

    /** MIDI input thread. */
    void handleIncomingMidiMessage (MidiInputDevice* source, const juce::MidiMessage& message) override;

    /** Hands every queued message to the controls; the timer's work. */
    void handleQueuedMessages();

private:
    void timerCallback() override;
    void sendNow (MidiControl& control, float value);
    void sendPendingFeedback();

    MidiMessageFifo queue;
    int inputId = 0;
    int outputId = 0;
    std::atomic<bool> feedbackWaiting { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiController)
};
