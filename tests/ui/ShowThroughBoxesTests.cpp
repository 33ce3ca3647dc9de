// Whatever box, question, dialog or menu the program has open, the show answers GO and
// the panic key at once: with a sound playing, a click on "Go Next", a key assigned to
// "Fire Next Cue", the steps (Alt+Up/Down) and Shift+Escape act, pressed and clicked as a
// hand does, and the box stays as it was (Shift+Escape never answers it); a menu closed by
// the click (the row menu, the menu bar's, the chain menu) comes back where it was. Return
// and Escape keep answering boxes also when they are show keys, and the shortcut editor's
// key box takes any key. A call-out stays open when the window manager restates where a
// window is, and goes when a window moves. On a display of its own
// (the keyboard focus and the pointer are the point), under Xvfb.

#include "common/ScreenPicture.h"
#include "common/TestPluginFormats.h"
#include "common/X11Input.h"
#include "cueui/AudioCuePageRig.h"
#include "cueui/CuePageTestRig.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include "app/CommandIDs.h"
#include "app/DialogUserPrompts.h"
#include "app/MainMenuModel.h"
#include "app/UiComponent.h"
#include "common/TestMainWindow.h"
#include "cues/CueListManager.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListUi.h"
#include "cueui/CueListUiItem.h"
#include "cueui/LiveCueList.h"
#include "engine/ChainManager.h"
#include "pluginwindows/ViewSetBar.h"
#include "ui/CorvaneLook.h"
#include "ui/ShowThroughBoxes.h"
#include "ui/WidgetPrompts.h"
#include "views/ChainInputBox.h"
#include "views/ControllerMapBarComp.h"
#include "views/StatusBar.h"
#include "views/ViewBar.h"

using namespace AudioCuePageRig;

using namespace X11Input;

namespace
{
    using ShowThroughBoxesOnOwnDisplay = ModelTestRig::SettingsFolderTest;

    // Looks at the first channel only and returns its largest absolute sample, so a result of
    // exactly 0.0f means that every sample of that channel in the block is zero.
    float peakOf (const juce::AudioBuffer<float>& block)
    {
        return block.getMagnitude (0, 0, block.getNumSamples());
    }

    bool writeScreen (const juce::String& fileName)     { return writeScreenToArtifacts (fileName); }

    /** The box the program has open, once it shows (and has the keyboard, when it takes it). */
    juce::Component* openBox (bool takesKeyboard)
    {
        // JUCE gives the topmost modal component here. When one box has opened another, such as
        // the colour picker over the chain's settings, this is the newer one, and the older one is
        // returned again once the newer has gone.
        auto* box = juce::Component::getCurrentlyModalComponent();

        // A box can be modal before its window is up. The test for a peer has to come before the
        // focus test below, which uses the peer.
        if (box == nullptr || ! box->isShowing() || box->getPeer() == nullptr)
            return nullptr;

        // Keys pressed by pressKeys() go to the window that has the keyboard, so a caller about to
        // type passes true and waits for the focus. With false the box is returned wherever the
        // focus is.
        if (takesKeyboard && ! box->getPeer()->isFocused())
            return nullptr;

        return box;
    }

    /** The program's main content in a window, with GO on space and F9, and one list of
        plain sounds in the live view, long enough to go on sounding while the test renders. */
    struct ShowRig
    {
        // By the time this body runs, all the members below exist, the content component and its
        // list view included. What is left is to wire them together, and most of the wiring has an
        // order to keep.
        ShowRig()
        {
            // The prompts are borrowed by pointer and are destroyed before the rig, so the
            // destructor hands the rig its own prompts back.
            rig.dm()->setUserPrompts (&dialogs);
            addKnownPlugins();
            // The default key mappings are built from the commands registered so far, so the
            // registration has to come before resetToDefaultMappings().
            commands.registerAllCommandsForTarget (&ui);
            commands.setFirstCommandTarget (&ui);
            // Clears whatever was mapped and puts the defaults back. The two keys for GO therefore
            // have to be added after it, or they would be lost.
            keys.resetToDefaultMappings();
            keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::spaceKey));   // as a user maps GO
            // A second key for GO, because a text field takes a space as typing. F9 types nothing,
            // so it can be GO even while a field has the keyboard.
            keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::F9Key));

            showThroughBoxes = std::make_unique<ShowThroughBoxes::ScopedInstall> (commands);
            window = std::make_unique<TestMainWindow> (ui);
            // The menu bar has to be this class and not the window's plain one: the test of all
            // boxes casts the window's menu bar component to ShowThroughBoxes::MenuBar and stops
            // if that fails.
            ShowThroughBoxes::MenuBar::setMenuBarOf (*window, ui.getMenuBarModel());
            window->addKeyListener (&keys);
            window->setBounds (20, 20, 1200, 740);
            dialogs.setMainComponent (&ui);

            // From here on the lists advance when tick() calls tickAllLists(), so the tests decide
            // when the show moves on.
            lists.stopRunning();
            show = lists.addNewCueList();
            show->setName ("Show");

            // Sound 1 to Sound 6 sit at indices 0 to 5. The tests fire from the first three and
            // use the last two for the delete question and the rename box, so cues that play are
            // not the ones a box is about.
            for (int i = 1; i <= 6; ++i)
            {
                // The list takes the cue over through the unique_ptr. The pointer kept in sounds
                // does not own it and is good only as long as the cue stays in the list.
                auto* sound = dynamic_cast<AudioCue*> (show->addSubCue (std::make_unique<AudioCue>(), -1, false));
                sound->setName ("Sound " + juce::String (i));
                sound->setAudioFile (rig.dm(), rig.writeFile ("Sound " + juce::String (i), 1, 4.0).getFullPathName());
                sounds.add (sound);
            }

            // Lets the messages about the new list be delivered before the live view is asked to
            // show it.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            ui.setViewMode (UiComponent::liveCueListViewMode);
            ui.getLiveCueList()->showCueList (show);
            // Stays null when the status bar has no such button, so a test that needs it checks it
            // first.
            goButton = CuePageTestRig::findChild<juce::TextButton> (listView.getStatusBar(), "goButton");
        }

        /** A few plug-ins in the catalogue, so that the chooser opens on rows as on stage. */
        void addKnownPlugins()
        {
           #if CORVANE_HAVE_TEST_PLUGINS
            // A fatal gtest assertion returns from the function it stands in, and that function
            // must return void. A constructor cannot hold one, but this helper can. A failure
            // leaves the helper only; the constructor carries on.
            auto* plugins = rig.dm()->getPluginManager();
            ASSERT_NE (plugins, nullptr);

            // These descriptions are filled in by hand, with no scan of the files. The id comes
            // from the hash of the name, so an entry has the same id in every run. Without the
            // test plug-ins this function is empty and adds nothing to the catalogue.
            for (auto [name, path] : { std::pair { "Corvane Test Gain", TestPluginPaths::gainVst3 },
                                       std::pair { "Corvane Test Latency", TestPluginPaths::latencyVst3 },
                                       std::pair { "Corvane Test Midi", TestPluginPaths::midiVst3 } })
            {
                juce::PluginDescription type;
                type.name = type.descriptiveName = name;
                type.pluginFormatName = "VST3";
                type.manufacturerName = "Corvane Tests";
                type.category = "Fx";
                type.fileOrIdentifier = path;
                type.uniqueId = type.deprecatedUid = (int) juce::String (name).hashCode();
                plugins->getKnownPluginList().addType (type);
            }
           #endif
        }

        // Undoes the wiring before the members go, which they do in reverse order of declaration.
        // The window goes first because it shows the content and listens with the key mappings.
        // The content dies before the prompts and the command manager, so both must let go of it
        // here. The key pass-through ends after this body, while the commands it refers to still
        // exist.
        ~ShowRig()
        {
            window.reset();
            dialogs.setMainComponent (nullptr);
            rig.dm()->setUserPrompts (&rig.prompts());
            commands.setFirstCommandTarget (nullptr);
        }

        /** The window in front with the keyboard; false when it never got it. */
        bool bringToFront()
        {
            // The window manager grants the focus some time after the request, so the result is
            // polled for. A key pressed before that could land in another window.
            window->toFront (true);
            return TestWait::pumpUntil ([&] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); });
        }

        // Moves the lists on and then lets the messages that follow be handled. sounding() and
        // silent() both begin with it, so a pumpUntil() on either of them also drives the show
        // forward at each poll.
        void tick()
        {
            for (int i = 0; i < 3; ++i)
                lists.tickAllLists();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        // Renders two blocks and judges the second, so that what was left over from before the
        // tick is not what gets measured. Sounds written by the rig are reckoned at 0.1 each, so
        // one sound alone clears the limit of 0.05. Each call also plays the sounds on by two
        // blocks.
        bool sounding()
        {
            tick();
            rig.renderBlock();
            return peakOf (rig.renderBlock()) > 0.05f;
        }

        // Asks for exact zero and not a low level, so a single player still sounding or still
        // fading out makes it false. Poll it through pumpUntil() after a stop.
        bool silent()
        {
            tick();
            rig.renderBlock();      // the players fade out in the block after the stop
            return peakOf (rig.renderBlock()) == 0.0f;
        }

        /** A sound playing, and the next cue set to the one after it. */
        bool playFirstSound()
        {
            // Leaves Sound 1 as the current cue and Sound 2 as the next one, which is the state
            // the tests compare against. The next cue is set even when no sound came up; the
            // return value tells the caller, who has to check it.
            show->fireCue (sounds[0], false);
            const auto playing = TestWait::pumpUntil ([&] { return sounding(); });
            show->setNextCue (sounds[1]);
            return playing;
        }

        // The first member, so it is made before any component and destroyed after all of them.
        // Its destructor takes the look away as JUCE's default before the look itself is
        // destroyed.
        struct Look
        {
            Look()  { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
            ~Look() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
            CorvaneLook look;
        } look;

        // The order of these members matters. The content needs the data model and the command
        // manager, the references to the lists, the keys, the list view and the tree point into
        // objects declared above them, and destruction runs the other way round. Moving one up
        // would bind it to something not yet built.
        Rig rig;
        DialogUserPrompts dialogs;
        juce::ApplicationCommandManager commands;
        UiComponent ui { rig.rig.dm, &commands };
        juce::KeyPressMappingSet& keys = *commands.getKeyMappings();
        // Declared after the commands it refers to, so it is destroyed before them.
        std::unique_ptr<ShowThroughBoxes::ScopedInstall> showThroughBoxes;
        std::unique_ptr<TestMainWindow> window;
        CueListManager& lists = *rig.dm()->getCueListManager();
        CueList* show = nullptr;
        juce::Array<AudioCue*> sounds;
        CueListComponent& listView = ui.getLiveCueList()->getCueListComponent();
        CueListUi& tree = listView.getTree();
        juce::TextButton* goButton = nullptr;
    };

    // Searches depth first: each child is tested before its own children, and its whole subtree
    // before the next sibling. The parent itself is not tested. Returns null when nothing of the
    // type is found.
    template <typename Type>
    Type* firstOfType (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (child))
                return found;

            if (auto* deeper = firstOfType<Type> (*child))
                return deeper;
        }

        return nullptr;
    }

    /** A point of the component where a click reaches it rather than a child of it. */
    juce::Point<int> bareSpotOf (juce::Component& c)
    {
        // Tries every second pixel, row by row, at 1, 3, 5 and so on. getComponentAt() gives the
        // deepest component at a point, so it equals c only where no child covers c. If no tried
        // point is bare, the centre is returned, and a click there may go to a child.
        for (int y = 1; y < c.getHeight(); y += 2)
            for (int x = 1; x < c.getWidth(); x += 2)
                if (c.getComponentAt (x, y) == &c)
                    return c.localPointToGlobal (juce::Point<int> (x, y));

        return c.getScreenBounds().getCentre();
    }
}

// Runs the same script over each box in the table: GO by its key, the panic key, the steps, a
// click on "Go Next", the panic key again, and then closing the box. After each action the same
// box has to be open and unanswered, except that a menu is allowed to close and come back.
TEST_F (ShowThroughBoxesOnOwnDisplay, GoAndThePanicKeyActThroughEveryBoxAndLeaveItOpen)
{
    ShowRig showRig;
    auto& rig = showRig.rig;
    auto& dialogs = showRig.dialogs;
    auto& ui = showRig.ui;
    auto& lists = showRig.lists;
    auto* show = showRig.show;
    auto& sounds = showRig.sounds;
    auto& listView = showRig.listView;
    auto& tree = showRig.tree;
    auto* goButton = showRig.goButton;
    ASSERT_NE (goButton, nullptr);
    // The click on "Go Next" under a modal box depends on this button being let through, so it is
    // checked before any box is opened.
    EXPECT_TRUE (ShowThroughBoxes::isLetThrough (*goButton));
    ASSERT_TRUE (showRig.bringToFront());

    const auto tick = [&] { showRig.tick(); };
    const auto sounding = [&] { return showRig.sounding(); };
    const auto silent = [&] { return showRig.silent(); };

    // A chain's head box in the window, away from "Go Next".
    auto& chains = rig.rig.core().getChainManager();
    auto* chain = chains.createChain ("Chain 1");
    ASSERT_NE (chain, nullptr);
    // Declared after the rig, so it is destroyed first and leaves the content component while that
    // still exists.
    ChainInputBox chainBox (chains, *ui.getPluginWindowManager());
    chainBox.setProcessor (chain);
    ui.addAndMakeVisible (chainBox);
    chainBox.setBounds (ui.getWidth() / 2, 120, ChainInputBox::boxWidth, ChainInputBox::boxHeight);
    auto* menuBar = dynamic_cast<ShowThroughBoxes::MenuBar*> (showRig.window->getMenuBarComponent());
    ASSERT_NE (menuBar, nullptr);

    // Counts the answers that reach the callbacks given in the table. It has to stay 0 for as long
    // as a box is open and to equal answersOnClose once it has closed, so both an early answer and
    // a second one are caught.
    int answers = 0;
    const auto answered = [&answers] { ++answers; };

    struct Case
    {
        const char* name;
        // Passed to openBox(): when true, the script waits until the box's own window has the
        // keyboard before it goes on.
        bool takesKeyboard;
        bool showsAgain;         // a menu: the click closes it, and it comes back where it was
        int answersOnClose;      // the answers that reach the test's own callback
        std::function<void()> open;
        // Left empty for a box that stands alone; an empty std::function compares equal to
        // nullptr, which is how the loop skips it.
        std::function<void()> closeWhatOpenedIt = {};    // after the box is closed
    };

    // Neither of these cues is fired by the script, which plays the first three. Their name and
    // presence at the end show whether a box was carried out instead of cancelled.
    auto* renamed = sounds[5];
    auto* removed = sounds[4];

    // A fatal assertion inside one of these functions leaves that function only. The wait for an
    // open box after c.open() is what ends the test when nothing opened.
    const Case cases[] = {
        { "the cue row's rename box", true, false, 0, [&]
          {
              CueListUiItem::performMenuAction (&tree, renamed, CueListUiItem::renameItem);
          } },
        { "the delete question", true, false, 0, [&]
          {
              auto* row = tree.getRootCueItem()->findItemForCue (removed);
              ASSERT_NE (row, nullptr);
              // The second true deselects every other row, so this cue alone is selected when the
              // remove action runs.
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
        { "the DSP load graph", false, false, 0, [&]
          {
              auto* statusBar = ui.getViewBar()->getStatusBar();
              // The click has to reach the bar itself. The controller map bar, among others, is a
              // child of it and would take a click that fell on it.
              ASSERT_TRUE (clickOnScreen (bareSpotOf (*statusBar)));
          } },
        { "the controller maps", false, false, 0, [&]
          {
              auto* mapBar = firstOfType<ControllerMapBarComp> (*ui.getViewBar()->getStatusBar());
              ASSERT_NE (mapBar, nullptr);
              mapBar->handleClick ({});
          } },
        { "the view sets", false, false, 0, [&] { ui.getViewBar()->getViewSetBar()->getDropDownButton().triggerClick(); } },
        { "the plug-in chooser", false, false, 1, [&]
          {
              // A one-pixel target 300 pixels left of the content's right edge and 60 below its
              // top. With the right edge at x = 1220, for example, the chooser is anchored at x =
              // 920.
              const auto at = ui.getScreenBounds().getTopRight() + juce::Point<int> (-300, 60);
              rig.dm()->choosePluginFromMenuAsync ({ at.x, at.y, 1, 1 }, [&] (auto) { answered(); });
          } },
        { "the row menu", false, true, 1, [&]
          {
              // where a right click on a row opens it, away from "Go Next"
              const auto at = tree.getScreenBounds().getCentre();
              const auto options = juce::PopupMenu::Options().withTargetComponent (&tree)
                                                             .withTargetScreenArea ({ at.x, at.y, 1, 1 });
              // The callback must be reached once, when Escape closes the menu. When the click on
              // "Go Next" closes it and it comes back, that must not count as an answer.
              WidgetPrompts::get().showMenuAsync (CueListUiItem::createMenu(), options, [&] (int) { answered(); });
          } },
        { "a menu of the menu bar", false, true, 0, [&]
          {
              // The menu's index in the model is used as the index of its item among the bar's
              // children.
              auto* view = menuBar->getChildComponent (MainMenuModel::viewMenu);
              ASSERT_NE (view, nullptr);
              ASSERT_TRUE (clickOnScreen (view->getScreenBounds().getCentre()));
          } },
        { "the chain menu", false, true, 0, [&]
          {
              auto* options = CuePageTestRig::findChild<juce::Button> (chainBox, "optionsButton");
              ASSERT_NE (options, nullptr);
              ASSERT_TRUE (clickOnScreen (options->getScreenBounds().getCentre()));
          } },
        { "the chain input's delay call-out", false, false, 0, [&]
          {
              auto* delay = CuePageTestRig::findChild<juce::Button> (chainBox, "delayButton");
              ASSERT_NE (delay, nullptr);
              ASSERT_TRUE (clickOnScreen (delay->getScreenBounds().getCentre()));
          } },
        { "the chain settings' colour picker", false, false, 1, [&]
          {
              dialogs.editChainSettingsAsync ({}, false, [&] (bool, const ChainSettingsValues&) { answered(); });
              juce::Component* dialog = nullptr;
              // The dialog must be up and have the keyboard before its colour area is looked for
              // and clicked.
              ASSERT_TRUE (TestWait::pumpUntil ([&] { return (dialog = openBox (true)) != nullptr; }));
              auto* colour = CuePageTestRig::findChild<juce::Component> (*dialog, "colorArea");
              ASSERT_NE (colour, nullptr);
              ASSERT_TRUE (clickOnScreen (colour->getScreenBounds().getCentre()));
              // Waits until the call-out is on top. If this returned earlier, the loop would take
              // the dialog beneath for the box under test, as openBox (false) accepts any modal
              // box that shows.
              ASSERT_TRUE (TestWait::pumpUntil ([] { return dynamic_cast<juce::CallOutBox*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }));
          },
          []
          {
              // The script has dismissed the call-out by now, but it may not be gone yet. Waiting
              // for the dialog to be on top again makes sure that the dialog is what gets closed.
              // Its callback gives this case's single answer.
              ASSERT_TRUE (TestWait::pumpUntil ([] { return dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }));
              juce::Component::getCurrentlyModalComponent()->exitModalState (0);
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        answers = 0;

        // A sound playing when the box opens.
        show->fireCue (sounds[0], false);
        ASSERT_TRUE (TestWait::pumpUntil (sounding));
        // Every pass starts from the same place: Sound 1 current and playing, Sound 2 next. The
        // checks below count on from there.
        show->setNextCue (sounds[1]);

        c.open();
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return openBox (c.takesKeyboard) != nullptr; }));
        auto* box = openBox (c.takesKeyboard);
        // Gives the box time to settle, since its bounds are taken next and compared later on for
        // a menu that comes back.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        const auto boxBounds = box->getScreenBounds();
        // The click further down is aimed at the screen. If the box covered the button, the box
        // would take the click and the test would say nothing about the button.
        ASSERT_FALSE (boxBounds.contains (goButton->getScreenBounds().getCentre()));

        if (juce::String (c.name) == "the cue row's rename box")
        {
            auto* nameBox = dynamic_cast<juce::AlertWindow*> (box);
            ASSERT_NE (nameBox, nullptr);
            EXPECT_EQ (nameBox->getName(), "Rename Cue");
            tick();
            EXPECT_TRUE (writeScreen ("corvane-rename-box-over-playing-list.png"));

            // Space is GO here, but in the name it types.
            ASSERT_TRUE (pressKeys ("space"));
            // The field has the keyboard, so the space lands in it as text. The next cue still
            // being Sound 2 shows that it was not GO as well.
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return nameBox->getTextEditorContents ("NameBox") == " "; }));
            EXPECT_EQ (show->getNextCue(), sounds[1]);
        }

        // A key assigned to "Fire Next Cue" fires the next cue; the box stays.
        ASSERT_TRUE (pressKeys (c.showsAgain ? "space" : "F9"));     // a text field of the box would type a space
        // Firing also moves the next cue on: Sound 2 becomes current and Sound 3 next, which the
        // steps below rely on.
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getCurrentCue() == sounds[1]; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // Compared as a pointer after a short wait, so a box that closes a little late, or is
        // replaced by another one, fails here.
        EXPECT_EQ (openBox (c.takesKeyboard), box);

        // The panic key stops every sound and never answers the box.
        ASSERT_TRUE (pressKeys ("Shift_L+Escape"));
        EXPECT_TRUE (TestWait::pumpUntil (silent));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (openBox (c.takesKeyboard), box);
        EXPECT_EQ (answers, 0);

        // The steps move the next cue (a text field or menu would take the arrows).
        ASSERT_EQ (show->getNextCue(), sounds[2]);
        // One step up takes the next cue from Sound 3 to Sound 2, and one step down brings it back
        // to Sound 3. The click below then has a known cue to fire.
        ASSERT_TRUE (pressKeys ("Alt_L+Up"));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getNextCue() == sounds[1]; }));
        ASSERT_TRUE (pressKeys ("Alt_L+Down"));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getNextCue() == sounds[2]; }));
        EXPECT_EQ (openBox (c.takesKeyboard), box);

        // A click on "Go Next" fires the next cue at once.
        ASSERT_EQ (show->getNextCue(), sounds[2]);
        ASSERT_TRUE (clickOnScreen (goButton->getScreenBounds().getCentre()));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return show->getCurrentCue() == sounds[2]; }));
        // The panic key had stopped everything, so sound here can come only from the cue that the
        // click has just fired.
        EXPECT_TRUE (TestWait::pumpUntil (sounding));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

        if (c.showsAgain)
        {
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return openBox (false) != nullptr; }));
            // A menu that comes back may be a new object, and the old pointer may point at one
            // that is gone. It is fetched again before it is used, and the menu is known by its
            // place on the screen instead.
            box = openBox (false);
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->getScreenBounds(), boxBounds);
        }

        EXPECT_EQ (openBox (c.takesKeyboard), box);
        EXPECT_EQ (answers, 0);
        // Makes a file name from the case's name: lower case first, since only small letters,
        // hyphens and spaces are kept, then spaces become hyphens. The "Save Project?" case gives
        // corvane-go-next-over-save-project.png.
        EXPECT_TRUE (writeScreen ("corvane-go-next-over-" + juce::String (c.name).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz- ")
                                                                                  .trim().replaceCharacter (' ', '-') + ".png"));

        // ... and the box still has the keyboard: the panic key again, then Escape answers it.
        ASSERT_TRUE (pressKeys ("Shift_L+Escape"));
        EXPECT_TRUE (TestWait::pumpUntil (silent));
        EXPECT_EQ (openBox (c.takesKeyboard), box);
        // (the call-out's name field keeps Escape for itself)
        if (auto* callOut = dynamic_cast<juce::CallOutBox*> (box))
            callOut->dismiss();
        else
            ASSERT_TRUE (pressKeys ("Escape"));

        if (c.closeWhatOpenedIt != nullptr)
            c.closeWhatOpenedIt();

        EXPECT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));

        // The next pass must start without sound left from this one. The wait after it also lets a
        // late answer arrive before the answers are counted.
        lists.stopAllAudioCues();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (answers, c.answersOnClose);
    }

    // Nothing was renamed, removed or chosen: Escape cancelled each box and menu.
    EXPECT_EQ (renamed->getName(), "Sound 6");
    EXPECT_EQ (show->getNumSubCues(), 6);
    // The chain menu was cancelled too, so the one chain made at the start must still be there and
    // be the same object.
    EXPECT_EQ (chains.getNumChains(), 1);
    EXPECT_EQ (chains.getChain (0), chain);
    EXPECT_EQ (ui.getViewMode(), UiComponent::liveCueListViewMode);
}

// Tries Return and then Escape on each box while both keys are mapped to show commands. A box that
// takes the key must win over the command, Return is GO only where the box has no use for it, and
// with no box open both keys do what they are mapped to.
TEST_F (ShowThroughBoxesOnOwnDisplay, ReturnAndEscapeAnswerBoxesAlsoWhenTheyAreShowKeys)
{
    ShowRig showRig;
    auto& show = *showRig.show;
    auto& sounds = showRig.sounds;
    auto& keys = showRig.keys;
    ASSERT_TRUE (showRig.bringToFront());

    // GO on Return, and the audio panic on Escape instead of "MIDI Panic".
    keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::returnKey));
    // A key can be listed under more than one command, and adding it does not take it from the
    // others. Escape is therefore removed first; otherwise a lookup could still find the command
    // it had by default.
    keys.removeKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    keys.addKeyPress (CommandIDs::stopAllAudioCues, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_EQ (keys.findCommandForKeyPress (juce::KeyPress (juce::KeyPress::returnKey)), CommandIDs::fireNextCue);

    int answers = 0;
    const auto answered = [&answers] { ++answers; };

    // Return has three possible outcomes. With returnAnswers the box closes and is opened again
    // for Escape; with returnIsGo the next cue fires and the box stays; with neither, the box
    // stays and nothing fires. escapeAnswers is about the second half of the pass.
    struct Case
    {
        const char* name;
        bool takesKeyboard;
        bool returnAnswers;     // the box takes Return and closes
        bool returnIsGo;        // nothing in the box takes Return, so it is GO
        bool escapeAnswers;     // else the box is closed by hand afterwards
        std::function<void()> open;
    };

    const Case cases[] = {
        { "the cue row's rename box", true, true, false, true, [&]
          {
              CueListUiItem::performMenuAction (&showRig.tree, sounds[5], CueListUiItem::renameItem);
          } },
        { "\"Save Project?\"", true, true, false, true, [&]
          {
              showRig.dialogs.askYesNoCancelAsync ("Save Project?", "Do you want to save the changes to the current project?",
                                                   [&] (int) { answered(); });
          } },
        { "a warning", true, true, false, true, [&] { showRig.dialogs.showWarning ("Audio Cues", "A warning while the show runs."); } },
        { "the \"Chain Settings\" dialog with the keyboard in its name", true, false, false, false, [&]
          {
              showRig.dialogs.editChainSettingsAsync ({}, false, [&] (bool, const ChainSettingsValues&) { answered(); });
          } },
        { "the DSP load graph, which takes no Return", true, false, true, true, [&]
          {
              // This call-out is waited for with its window holding the keyboard, because Return
              // has to reach the call-out and not the window below for the case to mean anything.
              ASSERT_TRUE (clickOnScreen (bareSpotOf (*showRig.ui.getViewBar()->getStatusBar())));
          } },
        { "the row menu", false, false, false, true, [&]
          {
              const auto at = showRig.tree.getScreenBounds().getCentre();
              WidgetPrompts::get().showMenuAsync (CueListUiItem::createMenu(),
                                                  juce::PopupMenu::Options().withTargetComponent (&showRig.tree)
                                                                            .withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                                                  [&] (int) { answered(); });
          } },
    };

    // Returns null on failure, because a fatal gtest assertion cannot stand in a function that
    // returns a value. The caller asserts on the result.
    const auto openAndWait = [&] (const Case& c) -> juce::Component*
    {
        c.open();

        if (! TestWait::pumpUntil ([&] { return openBox (c.takesKeyboard) != nullptr; }))
            return nullptr;

        auto* box = openBox (c.takesKeyboard);

        // a click into its first text field
        if (auto* field = firstOfType<juce::TextEditor> (*box))
        {
            // With the cursor in a field, Return and Escape go to the field first, which is the
            // state a user typing in the box is in. Boxes without a text field skip this.
            if (! clickOnScreen (field->getScreenBounds().getCentre())
                  || ! TestWait::pumpUntil ([field] { return field->hasKeyboardFocus (false); }))
                return nullptr;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        return box;
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        answers = 0;
        ASSERT_TRUE (showRig.playFirstSound());

        auto* box = openAndWait (c);
        ASSERT_NE (box, nullptr);

        ASSERT_TRUE (pressKeys ("Return"));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        // GO would make Sound 2 current and move the next cue on to Sound 3. The next cue still
        // being Sound 2 therefore shows that Return fired nothing.
        if (c.returnIsGo)
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return show.getCurrentCue() == sounds[1]; }));
        else
            EXPECT_EQ (show.getNextCue(), sounds[1]);

        if (c.returnAnswers)
        {
            // Return has closed the box, so it is opened a second time to give Escape something to
            // answer.
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
            box = openAndWait (c);
            ASSERT_NE (box, nullptr);
        }
        else
        {
            EXPECT_EQ (openBox (c.takesKeyboard), box);
        }

        // Escape answers the box and never stops the show.
        ASSERT_TRUE (pressKeys ("Escape"));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        // Escape is mapped to stopping all audio cues in this test, so sound that goes on shows
        // that the command was not run.
        EXPECT_TRUE (showRig.sounding());

        if (c.escapeAnswers)
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        else if (auto* still = juce::Component::getCurrentlyModalComponent())
            still->exitModalState (0);

        EXPECT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        showRig.lists.stopAllAudioCues();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    // Outside any box, with the cue tree holding the keyboard, they are GO and the panic.
    ASSERT_TRUE (showRig.playFirstSound());
    // Focus on the tree, or on a child of it, sends the keys through the main window, where the
    // key mappings listen.
    showRig.tree.grabKeyboardFocus();
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return showRig.tree.hasKeyboardFocus (true); }));
    ASSERT_TRUE (pressKeys ("Return"));
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return show.getCurrentCue() == sounds[1]; }));
    ASSERT_TRUE (pressKeys ("Escape"));
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return showRig.silent(); }));

    // The rename box was answered with Return on one pass, but nothing had been typed into it, so
    // the name has to be as it was.
    EXPECT_EQ (sounds[5]->getName(), "Sound 6");
}

// Gives each show key to another command by way of the shortcut editor while a sound plays. The
// key must be taken down by the key box without acting on the show, and afterwards belong to the
// new command alone.
TEST_F (ShowThroughBoxesOnOwnDisplay, TheShortcutEditorsKeyBoxTakesTheShowKeys)
{
    ShowRig showRig;
    auto& show = *showRig.show;
    auto& sounds = showRig.sounds;
    auto& keys = showRig.keys;
    ASSERT_TRUE (showRig.bringToFront());

    // The same key is given twice: as the name that pressKeys() sends to the X server, and as the
    // JUCE key press looked up in the mappings. The two have to match, or the checks would be
    // about a key that was not pressed. wasFor is the command that has the key beforehand.
    struct Case
    {
        const char* name;
        const char* pressed;
        juce::KeyPress key;
        juce::CommandID wasFor;
    };

    const Case cases[] = {
        { "GO", "space", juce::KeyPress (juce::KeyPress::spaceKey), CommandIDs::fireNextCue },
        { "GO on Return", "Return", juce::KeyPress (juce::KeyPress::returnKey), CommandIDs::fireNextCue },
        { "Step Up", "Alt_L+Up", juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0), CommandIDs::stepUp },
        { "the panic key", "Shift_L+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0),
          CommandIDs::stopAllAudioCues },
        { "Escape", "Escape", juce::KeyPress (juce::KeyPress::escapeKey), CommandIDs::midiPanic },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The pass before has moved its key to "Go to top", so the mappings are rebuilt each time.
        // Without this, space would still belong to that command in the later passes.
        keys.resetToDefaultMappings();
        keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::spaceKey));
        keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_EQ (keys.findCommandForKeyPress (c.key), c.wasFor);
        ASSERT_TRUE (showRig.playFirstSound());

        // The editor, with the row of "Go to top" (no key yet) in view.
        showRig.ui.showShortcutEditor();
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return openBox (true) != nullptr; }));
        auto* dialog = openBox (true);
        auto* editor = CuePageTestRig::findChild<juce::KeyMappingEditorComponent> (*dialog, "mapEditor");
        ASSERT_NE (editor, nullptr);
        auto* treeView = firstOfType<juce::TreeView> (*editor);
        ASSERT_NE (treeView, nullptr);
        auto& tree = *treeView;
        juce::TreeViewItem* category = nullptr;

        for (int i = 0; i < tree.getRootItem()->getNumSubItems(); ++i)
        {
            auto* item = tree.getRootItem()->getSubItem (i);
            // Closes each category so that only the wanted one is opened below, which keeps the
            // tree short. The names ending in _cat and _id are the unique names that JUCE's editor
            // gives to its categories and commands.
            item->setOpen (false);

            if (item->getUniqueName() == "Cue Lists_cat")
                category = item;
        }

        ASSERT_NE (category, nullptr);
        category->setOpen (true);
        juce::TreeViewItem* row = nullptr;

        for (int i = 0; i < category->getNumSubItems(); ++i)
            if (category->getSubItem (i)->getUniqueName() == juce::String (CommandIDs::goToTop) + "_id")
                row = category->getSubItem (i);

        ASSERT_NE (row, nullptr);
        // The tree makes a row's component only when the row is in view, so the row is scrolled to
        // and its component then polled for.
        tree.scrollToKeepItemVisible (row);
        juce::Button* add = nullptr;
        ASSERT_TRUE (TestWait::pumpUntil ([&]
        {
            if (auto* rowComponent = tree.getItemComponent (row))
                add = CuePageTestRig::findChild<juce::Button> (*rowComponent, "Change Key Mapping");

            return add != nullptr;
        }));

        add->triggerClick();
        // triggerClick() acts later, through the message queue, and until then the editor's dialog
        // is still the modal one. The second condition keeps it from being taken for the key box.
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return openBox (true) != nullptr && openBox (true) != dialog; }));
        auto* keyBox = dynamic_cast<juce::AlertWindow*> (openBox (true));
        ASSERT_NE (keyBox, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

        // The key is taken down, not performed: the show goes on as it was.
        ASSERT_TRUE (pressKeys (c.pressed));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        // Each check catches a different command: GO would change the current cue, a step would
        // move the next cue, and the panic key would end the sound. The box still being open shows
        // that Escape did not cancel it either.
        EXPECT_EQ (openBox (true), keyBox);
        EXPECT_EQ (show.getCurrentCue(), sounds[0]);
        EXPECT_EQ (show.getNextCue(), sounds[1]);
        EXPECT_TRUE (showRig.sounding());

        if (juce::String (c.name) == "GO")
        {
            EXPECT_TRUE (writeScreen ("corvane-key-box-takes-go.png"));
        }

        // OK, and "Re-assign" in the question that follows.
        auto* ok = CuePageTestRig::findChild<juce::TextButton> (*keyBox, "OK");
        ASSERT_NE (ok, nullptr);
        ok->triggerClick();
        // The question comes up because the key already belongs to another command, which was
        // asserted before the editor was opened. It has to be neither of the two boxes that were
        // open until now.
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return openBox (false) != nullptr && openBox (false) != dialog && openBox (false) != keyBox; }));
        auto* reassign = CuePageTestRig::findChild<juce::TextButton> (*openBox (false), "Re-assign");
        ASSERT_NE (reassign, nullptr);
        reassign->triggerClick();
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return openBox (false) == dialog; }));
        EXPECT_TRUE (keys.getKeyPressesAssignedToCommand (CommandIDs::goToTop).contains (c.key));
        // The lookup must find the new command, so the key has been moved and not just added to a
        // second command.
        EXPECT_EQ (keys.findCommandForKeyPress (c.key), CommandIDs::goToTop);
        EXPECT_EQ (show.getNextCue(), sounds[1]);

        auto* done = CuePageTestRig::findChild<juce::Button> (*dialog, "btnOk");
        ASSERT_NE (done, nullptr);
        done->triggerClick();
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        showRig.lists.stopAllAudioCues();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
}

// Opens a call-out over a plain window and does two things to that window: first its place is
// announced again without a move, then it is really moved. Only the second may close the call-out.
TEST_F (ShowThroughBoxesOnOwnDisplay, ACallOutStaysWhenTheWindowManagerRestatesAWindowAndGoesWhenTheWindowMoves)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // A window with the system's title bar, as the "Hardware Controllers" window, on the
    // half of the screen away from the pointer: a box closed from there closes at once.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // On a screen 1280 wide starting at 0, a pointer at x = 200 is left of the centre at 640 and
    // puts the window at x = 700; a pointer at x = 900 puts it at x = 60.
    const auto pointerOnLeft = juce::Desktop::getMousePosition().x < screen.getCentreX();
    juce::Component window;
    window.setBounds (pointerOnLeft ? screen.getCentreX() + 60 : screen.getX() + 60, screen.getY() + 100, 400, 300);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return window.isShowing(); }));

    auto content = std::make_unique<juce::TextEditor> ("field");
    content->setSize (200, 24);
    // Taken before the content is moved into the call-out, since the unique_ptr is empty
    // afterwards. As a SafePointer it becomes null when the call-out goes and takes the field with
    // it.
    juce::Component::SafePointer<juce::TextEditor> field (content.get());
    // The call-out points at a 20 by 20 square in the middle of the window: for 400 by 300 pixels,
    // that starts 190 in and 140 down.
    auto& box = ShowThroughBoxes::launchCallOut (std::move (content), window.getScreenBounds().withSizeKeepingCentre (20, 20));
    juce::Component::SafePointer<juce::CallOutBox> open (&box);
    // Both the field and its window must have the keyboard, or the letter typed below would not
    // arrive and the box would seem to have closed.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return open != nullptr && field != nullptr && field->hasKeyboardFocus (false)
                                                   && open->getPeer() != nullptr && open->getPeer()->isFocused(); }));

    // What a manager sends after a click raised the window, late on a busy machine; the
    // key typed after it is read after it.
    ASSERT_TRUE (restatePlaceOf (window));
    ASSERT_TRUE (pressKeys ("a"));
    // The letter serves as a marker: once it is in the field, the message sent before it has been
    // read as well, so a box that is still open has outlived that message.
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return field != nullptr && field->getText() == "a"; })) << "the box closed";
    EXPECT_TRUE (open != nullptr && open->isShowing() && open->isCurrentlyModal());

    // A window that really moves (its title bar dragged) still takes the box away.
    window.setTopLeftPosition (window.getX() + 40, window.getY() + 30);
    EXPECT_TRUE (TestWait::pumpUntil ([&] { return open == nullptr; }));

    if (open != nullptr)
        open->dismiss();

    EXPECT_TRUE (TestWait::pumpUntil ([&] { return open == nullptr; }));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

namespace
{
    /** The whole screen as it shows now, read through a screenshot. */
    juce::Image screenNow()
    {
        // The picture is taken of the X root window and not painted from the components, so it
        // holds what is really on the screen, including the parts of a window that a component
        // does not paint. If the tool cannot start, takes more than 20 seconds or fails, an
        // invalid image is returned, which callers check for.
        const auto file = juce::File::createTempFile (".png");
        juce::ChildProcess shot;

        if (! shot.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }, 0)
             || ! shot.waitForProcessToFinish (20000) || shot.getExitCode() != 0)
            return {};

        auto image = juce::ImageFileFormat::loadFrom (file);
        file.deleteFile();
        return image;
    }

    // Allows a difference of 2 in each colour channel and ignores alpha: 100 and 102 count as the
    // same, 100 and 103 do not.
    bool samePixel (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
                 && std::abs (a.getBlue() - b.getBlue()) <= 2;
    }
}

// Every call-out shows what is under it around its bubble and arrow, as it does with a
// compositing manager: with none (Xvfb and openbox, as many show machines run) it sat on
// a black rectangle larger than itself. Each one that opens from the main window, looked
// at on the screen itself; the pictures are left in build/artifacts/.
TEST_F (ShowThroughBoxesOnOwnDisplay, EveryCallOutShowsWhatIsUnderItAroundItsBubbleAndNoBlackMargin)
{
    ShowRig showRig;
    auto& rig = showRig.rig;
    auto& dialogs = showRig.dialogs;
    auto& ui = showRig.ui;
    auto& tree = showRig.tree;
    auto& listView = showRig.listView;
    ASSERT_TRUE (showRig.bringToFront());
    // With a compositing manager the margin is blended by the manager, and the case this test is
    // about would not arise, so it stops here instead of passing for the wrong reason.
    ASSERT_FALSE (juce::Desktop::canUseSemiTransparentWindows()) << "a compositing manager runs on the test's display";

    auto& chains = rig.rig.core().getChainManager();
    auto* chain = chains.createChain ("Chain 1");
    ASSERT_NE (chain, nullptr);
    ChainInputBox chainBox (chains, *ui.getPluginWindowManager());
    chainBox.setProcessor (chain);
    ui.addAndMakeVisible (chainBox);
    chainBox.setBounds (ui.getWidth() / 2, 120, ChainInputBox::boxWidth, ChainInputBox::boxHeight);

    CueListUiItem::CueListUiItemContent* row = nullptr;
    tree.getRootCueItem()->findItemForCue (showRig.sounds[0])->setSelected (true, true);

    // A std::function, because the search calls itself and a plain lambda has no name to do that
    // with. It goes depth first like firstOfType(), but takes a row only if it has a wait button
    // and is showing.
    std::function<CueListUiItem::CueListUiItemContent* (juce::Component&)> findRow = [&] (juce::Component& parent)
        -> CueListUiItem::CueListUiItemContent*
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* content = dynamic_cast<CueListUiItem::CueListUiItemContent*> (child);
                content != nullptr && content->getWaitButton() != nullptr && content->isShowing())
                return content;

            if (auto* deeper = findRow (*child))
                return deeper;
        }

        return nullptr;
    };

    // The rows' components may not be there yet right after the selection, so the search is
    // repeated until one turns up. The first case uses the row found here.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return (row = findRow (tree)) != nullptr; }));

    // A case with closeWhatOpenedIt is also the sign for the loop to open the chain settings
    // dialog first, so that the dialog is already in the picture taken before the call-out.
    struct Case
    {
        const char* name;
        std::function<void()> open;
        std::function<void()> closeWhatOpenedIt = {};
    };

    const Case cases[] = {
        { "the wait times", [&] { row->getWaitButton()->triggerClick(); } },
        { "the cue list's properties", [&]
          {
              auto* settings = CuePageTestRig::findChild<juce::Button> (listView.getStatusBar(), "settingsButton");
              ASSERT_NE (settings, nullptr);
              settings->triggerClick();
          } },
        { "the DSP load graph", [&] { ASSERT_TRUE (clickOnScreen (bareSpotOf (*ui.getViewBar()->getStatusBar()))); } },
        { "the controller maps", [&]
          {
              auto* mapBar = firstOfType<ControllerMapBarComp> (*ui.getViewBar()->getStatusBar());
              ASSERT_NE (mapBar, nullptr);
              mapBar->handleClick ({});
          } },
        { "the view sets", [&] { ui.getViewBar()->getViewSetBar()->getDropDownButton().triggerClick(); } },
        { "the plug-in chooser", [&]
          {
              const auto at = ui.getScreenBounds().getTopRight() + juce::Point<int> (-300, 60);
              rig.dm()->choosePluginFromMenuAsync ({ at.x, at.y, 1, 1 }, [] (auto) {});
          } },
        { "the chain input's delay", [&]
          {
              auto* delay = CuePageTestRig::findChild<juce::Button> (chainBox, "delayButton");
              ASSERT_NE (delay, nullptr);
              delay->triggerClick();
          } },
        { "the chain settings' colour picker", [&]
          {
              // The box is there to be used without a check, because the loop has waited for the
              // dialog to open before it calls this.
              auto* colour = CuePageTestRig::findChild<juce::Component> (*openBox (true), "colorArea");
              ASSERT_NE (colour, nullptr);
              ASSERT_TRUE (clickOnScreen (colour->getScreenBounds().getCentre()));
          },
          []
          {
              ASSERT_TRUE (TestWait::pumpUntil ([] { return dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }));
              juce::Component::getCurrentlyModalComponent()->exitModalState (0);
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fileName = juce::String (c.name).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz- ")
                                                   .trim().replaceCharacter (' ', '-');

        // The colour picker opens over the chain's settings.
        if (c.closeWhatOpenedIt != nullptr)
        {
            dialogs.editChainSettingsAsync ({}, false, [] (bool, const ChainSettingsValues&) {});
            ASSERT_TRUE (TestWait::pumpUntil ([&] { return openBox (true) != nullptr; }));
        }

        // Waits for the screen to settle. Anything still being drawn would differ between the two
        // pictures and be counted against the call-out.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        const auto before = screenNow();
        ASSERT_TRUE (before.isValid());

        // Null, or the dialog when the case has one. Remembering it makes sure that the box waited
        // for below is one that opened after the first picture.
        auto* under = juce::Component::getCurrentlyModalComponent();
        c.open();
        juce::Component::SafePointer<juce::CallOutBox> box;
        ASSERT_TRUE (TestWait::pumpUntil ([&]
        {
            box = dynamic_cast<juce::CallOutBox*> (juce::Component::getCurrentlyModalComponent());
            return box != nullptr && box.getComponent() != under && box->isShowing();
        }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        const auto after = screenNow();
        ASSERT_TRUE (after.isValid());
        EXPECT_TRUE (writeScreen ("corvane-call-out-" + fileName + ".png"));

        // Around the bubble (two pixels clear of its edge, for the edge's smoothing) the
        // screen shows what it showed before the call-out opened.
        const auto bounds = box->getScreenBounds();
        // around counts the pixels inside the call-out's bounds but clear of its bubble, unchanged
        // those that look as before, and black those that are nearly black. The last is used only
        // in the failure message, to tell a black margin from some other change.
        int around = 0, unchanged = 0, black = 0;

        for (int y = 0; y < bounds.getHeight(); ++y)
        {
            for (int x = 0; x < bounds.getWidth(); ++x)
            {
                bool nearBubble = false;

                // Asks hitTest() at the 25 points up to two pixels away in each direction. A pixel
                // is left out as soon as one of them hits, so one that is three pixels from a
                // straight edge is counted and one that is two away is not.
                for (int dy = -2; dy <= 2 && ! nearBubble; ++dy)
                    for (int dx = -2; dx <= 2 && ! nearBubble; ++dx)
                        nearBubble = box->hitTest (x + dx, y + dy);

                if (nearBubble)
                    continue;

                // The picture is of the whole root window, so a position on the screen is used
                // directly as a position in the picture.
                const auto at = bounds.getPosition() + juce::Point<int> (x, y);
                const auto shown = after.getPixelAt (at.x, at.y);
                ++around;
                unchanged += samePixel (shown, before.getPixelAt (at.x, at.y)) ? 1 : 0;
                black += (shown.getRed() < 8 && shown.getGreen() < 8 && shown.getBlue() < 8) ? 1 : 0;
            }
        }

        // Without this, a call-out with no margin at all would pass the next check, as 0 of 0
        // pixels would be enough.
        EXPECT_GT (around, 100) << "the call-out at " << bounds.toString() << " has no margin around its bubble";
        // Lets about one pixel in a hundred differ. Of 5000 pixels, 4950 must be unchanged; the
        // division rounds down, so of 150 it is 148.
        EXPECT_GE (unchanged, around * 99 / 100) << unchanged << " of " << around << " pixels around the bubble at "
                                                 << bounds.toString() << " show what was under it, " << black << " are black";

        // The call-out goes some time after dismiss(). The SafePointer turns null when it has been
        // deleted, and only then is the dialog beneath closed.
        box->dismiss();
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return box == nullptr; }));

        if (c.closeWhatOpenedIt != nullptr)
            c.closeWhatOpenedIt();

        // The next pass takes its first picture from the bare main window, so nothing may be left
        // open here.
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    }
}
