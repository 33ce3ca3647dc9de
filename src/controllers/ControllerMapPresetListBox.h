#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/LiquidButtonBar.h"

class ControllerMapPresetList;

/** The pop-up list of a controller's map presets for one target (presets of another
    type in grey); a double-click applies one to the active map. Shown in a call-out
    box, which owns it. Message thread.
*/
class ControllerMapPresetListBox  : public juce::Component
{
public:
    ControllerMapPresetListBox (ControllerMapPresetList& presets, const juce::String& controllableId);
    ~ControllerMapPresetListBox() override;

    juce::ListBox& getList() noexcept                   { return listBox; }
    const juce::String& getTargetId() const noexcept    { return targetId; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ControllerMapPresetList& presets;
    juce::String targetId;
    juce::Label headLabel;
    juce::ListBox listBox;
    LiquidButtonBar buttonBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapPresetListBox)
};
