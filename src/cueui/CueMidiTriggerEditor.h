#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cueui/MidiMessageEditor.h"
#include "engine/MidiLearnerObject.h"

class Cue;
class DataModule;

/** Edits the MIDI trigger of one cue: switches it on (only in a cue list that has a
    trigger input), learns its message from MIDI input with a warning when another cue of
    the list already uses it, opens the message editor in a call-out, and shows the
    message as text. It refreshes after its own actions only. Message thread; a learned
    message is taken on the MIDI input thread, where acceptsMessage() runs, and arrives
    through the learn sender's change message.
*/
class CueMidiTriggerEditor  : public juce::Component,
                              public juce::Button::Listener,
                              public MidiLearnerObject
{
public:
    CueMidiTriggerEditor (DataModule* dataModule, Cue* cue);
    ~CueMidiTriggerEditor() override;

    /** Shows the trigger's state: the learn and edit buttons and the message only while
        the trigger is active. */
    void refresh();

    void paint (juce::Graphics&) override {}
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** MIDI input thread: passes over what devices stream all the time, so the learn
        goes on listening without a gap in which a played note could slip by. */
    bool acceptsMessage (const juce::MidiMessage& message) override;
    void messageLearned (juce::MidiMessage message, int tag) override;

    static constexpr int learnTag = 11;
    static constexpr const char* noDeviceTitle = "No Midi Device Selected";
    static constexpr const char* noDeviceMessage = "No midi device has been selected for this cue list. "
                                                   "Please select a device in the menu at the lower right";
    static constexpr const char* noDeviceButton = "Ok";

private:
    void startLearn();
    void openMessageEditor();
    void closeMessageEditor();

    DataModule* dataModule;
    juce::WeakReference<Cue> cue;

    juce::ToggleButton triggerToggle;
    juce::TextButton learnButton;
    juce::Label messageLabel;
    juce::TextButton editButton;

    juce::MidiMessage editedMessage;
    juce::Component::SafePointer<MidiMessageEditor> messageEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueMidiTriggerEditor)
};

/** The one-line text of a cue's MIDI trigger message: "Note On 60 (C)", "Controller 7 -
    100", "Program Change 0", "Sysex", "No Message Set" for the empty message of a trigger
    never learned, else "Unknown Midi Message". Neither channel nor velocity is shown.
*/
juce::String describeMidiMessage (const juce::MidiMessage& message);

/** Whether a learn passes the message over and goes on listening: clock, start, stop,
    active sensing and reset (F8 to FF) stream from many devices all the time. Any
    thread; neither blocks nor allocates.
*/
bool isPassedOverByLearn (const juce::MidiMessage& message) noexcept;
