#include "ui/ShortcutEditor.h"

ShortcutEditor::ShortcutEditor (juce::KeyPressMappingSet& mappings)
    : juce::KeyMappingEditorComponent (mappings, true)
{
    setName ("ShortcutEditor");
    setSize (500, 600);
}

ShortcutEditor::~ShortcutEditor() = default;
