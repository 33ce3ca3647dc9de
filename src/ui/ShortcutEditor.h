#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** The "Edit Keyboard Shortcuts" dialog's content: the framework's key-mapping
    editor on the command manager's key mappings, with its reset button, and "OK".
    Edits act on the live mappings at once; there is no cancel. Its opener saves the
    mappings after the dialog closes, however it was closed. Message thread.
*/
class ShortcutEditor  : public juce::Component,
                        public juce::Button::Listener,
                        private juce::FocusChangeListener
{
public:
    explicit ShortcutEditor (juce::KeyPressMappingSet& mappings);
    ~ShortcutEditor() override;

    juce::KeyMappingEditorComponent& getMapEditor() noexcept    { return mapEditor; }
    juce::Button& getOkButton() noexcept                        { return btnOk; }

    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::KeyMappingEditorComponent mapEditor;
    juce::TextButton btnOk;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutEditor)
};
