#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cueui/CueSelectionListener.h"

#include <memory>
#include <vector>

class CueEditorBase;
class DataModule;

/** The lower part of a cue-list component: the tabbed editor of the first selected cue,
    built anew on every selection change, on the editors' dark background.

    A text field tells its page that it lost the focus by a posted message, so a field
    left by a click on another cue would reach its page after the page had gone and its
    typed value would be lost. A replaced editor is therefore taken off the screen at once
    but deleted only once the messages posted until then have been delivered.

    Message thread.
*/
class CueEditorArea  : public juce::Component,
                       public CueSelectionListener
{
public:
    explicit CueEditorArea (DataModule* dataModule);
    ~CueEditorArea() override;

    /** Edits the first cue (the others are ignored), on the tab of the same index as
        before when the new editor has one; no cue leaves the area empty. */
    void selectedCuesChanged (juce::Array<Cue*> selectedCues) override;

    CueEditorBase* getEditor() const noexcept       { return editor.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void retireEditor();

    std::unique_ptr<CueEditorBase> editor;
    std::vector<std::unique_ptr<CueEditorBase>> retiredEditors;
    DataModule* dataModule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueEditorArea)
};
