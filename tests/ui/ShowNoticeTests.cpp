// What the program tells the operator while a show runs takes neither the keyboard nor
// the mouse: with all sixteen audio cue players sounding, a seventeenth sound is refused
// with a notice, and GO, the steps and the panic key, pressed as a hand presses them, act
// at once ("Fire Next Cue" has no key of its own: the test gives it space, as a user does).
// A burst of refusals shows one notice with its count; the notice goes to the debug log.
// On a display of its own (the keyboard focus is the point), under Xvfb.

#include "common/ScreenPicture.h"
#include "common/X11Input.h"
#include "cueui/AudioCuePageRig.h"
#include "cueui/CuePageTestRig.h"

#include "app/CommandIDs.h"
#include "app/DialogUserPrompts.h"
#include "app/UiComponent.h"
#include "common/TestMainWindow.h"
#include "cues/CueListManager.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListUiItem.h"
#include "cueui/LiveCueList.h"
#include "engine/DebugLog.h"
#include "ui/NoticeWindow.h"

using namespace AudioCuePageRig;

using namespace X11Input;

namespace
{
    using ShowNoticeOnOwnDisplay = ModelTestRig::SettingsFolderTest;

    int numNoticesOnDesktop()
    {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* notice = dynamic_cast<NoticeWindow*> (desktop.getComponent (i)); notice != nullptr && notice->isVisible())
                ++n;

        return n;
    }

    float peakOf (const juce::AudioBuffer<float>& block)
    {
        return block.getMagnitude (0, 0, block.getNumSamples());
    }

    bool writeScreen (const juce::String& fileName)     { return writeScreenToArtifacts (fileName); }
}

TEST_F (ShowNoticeOnOwnDisplay, GoAndThePanicKeyActWhileTheSeventeenthSoundIsRefused)
{
    Rig rig;
    DialogUserPrompts dialogs;
    rig.dm()->setUserPrompts (&dialogs);

    const auto logFile = rig.temp.folder.getChildFile ("debuglog.txt");
    DebugLog log (logFile);
    DebugLog::setProgramLogger (&log);

    juce::ApplicationCommandManager commands;
    {
        UiComponent ui (rig.rig.dm, &commands);
        commands.registerAllCommandsForTarget (&ui);
        commands.setFirstCommandTarget (&ui);
        auto& keys = *commands.getKeyMappings();
        keys.resetToDefaultMappings();
        keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::spaceKey));   // as a user maps GO

        TestMainWindow window (ui);
        window.addKeyListener (&keys);
        dialogs.setMainComponent (&ui);

        // A list of seventeen sounds, long enough to go on sounding, then a plain cue.
        auto& lists = *rig.dm()->getCueListManager();
        lists.stopRunning();
        auto* show = lists.addNewCueList();
        show->setName ("Show");
        juce::Array<AudioCue*> sounds;

        for (int i = 1; i <= 17; ++i)
        {
            auto* sound = dynamic_cast<AudioCue*> (show->addSubCue (std::make_unique<AudioCue>(), -1, false));
            sound->setName ("Sound " + juce::String (i));
            sound->setAudioFile (rig.dm(), rig.writeFile ("Sound " + juce::String (i), 1, 2.0).getFullPathName());
            sounds.add (sound);
        }

        auto* after = show->addSubCue (std::make_unique<Cue>(), -1, false);
        after->setName ("After");

        // The live view shows the list once it has heard of the new lists.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        ui.setViewMode (UiComponent::liveCueListViewMode);
        ui.getLiveCueList()->showCueList (show);
        auto& listView = ui.getLiveCueList()->getCueListComponent();
        auto* goButton = CuePageTestRig::findChild<juce::TextButton> (listView.getStatusBar(), "goButton");
        ASSERT_NE (goButton, nullptr);

        window.toFront (true);
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }));
        goButton->grabKeyboardFocus();
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return goButton->hasKeyboardFocus (false); }));

        const auto tick = [&]
        {
            for (int i = 0; i < 3; ++i)
                lists.tickAllLists();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        };

        for (int i = 0; i < 16; ++i)
            show->fireCue (sounds[i], false);

        tick();
        ASSERT_GT (peakOf (rig.renderBlock()), 0.5f);   // sixteen sounds at 0.1 each

        // The seventeenth, by GO: a click on "Go Next", as a hand clicks.
        show->setNextCue (sounds[16]);
        ASSERT_TRUE (goButton->isShowing());
        ASSERT_TRUE (clickOnScreen (goButton->getScreenBounds().getCentre()));
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return show->getCurrentCue() == sounds[16]; }));
        tick();

        auto* notice = dialogs.getNoticeWindow();
        ASSERT_NE (notice, nullptr);
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return notice->isShowing(); }));
        EXPECT_EQ (notice->getTitle(), "Audio Cues");
        EXPECT_EQ (notice->getMessage(), "All 16 audio cue players are sounding, so \"Sound 17\" cannot be played. Stop a sound first.");
        EXPECT_EQ (notice->getCount(), 1);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

        // A burst of refusals: one notice, counted.
        for (int i = 0; i < 49; ++i)
            show->fireCue (sounds[16], false);

        tick();
        EXPECT_EQ (notice->getCount(), 50);
        EXPECT_EQ (numNoticesOnDesktop(), 1);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

        // The keyboard stayed where it was.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_TRUE (window.getPeer()->isFocused());
        EXPECT_FALSE (notice->getPeer()->isFocused());
        EXPECT_TRUE (goButton->hasKeyboardFocus (false));

        ASSERT_TRUE (notice->getScreenBounds().intersects (window.getScreenBounds()));
        EXPECT_TRUE (writeArtifactPng (*notice, "corvane-show-notice.png"));
        EXPECT_TRUE (writeScreen ("corvane-show-notice-over-live-view.png"));

        // Each key below is pressed while a notice shows: one more refusal before each,
        // as a loaded machine may take longer than the notice stays.
        const auto refuseAgain = [&]
        {
            show->fireCue (sounds[16], false);
            tick();
            ASSERT_TRUE (notice->isShowing());
        };

        // GO by its key fires the next cue at once.
        ASSERT_EQ (show->getNextCue(), after);
        refuseAgain();
        ASSERT_TRUE (pressKeys ("space"));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getCurrentCue() == after; }));

        // The steps by their keys move the next cue at once.
        refuseAgain();
        ASSERT_TRUE (pressKeys ("Alt_L+Up"));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getNextCue() == after; }));
        ASSERT_TRUE (pressKeys ("Alt_L+Up"));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getNextCue() == sounds[16]; }));
        ASSERT_TRUE (pressKeys ("Alt_L+Down"));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getNextCue() == after; }));

        // The panic key stops every sound.
        refuseAgain();
        ASSERT_TRUE (pressKeys ("Shift_L+Escape"));
        EXPECT_TRUE (TestWait::pumpUntil ([&]
        {
            rig.renderBlock();      // the players fade out in the block after the stop
            return peakOf (rig.renderBlock()) == 0.0f;
        }));

        // A dropped file that no audio cue takes is told in the same strip, in one line.
        notice->dismiss();
        auto rain = rig.writeFile ("Rain", 1, 0.1).getSiblingFile ("rain.ogg");
        ASSERT_TRUE (rain.replaceWithText ("not for audio cues"));
        {
            CueListUiItem row (after);
            row.filesDropped ({ rain.getFullPathName() }, 0);
        }
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return notice->isShowing(); }));
        EXPECT_EQ (notice->getTitle(), AudioCue::refusedFilesTitle);
        EXPECT_TRUE (notice->getMessage().contains ("rain.ogg")) << notice->getMessage();
        EXPECT_TRUE (writeArtifactPng (*notice, "corvane-refused-file-notice.png"));
        EXPECT_EQ (show->getNumSubCues(), 18);

        // A click on the notice closes it and leaves the keyboard with the main window.
        dialogs.showNotice ("Audio Cue", "The sound of \"Sound 1\" cannot be played: the file is gone.");
        ASSERT_TRUE (notice->isShowing());
        ASSERT_TRUE (clickOnScreen (notice->getScreenBounds().getCentre()));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return ! notice->isVisible(); }));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return window.getPeer()->isFocused() && goButton->hasKeyboardFocus (false); }));

        dialogs.setMainComponent (nullptr);
        rig.dm()->setUserPrompts (&rig.prompts());
        commands.setFirstCommandTarget (nullptr);
    }

    DebugLog::setProgramLogger (nullptr);
    const auto logged = logFile.loadFileAsString();
    EXPECT_TRUE (logged.contains ("Notice: Audio Cues: All 16 audio cue players are sounding, so \"Sound 17\" cannot be played."))
        << logged;
}

TEST (NoticeWindow, CountsNoticesUntilHiddenAndSaysHowMany)
{
    EXPECT_EQ (NoticeWindow::countText (1), "");
    EXPECT_EQ (NoticeWindow::countText (2), "2 notices");
    EXPECT_EQ (NoticeWindow::countText (50), "50 notices");
}
