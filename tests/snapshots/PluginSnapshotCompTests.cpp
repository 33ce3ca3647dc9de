// The "Plugin Snapshots" panel on a real data module and the test plug-ins: its rows,
// the active snapshot, the buttons and menus, dragging a row, and files.

#include "pluginwindows/EditorPanelRig.h"

#include "engine/Identifiers.h"
#include "engine/PluginSnapshot.h"
#include "engine/PluginSnapshotList.h"
#include "snapshots/PluginSnapshotComp.h"

#if CORVANE_HAVE_TEST_PLUGINS

using namespace EditorPanelRig;

namespace
{
    struct SnapshotPanelTest : SettingsFolderTest
    {
        void SetUp() override
        {
            SettingsFolderTest::SetUp();
            gain = rig.load (rig.gain());
            // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
            // gain without checking it.
            ASSERT_NE (gain, nullptr);
            rig.select (gain);
            // A list box makes components for rows that are in view. Without a size there would be
            // none, and row() would return null.
            panel.setSize (233, 184);
        }

        PluginSnapshotList& list()      { return gain->getSnapshotList(); }

        // The name is set before the click because the dialog is answered while the click is being
        // handled. An empty text counts as a cancelled dialog.
        void create (const juce::String& typed)
        {
            rig.prompts.typedText = typed;
            panel.getCreateButton().triggerClick();
            // The click itself arrives as a message, and what it sets off may post more, so the
            // queue is delivered twice before a test looks at the rows.
            rig.deliver();
            rig.deliver();
        }

        PluginSnapshotComp::snapshotListItem* row (int index)
        {
            // Brings the list box up to date with the model's row count first, so a row added a
            // moment ago can be found. The result is null for a row that has no component.
            panel.getList().updateContent();
            return dynamic_cast<PluginSnapshotComp::snapshotListItem*> (panel.getList().getComponentForRowNumber (index));
        }

        // Builds an event for direct calls to the mouse handlers; mods decides which button the
        // panel sees, and clicks tells a double click from a single one.
        juce::MouseEvent click (juce::ModifierKeys mods, int clicks = 1)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &panel, &panel, juce::Time(), {}, juce::Time(), clicks, false);
        }

        PanelRig rig;
        // Must stay below rig: it is built from the rig's members and, with destruction running in
        // reverse, goes before them.
        PluginSnapshotComp panel { rig.windows, *rig.dm };
        PluginContainer* gain = nullptr;
    };
}

TEST_F (SnapshotPanelTest, CreateAsksANameAndTheActiveSnapshotMovesWithARecall)
{
    // Created against the alphabet, so that the sorting by name becomes visible in the rows.
    create ("Verse");
    create ("Chorus");

    ASSERT_EQ (panel.getNumRows(), 2);
    EXPECT_EQ (panel.getActiveLabel().getText(), "Active: Chorus");

    // Sorted by name: Chorus first, and the active row marked.
    ASSERT_NE (row (0), nullptr);
    EXPECT_EQ (row (0)->getText(), "Chorus");
    EXPECT_TRUE (row (0)->isCurrent());
    EXPECT_FALSE (row (1)->isCurrent());

    // A cancelled name dialog adds nothing.
    create ({});
    EXPECT_EQ (panel.getNumRows(), 2);

    panel.getList().selectRow (1);
    // Chorus is active and Verse sits in row 1, so both the label and the row marks have to move.
    panel.listBoxItemDoubleClicked (1, click ({}, 2));
    rig.deliver();
    EXPECT_EQ (panel.getActiveLabel().getText(), "Active: Verse");
    EXPECT_TRUE (row (1)->isCurrent());
    EXPECT_FALSE (row (0)->isCurrent());

    // Buttons without a selected row do nothing.
    panel.getList().deselectAllRows();
    panel.getRecallButton().triggerClick();
    panel.getDeleteButton().triggerClick();
    rig.deliver();
    EXPECT_EQ (list().getNumSnapshots(), 2);
    EXPECT_EQ (panel.getActiveLabel().getText(), "Active: Verse");
}

TEST_F (SnapshotPanelTest, TheRowMenuActsOnTheSelectedRowAndTheEmptyPartOffersOnlyLoading)
{
    create ("A");
    create ("B");
    panel.getList().selectRow (0);

    // With 0 nothing is carried out, so the menu can be read while both snapshots stay. The
    // entries are recorded as text=id, and their order differs from that of the ids.
    rig.menu.answer = 0;
    panel.listBoxItemClicked (0, click (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rig.menu.items, DataModuleTestRig::list ({ "Update=3", "Rename=1", "Delete=2", "Save To File=4", "Load From File=5" }));

    // A left click opens nothing.
    const int menus = rig.menu.menus;
    panel.listBoxItemClicked (0, click (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (rig.menu.menus, menus);

    rig.prompts.answerYes = true;
    // Row 0 is A, as the rows are sorted by name, so B is the one left over.
    rig.menu.answer = PluginSnapshotComp::deleteItem;
    panel.listBoxItemClicked (0, click (juce::ModifierKeys::rightButtonModifier));
    rig.deliver();
    ASSERT_EQ (list().getNumSnapshots(), 1);
    EXPECT_EQ (list().getSnapshot (0)->getName(), "B");
    EXPECT_EQ (panel.getNumRows(), 1);

    // Put back to 0, or the answer left from the deletion would be carried into the next menu.
    rig.menu.answer = 0;
    panel.backgroundClicked (click (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rig.menu.items, DataModuleTestRig::list ({ "Load From File=5" }));

    panel.mouseUp (click (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rig.menu.items, DataModuleTestRig::list ({ "Load From File=5" }));
}

TEST_F (SnapshotPanelTest, SavedAndLoadedFilesGoThroughTheChooserAndABadFileIsRefused)
{
    create ("Stored");
    panel.getList().selectRow (0);

    const auto file = configHome.getChildFile ("stored.snp2");
    rig.prompts.fileToSave = file;
    panel.performMenuItem (PluginSnapshotComp::saveToFileItem);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (rig.prompts.chooserTitles[0], "Save Snapshot To File|*.snp2");

    // a bare name gets the extension, so that the load chooser lists the file
    rig.prompts.fileToSave = configHome.getChildFile ("bare");
    // The name typed has no extension, so the file is expected under bare.snp2 and nothing may
    // appear under the name as given.
    panel.performMenuItem (PluginSnapshotComp::saveToFileItem);
    EXPECT_TRUE (configHome.getChildFile ("bare.snp2").existsAsFile());
    EXPECT_FALSE (configHome.getChildFile ("bare").exists());

    rig.prompts.fileToOpen = file;
    panel.performMenuItem (PluginSnapshotComp::loadFromFileItem);
    rig.deliver();
    // Loading adds a snapshot even though the one it was saved from is still in the list, which
    // makes two.
    EXPECT_EQ (list().getNumSnapshots(), 2);
    EXPECT_EQ (panel.getNumRows(), 2);
    // Two save choosers came before, so the load chooser is the third entry.
    EXPECT_EQ (rig.prompts.chooserTitles[2], "Load Snapshot From File|*.snp2");

    // A truncated file is refused with a message, and nothing is added.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    const auto broken = configHome.getChildFile ("broken.snp2");
    // Half of a good file keeps a valid beginning, so the refusal has to come from noticing that
    // the rest is absent.
    ASSERT_TRUE (broken.replaceWithData (data.getData(), data.getSize() / 2));
    rig.prompts.fileToOpen = broken;
    panel.performMenuItem (PluginSnapshotComp::loadFromFileItem);
    rig.deliver();
    EXPECT_EQ (list().getNumSnapshots(), 2);
    // One message in total also shows that the good file before it was loaded without one.
    EXPECT_EQ (rig.prompts.messages.size(), 1);

    // The panel lends its prompts for one operation only.
    EXPECT_EQ (list().getPrompts(), nullptr);

    // A cancelled chooser does nothing.
    rig.prompts.fileToOpen = juce::File();
    panel.performMenuItem (PluginSnapshotComp::loadFromFileItem);
    EXPECT_EQ (list().getNumSnapshots(), 2);
}

TEST_F (SnapshotPanelTest, RowsOfAnotherPluginTypeReadIncompatibleAndDragAsSnapshotItems)
{
    create ("Mine");

    // A snapshot taken from another plug-in type, as after a replaced plug-in.
    auto foreignTree = list().getSnapshotTree (0).createCopy();
    // This change affects the copy alone. A ValueTree shares its data between handles, so without
    // createCopy above the type and name of "Mine" would change as well.
    foreignTree.setProperty (IDs::pluginTypeId, "VST3-Other-0-0", nullptr);
    foreignTree.setProperty (IDs::name, "Theirs", nullptr);
    juce::ValueTree element ("PluginSnapshotList");
    // A tree node can have one parent, and this one already sits in the list's own tree, so a copy
    // is appended.
    element.appendChild (list().getSnapshotTree (0).createCopy(), nullptr);
    element.appendChild (foreignTree, nullptr);
    list().loadFromTree (element, false);
    // Compares the loaded entries with the plug-in shown, and the check of isCompatible() below
    // depends on it.
    list().updateCompatibility (*gain);
    rig.deliver();

    ASSERT_EQ (panel.getNumRows(), 2);
    auto* theirs = row (1);
    ASSERT_NE (theirs, nullptr);

    // Checks the setup before the row. If the type id were stored elsewhere, the entry would still
    // count as compatible, and the failure should say that rather than complain about the row's
    // text.
    if (! list().getSnapshot (1)->isCompatible())
    {
        EXPECT_EQ (theirs->getText(), "Theirs (incompatible)");
        EXPECT_TRUE (theirs->isMarked());
    }
    else
    {
        ADD_FAILURE() << "the stored type id is not where the test expects it";
    }

    EXPECT_EQ (row (0)->getText(), "Mine");
    EXPECT_EQ (row (0)->getDragDescription(), "PluginSnapshotListItem");
    EXPECT_EQ (row (0)->getSnapshot(), list().getSnapshot (0));

    // A row whose snapshot went reads "Null" until the list reloads.
    auto* mine = row (0);
    rig.prompts.answerYes = true;
    // No messages are delivered after this, so the panel has not rebuilt its rows and the old
    // component is still there. Calling row() again would refresh the list, so the pointer taken
    // before is used.
    list().deleteSnapshot (0);
    EXPECT_EQ (mine->getText(), "Null");
}

TEST_F (SnapshotPanelTest, AChainEmptiesAndDisablesThePanel)
{
    create ("One");
    EXPECT_TRUE (panel.isEnabled());

    auto* chain = rig.chains().createChain ("Pads");
    rig.select (chain);
    EXPECT_FALSE (panel.isEnabled());
    // The panel is empty because a chain has no plug-in snapshots to show; the plug-in's own list
    // keeps its entry, as the last check confirms.
    EXPECT_EQ (panel.getNumRows(), 0);
    EXPECT_EQ (panel.getActiveLabel().getText(), "Active: No Snapshot");

    // No plug-in shown: the buttons do nothing.
    panel.getCreateButton().triggerClick();
    rig.deliver();
    EXPECT_EQ (list().getNumSnapshots(), 1);
}

#endif
