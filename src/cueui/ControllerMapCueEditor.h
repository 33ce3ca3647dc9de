#pragma once

#include "cueui/CueEditorContentBase.h"

class ControllerMap;
class ControllerMapCue;

/** The "Controller Map" page of a controller map cue: the controller maps of the
    project, the cue's map selected; a click gives the cue that map. The maps are read
    at each refresh; the page does not listen to the controller manager. Message thread.
*/
class ControllerMapCueEditor  : public CueEditorContentBase,
                                public juce::ListBoxModel
{
public:
    ControllerMapCueEditor (Cue* cue, DataModule* dataModule);
    ~ControllerMapCueEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isRowSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

    juce::ListBox& getList() noexcept                   { return mapList; }

private:
    ControllerMap* getMapAt (int row) const;

    juce::ListBox mapList { "MapList", this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapCueEditor)
};
