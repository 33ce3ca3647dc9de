#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cueui/TimecodeEditor.h"

class Cue;

/** The small editor a cue row opens in a call-out box: the pre-wait and post-wait side
    by side, or the fade time alone. Every keystroke writes into the cue, so closing needs
    no commit; Return closes the box. A cue deleted meanwhile leaves it without effect.
    Message thread.
*/
class DropDownTimeEditor  : public juce::Component,
                            private juce::TextEditor::Listener
{
public:
    enum Mode
    {
        waitTimes = 0,
        fadeTime = 1
    };

    DropDownTimeEditor (Cue* cueToEdit, int mode);
    ~DropDownTimeEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    juce::WeakReference<Cue> cue;
    int mode;
    std::unique_ptr<TimecodeEditor> editor1, editor2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropDownTimeEditor)
};
