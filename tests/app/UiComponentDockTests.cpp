// The dock frame of the main content component: the nine panels in their columns,
// the saved layout, and docking everything for the full-screen switch.

#include "app/DataModuleTestRig.h"

#include "app/UiComponent.h"
#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "engine/AppSettings.h"
#include "engine/Identifiers.h"
#include "ui/QVPanelManager.h"

using namespace DataModuleTestRig;

namespace
{
    using UiComponentDockTest = SettingsFolderTest;

    // The component is a member of the derived struct, so it is built after the data module in the
    // base and destroyed before it.
    struct DockRig : Rig
    {
        // The member initialiser below has already run when this body starts. The fixed size is
        // what the pixel values in the layout test are worked out from.
        DockRig()       { ui->setSize (1200, 800); }

        QVPanelManager& dock()  { return *ui->getPanelManager(); }

        std::unique_ptr<UiComponent> ui { std::make_unique<UiComponent> (dm) };
    };

    // Lists the ids in the column's own order, so comparing the result checks both which panels
    // are there and how they are stacked.
    juce::Array<int> columnIds (DockAreaComponent& area)
    {
        juce::Array<int> ids;

        for (int i = 0; i < area.getNumPanels(); ++i)
            ids.add (area.getPanel (i)->getPanelId());

        return ids;
    }
}

TEST_F (UiComponentDockTest, AFreshManagerHasItsNinePanelsInTwoColumnsAroundTheMainView)
{
    DockRig rig;
    auto& dock = rig.dock();

    EXPECT_EQ (columnIds (dock.getLeftArea()), juce::Array<int> ({ 100, 110, 120, 140 }));
    EXPECT_EQ (columnIds (dock.getRightArea()), juce::Array<int> ({ 600, 610, 620, 640, 650 }));

    // The manager's index runs down the left column first, four panels, then down the right one,
    // five. An index past the end of a StringArray gives an empty string, so a tenth panel would
    // fail on its name.
    const juce::StringArray names { "Audio", "MIDI", "Plugin Snapshots", "Plugin Presets", "Navigator",
                                    "Cue Lists", "Global Snapshots", "Transport & Tempo", "Workspaces" };
    for (int i = 0; i < dock.getNumPanels(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (dock.getPanel (i)->getName(), names[i]);
        EXPECT_TRUE (dock.getPanel (i)->isVisible());
        EXPECT_TRUE (dock.getPanel (i)->isDocked());
    }

    EXPECT_EQ (dock.getLeftArea().getWidth(), 224);
    EXPECT_EQ (dock.getRightArea().getWidth(), 224);
    // In the manager's own coordinates: x is the left column's 224, the width is 1200 less two
    // columns of 224, which is 752, and the height is 800 less the 30 pixels of the view bar.
    EXPECT_EQ (dock.getMainComponent()->getBounds(), juce::Rectangle<int> (224, 0, 1200 - 448, 770));
}

TEST_F (UiComponentDockTest, SavingTwiceIntoOneElementKeepsOneEntryPerPanelAndArea)
{
    DockRig rig;
    juce::ValueTree layout (IDs::DockablePanelLayout);
    rig.dock().saveLayout (layout);
    rig.dock().saveLayout (layout);

    // Counted by type and not as one total, so that a doubled entry of one kind can't make up for
    // a missing one of another.
    int panels = 0, left = 0, right = 0;
    for (const auto& child : layout)
    {
        panels += child.hasType (IDs::dockablePanel) ? 1 : 0;
        left += child.hasType (IDs::LeftArea) ? 1 : 0;
        right += child.hasType (IDs::RightArea) ? 1 : 0;
    }

    EXPECT_EQ (panels, 9);
    EXPECT_EQ (left, 1);
    EXPECT_EQ (right, 1);
}

// The layout is saved while untouched, then three panels are disturbed in different ways: one
// hidden, one floated, one docked elsewhere. One restore has to put all three back.
TEST_F (UiComponentDockTest, RestoringBringsBackHiddenFloatingAndReorderedPanels)
{
    DockRig rig;
    auto& dock = rig.dock();
    juce::ValueTree layout (IDs::DockablePanelLayout);
    dock.saveLayout (layout);

    auto* audio = dock.findPanel (QVPanelManager::audioPanelId);
    auto* navigator = dock.findPanel (QVPanelManager::navigatorPanelId);
    auto* workspaces = dock.findPanel (QVPanelManager::workspacesPanelId);
    dock.togglePanel (audio);
    navigator->undock();
    dock.dockPanel (workspaces, 0);
    // Makes sure the changes took effect; otherwise the restore could pass with nothing to do.
    ASSERT_FALSE (audio->isVisible());
    ASSERT_FALSE (navigator->isDocked());

    dock.restoreLayout (layout);

    EXPECT_TRUE (audio->isVisible());
    EXPECT_TRUE (navigator->isDocked());
    EXPECT_EQ (columnIds (dock.getLeftArea()), juce::Array<int> ({ 100, 110, 120, 140 }));
    EXPECT_EQ (columnIds (dock.getRightArea()), juce::Array<int> ({ 600, 610, 620, 640, 650 }));

    // An empty element expands both columns and changes nothing else.
    dock.getLeftArea().setExpanded (false);
    dock.restoreLayout (juce::ValueTree (IDs::DockablePanelLayout));
    EXPECT_TRUE (dock.getLeftArea().isExpanded());
    EXPECT_EQ (columnIds (dock.getRightArea()), juce::Array<int> ({ 600, 610, 620, 640, 650 }));
}

// Covers the two states a panel can be in besides openly docked: floating, and shown as an icon
// because its column is collapsed.
TEST_F (UiComponentDockTest, DockingAllHidesIconPanelsAndDocksFloatingOnesLeft)
{
    DockRig rig;
    auto& dock = rig.dock();
    auto* cues = dock.findPanel (QVPanelManager::cueListsPanelId);
    auto* transport = dock.findPanel (QVPanelManager::transportPanelId);
    // Floated before its column collapses, so it stands for the floating case while the transport
    // panel, still in that column, stands for the icon case.
    cues->undock();
    dock.getRightArea().setExpanded (false);
    ASSERT_TRUE (transport->isIconView());

    dock.dockAllPanels();

    // The cue list panel started in the right column, so this shows that a floating panel goes to
    // the left one and not back to where it came from. The icon panel is only hidden: it still
    // counts as docked.
    EXPECT_EQ (cues->getDockArea(), &dock.getLeftArea());
    EXPECT_FALSE (transport->isVisible());
    EXPECT_TRUE (transport->isDocked());
}

TEST_F (UiComponentDockTest, AWorkspaceTakesTheLayoutBackAndTheSettingsNeverSeeIt)
{
    // Declared outside the block below and installed before the rig is built, so it receives what
    // the component writes from construction to destruction.
    juce::PropertySet settings;
    AppSettings::install (&settings);

    {
        DockRig rig;
        auto& dock = rig.dock();
        auto& workspaces = *rig.ui->getWorkspaceManager();
        dock.findPanel (QVPanelManager::cueListsPanelId)->setRolledUp (true);
        // Simulates the drag of a panel header: a description, the dragged component and a drop
        // position within the left column. The panel comes from the right column and ends below
        // the four that were there.
        dock.getLeftArea().itemDropped ({ "DOCKPANEL:Workspaces", dock.findPanel (QVPanelManager::workspacesPanelId), { 5, 25 } });

        workspaces.addWorkspace();
        // The lambda runs at once and returns only the layout child of the saved workspace. A
        // ValueTree is a counted reference, so the child outlives the local parent.
        const auto stored = [&] { juce::ValueTree t (IDs::Workspace); workspaces.getWorkspace (0)->saveToValueTree (t);
                                  return t.getChildWithName (IDs::DockablePanelLayout); }();
        // Nine panels and two areas.
        ASSERT_EQ (stored.getNumChildren(), 11);

        // Four changes that the recall must undo: a floated panel, a collapsed column, a hidden
        // panel and one that is no longer rolled up.
        dock.findPanel (QVPanelManager::navigatorPanelId)->undock();
        dock.getRightArea().setExpanded (false);
        dock.togglePanel (dock.findPanel (QVPanelManager::audioPanelId));
        dock.findPanel (QVPanelManager::cueListsPanelId)->setRolledUp (false);

        workspaces.recallWorkspace (0);

        // Saving again and comparing whole trees covers properties and the order of children, so
        // no single detail has to be listed here.
        juce::ValueTree now (IDs::DockablePanelLayout);
        dock.saveLayout (now);
        EXPECT_TRUE (now.isEquivalentTo (stored)) << now.toXmlString() << stored.toXmlString();
        // Two equal trees would also result if the drop had done nothing. Index 4, the fifth place
        // on the left, proves that it moved the panel.
        EXPECT_EQ (dock.getLeftArea().getPanel (4)->getPanelId(), QVPanelManager::workspacesPanelId);
    }

    // Other parts of the program keep their own keys there; none holds any of the layout.
    const auto& all = settings.getAllProperties();
    // Key and value are searched as one text, so layout data kept under an unrelated key is found
    // as well.
    for (int i = 0; i < all.size(); ++i)
    {
        const auto text = all.getAllKeys()[i] + "=" + all.getAllValues()[i];
        SCOPED_TRACE (text);
        for (auto* word : { "dockablePanel", "PanelOrder", "DockAreaExpanded", "LeftArea", "RightArea", "DockablePanelLayout" })
            EXPECT_FALSE (text.containsIgnoreCase (word));
    }
    // The settings object is a local, so it is uninstalled before it goes out of scope.
    AppSettings::install (nullptr);
}
