#include "engine/QvControllable.h"
#include "engine/Identifiers.h"

#include <algorithm>
#include <thread>

namespace
{
    // The node type of the mappable-target tree; only this class writes it.
    const juce::Identifier controllerMapNodeType { "ControllerMapNode" };
}

std::atomic<int> QvControllable::walksOnOtherThreads { 0 };

namespace
{
    bool isMessageThread() noexcept
    {
        return juce::MessageManager::existsAndIsCurrentThread();
    }
}

QvControllable::QvControllable (juce::WeakReference<Manager> manager)
    : controllerManager (std::move (manager)),
      assignments (new AssignmentList())
{
    masterReference.getSharedPointer (this);
}

QvControllable::~QvControllable()
{
    if (auto* manager = controllerManager.get())
        manager->removeAssignmentsOfControllable (cachedControllableId);

    masterReference.clear();
    replaceAssignments (std::make_unique<AssignmentList>());
    delete assignments.exchange (nullptr);
}

QvControllable* QvControllable::findControllable (const juce::String& controllableId)
{
    return getControllableId() == controllableId ? this : nullptr;
}

void QvControllable::waitForFeedbackOnOtherThreads() noexcept
{
    while (walksOnOtherThreads.load() > 0)
        std::this_thread::yield();
}

void QvControllable::replaceAssignments (std::unique_ptr<AssignmentList> newList)
{
    std::unique_ptr<AssignmentList> old (assignments.exchange (newList.release()));

    // A walk on another thread may still hold the old list or one of its entries.
    waitForFeedbackOnOtherThreads();
}

void QvControllable::addAssignment (Assignment* assignment)
{
    if (assignment == nullptr)
        return;

    const auto& current = *assignments.load();

    if (std::find (current.begin(), current.end(), assignment) != current.end())
        return;

    auto list = std::make_unique<AssignmentList> (current);
    list->push_back (assignment);
    replaceAssignments (std::move (list));
}

void QvControllable::removeAssignment (Assignment* assignment)
{
    const auto& current = *assignments.load();
    auto found = std::find (current.begin(), current.end(), assignment);

    if (assignment == nullptr || found == current.end())
        return;

    auto list = std::make_unique<AssignmentList> (current);
    list->erase (list->begin() + std::distance (current.begin(), found));
    replaceAssignments (std::move (list));
}

int QvControllable::getNumAssignments() const
{
    return (int) assignments.load()->size();
}

void QvControllable::sendFeedbackToAll (int parameterId, float value)
{
    if (isMessageThread())
    {
        // The only writer runs here, and an assignment may detach itself or others
        // while sending: the list is read afresh at each step, the walk going on from
        // the new last entry.
        for (size_t i = assignments.load()->size(); i > 0;)
        {
            const auto& list = *assignments.load();
            i = std::min (i, list.size());

            if (i == 0)
                break;

            --i;
            list[i]->sendFeedback (parameterId, value);
        }

        return;
    }

    // Counted before the list is read: a writer that swapped the list first waits for
    // this walk before it frees the old one.
    ++walksOnOtherThreads;
    const auto& list = *assignments.load();

    for (auto i = list.size(); i > 0; --i)
        list[i - 1]->sendFeedback (parameterId, value);

    --walksOnOtherThreads;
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
