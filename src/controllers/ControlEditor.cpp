/*
 * Shows one control at a time and writes edits of its name straight back to it. setControl() moves
 * the change listener from the old control to the new one and passes the control on to the input
 * panel and the transform editor. Later change messages from the control refresh the name and the
 * transform. The control is held weakly, so it may be deleted while shown.
 */
#include "controllers/ControlEditor.h"

#include "controllers/ControllerEditor.h"
#include "controllers/ControllerIcons.h"
#include "controllers/ControllerInputEditor.h"
#include "controllers/ControllerManager.h"
#include "controllers/QvController.h"
#include "engine/UserPrompts.h"
#include "ui/OrvelleLookAndFeel.h"

ControlEditor::ControlEditor (ControllerEditor& o)
    : owner (o)
{
    setName ("controlEditor");

    editName.setName ("editName");
    editName.setMultiLine (false);
    editName.addListener (this);
    addAndMakeVisible (editName);

    lblName.setName ("lblName");
    lblName.setText ("Control Name:", juce::dontSendNotification);
    lblName.setFont (OrvelleLookAndFeel::makeFont (15.0f, true));
    lblName.setJustificationType (juce::Justification::centredLeft);
    lblName.setColour (juce::Label::textColourId, juce::Colours::white);
    lblName.setEditable (false);
    addAndMakeVisible (lblName);

    auto image = ControllerIcons::createDrawable (ControllerIcons::Id::remove);
    deleteButton.setImages (image.get());
    deleteButton.setColour (IconButton::backgroundColourId, juce::Colour (0xff3c3c3c));
    deleteButton.addListener (this);
    addAndMakeVisible (deleteButton);

    transformEditor.setName ("transformEditor");
    addAndMakeVisible (transformEditor);

    setSize (600, 400);
    // No control is set yet, so this leaves the name empty and the editor disabled.
    refresh();
}

ControlEditor::~ControlEditor()
{
    if (auto* c = control.get())
        c->removeChangeListener (this);

    // The panel belongs to someone else and may outlive this editor, so it is told to drop the
    // control.
    if (auto* input = dynamic_cast<ControllerInputEditor*> (inputEditor))
        input->setControl (nullptr);
}

void ControlEditor::setControl (QvControl* newControl)
{
    // Removed first, so that only the shown control reports here.
    if (auto* previous = control.get())
        previous->removeChangeListener (this);

    control = newControl;

    if (newControl != nullptr)
    {
        newControl->addChangeListener (this);
        transformEditor.setMidiMode (newControl->getController().getShortTypeName() == "MIDI");
        // Every kind edits its input limits on the 0 to 127 scale.
        transformEditor.getInputLimitSlider().setRange (0.0, 127.0, 1.0);
    }

    if (auto* input = dynamic_cast<ControllerInputEditor*> (inputEditor))
        input->setControl (newControl);

    transformEditor.setControl (newControl);
    refresh();
    // The layout uses the panels' own heights, which may differ for the new control.
    resized();
}

void ControlEditor::setInputEditor (juce::Component* editor)
{
    inputEditor = editor;

    // A panel that arrives after the control gets it at once, so the two setters can be called in
    // either order.
    if (auto* input = dynamic_cast<ControllerInputEditor*> (inputEditor))
        input->setControl (control.get());

    resized();
    refresh();
}

void ControlEditor::refresh()
{
    auto* c = control.get();
    // No notification, or filling the field would come back through textEditorTextChanged() as if
    // the user had typed.
    editName.setText (c != nullptr ? c->getName() : juce::String(), juce::dontSendNotification);
    setEnabled (c != nullptr);
}

void ControlEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();

    if (auto* c = control.get())
        transformEditor.setTransform (&c->getTransform());
}

void ControlEditor::textEditorTextChanged (juce::TextEditor&)
{
    if (auto* c = control.get())
    {
        // Runs on each edit, without waiting for Return; the repaint lets the list draw the new
        // name.
        c->setName (editName.getText());
        owner.getControlList().repaint();
    }
}

void ControlEditor::buttonClicked (juce::Button* button)
{
    if (button != &deleteButton)
        return;

    auto* controller = owner.getController();
    // The callback keeps weak references to this controller and control, so selecting another
    // control meanwhile does not change which one is removed.
    auto* c = control.get();

    if (controller == nullptr || c == nullptr)
        return;

    // The question shows without waiting: the editor, the controller or the control may
    // be gone by the answer.
    owner.getControllerManager().getUserPrompts().askOkCancelAsync (TRANS (removeTitle), TRANS (removeMessage (c->getName())), {}, {},
        [safeThis = juce::Component::SafePointer<ControlEditor> (this),
         targetController = juce::WeakReference<QvController> (controller), target = control] (bool yes)
        {
            if (! yes || safeThis == nullptr)
                return;

            // Both must still exist, since the controller does the removing.
            if (auto* stillThere = target.get(); stillThere != nullptr && targetController != nullptr)
                targetController->removeControl (stillThere);

            safeThis->setControl (nullptr);
        });
}

void ControlEditor::resized()
{
    lblName.setBounds (0, 4, 104, 24);
    editName.setBounds (101, 4, 150, 24);
    deleteButton.setBounds (256, 0, 32, 32);

    int y = 32;

    if (inputEditor != nullptr)
    {
        // The panel gets the full width but keeps its height: one 100 high spans 32 to 132, and
        // the transform editor starts at 132. Without a panel it starts at 32.
        inputEditor->setBounds (0, 32, getWidth(), inputEditor->getHeight());
        y = inputEditor->getBottom();
    }

    transformEditor.setBounds (0, y, getWidth(), transformEditor.getHeight());
}
