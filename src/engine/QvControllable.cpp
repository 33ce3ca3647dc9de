#include "engine/QvControllable.h"
#include "engine/Identifiers.h"

namespace
{
    // The node type of the mappable-target tree; only this class writes it.
    const juce::Identifier controllerMapNodeType { "ControllerMapNode" };
}

QvControllable::QvControllable (juce::WeakReference<Manager> manager)
    : controllerManager (std::move (manager))
{
}

QvControllable::~QvControllable()
{
    if (auto* manager = controllerManager.get())
        manager->removeAssignmentsOfControllable (cachedControllableId);
}

QvControllable* QvControllable::findControllable (const juce::String& controllableId)
{
    return getControllableId() == controllableId ? this : nullptr;
}

void QvControllable::addAssignment (Assignment* assignment)
{
    if (assignment == nullptr)
        return;

    const juce::ScopedLock sl (assignmentLock);
    assignments.addIfNotAlreadyThere (assignment);
}

void QvControllable::removeAssignment (Assignment* assignment)
{
    const juce::ScopedLock sl (assignmentLock);
    assignments.removeFirstMatchingValue (assignment);
}

int QvControllable::getNumAssignments() const
{
    const juce::ScopedLock sl (assignmentLock);
    return assignments.size();
}

void QvControllable::sendFeedbackToAll (int parameterId, float value)
{
    // Re-entrant lock: an assignment that detaches itself while sending is tolerated,
    // and the walk goes on from the new last entry.
    const juce::ScopedLock sl (assignmentLock);

    for (int i = assignments.size(); --i >= 0;)
    {
        if (i >= assignments.size())
        {
            i = assignments.size() - 1;

            if (i < 0)
                break;
        }

        assignments.getUnchecked (i)->sendFeedback (parameterId, value);
    }
}

void QvControllable::parameterChanged (int parameterId, float value)
{
    sendFeedbackToAll (parameterId, value);

    if (auto* manager = controllerManager.get())
        if (manager->isInLearnMode())
            manager->targetChosen (*this, parameterId);
}

void QvControllable::sendBoolFeedback (int parameterId, bool state)
{
    sendFeedbackToAll (parameterId, state ? 1.0f : 0.0f);
}

void QvControllable::sendAllFeedback()
{
    if (auto* manager = controllerManager.get())
        manager->sendFeedbackFor (getControllableId());
}

juce::ValueTree QvControllable::createMapNode (QvControllable* target, int parameterId, const juce::String& name)
{
    juce::ValueTree node (controllerMapNodeType);
    node.setProperty (IDs::ctrl_ControllableId, target != nullptr ? target->getControllableId() : juce::String(), nullptr);
    node.setProperty (IDs::ctrl_ParameterId, parameterId, nullptr);
    node.setProperty (IDs::ctrl_ParameterName, name, nullptr);
    return node;
}
