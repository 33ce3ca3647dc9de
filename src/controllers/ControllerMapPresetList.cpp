/*
 * Owns a controller's presets and serves them as rows of a list box. The target must be set before
 * the rows are shown or applied, because painting compares each preset's type with the target's
 * and applying needs the target's id. A double-click goes through the owner's manager to the
 * active map, and does nothing when either is missing.
 */
#include "controllers/ControllerMapPresetList.h"

#include "controllers/ControllerManager.h"
#include "controllers/ControllerMap.h"
#include "controllers/QvController.h"
#include "engine/Identifiers.h"
#include "ui/paintListBoxRow.h"

ControllerMapPresetList::ControllerMapPresetList (QvController& o)
    : owner (o)
{
}

ControllerMapPresetList::~ControllerMapPresetList() = default;

void ControllerMapPresetList::loadFromTree (const juce::ValueTree& element)
{
    // Cleared first, so an element without a "Presets" child leaves the list empty. Pointers
    // handed out earlier by getPreset or addNewPreset end here.
    presets.clear();

    for (const auto& child : element.getChildWithName (IDs::Presets))
        addNewPreset()->loadFromTree (child);
}

void ControllerMapPresetList::saveToTree (juce::ValueTree& element) const
{
    juce::ValueTree list (IDs::Presets);

    for (auto& preset : presets)
    {
        juce::ValueTree child (IDs::MapPreset);
        preset->saveToTree (child);
        list.appendChild (child, nullptr);
    }

    element.appendChild (list, nullptr);
}

void ControllerMapPresetList::setTarget (const juce::String& controllableId)
{
    targetId = controllableId;
    // Emptied before the lookup, so that a target that isn't found doesn't keep the previous
    // target's type; presets with a type id are then painted grey.
    targetTypeId = {};

    if (auto* manager = owner.getManager())
        if (auto* target = manager->findControllable (controllableId))
            targetTypeId = target->getControllableTypeId();
}

ControllerMapPreset* ControllerMapPresetList::addNewPreset()
{
    presets.push_back (std::make_unique<ControllerMapPreset>());
    // The pointer stays valid as the vector grows, because each preset is its own heap object and
    // only the owning pointers move.
    return presets.back().get();
}

ControllerMapPreset* ControllerMapPresetList::getPreset (int index) const
{
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].get() : nullptr;
}

int ControllerMapPresetList::indexOfName (const juce::String& name, const juce::String&) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i]->getName() == name)
            return (int) i;

    return -1;
}

int ControllerMapPresetList::getNumRows()
{
    return getNumPresets();
}

void ControllerMapPresetList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    auto* preset = getPreset (row);

    if (preset == nullptr)
        return;

    const auto otherType = preset->getTypeId() != targetTypeId;
    paintListBoxRow (preset->getName(), row, g, width, height, rowIsSelected, juce::Colours::transparentBlack,
                     otherType ? juce::Colour (0xFF555555) : juce::Colours::transparentBlack);
}

void ControllerMapPresetList::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    applyPresetAt (row);
}

void ControllerMapPresetList::applyPresetAt (int row)
{
    // A row out of range gives a null preset, which applyMapPreset ignores. It also compares the
    // types itself, so double-clicking a grey row changes nothing.
    if (auto* manager = owner.getManager())
        if (auto* map = manager->getActiveMap())
            applyMapPreset (*map, getPreset (row), targetId);
}
