#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** The "Edit Keyboard Shortcuts" dialog's content: the framework's key-mapping
    editor on the command manager's key mappings. Its opener saves the mappings
    after the dialog closes. Message thread.
*/
class ShortcutEditor : public juce::KeyMappingEditorComponent
{
public:
    explicit ShortcutEditor (juce::KeyPressMappingSet& mappings);
    ~ShortcutEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutEditor)
};
