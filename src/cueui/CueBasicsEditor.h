#pragma once

#include "cueui/CueEditorContentBase.h"

#include <memory>

class CueMidiTriggerEditor;
class TimecodeEditor;

/** The "Cue" page every cue has: name and number (committed at each keystroke), the
    pre-wait, post-wait and fade times (committed on Return or when the field loses the
    focus), the group mode of a group, and the cue's MIDI trigger. The fade field is
    live only for the kinds that fade; for the others it shows their duration.

    Message thread only.
*/
class CueBasicsEditor  : public CueEditorContentBase,
                         public juce::Button::Listener
{
public:
    CueBasicsEditor (Cue* cue, DataModule* dataModule);
    ~CueBasicsEditor() override;

    void updateFromCue() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

private:
    std::unique_ptr<juce::TextEditor> nameField;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextEditor> numberField;
    std::unique_ptr<juce::Label> numberLabel;
    std::unique_ptr<TimecodeEditor> preWaitField;
    std::unique_ptr<juce::Label> preWaitLabel;
    std::unique_ptr<TimecodeEditor> postWaitField;
    std::unique_ptr<juce::Label> postWaitLabel;
    std::unique_ptr<TimecodeEditor> fadeField;
    std::unique_ptr<juce::Label> fadeLabel;
    std::unique_ptr<juce::ToggleButton> stepInToggle;
    std::unique_ptr<juce::ToggleButton> fireAllToggle;
    std::unique_ptr<juce::Label> groupModeLabel;
    std::unique_ptr<CueMidiTriggerEditor> triggerEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueBasicsEditor)
};
