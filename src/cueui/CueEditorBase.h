#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Cue;
class DataModule;

/** The tabbed editor of one cue: the pages of the cue's kind, then the "Cue" tab that
    every kind has. The tabs own the kind's pages; the "Cue" page is owned here. Message
    thread.
*/
class CueEditorBase  : public juce::TabbedComponent
{
public:
    /** Builds every tab at once; the first tab is the current one. */
    CueEditorBase (Cue* cueToEdit, DataModule* dataModule);
    ~CueEditorBase() override;

    /** Replaces the cue without rebuilding the pages. */
    virtual void setCue (Cue* newCue);
    Cue* getCue() const noexcept                    { return cue; }

    /** The titles of the kind's pages, before "Cue", for a cue type id. */
    static juce::StringArray getPageTitles (int cueTypeId);

    static constexpr juce::uint32 tabColourArgb = 0xff3b3b3b;

private:
    void addKindPages (DataModule* dataModule);

    Cue* cue;
    std::unique_ptr<juce::Component> basicsPage;
    const juce::Colour tabColour { tabColourArgb };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueEditorBase)
};
