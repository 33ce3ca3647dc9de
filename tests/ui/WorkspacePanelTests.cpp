// The workspaces panel on the real workspace manager of a main content component: its
// texts, the row menu, the buttons and the drag texts.

#include "app/DataModuleTestRig.h"

#include "app/UiComponent.h"
#include "app/WorkspaceManager.h"
#include "ui/IconButton.h"
#include "ui/QVPanelManager.h"
#include "ui/WidgetPrompts.h"
#include "ui/WorkspacePanel.h"

#include <stdexcept>

using namespace DataModuleTestRig;

namespace
{
    using WorkspacePanelTest = SettingsFolderTest;

    /** Answers every row menu with one item id and counts the menus. */
    struct MenuAnswers : WidgetPrompts
    {
        // Returns false and leaves the string alone. The rename test sets its typed text on the
        // rig's prompts, not here.
        bool askForName (const NameBox&, juce::String&) override   { return false; }
        int showMenu (const juce::PopupMenu& menu) override
        {
            ++menus;

            // The iterator is not asked to enter submenus, so this lists top-level items, each as
            // text and id, such as "Update=3". The list is never cleared and grows with every
            // menu, so an exact comparison fits only after the first one.
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                items.add (it.getItem().text + "=" + juce::String (it.getItem().itemID));

            return answer;
        }

        // An answer of 0 is what JUCE returns for a menu dismissed without a choice, so by default
        // nothing is picked.
        int answer = 0, menus = 0;
        juce::StringArray items;
    };

    struct PanelRig : Rig
    {
        PanelRig()
        {
            commands.setFirstCommandTarget (&ui);
            // A fixed size gives the list room to create row components and gives the button bar
            // the bounds that a later test expects.
            panel.setSize (300, 300);
        }

        juce::Label& label()
        {
            if (auto* l = dynamic_cast<juce::Label*> (find ("labelActive")))
                return *l;
            throw std::runtime_error ("no active label");
        }

        juce::Button& button (const juce::String& name)
        {
            if (auto* b = dynamic_cast<juce::Button*> (find (name)))
                return *b;
            throw std::runtime_error (("no button " + name).toStdString());
        }

        /** The delete button has no name: the last one of the bar. */
        juce::Button& deleteButton()
        {
            // Found by position, since a search for an empty name would stop at the first unnamed
            // component. Index 4 is the fifth child, so a button added or moved in the bar changes
            // what this returns; the test of the create and update buttons pins the count and the
            // empty name.
            if (auto* b = dynamic_cast<juce::Button*> (find ("buttonBar")->getChildComponent (4)))
                return *b;
            throw std::runtime_error ("no delete button");
        }

        // Depth first, like the lookup of a child by name elsewhere in these tests, but a missing
        // name gives null and the callers decide what to do about it.
        juce::Component* find (const juce::String& name)
        {
            std::function<juce::Component* (juce::Component&)> walk = [&] (juce::Component& c) -> juce::Component*
            {
                for (auto* kid : c.getChildren())
                {
                    if (kid->getName() == name)
                        return kid;
                    if (auto* found = walk (*kid))
                        return found;
                }
                return nullptr;
            };
            return walk (panel);
        }

        // The list is told to read its row count again first, so that a row just added has a
        // component. The result is null for a row that is out of range or not on screen.
        WorkspacePanel::WorkspaceListItem* row (int index)
        {
            panel.getList().updateContent();
            return dynamic_cast<WorkspacePanel::WorkspaceListItem*> (panel.getList().getComponentForRowNumber (index));
        }

        // Just the modifiers differ between the two clicks. The positions stay at zero and the
        // panel stands as the component of the event, because the tests pass the row number
        // separately.
        juce::MouseEvent click (bool rightButton)
        {
            auto mods = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
            return { juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys (mods), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     &panel, &panel, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false };
        }

        // The wait compares the total number of rows with count, so this fits only a rig that has
        // no workspaces yet. Both the rows and the label must have caught up: add (2) waits for
        // two rows and a label ending in "2".
        void add (int count)
        {
            for (int i = 0; i < count; ++i)
                workspaces.addWorkspace();

            pumpUntil ([&] { return panel.getNumRows() == count && label().getText().endsWith (juce::String (count)); });
        }

        // The order of these members matters. The manager comes before the component that holds
        // its address, and the component before the two references taken from it. The menu comes
        // before the override that points to it, so on destruction the override ends first.
        juce::ApplicationCommandManager commands;
        UiComponent ui { dm, &commands };
        WorkspaceManager& workspaces = *ui.getWorkspaceManager();
        WorkspacePanel& panel = *ui.getPanelManager()->getWorkspacePanel();
        MenuAnswers menu;
        WidgetPrompts::ScopedOverride answers { menu };
    };
}

TEST_F (WorkspacePanelTest, TheLabelWaitsForTheManagersFirstWordThenNamesTheActiveWorkspace)
{
    PanelRig rig;

    EXPECT_EQ (rig.panel.getList().getModel()->getNumRows(), 0);
    // This start text differs from the "No Active Workspace" that follows, which tells a panel
    // that has not heard from the manager from one that has heard that nothing is active.
    EXPECT_EQ (rig.label().getText(), "Active: No Workspace");

    // A change message is delivered asynchronously, so the label is waited for. No workspace was
    // added: the message alone changes the text.
    rig.workspaces.sendChangeMessage();
    EXPECT_TRUE (pumpUntil ([&] { return rig.label().getText() == "No Active Workspace"; }));

    rig.add (2);
    // A workspace becomes active when it is added, so the last of the two is current and the first
    // is not.
    EXPECT_EQ (rig.label().getText(), "Active: Workspace 2");
    EXPECT_EQ (rig.panel.getNumRows(), 2);
    EXPECT_FALSE (rig.row (0)->isCurrent());
    EXPECT_TRUE (rig.row (1)->isCurrent());
    EXPECT_EQ (rig.row (0)->getText(), "Workspace 1");

    // Deleting the active one leaves none active.
    rig.prompts.answerYes = true;
    rig.panel.getList().selectRow (1);
    // Row 1 is both selected and active here. The confirmation is answered with yes beforehand,
    // and the remaining Workspace 1 is not made active in its place.
    rig.panel.buttonClicked (&rig.deleteButton());
    EXPECT_TRUE (pumpUntil ([&] { return rig.label().getText() == "No Active Workspace"; }));
    EXPECT_EQ (rig.workspaces.getNumWorkspaces(), 1);
}

TEST_F (WorkspacePanelTest, RecallingByButtonOrDoubleClickMakesTheRowCurrent)
{
    PanelRig rig;
    // Adding three leaves Workspace 3 active, so recalling the first row is a change that can be
    // seen.
    rig.add (3);

    rig.panel.getList().selectRow (0);
    rig.panel.buttonClicked (&rig.button ("recallButton"));
    EXPECT_TRUE (pumpUntil ([&] { return rig.label().getText() == "Active: Workspace 1"; }));
    EXPECT_TRUE (rig.row (0)->isCurrent());
    EXPECT_FALSE (rig.row (2)->isCurrent());

    rig.panel.getList().selectRow (1);
    rig.panel.listBoxItemDoubleClicked (1, rig.click (false));
    EXPECT_TRUE (pumpUntil ([&] { return rig.label().getText() == "Active: Workspace 2"; }));
    EXPECT_TRUE (rig.row (1)->isCurrent());

    // Nothing selected: the manager gets −1 and ignores it.
    rig.panel.getList().deselectAllRows();
    rig.panel.buttonClicked (&rig.button ("recallButton"));
    // Workspace 2, at index 1, was recalled last. The manager is asked directly, so the check does
    // not depend on the label having been refreshed.
    EXPECT_EQ (rig.workspaces.getActiveWorkspace(), rig.workspaces.getWorkspace (1));
}

TEST_F (WorkspacePanelTest, TheRowMenuActsOnTheRowAndUpdateStoresIntoThatRowNotTheActiveOne)
{
    PanelRig rig;
    rig.add (2);
    auto& dock = *rig.ui.getPanelManager();
    auto* navigator = dock.findPanel (QVPanelManager::navigatorPanelId);

    // A left click opens nothing.
    rig.panel.getList().selectRow (0);
    rig.panel.listBoxItemClicked (0, rig.click (false));
    EXPECT_EQ (rig.menu.menus, 0);

    // The navigator's visibility marks which layout was stored. Workspace 2 is active at this
    // point, and the menu of row 0 is used to store the layout without the navigator.
    navigator->hidePanel();
    rig.menu.answer = WorkspacePanel::updateItem;
    rig.panel.listBoxItemClicked (0, rig.click (true));
    // The menu order is not the order of the ids: Update comes first with id 3.
    EXPECT_EQ (rig.menu.items, juce::StringArray ({ "Update=3", "Rename=1", "Delete=2" }));

    // The active one (2) still has the navigator; the updated one (1) has not.
    navigator->showPanel();
    // Had the update gone to the active workspace, this recall would hide the navigator again. The
    // recall of index 0 after it must hide it, which shows where the layout went.
    rig.workspaces.recallWorkspace (1);
    EXPECT_TRUE (navigator->isVisible());
    rig.workspaces.recallWorkspace (0);
    EXPECT_FALSE (navigator->isVisible());

    // The update button stores into the active one through its command.
    navigator->showPanel();
    EXPECT_EQ (rig.button ("updateButton").getCommandID(), WorkspaceManager::updateActiveWorkspaceCommand);
    // Index 0 is active now and holds the layout without the navigator. Updating it with the
    // navigator shown, then hiding the panel and recalling, must bring the navigator back.
    EXPECT_TRUE (rig.commands.invokeDirectly (WorkspaceManager::updateActiveWorkspaceCommand, false));
    navigator->hidePanel();
    rig.workspaces.recallWorkspace (0);
    EXPECT_TRUE (navigator->isVisible());

    // Rename and delete through the menu; a dismissed menu does nothing.
    rig.prompts.typedText = "Encore";
    rig.menu.answer = WorkspacePanel::renameItem;
    rig.panel.listBoxItemClicked (0, rig.click (true));
    EXPECT_EQ (rig.workspaces.getWorkspace (0)->getName(), "Encore");

    rig.menu.answer = 0;
    rig.panel.listBoxItemClicked (0, rig.click (true));
    rig.prompts.answerYes = true;
    rig.menu.answer = WorkspacePanel::deleteItem;
    rig.panel.listBoxItemClicked (0, rig.click (true));
    // There were two workspaces, so one left means that only the chosen delete removed something
    // and the dismissed menu did not. The former second workspace has moved up to index 0.
    EXPECT_EQ (rig.workspaces.getNumWorkspaces(), 1);
    EXPECT_EQ (rig.workspaces.getWorkspace (0)->getName(), "Workspace 2");
}

TEST_F (WorkspacePanelTest, RowsAndTheListCarryTheirDragTextsAndAGoneWorkspaceReadsNull)
{
    PanelRig rig;
    rig.add (2);

    // An empty set of rows leaves just the prefix with its trailing space.
    EXPECT_EQ (rig.panel.getDragSourceDescription ({}).toString(), "DragWorkspace ");

    auto* item = rig.row (1);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getDragDescription(), "WorkspaceListItem");

    rig.prompts.answerYes = true;
    // The list may delete a row component when it refreshes. The weak reference turns null in that
    // case, so the assert below ends the test before item could be used after its deletion.
    juce::WeakReference<juce::Component> held (item);
    rig.workspaces.deleteWorkspace (1);
    ASSERT_NE (held.get(), nullptr);
    // Read before any messages are pumped: the row component still exists while its workspace is
    // gone, and it must cope with finding none.
    EXPECT_EQ (item->getText(), "null");

    // The next refresh drops the row.
    pumpUntil ([&] { return rig.panel.getList().getComponentForRowNumber (1) == nullptr; });
    EXPECT_EQ (rig.panel.getList().getComponentForRowNumber (1), nullptr);
}

TEST_F (WorkspacePanelTest, TheCreateAndUpdateButtonsAreTheWorkspaceCommands)
{
    PanelRig rig;
    auto& create = rig.button ("createButton");

    EXPECT_EQ (create.getCommandID(), WorkspaceManager::addWorkspaceCommand);
    // The tooltips come from the commands and are filled in later, so one is waited for. The
    // update button's is then read without a wait, and both are compared by their beginning
    // because shortcut keys may follow.
    EXPECT_TRUE (pumpUntil ([&] { return create.getTooltip().isNotEmpty(); }));
    EXPECT_TRUE (create.getTooltip().startsWith ("Create a new workspace to save the current window layout"));
    EXPECT_TRUE (rig.button ("updateButton").getTooltip().startsWith ("Update the active workspace with the current window layout"));
    EXPECT_TRUE (create.isEnabled());

    EXPECT_TRUE (rig.commands.invokeDirectly (create.getCommandID(), false));
    EXPECT_TRUE (pumpUntil ([&] { return rig.label().getText() == "Active: Workspace 1"; }));
    EXPECT_EQ (rig.panel.getNumRows(), 1);

    auto& bar = *rig.find ("buttonBar");
    ASSERT_EQ (bar.getNumChildComponents(), 5);
    EXPECT_EQ (bar.getChildComponent (4)->getName(), "");
    // In the 300 by 300 panel the bar starts at y = 269 and is 29 high, so it ends at 298. With x
    // = 2 and a width of 296 that leaves a margin of 2 at the left, right and bottom.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (2, 300 - 31, 296, 29));
}

TEST_F (WorkspacePanelTest, EachButtonShowsTheGlyphOfWhatItDoes)
{
    PanelRig rig;

    struct Case { const char* button; const char* glyph; };
    // The lookup goes by name, so the table holds the four named buttons and not the unnamed fifth
    // one.
    for (auto c : { Case { "createButton", "add" }, Case { "updateButton", "update" }, Case { "recallButton", "recall" },
                    Case { "renameButton", "rename" } })
    {
        SCOPED_TRACE (c.button);
        auto* button = dynamic_cast<IconButton*> (&rig.button (c.button));
        ASSERT_NE (button, nullptr);
        ASSERT_NE (button->getNormalImage(), nullptr);
        // The glyph is recognised by the name of the image component; what it draws is not
        // compared.
        EXPECT_EQ (button->getNormalImage()->getName(), c.glyph);
    }
}
