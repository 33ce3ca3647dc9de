#pragma once

#include "cueui/CueEditorContentBase.h"

/** The "Comment" page of a comment cue: one field that holds the cue's text. Every
    keystroke is stored at once; while the field has the keyboard focus the cue's own
    change messages do not overwrite it. Message thread.
*/
class CommentCueEditor  : public CueEditorContentBase
{
public:
    CommentCueEditor (Cue* cue, DataModule* dataModule);
    ~CommentCueEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    juce::TextEditor& getField() noexcept               { return commentEditor; }

private:
    void storeComment();

    juce::TextEditor commentEditor;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommentCueEditor)
};
