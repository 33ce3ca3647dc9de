/*
 * Edits the values common to all cues through two commit paths. Name and number go through
 * textEditorTextChanged, the three times through textEditorReturnKeyPressed, which the base class
 * also calls on lost focus. The cue's change message then brings updateFromCue back to reload the
 * controls. That reload sets name, number and toggles without notification, so it does not start
 * another round of storing. The constructor creates the controls, attaches the listeners, loads
 * the cue and only then sets the size.
 */
#include "cueui/CueBasicsEditor.h"

#include "cues/CueAction.h"
#include "cues/CueGroup.h"
#include "cueui/CueMidiTriggerEditor.h"
#include "cueui/TimecodeEditor.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace
{
    // A nonzero id makes a radio group of sibling buttons; 0 would leave the two toggles
    // independent.
    constexpr int groupModeRadioGroup = 1;

    // Field is a juce::TextEditor or a type with the same setters that can be built from a name.
    // The setup here is finished before the page attaches itself as listener.
    template <typename Field>
    std::unique_ptr<Field> makeField (const juce::String& name, const juce::String& tooltip = {})
    {
        auto field = std::make_unique<Field> (name);
        field->setMultiLine (false);
        // With this off, Return calls the listeners instead of inserting a line break; the time
        // fields rely on that to commit.
        field->setReturnKeyStartsNewLine (false);
        field->setReadOnly (false);
        field->setScrollbarsShown (true);
        field->setCaretVisible (true);
        field->setPopupMenuEnabled (true);
        field->setText ({}, juce::dontSendNotification);
        field->setTooltip (tooltip);
        return field;
    }

    std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text)
    {
        auto label = std::make_unique<juce::Label> (name, text);
        label->setFont (OrvelleLookAndFeel::makeFont (15.0f));
        label->setJustificationType (juce::Justification::centredLeft);
        label->setEditable (false, false, false);
        label->setColour (juce::Label::textColourId, ThemeColours::text);
        return label;
    }

    std::unique_ptr<juce::ToggleButton> makeToggle (const juce::String& name, const juce::String& text,
                                                    const juce::String& tooltip)
    {
        // The constructor takes the visible text and uses it as the component name too, hence the
        // separate setName.
        auto toggle = std::make_unique<juce::ToggleButton> (text);
        toggle->setName (name);
        toggle->setTooltip (tooltip);
        toggle->setRadioGroupId (groupModeRadioGroup);
        toggle->setColour (juce::ToggleButton::textColourId, ThemeColours::text);
        return toggle;
    }
}

CueBasicsEditor::CueBasicsEditor (Cue* cueToEdit, DataModule* dm)
    : CueEditorContentBase (cueToEdit, dm)
{
    nameField = makeField<juce::TextEditor> ("editName", TRANS ("Name of the cue"));
    addAndMakeVisible (*nameField);
    nameLabel = makeLabel ("nameLabel", TRANS ("Name:"));
    addAndMakeVisible (*nameLabel);

    numberField = makeField<juce::TextEditor> ("editCueNumber",
                                               TRANS ("A cue number. This is also used for show control etc. Can be number or text"));
    addAndMakeVisible (*numberField);
    numberLabel = makeLabel ("cueNrLabel", TRANS ("Cue Number:"));
    addAndMakeVisible (*numberLabel);

    preWaitField = makeField<TimecodeEditor> ("editPreWait");
    addAndMakeVisible (*preWaitField);
    preWaitLabel = makeLabel ("labelPreWait", TRANS ("Pre Wait:"));
    addAndMakeVisible (*preWaitLabel);

    postWaitField = makeField<TimecodeEditor> ("editPostWait");
    addAndMakeVisible (*postWaitField);
    postWaitLabel = makeLabel ("labelPostWait", TRANS ("Post Wait:"));
    addAndMakeVisible (*postWaitLabel);

    fadeField = makeField<TimecodeEditor> ("editFadeTime");
    addAndMakeVisible (*fadeField);
    fadeLabel = makeLabel ("labelFadeTime", TRANS ("Fade Time:"));
    addAndMakeVisible (*fadeLabel);

    stepInToggle = makeToggle ("groupModeStepIn", TRANS ("Step in to group"),
                               TRANS ("Enter in to this group and fire next cue inside it (Like a sub list)"));
    addAndMakeVisible (*stepInToggle);
    fireAllToggle = makeToggle ("groupModeFireAll", TRANS ("Fire all cues in the group"),
                                TRANS ("Fire all cues inside this group and continue to the next cue"));
    addAndMakeVisible (*fireAllToggle);
    groupModeLabel = makeLabel ("labelGroupMode", TRANS ("Group Mode:"));
    addAndMakeVisible (*groupModeLabel);

    // Every cue carries a trigger its list honours, so every cue's page edits it.
    triggerEditor = std::make_unique<CueMidiTriggerEditor> (dm, cueToEdit);
    addAndMakeVisible (*triggerEditor);

    // The casts give the braced list a single element type, which auto needs to deduce it;
    // TimecodeEditor* and TextEditor* would not mix.
    for (auto* field : { nameField.get(), numberField.get(), (juce::TextEditor*) preWaitField.get(),
                         (juce::TextEditor*) postWaitField.get(), (juce::TextEditor*) fadeField.get() })
        field->addListener (this);

    stepInToggle->addListener (this);
    fireAllToggle->addListener (this);

    updateFromCue();
    // Calls resized, which dereferences every control, so all of them must exist by now.
    setSize (600, 400);
}

// The controls are members and are destroyed after this body, so the listeners come off here,
// while the page is still whole. CueEditorBase may have detached the text fields already; a second
// removal has no effect.
CueBasicsEditor::~CueBasicsEditor()
{
    detachFromTextEditors();
    stepInToggle->removeListener (this);
    fireAllToggle->removeListener (this);
}

void CueBasicsEditor::updateFromCue()
{
    auto* c = cue.get();

    if (c == nullptr)
        return;

    numberField->setText (c->getNumber(), juce::dontSendNotification);
    // The field shows getDisplayName but commits through setName, so a refresh that changed the
    // text with a notification would store the displayed text as the cue's name.
    nameField->setText (c->getDisplayName(), juce::dontSendNotification);
    preWaitField->showTime (c->getPreWait());
    postWaitField->showTime (c->getPostWait());
    // The value shown is the duration, while a commit goes to CueAction::setFadeTime; usesFadeTime
    // decides whether the field accepts input at all.
    fadeField->showTime (c->getDuration(), true);
    fadeField->setEnabled (c->usesFadeTime());

    const bool isGroup = c->isGroup();
    groupModeLabel->setVisible (isGroup);
    stepInToggle->setVisible (isGroup);
    fireAllToggle->setVisible (isGroup);

    if (auto* group = isGroup ? dynamic_cast<CueGroup*> (c) : nullptr)
    {
        // The two states are set as opposites: a group mode of true turns step-in on and fire-all
        // off, false the reverse.
        stepInToggle->setToggleState (group->getGroupMode(), juce::dontSendNotification);
        fireAllToggle->setToggleState (! group->getGroupMode(), juce::dontSendNotification);
    }
}

// Changes in the time fields arrive here too and match neither branch, so a half-typed time is not
// stored.
void CueBasicsEditor::textEditorTextChanged (juce::TextEditor& field)
{
    auto* c = cue.get();

    if (c == nullptr)
        return;

    if (&field == nameField.get())
        c->setName (field.getText());
    else if (&field == numberField.get())
        c->setNumber (field.getText());
}

// Runs on Return and, through textEditorFocusLost, when a field loses the focus. Name and number
// match no branch here, having been stored while they were typed. An unedited time field fails its
// test and falls through to the end without storing. The fade time is stored only when the cue is
// a CueAction.
void CueBasicsEditor::textEditorReturnKeyPressed (juce::TextEditor& field)
{
    auto* c = cue.get();

    if (c == nullptr)
        return;

    // A field left as it was keeps the stored time: its text shows hundredths only.
    if (&field == preWaitField.get() && preWaitField->isEdited())
        c->setPreWait (preWaitField->getTime());
    else if (&field == postWaitField.get() && postWaitField->isEdited())
        c->setPostWait (postWaitField->getTime());
    else if (&field == fadeField.get() && fadeField->isEdited())
        if (auto* action = dynamic_cast<CueAction*> (c))
            action->setFadeTime (fadeField->getTime());
}

// Writes the mode only when the cue is a CueGroup and also reports isGroup, the same two tests
// updateFromCue applies before it sets the toggles.
void CueBasicsEditor::buttonClicked (juce::Button* button)
{
    auto* group = dynamic_cast<CueGroup*> (cue.get());

    if (group == nullptr || ! group->isGroup())
        return;

    // The clicked toggle decides, whatever the radio group did to the other one.
    if (button == stepInToggle.get())
        group->setGroupMode (true);
    else if (button == fireAllToggle.get())
        group->setGroupMode (false);
}

// Positions are fixed except for the trigger editor, which keeps to the right edge: at the initial
// width of 600 it starts at x = 440. The fire-all toggle ends at 132 + 184 = 316, so the two stay
// apart down to a width of 476.
void CueBasicsEditor::resized()
{
    numberLabel->setBounds (2, 1, 150, 24);
    numberField->setBounds (10, 25, 85, 24);
    nameLabel->setBounds (2, 56, 150, 24);
    nameField->setBounds (10, 80, 242, 24);
    fadeLabel->setBounds (3, 109, 150, 24);
    fadeField->setBounds (11, 133, 115, 24);
    preWaitLabel->setBounds (134, 109, 150, 24);
    preWaitField->setBounds (142, 133, 115, 24);
    postWaitLabel->setBounds (262, 109, 150, 24);
    postWaitField->setBounds (270, 133, 115, 24);
    groupModeLabel->setBounds (131, 1, 150, 24);
    fireAllToggle->setBounds (132, 21, 184, 24);
    stepInToggle->setBounds (132, 45, 150, 24);
    triggerEditor->setBounds (getWidth() - 160, 0, 160, 96);
}
