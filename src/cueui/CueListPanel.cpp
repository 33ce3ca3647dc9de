/*
 * Lists the project's cue lists by name and turns buttons and double-clicks into calls on the
 * manager and the window manager. The list box asks for count and names through the ListBoxModel
 * methods, and a change message from the manager makes it ask again. Creating and deleting
 * therefore leave the rows alone and rely on that message.
 */
#include "cueui/CueListPanel.h"

#include "cues/CueListManager.h"
#include "cueui/CueListWindowManager.h"
#include "ui/CorvaneIcons.h"
#include "ui/ThemeColours.h"
#include "ui/paintListBoxRow.h"

CueListPanel::CueListPanel (DataModule& dm, CueListManager& manager, CueListWindowManager& windows)
    : PropertiesPanelBase (&dm),
      cueListManager (manager),
      windowManager (windows)
{
    buttonBar.setName ("buttonBar");
    addAndMakeVisible (buttonBar);

    using CorvaneIcons::createDrawable;
    using Icon = CorvaneIcons::Id;

    struct ButtonRow
    {
        IconButton& button;
        Icon icon;
        juce::Colour colour;
    };

    const ButtonRow rows[] = {
        { createButton, Icon::add,    juce::Colours::black },
        { renameButton, Icon::rename, juce::Colours::black },
        { deleteButton, Icon::remove, ThemeColours::alert }
    };

    for (const auto& row : rows)
    {
        buttonBar.addAndMakeVisible (row.button);
        // The drawable lives only until the end of this statement, so the button has to take what
        // it needs during the call.
        row.button.setImages (createDrawable (row.icon, row.colour).get());
        row.button.addListener (this);
    }

    listBox.setName ("cueListBox");
    addAndMakeVisible (listBox);

    cueListManager.addChangeListener (this);
    setSize (200, 200);
}

CueListPanel::~CueListPanel()
{
    // The manager is held by reference and must outlive the panel, as this call still uses it.
    cueListManager.removeChangeListener (this);

    for (auto* button : { &createButton, &renameButton, &deleteButton })
        button->removeListener (this);

    // Detached while the panel is still whole, because the box calls back into it for its rows.
    listBox.setModel (nullptr);
}

void CueListPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    // At a height of 200 the box covers y 2 to 168 and the button bar 169 to 198, which leaves a
    // margin of 2 pixels at the top and bottom.
    listBox.setBounds (2, 2, w - 4, h - 34);
    buttonBar.setBounds (2, h - 31, w - 4, 29);
}

int CueListPanel::getSelectedRow() const
{
    // With no selection the result is -1, which the callers hand on to the manager as it is.
    return listBox.getNumSelectedRows() > 0 ? listBox.getSelectedRow (0) : -1;
}

juce::String CueListPanel::getRowText (int row) const
{
    // Between a deletion and the manager's change message the box can still have
    // rows that no list fills.
    if (auto* list = cueListManager.getCueList (row))
        return list->getDisplayName();

    return "*error*";
}

int CueListPanel::getNumRows()
{
    return cueListManager.getNumCueLists();
}

void CueListPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isRowSelected)
{
    paintListBoxRow (getRowText (row), row, g, width, height, isRowSelected,
                     juce::Colours::transparentBlack, juce::Colours::transparentBlack, 3);
}

void CueListPanel::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    if (auto* list = cueListManager.getCueList (getSelectedRow()))
        windowManager.openWindowForList (list);
}

void CueListPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // updateContent takes up a changed row count. A rename leaves the count as it was, so the
    // repaint is needed to show the new name.
    listBox.updateContent();
    listBox.repaint();
}

void CueListPanel::buttonClicked (juce::Button* button)
{
    if (button == &createButton)
    {
        // A null result means that no list was made, and then no window opens.
        if (auto* list = cueListManager.addNewCueList())
            windowManager.openWindowForList (list);
    }
    else if (button == &renameButton)
    {
        // Noted before the rename and selected again after it, so that the same row stays
        // selected.
        const int row = getSelectedRow();
        cueListManager.renameCueList (row);
        listBox.selectRow (row);
    }
    else if (button == &deleteButton)
    {
        cueListManager.deleteCueList (getSelectedRow());
    }
}
