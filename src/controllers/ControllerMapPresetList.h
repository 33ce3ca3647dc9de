#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/ControllerMapPreset.h"

#include <memory>
#include <vector>

class QvController;

/** A hardware controller's map presets, in order; also the model of the preset
    pop-up, which shows them for one target (presets of another type in grey) and
    applies the one double-clicked to the active map. Message thread.
*/
class ControllerMapPresetList  : public juce::ListBoxModel
{
public:
    explicit ControllerMapPresetList (QvController& owner);
    ~ControllerMapPresetList() override;

    /** Replaces the presets by those of the element's child "Presets". */
    void loadFromTree (const juce::ValueTree& element);
    /** Appends "Presets" with one "MapPreset" per preset. */
    void saveToTree (juce::ValueTree& element) const;

    /** The target the pop-up shows presets for; its type id is looked up at once. */
    void setTarget (const juce::String& controllableId);
    const juce::String& getTargetId() const noexcept        { return targetId; }
    const juce::String& getTargetTypeId() const noexcept    { return targetTypeId; }

    ControllerMapPreset* addNewPreset();
    ControllerMapPreset* getPreset (int index) const;
    int getNumPresets() const noexcept                      { return (int) presets.size(); }
    /** The first preset with the name, whatever its type; -1 when none. */
    int indexOfName (const juce::String& name, const juce::String& typeId) const;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    /** What a double-click on the row does. */
    void applyPresetAt (int row);

private:
    std::vector<std::unique_ptr<ControllerMapPreset>> presets;
    QvController& owner;
    juce::String targetId, targetTypeId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapPresetList)
};
