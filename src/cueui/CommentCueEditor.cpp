/*
 * Ties a single-line text field to a comment cue's text in both directions. Edits and loss of
 * focus write the whole field to the cue through storeComment, and updateFromCue carries the cue's
 * text back.
 */
#include "cueui/CommentCueEditor.h"

#include "cues/CommentCue.h"
#include "cueui/CuePageWidgets.h"

CommentCueEditor::CommentCueEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    commentEditor.setName ("commentEditor");
    commentEditor.setMultiLine (false);
    commentEditor.setReturnKeyStartsNewLine (false);
    commentEditor.setReadOnly (false);
    commentEditor.setScrollbarsShown (true);
    commentEditor.setCaretVisible (true);
    commentEditor.setPopupMenuEnabled (true);
    commentEditor.addListener (this);
    addAndMakeVisible (commentEditor);

    CuePageWidgets::setUpLabel (label, "new label", "Comment:", *this);

    setSize (600, 400);
    updateFromCue();
}

CommentCueEditor::~CommentCueEditor()
{
    // Unregistered while the field still exists, so no callback reaches a half-destroyed page.
    commentEditor.removeListener (this);
}

void CommentCueEditor::paint (juce::Graphics&)
{
}

void CommentCueEditor::resized()
{
    commentEditor.setBounds (5, 24, 267, 24);
    label.setBounds (2, 0, 150, 24);
}

void CommentCueEditor::updateFromCue()
{
    // With no comment cue the field keeps its text. Loading sends no notification, so it does not
    // come back through textEditorTextChanged as an edit.
    auto* commentCue = dynamic_cast<CommentCue*> (cue.get());

    // The echo of the user's own typing must not move the caret or undo a keystroke.
    if (commentCue != nullptr && ! commentEditor.hasKeyboardFocus (true))
        commentEditor.setText (commentCue->getComment(), juce::dontSendNotification);
}

void CommentCueEditor::storeComment()
{
    if (auto* commentCue = dynamic_cast<CommentCue*> (cue.get()))
        commentCue->setComment (commentEditor.getText());
}

void CommentCueEditor::textEditorTextChanged (juce::TextEditor&)
{
    storeComment();
}

void CommentCueEditor::textEditorFocusLost (juce::TextEditor&)
{
    // Stores the field once more: its text replaces whatever the cue was given elsewhere during
    // the focus.
    storeComment();
}
