/*
 * Carries values both ways between one control and one parameter of a target. A control's value
 * goes to the target together with the transform; the target's changes come back through
 * sendFeedback(), are mapped to the control's scale and sent out. A marker for the value now being
 * delivered keeps feedback from returning to the controller that caused it. Attaching and
 * detaching register and unregister both directions.
 */
#include "controllers/ControlAssignment.h"

#include "controllers/QvControl.h"
#include "controllers/QvController.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"

ControlAssignment::ControlAssignment (QvControl& c, QvControllable& t, int parameter)
    : control (&c),
      target (&t),
      controllableId (t.getControllableId()),
      parameterId (parameter)
{
    // Linked before attaching, because attach() already sends a value through the transform.
    transform.linkTo (&c.getTransform());
    attach();
}

ControlAssignment::~ControlAssignment()
{
    detach();
}

QvControl* ControlAssignment::getControl() const
{
    return control.get();
}

void ControlAssignment::attach()
{
    controllableId = target->getControllableId();
    auto* c = control.get();
    // Set before the target knows this assignment: once registered, feedback may arrive from
    // another thread and needs the pointer.
    feedbackControl = c;

    if (c == nullptr)
        return;

    c->addListener (this);
    target->addAssignment (this);
    attached = true;
    refreshFeedback();
}

void ControlAssignment::detach()
{
    if (auto* c = control.get())
        c->removeListener (this);

    // Returns once no other thread is still sending feedback through this assignment.
    target->removeAssignment (this);
    feedbackControl = nullptr;
    attached = false;
}

void ControlAssignment::controlGoingAway (QvControl& c)
{
    if (feedbackControl.load() == &c)
        feedbackControl = nullptr;
}

namespace
{
    /** The value a controller is handing to a target right now (message thread). */
    struct ValueBeingHeard
    {
        const QvController* controller;
        const QvControllable* target;
        int parameterId;
    };

    // Points to a local of the controlValueChanged() call in progress and is null outside one. It
    // needs no lock because other threads fail the thread test before reading it.
    const ValueBeingHeard* valueBeingHeard = nullptr;
}

void ControlAssignment::controlValueChanged (float value)
{
    auto* c = control.get();
    const auto parameter = parameterId.load();

    // Nothing goes back to the controller the value came from: a motorised fader or
    // an LED ring would otherwise be set again to where it stands, fighting the hand.
    const ValueBeingHeard heard { c != nullptr ? &c->getController() : nullptr, target, parameter };
    // Setting a parameter can lead to another control value inside this call, so the outer record
    // is kept and put back afterwards.
    const auto* outer = std::exchange (valueBeingHeard, &heard);
    target->setParameterFromControl (parameter, value, transform);
    valueBeingHeard = outer;
}

void ControlAssignment::sendFeedback (int parameter, float value)
{
    if (parameter != parameterId.load())
        return;

    // Compares controllers, not controls: if two faders of one controller drive the same
    // parameter, moving one sends nothing to the other, while a fader on a second controller still
    // follows.
    if (juce::MessageManager::existsAndIsCurrentThread() && valueBeingHeard != nullptr
         && valueBeingHeard->target == target && valueBeingHeard->parameterId == parameter)
        if (auto* c = control.get(); c != nullptr && &c->getController() == valueBeingHeard->controller)
            return;

    // The weak reference belongs to the message thread; other threads read the copy
    // that the control clears before it goes.
    auto* c = juce::MessageManager::existsAndIsCurrentThread() ? control.get() : feedbackControl.load();

    if (c != nullptr)
        c->sendValue (transform.mapToControl (value));
}

void ControlAssignment::refreshFeedback()
{
    const auto parameter = parameterId.load();
    // Uses the normal feedback path, so the check against echoing applies here too.
    sendFeedback (parameter, target->getParameterValue (parameter));
}

void ControlAssignment::saveToTree (juce::ValueTree& element) const
{
    auto* c = control.get();

    if (c == nullptr)
        return;

    // The value stored as "ControllerId" is the id of the control itself.
    element.setProperty (IDs::ControllerId, (juce::int64) c->getId(), nullptr);
    element.setProperty (IDs::ControllableId, controllableId, nullptr);
    element.setProperty (IDs::ParameterId, parameterId.load(), nullptr);
    element.setProperty (IDs::selectMode, transform.isSelectMode(), nullptr);

    juce::ValueTree transformElement (IDs::Transform);
    transform.saveToTree (transformElement);
    element.appendChild (transformElement, nullptr);
}

void ControlAssignment::loadFromTree (const juce::ValueTree& element)
{
    if (! element.isValid())
        return;

    // The target pointer and the registrations stay as they are. A new parameter id counts from
    // the next value on, and no feedback is sent here.
    controllableId = element.getProperty (IDs::ControllableId, controllableId).toString();
    parameterId = InputChecks::readInt (element.getProperty (IDs::ParameterId), parameterId.load());
    transform.loadFromTree (element.getChildWithName (IDs::Transform));
}

bool ControlAssignment::isControl (const QvControl* c) const noexcept
{
    // Without the null test, a null argument would match an assignment whose control has gone.
    return c != nullptr && control.get() == c;
}

bool ControlAssignment::targetsControllable (const juce::String& id) const
{
    return controllableId == id;
}

bool ControlAssignment::matchesTarget (const juce::String& id, int parameter) const
{
    return controllableId == id && parameterId.load() == parameter;
}

bool ControlAssignment::matches (const QvControl* c, const juce::String& id, int parameter) const
{
    return isControl (c) && matchesTarget (id, parameter);
}
