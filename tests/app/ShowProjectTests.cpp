// The show of ShowProject.h made through the model, saved and read back. The show test
// (show_test.sh) runs this with CORVANE_SHOW_FOLDER naming the folder to fill (and
// CORVANE_SHOW_OSC_PORT the OSC port), then opens the project in the real program.

#include "app/DataModuleTestRig.h"
#include "app/QvProject.h"
#include "app/ShowProject.h"
#include "app/UiComponent.h"
#include "app/WorkspaceManager.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "engine/LoopbackMidiPortLayer.h"
#include "common/ProjectWaits.h"

#if CORVANE_HAVE_TEST_PLUGINS

namespace
{
    using namespace DataModuleTestRig;

    struct ShowProjectTest : SettingsFolderTest {};
}

TEST_F (ShowProjectTest, TwoCueListsOfEveryShowCueKindAreSavedAndReadBack)
{
    // The project is built with the main content component: its views need a display.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    // Both settings may be left out, so the test also runs on its own, filling a "show" folder
    // below configHome. An OSC port that is unset, or whose text is no number, becomes 0, which
    // build() takes as leaving the controller's port alone.
    const auto wanted = juce::SystemStats::getEnvironmentVariable ("CORVANE_SHOW_FOLDER", {});
    const auto folder = wanted.isNotEmpty() ? juce::File (wanted) : configHome.getChildFile ("show");
    ASSERT_TRUE (folder.createDirectory());
    const auto oscPort = juce::SystemStats::getEnvironmentVariable ("CORVANE_SHOW_OSC_PORT", "0").getIntValue();

    // The longer sound is 192000 frames at 48000 Hz, so 4 s. Cue 1.4 waits 500 ms and fades for
    // 1000 ms, so when it starts with the sound the fade is over at 1.5 s and 2.5 s of sound
    // remain.
    const auto sound = ShowProject::writeSound (folder, ShowProject::longSoundFrames);
    ASSERT_TRUE (sound.existsAsFile());
    const auto projectFile = folder.getChildFile ("show.rack2");

    // Declared before the rig so that it is destroyed after it: the MIDI devices the rig opens use
    // this port layer, and build() finds its two ports by name there.
    ShowProject::LoopbackPorts ports;
    Rig rig;
    auto& dm = *rig.dm;
    rig.openVirtual ("Virtual Stereo", 2, 2);

    UiComponent ui (rig.dm);
    ShowProject::Show made;
    // build() gives an empty text on success and otherwise the condition that failed, so comparing
    // with an empty string prints that condition in the test's output.
    ASSERT_EQ (ShowProject::build (dm, sound, rig.gain(), rig.describe ("VST3", TestPluginPaths::paramsVst3), oscPort, made),
               juce::String());

    // Both workspaces show the show's list in the live view; workspace 1 also opens its
    // cue-list window, workspace 2 closes it. The show test recalls each in turn.
    auto& cueWindows = *ui.getCueListWindowManager();
    ui.setViewMode (UiComponent::liveCueListViewMode);
    cueWindows.setSelectedLiveListId (made.showList->getUid());
    auto* window = cueWindows.openWindowForList (made.showList);
    ASSERT_NE (window, nullptr);
    window->setBounds (60, 60, 1000, 720);
    // The order of these three calls makes the two workspaces differ: index 0 is stored while the
    // window is open, index 1 after it has closed. The recalls at the end of the test count on
    // this.
    ui.getWorkspaceManager()->addWorkspace();
    cueWindows.closeWindow (window);
    ui.getWorkspaceManager()->addWorkspace();
    ASSERT_EQ (ui.getWorkspaceManager()->getNumWorkspaces(), 2);

    ASSERT_TRUE (ProjectWaits::saveNow (*dm.getProject(), projectFile, true, false).wasOk());
    ASSERT_TRUE (rig.plugins().saveKnownPluginList());
    dm.saveAudioDeviceState();

    // The plug-in list and the device settings are kept in the settings folder and not in the
    // project, so they are copied beside show.rack2. The two saves above must come first, or there
    // may be no files to copy.
    for (auto name : { PluginManager::pluginListFileName, DataModule::audioMidiSettingsFileName })
    {
        const auto stored = getSettingsFile (name);
        ASSERT_TRUE (stored.existsAsFile()) << name;
        ASSERT_TRUE (stored.copyFileTo (folder.getChildFile (name))) << name;
    }

    // Read now, because closing the project leaves the pointers in made unusable. Zero is ruled
    // out so that the later comparisons can't pass on two lists that both have no device.
    const auto midiInId = made.showList->getMidiTriggerDeviceId();
    ASSERT_NE (midiInId, 0);

    // Read back as the program will: both lists, every kind in its place, the triggers.
    auto& cues = *dm.getCueListManager();
    // The count of 0 after closing shows that whatever is found below came from the file. From
    // here on everything is looked up again by number.
    dm.getProject()->doCloseProject();
    ASSERT_EQ (cues.getNumCueLists(), 0);
    ASSERT_TRUE (dm.getProject()->loadProject (projectFile));
    ASSERT_EQ (cues.getNumCueLists(), 2);

    auto* loadedShow = cues.getCueListByNumber ("1");
    auto* loadedControl = cues.getCueListByNumber ("2");
    ASSERT_NE (loadedShow, nullptr);
    ASSERT_NE (loadedControl, nullptr);
    EXPECT_EQ (loadedShow->getName(), "Show");
    EXPECT_TRUE (loadedShow->isArmed());
    EXPECT_EQ (loadedShow->getNumTriggers(), 1);
    EXPECT_EQ (loadedShow->getMidiTriggerDeviceId(), midiInId);
    EXPECT_EQ (loadedControl->getMidiTriggerDeviceId(), midiInId);
    EXPECT_NE (dm.getMidiHandler().getInputDeviceById (midiInId), nullptr);
    EXPECT_TRUE (cues.isMidiShowControlOn());

    struct Expected { const char* number; int typeId; };

    // Cues 2.1 to 2.3 are not in the table; their kinds are those of 1.2, 1.4 and 1.5.
    for (auto e : { Expected { "1", CueFactory::group }, Expected { "1.1", CueFactory::audioCue },
                    Expected { "1.2", CueFactory::globalSnapshotCue }, Expected { "1.3", CueFactory::pluginSnapshotCue },
                    Expected { "1.4", CueFactory::gainChangeCue }, Expected { "1.5", CueFactory::tempoChangeCue },
                    Expected { "1.6", CueFactory::midiSendCue }, Expected { "2", CueFactory::group },
                    Expected { "2.4", CueFactory::cueControlCue }, Expected { "2.5", CueFactory::cueControlCue } })
    {
        SCOPED_TRACE (e.number);
        auto* cue = loadedShow->findCueByNumber (e.number);
        ASSERT_NE (cue, nullptr);
        EXPECT_EQ (cue->getTypeId(), e.typeId);
    }

    auto* loadedFire = dynamic_cast<CueControlCue*> (loadedControl->findCueByNumber ("1.2"));
    ASSERT_NE (loadedFire, nullptr);
    // The cue names its target by list and cue id, so the link holds only if the ids stored in it
    // still match those of the loaded list and group.
    EXPECT_EQ (loadedFire->getExternalListId(), loadedShow->getUid());
    EXPECT_EQ (loadedFire->getExternalCueId(), loadedShow->findCueByNumber ("1")->getUid());

    ASSERT_EQ (ui.getWorkspaceManager()->getNumWorkspaces(), 2);
    ui.getWorkspaceManager()->recallWorkspace (0);
    EXPECT_EQ (cueWindows.getNumOpenWindows(), 1);
    EXPECT_EQ (ui.getViewMode(), UiComponent::liveCueListViewMode);
    EXPECT_EQ (cueWindows.getSelectedLiveListId(), loadedShow->getUid());
    ui.getWorkspaceManager()->recallWorkspace (1);
    EXPECT_EQ (cueWindows.getNumOpenWindows(), 0);

    auto* loadedAudio = dynamic_cast<AudioCue*> (loadedShow->findCueByNumber ("1.1"));
    ASSERT_NE (loadedAudio, nullptr);
    EXPECT_EQ (loadedAudio->getAudioFileName(), sound.getFullPathName());
}

#endif
