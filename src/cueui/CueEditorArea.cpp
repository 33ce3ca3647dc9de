/*
 * Hosts one tabbed editor at a time. Each selection change passes the old editor through
 * retireEditor, which parks it in retiredEditors until a posted callback deletes it, and then
 * builds the new one.
 */
#include "cueui/CueEditorArea.h"

#include "cueui/CueEditorBase.h"

CueEditorArea::CueEditorArea (DataModule* dm)
    : dataModule (dm)
{
}

CueEditorArea::~CueEditorArea()
{
    retiredEditors.clear();
    editor.reset();
}

void CueEditorArea::retireEditor()
{
    if (editor == nullptr)
        return;

    removeChildComponent (editor.get());
    auto* retired = editor.get();
    retiredEditors.push_back (std::move (editor));

    // The area may be deleted before this message arrives, hence the SafePointer. The raw pointer
    // is only compared with the stored addresses, not dereferenced.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<CueEditorArea> (this), retired]
    {
        if (safeThis != nullptr)
            safeThis->retiredEditors.erase (std::remove_if (safeThis->retiredEditors.begin(), safeThis->retiredEditors.end(),
                                                            [retired] (auto& e) { return e.get() == retired; }),
                                            safeThis->retiredEditors.end());
    });
}

void CueEditorArea::selectedCuesChanged (juce::Array<Cue*> selectedCues)
{
    // Read before retireEditor, which leaves the editor null.
    const int tabIndex = editor != nullptr ? editor->getCurrentTabIndex() : 0;

    retireEditor();

    if (auto* first = selectedCues.getFirst())
    {
        editor = std::make_unique<CueEditorBase> (first, dataModule);
        addAndMakeVisible (*editor);
    }

    // With tab 2 remembered, a new editor of two tabs opens on tab 0.
    if (editor != nullptr)
        editor->setCurrentTabIndex (juce::isPositiveAndBelow (tabIndex, editor->getNumTabs()) ? tabIndex : 0);

    resized();
}

void CueEditorArea::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3b3b3b));
}

void CueEditorArea::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}
