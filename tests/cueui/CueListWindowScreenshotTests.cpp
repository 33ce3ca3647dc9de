// Pictures of a cue-list window for build/artifacts/: a show in Edit mode with a gain
// cue in the editor, and the same show running in Show mode. Needs a display (Xvfb).

#include "app/DataModuleTestRig.h"
#include "common/ArtifactPng.h"

#include "app/UiComponent.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueTestFiles.h"
#include "cues/CommentCue.h"
#include "cues/CueAction.h"
#include "cues/CueFactory.h"
#include "cues/CueListManager.h"
#include "cues/TempoChangeCue.h"
#include "cueui/CueEditorArea.h"
#include "cueui/CueEditorBase.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListPropertiesWindow.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "ui/CorvaneLook.h"

using namespace DataModuleTestRig;

namespace
{
    // The dispatch loop runs for the given time, so posted messages, timers and repaints are
    // handled on this thread before the next step reads or paints the window.
    void settle (int milliseconds = 50)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    Cue* add (CueGroup& parent, int typeId, const juce::String& number, const juce::String& name)
    {
        // Index -1 appends, so the cues stand in the order of the calls. The parent owns the new
        // cue; the returned pointer is borrowed.
        auto* cue = parent.addSubCue (CueFactory::createCue (typeId), -1, false);
        cue->setNumber (number);
        cue->setName (name);
        return cue;
    }

    using CueListWindowScreenshots = SettingsFolderTest;
}

TEST_F (CueListWindowScreenshots, AShowInEditModeAndRunningInShowMode)
{
    // The look is declared outside the inner block, so the windows and components made there are
    // destroyed while it still exists.
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        juce::ApplicationCommandManager commands;
        UiComponent ui (rig.dm, &commands);
        auto& lists = *rig.dm->getCueListManager();
        // The show is advanced by hand with tickAllLists further down, so the lists' own running
        // is stopped first.
        lists.stopRunning();

        auto* list = lists.addNewCueList();
        list->setName ("Evening Show");

        const auto folder = configHome.getChildFile ("sounds");
        folder.createDirectory();
        // Two channels at 48000 Hz with 48000 * 20 = 960000 samples make a stereo sound of 20
        // seconds.
        const auto file = AudioCueTestFiles::write (folder, "thunder", AudioCueTestFiles::Kind::wav, 2, 48000.0, 48000 * 20);

        // The cast is unchecked: it holds because the type id asks the factory for a group. Change
        // the id and the cast together, here and for the casts below.
        auto* act1 = static_cast<CueGroup*> (add (*list, CueFactory::group, "1", "Act 1"));
        add (*act1, CueFactory::commentCue, "1.1", "House lights down");
        auto* gain = static_cast<CueAction*> (add (*act1, CueFactory::gainChangeCue, "1.2", "Fade in the band"));
        gain->setFadeTime (8000);
        gain->setPreWait (1500);
        auto* tempo = add (*act1, CueFactory::tempoChangeCue, "1.3", "Verse tempo");
        static_cast<TempoChangeCue*> (tempo)->setTempo (96.0f);
        static_cast<TempoChangeCue*> (tempo)->setFadeTime (10000);
        auto* audio = static_cast<AudioCue*> (add (*act1, CueFactory::audioCue, "1.4", {}));
        audio->setAudioFile (rig.dm.get(), file.getFullPathName());
        // Set after the file, so this name stands whatever setting the file does to it.
        audio->setName ("Thunder");
        auto* act2 = static_cast<CueGroup*> (add (*list, CueFactory::group, "2", "Act 2"));
        add (*act2, CueFactory::globalSnapshotCue, "2.1", "Second half rig");
        add (*act2, CueFactory::midiSendCue, "2.2", "Program change to the synth");
        add (*list, CueFactory::commentCue, "3", "Curtain");

        auto& windows = *ui.getCueListWindowManager();
        auto* window = windows.openWindowForList (list);
        ASSERT_NE (window, nullptr);
        window->setBounds (60, 40, 640, 760);
        settle();

        auto& tree = window->getContent().getTree();
        // The second argument deselects the other items, leaving the gain cue as the single
        // selection. The listeners are then told and the loop runs before the editor is fetched.
        tree.getRootCueItem()->findItemForCue (gain)->setSelected (true, true);
        tree.notifySelectionListeners();
        settle (200);
        auto* editor = window->getContent().getEditorArea().getEditor();
        ASSERT_NE (editor, nullptr);
        // Tab indexes start at 0, so the last tab is the count minus one.
        editor->setCurrentTabIndex (editor->getNumTabs() - 1);
        settle();
        EXPECT_TRUE (writeArtifactPng (*window, "cue-list-window-edit.png"));

        // The show runs: Act 1 is fired, its cues count their waits and fades.
        list->setShowMode (true);
        list->fireCue (act1, true);

        // The ticks run back to back with no message loop between them, so the tree is polled
        // afterwards to pick up the new cue states before the picture.
        for (int i = 0; i < 40; ++i)
            lists.tickAllLists();

        tree.poll();
        settle (200);
        EXPECT_TRUE (window->getContent().isShowModeApplied());
        EXPECT_TRUE (writeArtifactPng (*window, "cue-list-window-show.png"));

        // The list's settings, on the call-out's dark background.
        list->setListNumber ("1");
        lists.setMidiShowControl (true, 12);
        CueListPropertiesWindow settings (list, rig.dm.get());
        // The settings component is borrowed, not owned. As dark is declared after it, dark is
        // destroyed first and lets go of a child that still exists.
        struct Dark : juce::Component { void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2b2b2b)); } } dark;
        dark.setSize (settings.getWidth(), settings.getHeight());
        dark.addAndMakeVisible (settings);
        EXPECT_TRUE (writeArtifactPng (dark, "cue-list-settings.png"));

        // The windows are closed while the list they show and the data module are still alive.
        windows.closeAllWindows();
    }

    // Null makes the framework fall back to its built-in look, so no default pointer to the local
    // look is left behind.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
