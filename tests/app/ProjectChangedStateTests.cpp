// Whether the project counts as changed: every edit of what the file holds does, and
// nothing else (a save, an open, a reopen, a rebuild's messages, however many).

#include "app/AutoSave.h"
#include "app/DataModuleTestRig.h"
#include "app/QvProject.h"
#include "app/ShowProject.h"
#include "app/ShowWithUi.h"
#include "app/UiComponent.h"
#include "app/WorkspaceManager.h"
#include "controllers/ControllerMap.h"
#include "controllers/MidiController.h"
#include "controllers/QvControl.h"
#include "cues/MidiMuteCue.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "pluginwindows/PluginWindowManager.h"
#include "pluginwindows/ViewSet.h"
#include "common/ProjectWaits.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace DataModuleTestRig;

    /** The show of ShowProject.h with what the tour's show adds: a "Fire all" group of
        eight stems, a MIDI mute cue on the bus, a controller with a control assigned. */
    struct TourShow : ShowWithUi
    {
        // The base class builds the show first and reports trouble through error; this body only
        // adds to a show that came up.
        explicit TourShow (const juce::File& folder)
            : ShowWithUi (folder)
        {
            // Leaves the object constructed but without the group, mute cue and control. The tests
            // therefore assert that error is empty before they touch anything else.
            if (error.isNotEmpty())
                return;

            auto* fireAll = dynamic_cast<CueGroup*> (made.showList->addSubCue (CueFactory::createCue (CueFactory::group), -1, false));
            // The number is the key by which the edits and the second test find this group again,
            // through findCueByNumber ("3"). Changing it here breaks those lookups.
            fireAll->setNumber ("3");
            fireAll->setName ("Fire all");
            // Starts as false so that the later edit to true is a real difference from the saved
            // file.
            fireAll->setGroupMode (false);

            // All eight stems play the same sound file; the tests need their number, not their
            // content.
            for (int i = 0; i < 8; ++i)
                if (auto* stem = dynamic_cast<AudioCue*> (fireAll->addSubCue (CueFactory::createCue (CueFactory::audioCue), -1, false)))
                    stem->setAudioFile (rig.dm.get(), sound.getFullPathName());

            // This cue makes a GO alter the bus itself, which is what the second test needs: state
            // that differs while the show runs though nobody edited the project.
            if (auto* mute = dynamic_cast<MidiMuteCue*> (fireAll->addSubCue (CueFactory::createCue (CueFactory::midiMuteCue), -1, false)))
                mute->setMuteState ((int) made.bus->getId(), true, false);

            auto& controllers = controllerManager();
            // Relies on the base show already having a controller at index 0. The edits cast that
            // same one to OSCcontroller.
            auto* osc = controllers.getController (0);
            auto* fader = osc->createControl (1);
            // Ties the control to the bus by its controllable id, so that there is an assignment
            // for the edits to remove later.
            controllers.getActiveMap()->assign (*fader, made.bus->getControllableId(), 0x3005);
            letRun();
        }

        // These accessors look the object up at each call instead of keeping a pointer, so an edit
        // applied after an open reaches what the project holds now.
        ControllerManager& controllerManager() const { return *rig.dm->getControllerManagerObject(); }
        CueListManager& cues() const                { return *rig.dm->getCueListManager(); }
        CueList& showList() const                   { return *cues().getCueListByNumber ("1"); }
        ProcessorChain& bus() const                 { return *rig.core().getChainManager().getChain (0); }

    };

    struct ProjectChangedStateTest : SettingsFolderTest
    {
        void SetUp() override
        {
            // Runs before the skip because GoogleTest still calls TearDown for a skipped test, and
            // because the tests build their folder under configHome.
            SettingsFolderTest::SetUp();

            // The show is built with its user interface. A skip inside SetUp keeps the test body
            // from running at all.
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "needs a display";
        }

        // A fixture member, so it exists before the test body creates its show and is destroyed
        // only after that show is gone.
        ShowProject::LoopbackPorts ports;
    };
}

TEST_F (ProjectChangedStateTest, EveryEditOfWhatTheFileHoldsCountsAndASaveAnOpenAndAReopenLeaveNone)
{
    const auto folder = configHome.getChildFile ("show");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("tour.rack2");

    TourShow show (folder);
    ASSERT_EQ (show.error, juce::String());
    // The baseline: building the show was itself a string of edits, so without this save the show
    // would have no unchanged state to compare with.
    ASSERT_TRUE (ProjectWaits::saveNow (show.project(), file, true, false).wasOk());
    show.letRun();
    ASSERT_FALSE (ProjectWaits::changedNow (show.project()));

    auto noise = [&]
    {
        // Change messages with nothing changed, more than any fixed count.
        for (int i = 0; i < 12; ++i)
        {
            // The synchronous form calls the listeners before it returns, so all 36 messages (12
            // rounds of three senders) have been handled when noise ends.
            show.rig.router().sendSynchronousChangeMessage();
            show.cues().sendSynchronousChangeMessage();
            show.rig.core().getChainManager().sendSynchronousChangeMessage();
        }
    };

    struct Edit
    {
        const char* name;
        // Returns void because the ASSERT macros need that. A failed ASSERT inside leaves only
        // this function; the loop then goes on with its own checks.
        std::function<void (TourShow&)> apply;
    };

    // The order matters: each edit is saved and reopened before the next, so they pile up in one
    // file. A control is added before control 0 is removed, and the assignment of control 0 is
    // taken away while that control still exists.
    const Edit edits[] = {
        { "an OSC controller added", [] (TourShow& s)
          { s.controllerManager().addController (std::make_unique<OSCcontroller> (s.controllerManager())); } },
        { "a MIDI controller added", [] (TourShow& s)
          { s.controllerManager().addController (std::make_unique<MidiController> (s.controllerManager())); } },
        { "a controller renamed", [] (TourShow& s)      { s.controllerManager().getController (0)->setName ("Desk"); } },
        { "a control added", [] (TourShow& s)           { s.controllerManager().getController (0)->createControl (2); } },
        { "a control's OSC address", [] (TourShow& s)
          {
              auto* control = dynamic_cast<OSCcontrol*> (s.controllerManager().getController (0)->getControl (0));
              ASSERT_NE (control, nullptr);
              control->setAddress ("/desk/fader/9");
          } },
        { "an assignment removed", [] (TourShow& s)
          {
              auto* map = s.controllerManager().getActiveMap();
              ASSERT_NE (map, nullptr);
              map->removeAssignmentsOfControl (s.controllerManager().getController (0)->getControl (0));
          } },
        { "a control removed", [] (TourShow& s)
          {
              auto* c = s.controllerManager().getController (0);
              c->removeControl (c->getControl (0));
          } },
        { "the OSC out port", [] (TourShow& s)
          { ASSERT_TRUE (dynamic_cast<OSCcontroller*> (s.controllerManager().getController (0))->setOutPort (9391)); } },
        { "the OSC host", [] (TourShow& s)
          { dynamic_cast<OSCcontroller*> (s.controllerManager().getController (0))->setHostIp ("127.0.0.2"); } },
        { "a MIDI controller's input", [] (TourShow& s)
          {
              auto& controllers = s.controllerManager();
              auto* midi = dynamic_cast<MidiController*> (controllers.addController (std::make_unique<MidiController> (controllers)));
              // Saves the new controller first, so that choosing its input is the only difference
              // left. Otherwise the added controller alone would make the check pass.
              ASSERT_TRUE (ProjectWaits::saveNow (s.project(), s.project().getProjectFile(), true, false).wasOk());
              ASSERT_FALSE (ProjectWaits::changedNow (s.project()));
              midi->setInputDevice (s.showList().getMidiTriggerDeviceId());
          } },
        { "a map added", [] (TourShow& s)               { s.controllerManager().createMap(); } },
        { "another map made active", [] (TourShow& s)
          {
              s.controllerManager().createMap();
              // Creating the map is an edit too; saving it here leaves the switch to index 1 as
              // the only change being tested.
              ASSERT_TRUE (ProjectWaits::saveNow (s.project(), s.project().getProjectFile(), true, false).wasOk());
              s.controllerManager().setActiveMap (1);
          } },
        { "an assignment added", [] (TourShow& s)
          {
              auto* control = s.controllerManager().getController (0)->createControl (0);
              // The new control goes into the file first, so only the assignment can make the
              // project count as changed.
              ASSERT_TRUE (ProjectWaits::saveNow (s.project(), s.project().getProjectFile(), true, false).wasOk());
              s.controllerManager().getActiveMap()->assign (*control, s.bus().getControllableId(), 0x3004);
          } },
        { "a workspace added", [] (TourShow& s)         { s.ui->getWorkspaceManager()->addWorkspace(); } },
        { "a view set added", [] (TourShow& s)          { s.ui->getPluginWindowManager()->addViewSet (false); } },
        { "a chain added", [] (TourShow& s)             { s.rig.core().getChainManager().createChain ("Second"); } },
        { "a chain renamed", [] (TourShow& s)           { s.bus().setName ("Main Bus", true); } },
        { "a cue list added", [] (TourShow& s)          { s.cues().addNewCueList(); } },
        { "a cue renamed", [] (TourShow& s)             { s.showList().findCueByNumber ("3")->setName ("All stems"); } },
        { "a group's mode", [] (TourShow& s)
          { dynamic_cast<CueGroup*> (s.showList().findCueByNumber ("3"))->setGroupMode (true); } },
        { "a cue removed", [] (TourShow& s)
          {
              auto* group = dynamic_cast<CueGroup*> (s.showList().findCueByNumber ("3"));
              // Takes the last sub cue: with eight stems and the mute cue the count is 9, so index
              // 8 goes.
              group->removeSubCue (group->getNumSubCues() - 1, true);
          } },
        { "a global snapshot added", [] (TourShow& s)   { s.rig.dm->getGlobalSnapshotList()->createSnapshot ("Third"); } },
        { "a connection made", [] (TourShow& s)
          {
              auto& chains = s.rig.core().getChainManager();
              ASSERT_TRUE (s.rig.router().setConnection (chains.getChain (0)->getId(), 2, 0, 1, true));
          } },
        { "the tempo", [] (TourShow& s)                 { s.rig.core().getGraphProcessor().setTempoAndTimeSignature (133.0, 4, 4); } },
    };

    // The saved show opened, and opened again over itself.
    ASSERT_TRUE (show.open (file));
    noise();
    EXPECT_FALSE (ProjectWaits::changedNow (show.project())) << "opened";
    // Opens over a show that is already loaded, so replacing the old content must not count as an
    // edit either.
    ASSERT_TRUE (show.open (file));
    EXPECT_FALSE (ProjectWaits::changedNow (show.project())) << "reopened";

    for (const auto& edit : edits)
    {
        // Adds the edit's name to each failure message in this round, since all rounds share the
        // same checks.
        SCOPED_TRACE (edit.name);

        edit.apply (show);
        show.letRun();
        // An EXPECT, so one edit that goes unnoticed does not hide the results of those after it.
        // The save and the open below are ASSERTs because later rounds build on them.
        EXPECT_TRUE (ProjectWaits::changedNow (show.project())) << "edited";

        // Takes no file name: the project saves to its own file, which has to be the one opened
        // next.
        ASSERT_TRUE (ProjectWaits::saveProjectNow (show.project()));
        show.letRun();
        EXPECT_FALSE (ProjectWaits::changedNow (show.project())) << "saved";

        // The save holds the edit: the file opened again is unchanged.
        ASSERT_TRUE (show.open (file));
        noise();
        EXPECT_FALSE (ProjectWaits::changedNow (show.project())) << "opened after the save";
    }
}

TEST_F (ProjectChangedStateTest, ARunOfGosPanicsAndRecallsLeavesNoBackupThatTheNextOpenOffers)
{
    const auto folder = configHome.getChildFile ("show");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("tour.rack2");

    TourShow show (folder);
    ASSERT_EQ (show.error, juce::String());
    ASSERT_TRUE (ProjectWaits::saveNow (show.project(), file, true, false).wasOk());
    // Starts the run from the file as loaded. The list and the cue are fetched after this, and are
    // used only up to the next open.
    ASSERT_TRUE (show.open (file));

    auto& autoSave = show.project().getAutoSave();
    auto& list = show.showList();
    auto* fireAll = list.findCueByNumber ("3");
    ASSERT_NE (fireAll, nullptr);

    // The second round begins from what the first one's stop, panic and recall left behind, so
    // leftovers of a run would show up too.
    for (int run = 0; run < 2; ++run)
    {
        list.setNextCue (fireAll);
        list.goNext();
        show.letRun();
        // The first tick comes while the GO's effects stand, the second after the recall. Both
        // states must leave no backup.
        ProjectWaits::tickNow (autoSave);

        show.rig.dm->getAudioCueEngine()->stopAll();
        show.rig.dm->midiPanic();
        show.rig.dm->getGlobalSnapshotList()->recallSnapshotByName ("Start");
        show.letRun();
        ProjectWaits::tickNow (autoSave);
    }

    // The mute cue's GO muted the bus for a while: the show's run, which no tick backs up.
    EXPECT_FALSE (ProjectWaits::changedNow (show.project()));
    EXPECT_TRUE (AutoSave::findBackups (file).isEmpty());
    EXPECT_FALSE (ProjectWaits::offersBackup (file));

    // The same run quit before the show is back where it started: nothing to back up.
    list.setNextCue (fireAll);
    list.goNext();
    show.letRun();
    ProjectWaits::tickNow (autoSave);
    // Checked before the stop and recall, while the bus is still as the GO left it.
    EXPECT_TRUE (AutoSave::findBackups (file).isEmpty()) << "the bus muted by the GO";
    EXPECT_FALSE (ProjectWaits::changedNow (show.project()));
    show.rig.dm->getAudioCueEngine()->stopAll();
    show.rig.dm->getGlobalSnapshotList()->recallSnapshotByName ("Start");
    show.letRun();
    ASSERT_TRUE (show.open (file));
    EXPECT_TRUE (AutoSave::findBackups (file).isEmpty());
    EXPECT_FALSE (ProjectWaits::offersBackup (file));

    // A backup of an edit is offered.
    show.controllerManager().addController (std::make_unique<OSCcontroller> (show.controllerManager()));
    ProjectWaits::tickNow (autoSave);
    EXPECT_TRUE (ProjectWaits::offersBackup (file));
}

#endif
