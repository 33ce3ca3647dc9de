/*
 * Shows the workspace manager's workspaces as a list, with a label for the active one and a bar of
 * buttons. The manager holds the state: a list row is the manager's index, and nothing is cached
 * here except the workspace each row component refers to. Double clicks, the right-click menu and
 * three of the buttons pass the selected row to the manager, while create and update go through
 * application commands. The manager's change messages bring the results back by refreshing the
 * rows and the label.
 */
#include "ui/WorkspacePanel.h"

#include "app/Corvane2Application.h"
#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "ui/CorvaneIcons.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/WidgetPrompts.h"

//==============================================================================
WorkspacePanel::WorkspaceListItem::WorkspaceListItem (juce::ListBox& list)
    : DraggableListBoxItem (list)
{
}

WorkspacePanel::WorkspaceListItem::~WorkspaceListItem() = default;

void WorkspacePanel::WorkspaceListItem::setWorkspace (Workspace* newWorkspace)
{
    workspace = newWorkspace;
}

Workspace* WorkspacePanel::WorkspaceListItem::getWorkspace() const
{
    return workspace.get();
}

juce::String WorkspacePanel::WorkspaceListItem::getText()
{
    // The reference is empty when setWorkspace() was given null, so the name is read only after
    // this test.
    if (auto* w = workspace.get())
        return w->getName();

    return "null";
}

juce::String WorkspacePanel::WorkspaceListItem::getDragDescription()
{
    return "WorkspaceListItem";
}

//==============================================================================
WorkspacePanel::WorkspacePanel (DataModule& dm, WorkspaceManager& manager, juce::ApplicationCommandManager* commands)
    : PropertiesPanelBase (&dm),
      workspaceManager (manager)
{
    // The application's command manager stands in for a missing one; it is still tested for null
    // before the buttons are tied to commands.
    if (commands == nullptr)
        commands = Corvane2Application::getCommandManager();

    addAndMakeVisible (workspaceList);

    labelActive.setText (TRANS (labelActive.getText()), juce::dontSendNotification);
    labelActive.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    labelActive.setJustificationType (juce::Justification::centredLeft);
    labelActive.setEditable (false, false, false);
    labelActive.setColour (juce::Label::textColourId, juce::Colour (0xffe9e9e9));
    labelActive.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    labelActive.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    labelActive.setTooltip (TRANS ("The workspace recalled or stored last"));
    addAndMakeVisible (labelActive);

    buttonBar.setName ("buttonBar");
    addAndMakeVisible (buttonBar);

    using CorvaneIcons::createDrawable;
    using Icon = CorvaneIcons::Id;
    const auto black = juce::Colours::black;

    struct ButtonRow
    {
        IconButton& button;
        Icon icon;
        juce::Colour colour;
        const char* tooltip;
    };

    // The first two rows carry no tooltip because passing true to setCommandToTrigger() below lets
    // those buttons build theirs from the command.
    const ButtonRow rows[] = {
        { createButton, Icon::add,    black, nullptr },
        { updateButton, Icon::update, black, nullptr },
        { recallButton, Icon::recall, black, "Recall the selected workspace" },
        { renameButton, Icon::rename, black, "Rename the selected workspace" },
        { deleteButton, Icon::remove, juce::Colour (255, 10, 123), "Delete the selected workspace" }
    };

    for (const auto& row : rows)
    {
        buttonBar.addAndMakeVisible (row.button);
        row.button.addListener (this);
        row.button.setImages (createDrawable (row.icon, row.colour).get());

        if (row.tooltip != nullptr)
            row.button.setTooltip (TRANS (row.tooltip));
    }

    if (commands != nullptr)
    {
        createButton.setCommandToTrigger (commands, WorkspaceManager::addWorkspaceCommand, true);
        updateButton.setCommandToTrigger (commands, WorkspaceManager::updateActiveWorkspaceCommand, true);
    }

    workspaceManager.addChangeListener (this);
    setSize (300, 300);
}

WorkspacePanel::~WorkspacePanel()
{
    // The manager is only referenced, so it would go on calling a deleted panel if the listener
    // stayed registered.
    workspaceManager.removeChangeListener (this);
    // The list is a member and is destroyed after this body; without a model it cannot call back
    // into a panel being torn down.
    workspaceList.setModel (nullptr);
}

//==============================================================================
void WorkspacePanel::resized()
{
    const int w = getWidth(), h = getHeight();

    // At 300 by 300 the list ends at y 252, the label runs from 253 to 268 and the bar from 269 to
    // 298. The three offsets from the bottom depend on each other, so change them together.
    workspaceList.setBounds (2, 2, w - 4, h - 50);
    labelActive.setBounds (0, h - 47, w - 6, 15);
    buttonBar.setBounds (2, h - 31, w - 4, 29);
}

int WorkspacePanel::getSelectedRow() const
{
    // With several rows selected this is the topmost one. Callers pass the result on as it is, so
    // -1 reaches the manager when nothing is selected.
    return workspaceList.getNumSelectedRows() > 0 ? workspaceList.getSelectedRow (0) : -1;
}

//==============================================================================
int WorkspacePanel::getNumRows()
{
    return workspaceManager.getNumWorkspaces();
}

void WorkspacePanel::paintListBoxItem (int, juce::Graphics&, int, int, bool)
{
    // The row components draw themselves.
}

juce::Component* WorkspacePanel::refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing)
{
    // The list box also asks for rows past the last item to fill its visible area. It hands over
    // ownership of the existing component, which must be either returned or deleted here.
    if (row < 0 || row >= workspaceManager.getNumWorkspaces())
    {
        delete existing;
        return nullptr;
    }

    auto* item = dynamic_cast<WorkspaceListItem*> (existing);

    if (item == nullptr)
    {
        delete existing;
        item = new WorkspaceListItem (workspaceList);
    }

    // A reused component may have shown another row before, so everything that depends on the row
    // is set again.
    auto* workspace = workspaceManager.getWorkspace (row);
    item->setWorkspace (workspace);
    item->setSelected (isRowSelected);
    item->setRow (row);
    // Without the null test, a missing workspace would equal a missing active one and the row
    // would be marked as current.
    item->setCurrent (workspace != nullptr && workspace == workspaceManager.getActiveWorkspace());
    item->repaint();
    return item;
}

void WorkspacePanel::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;

    juce::PopupMenu menu;
    menu.addItem (updateItem, TRANS ("Update"));
    menu.addItem (renameItem, TRANS ("Rename"));
    menu.addItem (deleteItem, TRANS ("Delete"));

    // The menu shows without waiting: the row is read once it has closed, if the panel
    // is still there.
    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&workspaceList).withMousePosition(),
                                        [safeThis = juce::Component::SafePointer<WorkspacePanel> (this)] (int choice)
    {
        if (safeThis == nullptr)
            return;

        auto& manager = safeThis->workspaceManager;
        // This is the selection at the time of the answer, not the row that was clicked: if row 4
        // is selected when the menu closes, the choice acts on row 4.
        const int row = safeThis->getSelectedRow();

        // A dismissed menu answers 0 and ends in the default branch. Update here stores into the
        // selected row, whereas the update button triggers the command for the active workspace.
        switch (choice)
        {
            case renameItem:    manager.renameWorkspace (row, {}); break;
            case deleteItem:    manager.deleteWorkspace (row); break;
            case updateItem:    manager.updateWorkspace (row); break;
            default:            break;
        }
    });
}

void WorkspacePanel::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    workspaceManager.recallWorkspace (getSelectedRow());
}

juce::var WorkspacePanel::getDragSourceDescription (const juce::SparseSet<int>&)
{
    // The text is the same for every row, so a drop target cannot tell from it which workspace is
    // dragged.
    return "DragWorkspace ";
}

//==============================================================================
void WorkspacePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Makes the list read the row count again and refresh its visible row components, which also
    // moves the mark of the current workspace. A selection beyond the new end is dropped: with row
    // 4 selected, shrinking from five rows to four leaves nothing selected.
    workspaceList.updateContent();
    workspaceList.repaint();

    if (auto* active = workspaceManager.getActiveWorkspace())
        labelActive.setText (TRANS ("Active: ") + active->getName(), juce::dontSendNotification);
    else
        labelActive.setText (TRANS ("No Active Workspace"), juce::dontSendNotification);
}

void WorkspacePanel::buttonClicked (juce::Button* button)
{
    // The create and update buttons act through their commands.
    if (button == &deleteButton)
        workspaceManager.deleteWorkspace (getSelectedRow());
    else if (button == &recallButton)
        workspaceManager.recallWorkspace (getSelectedRow());
    else if (button == &renameButton)
        workspaceManager.renameWorkspace (getSelectedRow(), {});
}
