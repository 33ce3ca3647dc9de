#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CueListManager;
class CueListUi;
class DataModule;
class IconButton;

/** The strip along the bottom of a cue-list component: "Go Next", the Edit/Show mode
    switch, arming the list and its settings. The arm and mode buttons never toggle by
    themselves; they mirror the manager's armed list and the tree's show mode, refreshed
    on the manager's change messages and by the component when the mode changed.

    Message thread only.
*/
class CueListStatusBar  : public juce::Component,
                          public juce::ChangeListener,
                          public juce::Button::Listener
{
public:
    CueListStatusBar (CueListUi* tree, CueListManager* cueListManager, DataModule* dataModule);
    ~CueListStatusBar() override;

    juce::TextButton& getGoButton() const noexcept          { return *goButton; }
    juce::TextButton& getShowModeButton() const noexcept    { return *showModeButton; }
    juce::TextButton& getArmButton() const noexcept         { return *armButton; }
    juce::Button& getSettingsButton() const noexcept;

    /** The settings of this bar's list, in a call-out at the settings button. */
    void showSettings();

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

private:
    std::unique_ptr<juce::TextButton> showModeButton;
    CueListUi* tree;
    CueListManager* cueListManager;
    DataModule* dataModule;
    std::unique_ptr<juce::TextButton> goButton;
    std::unique_ptr<IconButton> settingsButton;
    std::unique_ptr<juce::TextButton> armButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListStatusBar)
};
