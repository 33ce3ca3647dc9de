/*
 * Routes the cue's change messages to updateFromCue and a lost text focus to
 * textEditorReturnKeyPressed, which pages override. This base registers itself with the cue only;
 * a page adds itself as listener to its own text fields.
 */
#include "cueui/CueEditorContentBase.h"

namespace
{
    const juce::Colour pageBackground (0xff3b3b3b);

    // Recurses through all descendants, so fields nested inside child components are reached too.
    void removeListenerBelow (juce::Component& parent, juce::TextEditor::Listener* listener)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                editor->removeListener (listener);

            removeListenerBelow (*child, listener);
        }
    }
}

CueEditorContentBase::CueEditorContentBase (Cue* cueToEdit, DataModule* dm)
    : cue (cueToEdit), dataModule (dm)
{
    if (auto* c = cue.get())
        c->addChangeListener (this);
}

CueEditorContentBase::~CueEditorContentBase()
{
    // The weak reference gives null if the cue was deleted first; there is then no broadcaster to
    // leave.
    if (auto* c = cue.get())
        c->removeChangeListener (this);
}

void CueEditorContentBase::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
}

void CueEditorContentBase::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateFromCue();
}

void CueEditorContentBase::textEditorFocusLost (juce::TextEditor& editor)
{
    textEditorReturnKeyPressed (editor);
}

void CueEditorContentBase::detachFromTextEditors()
{
    removeListenerBelow (*this, this);
}
