#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "cues/Cue.h"

class DataModule;

/** The base of every page of the tabbed cue editor. A page holds its cue by weak
    reference, re-reads it in updateFromCue on each of the cue's change messages (edits
    made on the page come back this way too), and commits a text field that loses the
    keyboard focus as if Return had been pressed in it. Once the cue is gone a page
    changes nothing. Message thread.
*/
class CueEditorContentBase  : public juce::Component,
                              public juce::ChangeListener,
                              public juce::TextEditor::Listener
{
public:
    /** Listens to the cue. Each page calls updateFromCue once its controls exist. */
    CueEditorContentBase (Cue* cueToEdit, DataModule* dataModule);
    ~CueEditorContentBase() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    /** Re-reads the cue into the page's controls. */
    virtual void updateFromCue() = 0;

    /** Stops this page hearing from the text fields inside it. Called before the page
        and its fields go: a field that has the keyboard focus reports losing it while
        it is deleted, when the page is half gone. */
    void detachFromTextEditors();

    Cue* getCue() const noexcept                    { return cue.get(); }
    DataModule* getDataModule() const noexcept      { return dataModule; }

protected:
    juce::WeakReference<Cue> cue;
    DataModule* dataModule;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueEditorContentBase)
};
