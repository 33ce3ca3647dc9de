/*
 * Forwards four kinds of mouse event to an ancestor. Each handler asks getTarget() for the
 * receiver and calls the same handler there, with the event converted to that component's
 * coordinates. The label's own handling of these events is not run.
 */
#include "ui/PassMouseLabel.h"

PassMouseLabel::PassMouseLabel (const juce::String& componentName, const juce::String& text)
    : juce::Label (componentName, text)
{
}

PassMouseLabel::~PassMouseLabel() = default;

// Null while the label has no parent, or no grandparent when that is wanted; the handlers then
// drop the event.
juce::Component* PassMouseLabel::getTarget() const
{
    auto* parent = getParentComponent();

    if (parent != nullptr && passToGrandparent)
        return parent->getParentComponent();

    return parent;
}

void PassMouseLabel::mouseMove (const juce::MouseEvent& e)
{
    if (auto* target = getTarget())
        target->mouseMove (e.getEventRelativeTo (target));
}

void PassMouseLabel::mouseDown (const juce::MouseEvent& e)
{
    if (auto* target = getTarget())
        target->mouseDown (e.getEventRelativeTo (target));
}

void PassMouseLabel::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* target = getTarget())
        target->mouseDrag (e.getEventRelativeTo (target));
}

void PassMouseLabel::mouseUp (const juce::MouseEvent& e)
{
    if (auto* target = getTarget())
        target->mouseUp (e.getEventRelativeTo (target));
}
