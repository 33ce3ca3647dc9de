// Whatever box, question, dialog or menu the program has open, the show answers GO and
// the panic key at once: with a sound playing, a click on "Go Next", a key assigned to
// "Fire Next Cue", the steps (Alt+Up/Down) and Shift+Escape act, pressed and clicked as a
// hand does, and the box stays as it was (Shift+Escape never answers it). A menu closes on a click elsewhere, as
// menus do; the click still fires. On a display of its own (the keyboard focus and the
// pointer are the point), under Xvfb.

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
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/LiveCueList.h"
#include "ui/CorvaneLook.h"
#include "ui/ShowThroughBoxes.h"
#include "ui/WidgetPrompts.h"

using namespace AudioCuePageRig;

using namespace X11Input;

namespace
{
    using ShowThroughBoxesOnOwnDisplay = ModelTestRig::SettingsFolderTest;

    float peakOf (const juce::AudioBuffer<float>& block)
    {
        return block.getMagnitude (0, 0, block.getNumSamples());
    }

    bool writeScreen (const juce::String& fileName)     { return writeScreenToArtifacts (fileName); }

    /** The box the program has open, once it shows (and has the keyboard, when it takes it). */
    juce::Component* openBox (bool takesKeyboard)
    {
        auto* box = juce::Component::getCurrentlyModalComponent();

        if (box == nullptr || ! box->isShowing() || box->getPeer() == nullptr)
            return nullptr;

        if (takesKeyboard && ! box->getPeer()->isFocused())
            return nullptr;

        return box;
    }
}

TEST_F (ShowThroughBoxesOnOwnDisplay, GoAndThePanicKeyActThroughEveryBoxAndLeaveItOpen)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    Rig rig;
    DialogUserPrompts dialogs;
    rig.dm()->setUserPrompts (&dialogs);

    juce::ApplicationCommandManager commands;
    {
        UiComponent ui (rig.rig.dm, &commands);
        commands.registerAllCommandsForTarget (&ui);
        commands.setFirstCommandTarget (&ui);
        auto& keys = *commands.getKeyMappings();
        keys.resetToDefaultMappings();
        keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::spaceKey));   // as a user maps GO
        keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::F9Key));

        const ShowThroughBoxes::ScopedInstall showThroughBoxes (commands);

        TestMainWindow window (ui);
        window.addKeyListener (&keys);
        window.setBounds (20, 20, 1200, 740);
        dialogs.setMainComponent (&ui);

        // One list of plain sounds, long enough to go on sounding while the test renders.
        auto& lists = *rig.dm()->getCueListManager();
        lists.stopRunning();
        auto* show = lists.addNewCueList();
        show->setName ("Show");
        juce::Array<AudioCue*> sounds;

        for (int i = 1; i <= 6; ++i)
        {
            auto* sound = dynamic_cast<AudioCue*> (show->addSubCue (std::make_unique<AudioCue>(), -1, false));
            sound->setName ("Sound " + juce::String (i));
            sound->setAudioFile (rig.dm(), rig.writeFile ("Sound " + juce::String (i), 1, 4.0).getFullPathName());
            sounds.add (sound);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        ui.setViewMode (UiComponent::liveCueListViewMode);
        ui.getLiveCueList()->showCueList (show);
        auto& listView = ui.getLiveCueList()->getCueListComponent();
        auto& tree = listView.getTree();
        auto* goButton = CuePageTestRig::findChild<juce::TextButton> (listView.getStatusBar(), "goButton");
        ASSERT_NE (goButton, nullptr);
        EXPECT_TRUE (ShowThroughBoxes::isLetThrough (*goButton));

        window.toFront (true);
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }));

        const auto tick = [&]
        {
            for (int i = 0; i < 3; ++i)
                lists.tickAllLists();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        };

        const auto sounding = [&]
        {
            tick();
            rig.renderBlock();
            return peakOf (rig.renderBlock()) > 0.05f;
        };

        const auto silent = [&]
        {
            tick();
            rig.renderBlock();      // the players fade out in the block after the stop
            return peakOf (rig.renderBlock()) == 0.0f;
        };

        int answers = 0;
        const auto answered = [&answers] { ++answers; };

        struct Case
        {
            const char* name;
            bool takesKeyboard;
            bool closesOnClickElsewhere;
            int answersOnClose;      // the answers that reach the test's own callback
            std::function<void()> open;
        };

        auto* renamed = sounds[5];
        auto* removed = sounds[4];

        const Case cases[] = {
            { "the cue row's rename box", true, false, 0, [&]
              {
                  CueListUiItem::performMenuAction (&tree, renamed, CueListUiItem::renameItem);
              } },
            { "the delete question", true, false, 0, [&]
              {
                  auto* row = tree.getRootCueItem()->findItemForCue (removed);
                  ASSERT_NE (row, nullptr);
                  row->setSelected (true, true);
                  CueListUiItem::performMenuAction (&tree, removed, CueListUiItem::removeItem);
              } },
            { "\"Save Project?\"", true, false, 1, [&]
              {
                  dialogs.askYesNoCancelAsync ("Save Project?", "Do you want to save the changes to the current project?",
                                               [&] (int) { answered(); });
              } },
            { "a warning", true, false, 0, [&] { dialogs.showWarning ("Audio Cues", "A warning while the show runs."); } },
            { "the \"Chain Settings\" dialog", true, false, 1, [&]
              {
                  dialogs.editChainSettingsAsync ({}, false, [&] (bool, const ChainSettingsValues&) { answered(); });
              } },
            { "a file chooser", true, false, 1, [&]
              {
                  dialogs.chooseFileToOpenAsync ("Open Project", rig.temp.folder, "*.qvp", [&] (const juce::File&) { answered(); });
              } },
            { "the cue list's properties", true, false, 0, [&]
              {
                  auto* settings = CuePageTestRig::findChild<juce::Button> (listView.getStatusBar(), "settingsButton");
                  ASSERT_NE (settings, nullptr);
                  settings->triggerClick();
              } },
            { "the row menu", false, true, 1, [&]
              {
                  // where a right click on a row opens it, away from "Go Next"
                  const auto at = tree.getScreenBounds().getCentre();
                  const auto options = juce::PopupMenu::Options().withTargetComponent (&tree)
                                                                 .withTargetScreenArea ({ at.x, at.y, 1, 1 });
                  WidgetPrompts::get().showMenuAsync (CueListUiItem::createMenu(), options, [&] (int) { answered(); });
              } },
        };

        for (auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            answers = 0;

            // A sound playing when the box opens.
            show->fireCue (sounds[0], false);
            ASSERT_TRUE (TestWait::pumpUntil (sounding));
            show->setNextCue (sounds[1]);

            c.open();
            ASSERT_TRUE (TestWait::pumpUntil ([&] { return openBox (c.takesKeyboard) != nullptr; }));
            auto* box = openBox (c.takesKeyboard);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
            ASSERT_FALSE (box->getScreenBounds().contains (goButton->getScreenBounds().getCentre()));

            if (juce::String (c.name) == "the cue row's rename box")
            {
                auto* nameBox = dynamic_cast<juce::AlertWindow*> (box);
                ASSERT_NE (nameBox, nullptr);
                EXPECT_EQ (nameBox->getName(), "Rename Cue");
                tick();
                EXPECT_TRUE (writeScreen ("corvane-rename-box-over-playing-list.png"));

                // Space is GO here, but in the name it types.
                ASSERT_TRUE (pressKeys ("space"));
                EXPECT_TRUE (TestWait::pumpUntil ([&] { return nameBox->getTextEditorContents ("NameBox") == " "; }));
                EXPECT_EQ (show->getNextCue(), sounds[1]);
            }

            // A key assigned to "Fire Next Cue" fires the next cue; the box stays.
            ASSERT_TRUE (pressKeys (c.takesKeyboard ? "F9" : "space"));
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getCurrentCue() == sounds[1]; }));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            EXPECT_EQ (openBox (c.takesKeyboard), box);

            // The panic key stops every sound and never answers the box.
            ASSERT_TRUE (pressKeys ("Shift_L+Escape"));
            EXPECT_TRUE (TestWait::pumpUntil (silent));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            EXPECT_EQ (openBox (c.takesKeyboard), box);
            EXPECT_EQ (answers, 0);

            // The steps move the next cue (a text field or menu would take the arrows).
            ASSERT_EQ (show->getNextCue(), sounds[2]);
            ASSERT_TRUE (pressKeys ("Alt_L+Up"));
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getNextCue() == sounds[1]; }));
            ASSERT_TRUE (pressKeys ("Alt_L+Down"));
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getNextCue() == sounds[2]; }));
            EXPECT_EQ (openBox (c.takesKeyboard), box);

            // A click on "Go Next" fires the next cue at once.
            ASSERT_EQ (show->getNextCue(), sounds[2]);
            ASSERT_TRUE (clickOnScreen (goButton->getScreenBounds().getCentre()));
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getCurrentCue() == sounds[2]; }));
            EXPECT_TRUE (TestWait::pumpUntil (sounding));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

            if (c.closesOnClickElsewhere)
            {
                EXPECT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
            }
            else
            {
                EXPECT_EQ (openBox (c.takesKeyboard), box);
                EXPECT_EQ (answers, 0);

                // ... and the box still has the keyboard: the panic key again, then Escape answers it.
                ASSERT_TRUE (pressKeys ("Shift_L+Escape"));
                EXPECT_TRUE (TestWait::pumpUntil (silent));
                EXPECT_EQ (openBox (c.takesKeyboard), box);
                // (the call-out's name field keeps Escape for itself)
                if (auto* callOut = dynamic_cast<juce::CallOutBox*> (box))
                    callOut->dismiss();
                else
                    ASSERT_TRUE (pressKeys ("Escape"));

                EXPECT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
            }

            lists.stopAllAudioCues();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            EXPECT_EQ (answers, c.answersOnClose);
        }

        // Nothing was renamed or removed: Escape cancelled each box.
        EXPECT_EQ (renamed->getName(), "Sound 6");
        EXPECT_EQ (show->getNumSubCues(), 6);

        dialogs.setMainComponent (nullptr);
        rig.dm()->setUserPrompts (&rig.prompts());
        commands.setFirstCommandTarget (nullptr);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
