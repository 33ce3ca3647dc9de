#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/IconButton.h"

#include <memory>

class CueList;
class CueListComponent;
class CueListManager;
class CueListWindowManager;
class DataModule;

/** Main view 2 ("Live Cue List"): one cue list full size (its toolbar, tree, editor
    and status bar), with a selector of the project's lists and an add button above it.
    The list on show is the window manager's live list, which a workspace stores and
    recalls; the selector follows the cue-list manager's and the window manager's change
    messages. Selector item ids are list uids taken as signed integers. Message thread.
*/
class LiveCueList : public juce::Component,
                    public juce::ChangeListener,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener
{
public:
    LiveCueList (CueListWindowManager& windowManager, CueListManager* cueListManager, DataModule& dataModule);
    ~LiveCueList() override;

    /** Shows the list (none hides the cue-list component) and makes it the live list. */
    void showCueList (CueList* list);

    /** Refills the selector from the manager, selects the window manager's live list
        and shows it at once (none, and the component hidden, when that list has gone). */
    void refreshListCombo();

    juce::ComboBox& getListSelector() noexcept          { return comboList; }
    juce::Button& getAddButton() noexcept               { return addButton; }
    CueListComponent& getCueListComponent() noexcept    { return *cueUi; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;

private:
    CueList* findList (int selectorId) const;

    CueListWindowManager& windowManager;
    CueListManager* cueListManager;
    juce::ComboBox comboList;
    juce::Label label;
    std::unique_ptr<CueListComponent> cueUi;
    IconButton addButton { "Add", TRANS ("Add new cue list") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveCueList)
};
