#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/IconButton.h"
#include "ui/LiquidButtonBar.h"
#include "ui/PropertiesPanelBase.h"

class CueList;
class CueListManager;
class CueListWindowManager;

/** The content of the "Cue Lists" dock panel: every cue list of the project, with
    buttons to add, rename and delete one; a double-click opens the list's window. It
    keeps no list data: rows are read from the manager when painted, and the row count
    follows the manager's change messages. Message thread only.
*/
class CueListPanel  : public PropertiesPanelBase,
                      public juce::ListBoxModel,
                      public juce::ChangeListener,
                      public juce::Button::Listener
{
public:
    CueListPanel (DataModule& dataModule, CueListManager& cueListManager, CueListWindowManager& windowManager);
    ~CueListPanel() override;

    juce::ListBox& getList() noexcept                   { return listBox; }
    juce::Button& getAddButton() noexcept               { return createButton; }
    juce::Button& getRenameButton() noexcept            { return renameButton; }
    juce::Button& getDeleteButton() noexcept            { return deleteButton; }

    /** The text of a row: the list's display name, "*error*" for a row without one. */
    juce::String getRowText (int row) const;

    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

private:
    int getSelectedRow() const;

    CueListManager& cueListManager;
    CueListWindowManager& windowManager;

    IconButton createButton { "createbutton", TRANS ("Add new cue list") };
    IconButton renameButton { "renameButton", TRANS ("Rename the selected cue list") };
    IconButton deleteButton { "deleteButton", TRANS ("Delete the selected cue list") };
    LiquidButtonBar buttonBar;
    juce::ListBox listBox { "ListBox", this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueListPanel)
};
