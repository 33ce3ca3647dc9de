/*
 * Moves the change listener from the old control to the new one and calls controlChanged() after
 * each switch and each change message, so subclasses need no listener of their own.
 */
#include "controllers/ControllerInputEditor.h"

ControllerInputEditor::~ControllerInputEditor()
{
    if (auto* c = control.get())
        c->removeChangeListener (this);
}

void ControllerInputEditor::setControl (QvControl* newControl)
{
    if (auto* previous = control.get())
        previous->removeChangeListener (this);

    control = newControl;

    if (newControl != nullptr)
        newControl->addChangeListener (this);

    controlChanged();
}

void ControllerInputEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    controlChanged();
}
