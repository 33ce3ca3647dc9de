#pragma once

#include <juce_data_structures/juce_data_structures.h>

class ControllerMap;
class QvControllable;
class QvController;

/** A stored copy of the assignments one target has in a map, filed under the target's
    type id, so that it applies to every target of the same kind (every instance of one
    plug-in, every chain). It belongs to the hardware controller whose controls it
    binds and travels with it. Message thread.
*/
class ControllerMapPreset
{
public:
    ControllerMapPreset() = default;

    /** "Name", "TypeId", "ControllerId" (each falling back to the current value), then
        the first child "ControllerMapPreset" as the stored assignments. */
    void loadFromTree (const juce::ValueTree& element);
    /** "Name", "TypeId", "ControllerId", then the stored assignments as a child. */
    void saveToTree (juce::ValueTree& element) const;

    const juce::String& getName() const noexcept        { return name; }
    void setName (const juce::String& newName)          { name = newName; }
    const juce::String& getTypeId() const noexcept      { return typeId; }
    int getControllerId() const noexcept                { return controllerId; }
    const juce::ValueTree& getPresetTree() const noexcept { return presetTree; }

    /** Fills the preset from the map's assignments of the target. */
    friend void createMapPresetFromMap (ControllerMapPreset& preset, const QvController& controller,
                                        const ControllerMap& map, QvControllable& target);

private:
    juce::ValueTree presetTree;
    int controllerId = 0;
    juce::String typeId;
    juce::String name;

    JUCE_LEAK_DETECTOR (ControllerMapPreset)
};

void createMapPresetFromMap (ControllerMapPreset& preset, const QvController& controller,
                             const ControllerMap& map, QvControllable& target);

/** Re-creates the preset's assignments on the target with this id in the map, after
    removing the target's own; a preset of another type changes nothing. */
void applyMapPreset (ControllerMap& map, const ControllerMapPreset* preset, const juce::String& controllableId);
