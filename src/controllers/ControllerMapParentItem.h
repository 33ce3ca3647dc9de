#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/IconButton.h"

class ControllerMapTree;

/** The buttons over the row of a chain, a plug-in or the program commands in the
    controller map tree: "Only If Selected" (not for program commands) and the save and
    apply buttons of map presets. It paints nothing, so the row shows through, and lets
    clicks outside its buttons through to the tree. Message thread.
*/
class ControllerMapParentItem  : public juce::Component,
                                 private juce::Button::Listener
{
public:
    ControllerMapParentItem (ControllerMapTree& owner, const juce::ValueTree& node);
    ~ControllerMapParentItem() override;

    void resized() override;

    IconButton& getSelectedModeButton() noexcept    { return selectedModeButton; }
    IconButton& getSaveButton() noexcept            { return saveButton; }
    IconButton& getLoadButton() noexcept            { return loadButton; }

    void buttonClicked (juce::Button*) override;

private:
    ControllerMapTree& tree;
    juce::ValueTree node;
    IconButton selectedModeButton { "SelectedModeButton", "Only use this map if the plugin/chain is selected" };
    IconButton saveButton { "SaveButton", "Save Map Preset. For later use with same plugin-type.\nThe presets are stored along with the controller" };
    IconButton loadButton { "LoadButton", "Apply Map Preset" };
    juce::String controllableId;
    int parameterId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapParentItem)
};
