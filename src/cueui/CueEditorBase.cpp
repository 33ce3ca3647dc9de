/*
 * Builds the tabs of one cue from its type id: getPageTitles names the kind's pages,
 * createKindPage has a page family build each one, and the basics page comes last. The two
 * switches have to agree. A kind with titles but no case in createKindPage gets blank pages, and a
 * kind with a case but no titles gets no pages of its own.
 */
#include "cueui/CueEditorBase.h"

#include "cueui/CueBasicsEditor.h"
#include "cueui/CueEditorContentBase.h"
#include "cueui/CueKindPages.h"
#include "cues/CueFactory.h"

namespace
{
    /** Stands in for a page that is not built yet: the tab is there, the page is empty. */
    struct BlankPage final : CueEditorContentBase
    {
        using CueEditorContentBase::CueEditorContentBase;
        void updateFromCue() override {}
    };

    /** The page of a cue kind under one of its titles (getPageTitles), from the family
        that builds it; a page not built is left blank. */
    std::unique_ptr<juce::Component> createKindPage (int cueTypeId, const juce::String& title,
                                                     Cue* cue, DataModule* dataModule)
    {
        std::unique_ptr<juce::Component> page;

        switch (cueTypeId)
        {
            case CueFactory::globalSnapshotCue:
            case CueFactory::controllerMapCue:
            case CueFactory::viewSetCue:
            case CueFactory::workspaceCue:
            case CueFactory::tempoChangeCue:
            case CueFactory::commentCue:
                page = CueKindPages::createSimplePage (cueTypeId, title, cue, dataModule);
                break;

            case CueFactory::pluginSnapshotCue:
            case CueFactory::audioRouteCue:
            case CueFactory::gainChangeCue:
            case CueFactory::pluginStateCue:
            case CueFactory::cueControlCue:
            case CueFactory::midiMuteCue:
                page = CueKindPages::createProcessorPage (cueTypeId, title, cue, dataModule);
                break;

            case CueFactory::audioCue:
                page = CueKindPages::createAudioPage (cueTypeId, title, cue, dataModule);
                break;

            case CueFactory::midiSendCue:
            case CueFactory::midiRouteCue:
                page = CueKindPages::createMidiPage (cueTypeId, title, cue, dataModule);
                break;

            default:
                break;
        }

        // Covers both a kind without a case above and a family that returned nothing, so the
        // caller gets a real component in either case.
        if (page == nullptr)
            page = std::make_unique<BlankPage> (cue, dataModule);

        return page;
    }

    /** The "Cue" page that every kind has. */
    std::unique_ptr<juce::Component> createBasicsPage (Cue* cue, DataModule* dataModule)
    {
        return std::make_unique<CueBasicsEditor> (cue, dataModule);
    }

    // Tabs hold plain components, so the cast picks out the editor pages; a null pointer or
    // another kind of component is passed over.
    void detachPage (juce::Component* page)
    {
        if (auto* content = dynamic_cast<CueEditorContentBase*> (page))
            content->detachFromTextEditors();
    }
}

CueEditorBase::CueEditorBase (Cue* cueToEdit, DataModule* dataModule)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      cue (cueToEdit)
{
    addKindPages (dataModule);

    // The false passed to addTab leaves ownership with basicsPage; with true the tabs would delete
    // the page as well. For a MIDI route cue, which has two titles, this tab gets index 2.
    basicsPage = createBasicsPage (cue, dataModule);
    addTab (TRANS ("Cue"), tabColour, basicsPage.get(), false);
}

// Detaches every page while the tabs are still intact, before any page is deleted. The basics page
// goes here, the kind's pages later, in the TabbedComponent destructor.
CueEditorBase::~CueEditorBase()
{
    for (int i = 0; i < getNumTabs(); ++i)
        detachPage (getTabContentComponent (i));

    basicsPage.reset();
}

// Changes only what getCue returns; the pages keep the cue they were constructed with. The pointer
// is neither owned nor cleared when the cue is deleted.
void CueEditorBase::setCue (Cue* newCue)
{
    cue = newCue;
}

// A null cue adds no pages here, as there is no type id to look up.
void CueEditorBase::addKindPages (DataModule* dataModule)
{
    if (cue == nullptr)
        return;

    const int typeId = cue->getTypeId();

    // The true makes the TabbedComponent delete the page, so release gives up the unique_ptr's
    // claim. The title is translated for the tab only; the page families get it untranslated, as
    // it identifies the page.
    for (auto& title : getPageTitles (typeId))
        addTab (TRANS (title), tabColour, createKindPage (typeId, title, cue, dataModule).release(), true);
}

// The order here is the tab order. A type id without a case gives an empty array, which leaves the
// "Cue" tab alone.
juce::StringArray CueEditorBase::getPageTitles (int cueTypeId)
{
    switch (cueTypeId)
    {
        case CueFactory::pluginSnapshotCue:  return { "Plugin Snapshot Settings", "Snapshot Filter" };
        case CueFactory::globalSnapshotCue:  return { "Global Snapshot" };
        case CueFactory::audioRouteCue:      return { "Change Routing" };
        case CueFactory::gainChangeCue:      return { "Change Gain" };
        case CueFactory::pluginStateCue:     return { "Processing States" };
        case CueFactory::tempoChangeCue:     return { "Tempo Settings" };
        case CueFactory::midiSendCue:        return { "Send Midi Message" };
        case CueFactory::midiRouteCue:       return { "Midi Routing", "Key Zones & Filter" };
        case CueFactory::midiMuteCue:        return { "Midi Mute" };
        case CueFactory::cueControlCue:      return { "Control Cues" };
        case CueFactory::commentCue:         return { "Comment" };
        case CueFactory::workspaceCue:       return { "Change Workspace" };
        case CueFactory::viewSetCue:         return { "Recall View Set" };
        case CueFactory::controllerMapCue:   return { "Controller Map" };
        case CueFactory::audioCue:           return { "Source", "Levels" };
        default:    return {};
    }
}
