#pragma once

#include "cueui/CueEditorContentBase.h"
#include "cueui/MidiMessageEditor.h"
#include "cueui/PatchBankEditor.h"
#include "engine/MidiLearnerObject.h"

class MidiSendCue;

/** The "Send Midi Message" page of a MIDI send cue. The left column chooses the
    message format, shows the cue's target (a MIDI output or a processor that takes
    MIDI; a click on it opens the menu of targets) and learns the message from MIDI
    input; the right side holds the editor of the chosen format: the message editor,
    the raw bytes as hexadecimal text, or the patch and bank editor.

    Message thread. A learned message is captured on the MIDI input thread, where
    acceptsMessage() runs, and reaches messageLearned() through the learn sender's
    change message; the learner's change listener is its own, apart from the one that
    follows the cue.
*/
class MidiSendCueEditor  : public CueEditorContentBase,
                           public MidiLearnerObject,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener
{
public:
    MidiSendCueEditor (Cue* cue, DataModule* dataModule);
    ~MidiSendCueEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void updateFromCue() override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    /** Clock, sensing and the other real-time bytes are passed over. MIDI input thread. */
    bool acceptsMessage (const juce::MidiMessage& message) override;
    void messageLearned (juce::MidiMessage message, int tag) override;

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** The menu a click on the target opens: "Not Connected", the enabled MIDI outputs
        and the processors that take MIDI, each under its node id. */
    juce::PopupMenu createOutputMenu() const;
    /** Applies a choice from that menu; 0 is a dismissed menu. */
    void applyOutputChoice (int itemId);

    MidiMessageEditor& getMessageEditor() noexcept      { return messageEditor; }

    static constexpr int learnTag = 10;
    static constexpr int notConnectedId = -1;

private:
    MidiSendCue* getSendCue() const;
    void showFormat (int format, MidiSendCue& sendCue);
    juce::String getTargetName (const MidiSendCue& sendCue) const;

    MidiMessageEditor messageEditor;
    juce::Label rawDataLabel { {}, "Raw MIDI data: Enter as hexadecimals" };
    juce::TextEditor rawDataEditor { "midiDataEditor" };
    juce::Label outputTitleLabel { {}, "Output Device:" };
    juce::Label deviceLabel { "labelMidiOutput", {} };
    juce::TextButton learnButton { "learnButton" };
    juce::ComboBox formatCombo { "comboCommandType" };
    juce::Label formatTitleLabel { {}, "Message Format:" };
    PatchBankEditor patchBankEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSendCueEditor)
};
