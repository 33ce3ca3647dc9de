/*
 * Keeps the list that links hardware controls to target parameters, and switches those links on
 * and off as a set. assign() is the way in for new links, loadFromTree() included, so the check
 * for duplicates and the lookup of the target through the manager sit in one place. The remove
 * methods share removeWhere(), which differs only by its predicate. The select-mode table is kept
 * by target id beside the list, so a choice made for a target outlives its assignments and reaches
 * later ones.
 */
#include "controllers/ControllerMap.h"

#include "controllers/ControllerManager.h"
#include "controllers/QvControl.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"

ControllerMap::ControllerMap (ControllerManager& m)
    : mapId (QvControl::drawNewId()),
      manager (m)
{
}

ControllerMap::~ControllerMap()
{
    // Weak references to this map turn null before the assignments go, so code reached while they
    // detach finds no half-destroyed map.
    masterReference.clear();

    // Each assignment leaves its control and target as it goes.
    while (! assignments.empty())
        assignments.pop_back();

    selectModes.clear();
}

void ControllerMap::setName (const juce::String& newName)
{
    // The message goes out even when the name is unchanged, and listeners get it later on the
    // message thread, not inside this call.
    name = newName;
    sendChangeMessage();
}

ControlAssignment* ControllerMap::getAssignment (int index) const
{
    // With three assignments, 0 to 2 are valid; -1 and 3 give null.
    return juce::isPositiveAndBelow (index, (int) assignments.size()) ? assignments[(size_t) index].get() : nullptr;
}

ControlAssignment* ControllerMap::findAssignment (const QvControl* control, const juce::String& id, int parameterId) const
{
    // A linear search in list order. The map keeps ownership, so the pointer is good only until
    // that assignment is removed.
    for (auto& a : assignments)
        if (a->matches (control, id, parameterId))
            return a.get();

    return nullptr;
}

bool ControllerMap::hasAssignment (const QvControl* control, const juce::String& id, int parameterId) const
{
    return findAssignment (control, id, parameterId) != nullptr;
}

bool ControllerMap::isParameterAssigned (const juce::String& id, int parameterId) const
{
    for (auto& a : assignments)
        if (a->matchesTarget (id, parameterId))
            return true;

    return false;
}

int ControllerMap::countAssignmentsOfControl (const QvControl* control) const
{
    int count = 0;

    for (auto& a : assignments)
        if (a->isControl (control))
            ++count;

    return count;
}

juce::Array<ControlAssignment*> ControllerMap::getAssignmentsForControllable (const juce::String& id) const
{
    juce::Array<ControlAssignment*> result;

    for (auto& a : assignments)
        if (a->targetsControllable (id))
            result.add (a.get());

    return result;
}

ControlAssignment* ControllerMap::assign (QvControl& control, const juce::String& id, int parameterId)
{
    // Binding the same three again keeps the existing transform settings and sends no message.
    if (auto* existing = findAssignment (&control, id, parameterId))
        return existing;

    auto* target = manager.findControllable (id);

    if (target == nullptr)
        return nullptr;

    auto assignment = std::make_unique<ControlAssignment> (control, *target, parameterId);
    // A new transform takes over the choice recorded for its target, so the select-mode entry has
    // to be set before assign() is called.
    assignment->getTransform().setSelectMode (isSelectMode (id));
    assignments.push_back (std::move (assignment));
    sendChangeMessage();
    // The local pointer is empty after the move, so the result is read back from the list.
    return assignments.back().get();
}

template <typename Predicate>
int ControllerMap::removeWhere (Predicate&& predicate)
{
    // Taken out of the list before they are deleted: a deleted assignment detaches,
    // which may reach back into this map.
    std::vector<std::unique_ptr<ControlAssignment>> removed;

    for (auto it = assignments.begin(); it != assignments.end();)
    {
        if (predicate (**it))
        {
            removed.push_back (std::move (*it));
            // erase() returns the element after the gap, so the iterator advances only in the
            // other branch and no neighbour is skipped. The remaining assignments keep their
            // order.
            it = assignments.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // Counted before the clear, which is where the assignments are really destroyed, with the list
    // already in its final state.
    const auto count = (int) removed.size();
    removed.clear();
    return count;
}

void ControllerMap::removeAssignment (const QvControl* control, const juce::String& id, int parameterId)
{
    // Captured by reference so that only the first match leaves the list. The change message
    // follows whether or not anything matched.
    bool done = false;
    removeWhere ([&] (const ControlAssignment& a)
    {
        if (done || ! a.matches (control, id, parameterId))
            return false;

        done = true;
        return true;
    });

    sendChangeMessage();
}

void ControllerMap::removeAssignmentsOfControl (const QvControl* control)
{
    removeWhere ([control] (const ControlAssignment& a) { return a.isControl (control); });
}

void ControllerMap::removeAssignmentsOfControllable (const juce::String& id)
{
    removeWhere ([&id] (const ControlAssignment& a) { return a.targetsControllable (id); });
    sendChangeMessage();
}

void ControllerMap::activate()
{
    // Going by index and reading the size on each pass stays valid should attaching make the list
    // grow, which would invalidate iterators.
    for (size_t i = 0; i < assignments.size(); ++i)
        assignments[i]->attach();
}

void ControllerMap::deactivate()
{
    for (auto& a : assignments)
        a->detach();
}

void ControllerMap::sendFeedbackFor (const juce::String& id)
{
    // The value runs from target to control here: the parameter's current value goes through the
    // assignment's transform before it is sent. Whether this map is active isn't checked, so that
    // is up to the caller.
    for (size_t i = 0; i < assignments.size(); ++i)
    {
        auto& a = *assignments[i];

        if (! a.targetsControllable (id))
            continue;

        const auto value = a.getTarget()->getParameterValue (a.getParameterId());

        if (auto* control = a.getControl())
            control->sendValue (a.getTransform().mapToControl (value));
    }
}

bool ControllerMap::isSelectMode (const juce::String& id) const
{
    // find() instead of operator[], which would insert an entry and can't be used in a const
    // method. A target without an entry counts as false.
    auto found = selectModes.find (id);
    return found != selectModes.end() && found->second;
}

void ControllerMap::setSelectMode (const juce::String& id, bool shouldOnlyFollowWhenSelected, bool applyToAssignments)
{
    // The entry is for assignments made later; existing ones change only with applyToAssignments.
    selectModes[id] = shouldOnlyFollowWhenSelected;

    if (applyToAssignments)
        for (auto& a : assignments)
            if (a->targetsControllable (id))
                a->getTransform().setSelectMode (shouldOnlyFollowWhenSelected);
}

void ControllerMap::saveToTree (juce::ValueTree& element)
{
    element.setProperty (IDs::Name, name, nullptr);
    element.setProperty (IDs::mapId, mapId, nullptr);

    juce::ValueTree list (IDs::Assignments);

    for (auto& a : assignments)
    {
        juce::ValueTree child (IDs::Assignment);
        a->saveToTree (child);
        list.appendChild (child, nullptr);
    }

    element.appendChild (list, nullptr);
}

// Adds to what the map already holds, without clearing it first. With readNameAndId false the map
// keeps its own name and id, so a second map can be filled from the same element.
void ControllerMap::loadFromTree (const juce::ValueTree& element, bool readNameAndId)
{
    if (! element.isValid())
        return;

    if (readNameAndId)
    {
        name = element.getProperty (IDs::Name, name).toString();
        mapId = InputChecks::readInt (element.getProperty (IDs::mapId), 0);
    }

    for (const auto& child : element.getChildWithName (IDs::Assignments))
    {
        const int controlId = (int) InputChecks::readInt64 (child.getProperty (IDs::ControllerId), 0);
        const auto controllableId = child.getProperty (IDs::ControllableId, juce::String()).toString();
        const int parameterId = child.getProperty (IDs::ParameterId, 0);

        // Recorded before assign(), which copies it into the new transform, and kept even when the
        // control is missing. Only true is stored: if one child of a target says true and the next
        // false, the entry stays true.
        if ((bool) child.getProperty (IDs::selectMode, false))
            selectModes[controllableId] = true;

        auto* control = manager.findControlById (controlId);

        if (control == nullptr)
            continue;

        // A child that repeats the same three gets the existing assignment back, which then reads
        // this child too.
        if (auto* assignment = assign (*control, controllableId, parameterId))
            assignment->loadFromTree (child);
    }
}
