// Pictures for build/artifacts/ of the pages of the global snapshot, controller map, view
// set, workspace, tempo and comment cues, each in the tabbed editor with real content.
// Needs a display (Xvfb).

#include "cueui/CuePageTestRig.h"

#include "app/WorkspaceManager.h"
#include "controllers/ControllerManager.h"
#include "cues/CommentCue.h"
#include "cues/ControllerMapCue.h"
#include "cues/GlobalSnapshotCue.h"
#include "cues/TempoChangeCue.h"
#include "cues/ViewSetCue.h"
#include "cues/WorkspaceCue.h"
#include "cueui/CueEditorArea.h"
#include "pluginwindows/PluginWindowManager.h"
#include "snapshots/GlobalSnapshotList.h"
#include "ui/CorvaneLook.h"

using namespace CuePageTestRig;

namespace
{
    using SimpleCuePageScreenshots = SettingsFolderTest;
}

TEST_F (SimpleCuePageScreenshots, EachSimplePageInTheEditorArea)
{
    // Declared outside the inner block so that it outlives the rig and the components drawn with
    // it.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        UiRig rig;
        auto& snapshots = *rig.dm->getGlobalSnapshotList();

        // The lists are filled before the cues are made, so that each cue below can be given an
        // existing entry and its page has a real choice to show.
        for (auto* name : { "Intro", "Verse", "Chorus", "Finale" })
            snapshots.createSnapshot (name);

        auto& maps = *rig.dm->getControllerManagerObject();
        maps.createMap();
        maps.createMap();
        rig.ui.getPluginWindowManager()->addViewSet (false);
        rig.ui.getWorkspaceManager()->addWorkspace();
        rig.ui.getWorkspaceManager()->addWorkspace();

        auto& snapshotCue = rig.addCue<GlobalSnapshotCue> (CueFactory::globalSnapshotCue);
        snapshotCue.setGlobalSnapshot (snapshots.getSnapshot (2));
        auto& mapCue = rig.addCue<ControllerMapCue> (CueFactory::controllerMapCue);
        mapCue.setMapId (maps.getMap (1)->getMapId());
        auto& viewSetCue = rig.addCue<ViewSetCue> (CueFactory::viewSetCue);
        viewSetCue.setViewSet (rig.ui.getPluginWindowManager()->getViewSet (1));
        auto& workspaceCue = rig.addCue<WorkspaceCue> (CueFactory::workspaceCue);
        workspaceCue.setWorkspace (rig.ui.getWorkspaceManager()->getWorkspace (0));
        auto& tempoCue = rig.addCue<TempoChangeCue> (CueFactory::tempoChangeCue);
        // Tempo, time signature and fade are all set, so the picture has a chosen value in each of
        // these fields; 90.25 also has a fraction to show.
        tempoCue.setTempo (90.25f);
        tempoCue.setTimeSigUpper (6);
        tempoCue.setTimeSigLower (8);
        tempoCue.setFadeTime (4500);
        auto& commentCue = rig.addCue<CommentCue> (CueFactory::commentCue);
        commentCue.setComment ("Wait for the singer's cue");
        // Lets pending change messages arrive before the first page is built.
        deliverMessages();

        struct Shot { Cue* cue; const char* file; };
        const Shot shots[] = {
            { &snapshotCue,  "cue-page-global-snapshot.png" },
            { &mapCue,       "cue-page-controller-map.png" },
            { &viewSetCue,   "cue-page-view-set.png" },
            { &workspaceCue, "cue-page-workspace.png" },
            { &tempoCue,     "cue-page-tempo.png" },
            { &commentCue,   "cue-page-comment.png" },
        };

        for (const auto& shot : shots)
        {
            SCOPED_TRACE (shot.file);
            // A new area for each cue, so no picture carries anything over from the page before;
            // the fixed size makes all six pictures equally large.
            CueEditorArea area (rig.dm.get());
            area.setSize (640, 260);
            // Called directly with a single cue, in place of a selection in a tree.
            area.selectedCuesChanged ({ shot.cue });
            // Without an editor the picture would be an empty area, so this stops before a file is
            // written.
            ASSERT_NE (area.getEditor(), nullptr);
            EXPECT_TRUE (writeArtifactPng (area, shot.file));
        }
    }

    // Takes the look back out as the default before the local object is destroyed, and after the
    // block above has removed the components that used it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
