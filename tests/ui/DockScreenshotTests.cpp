// Screenshots of the main content with its dock columns, for looking at: both columns
// open, the right one collapsed to icons with a pop-out, and one panel floating. They
// land in build/artifacts/. Needs a display (run under Xvfb).

#include "app/DataModuleTestRig.h"
#include "common/ScreenPicture.h"
#include "common/TestMainWindow.h"

#include "app/UiComponent.h"
#include "app/Workspace.h"
#include "app/WorkspaceManager.h"
#include "engine/GraphProcessor.h"
#include "ui/CorvaneLook.h"
#include "ui/QVPanelManager.h"

using namespace DataModuleTestRig;

namespace
{
    // On a display of its own (the whole screen is taken).
    using DockScreenshotsOnOwnDisplay = SettingsFolderTest;

    void settle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    }

    /** The whole screen, floating windows included, as the program's windows look now. */
    bool takeScreenshot (const juce::String& name)
    {
        settle();
        return writeScreenToArtifacts (name);
    }
}

TEST_F (DockScreenshotsOnOwnDisplay, ColumnsIconsAndAFloatingPanel)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        juce::ApplicationCommandManager commands;
        UiComponent ui (rig.dm, &commands);
        commands.setFirstCommandTarget (&ui);
        TestMainWindow window (ui);

        for (auto* name : { "Intro", "Verse", "Finale" })
        {
            ui.getWorkspaceManager()->addWorkspace();
            ui.getWorkspaceManager()->renameWorkspace (ui.getWorkspaceManager()->getNumWorkspaces() - 1, name);
        }

        ui.getWorkspaceManager()->recallWorkspace (1);
        auto& player = rig.core().getGraphProcessor();
        player.setTempoAndTimeSignature (128.0, 3, 4);
        player.play();

        auto& dock = *ui.getPanelManager();
        EXPECT_TRUE (takeScreenshot ("dock-columns.png"));

        dock.getRightArea().setExpanded (false);
        dock.findPanel (QVPanelManager::workspacesPanelId)->showIconFloater (true);
        EXPECT_TRUE (takeScreenshot ("dock-icons-popout.png"));

        dock.getRightArea().setExpanded (true);
        dock.findPanel (QVPanelManager::transportPanelId)->undockAt ({ 520, 260 });
        EXPECT_TRUE (takeScreenshot ("dock-floating-panel.png"));

        player.stop();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
