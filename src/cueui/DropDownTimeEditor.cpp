/*
 * Shows a cue's times in one or two text fields and writes each change straight back to the cue.
 * The mode fixes which times are read in the constructor and which setters textEditorTextChanged()
 * calls, so the two must agree. The cue is held weakly and looked up again at each change.
 */
#include "cueui/DropDownTimeEditor.h"

#include "cues/CueAction.h"

namespace
{
    std::unique_ptr<TimecodeEditor> makeTimeField (const juce::String& name)
    {
        auto field = std::make_unique<TimecodeEditor> (name);
        field->setMultiLine (false);
        field->setReturnKeyStartsNewLine (false);
        field->setReadOnly (false);
        field->setCaretVisible (true);
        field->setPopupMenuEnabled (true);
        field->setText ({}, false);
        return field;
    }
}

DropDownTimeEditor::DropDownTimeEditor (Cue* cueToEdit, int editorMode)
    : cue (cueToEdit), mode (editorMode),
      editor1 (makeTimeField ("editor1")),
      editor2 (makeTimeField ("editor2"))
{
    addAndMakeVisible (*editor1);
    addAndMakeVisible (*editor2);
    setSize (600, 400);
    editor1->addListener (this);
    editor2->addListener (this);

    if (auto* c = cue.get())
    {
        if (mode == waitTimes)
        {
            editor1->showTime (c->getPreWait());
            editor2->showTime (c->getPostWait());
        }
        else if (mode == fadeTime)
        {
            editor1->showTime (c->getDuration());
            editor2->setVisible (false);
            // setSize() has already laid out both fields, and hiding one does not trigger a new
            // layout, so it is asked for here.
            resized();
        }
    }
}

DropDownTimeEditor::~DropDownTimeEditor()
{
    editor1->removeListener (this);
    editor2->removeListener (this);
}

void DropDownTimeEditor::resized()
{
    const int w = getWidth();
    // At a width of 600 the fields are 289 and 287 wide, the second starting at 313, which leaves
    // a gap of 24. A lone field takes 582.
    const int w2 = juce::roundToInt (w * 0.4789);

    editor1->setBounds (0, 8, juce::roundToInt (w * 0.4809), 24);
    editor2->setBounds (w - w2, 8, w2, 24);

    if (! editor2->isVisible())
        editor1->setBounds (0, 8, juce::roundToInt (w * 0.97), 24);
}

void DropDownTimeEditor::textEditorTextChanged (juce::TextEditor& field)
{
    auto* c = cue.get();
    auto* timeField = &field == editor1.get() ? editor1.get() : &field == editor2.get() ? editor2.get() : nullptr;

    if (c == nullptr || timeField == nullptr)
        return;

    // Typed back to what it showed, a field gives the stored time, not its rounded text.
    const auto ms = timeField->getTime();

    if (mode == waitTimes && timeField == editor1.get())
        c->setPreWait (ms);
    else if (mode == waitTimes && timeField == editor2.get())
        c->setPostWait (ms);
    else if (auto* action = dynamic_cast<CueAction*> (c); action != nullptr && mode == fadeTime && timeField == editor1.get())
        action->setFadeTime (ms);
}

void DropDownTimeEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // The times are already in the cue, so this only ends the box. Outside a call-out box Return
    // does nothing.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->exitModalState (1);
}
