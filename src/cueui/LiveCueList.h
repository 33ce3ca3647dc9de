#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CueListManager;
class CueListWindowManager;
class DataModule;

/** Main view 2 ("Live Cue List"): the cue list chosen for the show, in large rows.
    The rows come with the cue-list user interface; this takes the view's place.
    Message thread.
*/
class LiveCueList : public juce::Component
{
public:
    LiveCueList (CueListWindowManager& windowManager, CueListManager* cueListManager, DataModule& dataModule);
    ~LiveCueList() override;

    void paint (juce::Graphics& g) override;

private:
    CueListWindowManager& windowManager;
    CueListManager* cueListManager;
    DataModule& dataModule;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveCueList)
};
