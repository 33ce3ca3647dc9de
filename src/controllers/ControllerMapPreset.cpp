/*
 * Moves a target's assignments between a live map and a stored value tree. Creating a preset
 * writes each assignment as a child of an "Assignments" list, and applying it walks that list and
 * assigns each control again through the map. The type id taken from the target at creation is
 * what decides later whether the preset may be applied. Loading and saving copy the stored tree,
 * so a preset shares no nodes with the document it came from or goes to.
 */
#include "controllers/ControllerMapPreset.h"

#include "controllers/ControllerManager.h"
#include "controllers/ControllerMap.h"
#include "controllers/QvControl.h"
#include "controllers/QvController.h"
#include "engine/Identifiers.h"
#include "engine/InputChecks.h"

void ControllerMapPreset::loadFromTree (const juce::ValueTree& element)
{
    if (! element.isValid())
        return;

    name = element.getProperty (IDs::Name, name).toString();
    typeId = element.getProperty (IDs::TypeId, typeId).toString();
    controllerId = (int) InputChecks::readInt64 (element.getProperty (IDs::ControllerId), (juce::int64) controllerId);
    // Unlike the three properties above, the tree has no fallback: without this child the preset
    // ends up with an invalid tree, which saving leaves out and applying treats as an empty list.
    presetTree = element.getChildWithName (IDs::ControllerMapPreset).createCopy();
}

void ControllerMapPreset::saveToTree (juce::ValueTree& element) const
{
    element.setProperty (IDs::Name, name, nullptr);
    element.setProperty (IDs::TypeId, typeId, nullptr);
    element.setProperty (IDs::ControllerId, controllerId, nullptr);

    // A node can have only one parent, so a copy is appended and the preset can be saved again.
    if (presetTree.isValid())
        element.appendChild (presetTree.createCopy(), nullptr);
}

void createMapPresetFromMap (ControllerMapPreset& preset, const QvController& controller,
                             const ControllerMap& map, QvControllable& target)
{
    const auto targetId = target.getControllableId();
    preset.typeId = target.getControllableTypeId();
    preset.controllerId = controller.getId();

    juce::ValueTree tree (IDs::ControllerMapPreset);
    tree.setProperty (IDs::TypeId, preset.typeId, nullptr);
    tree.setProperty (IDs::ControllerId, preset.controllerId, nullptr);
    tree.setProperty (IDs::Name, preset.name, nullptr);
    tree.setProperty (IDs::SelectMode, map.isSelectMode (targetId), nullptr);

    juce::ValueTree list (IDs::Assignments);

    for (auto* assignment : map.getAssignmentsForControllable (targetId))
    {
        juce::ValueTree child (IDs::Assignment);
        assignment->saveToTree (child);
        list.appendChild (child, nullptr);
    }

    tree.appendChild (list, nullptr);
    preset.presetTree = tree;
}

void applyMapPreset (ControllerMap& map, const ControllerMapPreset* preset, const juce::String& controllableId)
{
    if (preset == nullptr)
        return;

    auto& manager = map.getManager();
    auto* target = manager.findControllable (controllableId);

    if (target == nullptr)
        return;

    // Checked before anything is removed: a preset of another kind of target must not
    // wipe the target's mapping.
    if (preset->getTypeId() != target->getControllableTypeId())
        return;

    map.removeAssignmentsOfControllable (controllableId);

    for (const auto& child : preset->getPresetTree().getChildWithName (IDs::Assignments))
    {
        auto* control = manager.findControlById ((int) InputChecks::readInt64 (child.getProperty (IDs::ControllerId), 0));

        // A control that can't be found costs only its own assignment; the rest of the list is
        // still applied.
        if (control == nullptr)
            continue;

        const int parameterId = child.getProperty (IDs::ParameterId, 0);

        if ((bool) child.getProperty (IDs::selectMode, false))
            map.setSelectMode (controllableId, true, false);

        // The stored transform is loaded only when the map returns an assignment to hold it.
        if (auto* assignment = map.assign (*control, controllableId, parameterId))
            assignment->getTransform().loadFromTree (child.getChildWithName (IDs::Transform));
    }
}
