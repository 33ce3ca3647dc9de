// Dialogs open above the window they come from and take the keyboard on the first click:
// the "Hardware Controllers" window's "+" and then "New OSC Controller" or "New MIDI
// Controller", clicked as a hand clicks, the controller settings, and a cue-list window's
// properties. Under a real window manager (openbox), on a display of its own, since a
// window manager is what stacks windows where it likes.

#include "common/OpenboxSession.h"
#include "common/ScreenPicture.h"
#include "common/X11Input.h"
#include "common/XTestInput.h"
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <thread>

#include "app/CommandIDs.h"
#include "app/DialogUserPrompts.h"
#include "app/QvProject.h"
#include "app/UiComponent.h"
#include "common/TestMainWindow.h"
#include "controllers/ControllersWindow.h"
#include "controllers/MidiController.h"
#include "controllers/NewControllerMenu.h"
#include "controllers/ControllersWindowTestRig.h"
#include "common/OutputWatch.h"
#include "cues/AudioCue.h"
#include "cues/AudioCueEngine.h"
#include "cues/AudioCueTestFiles.h"
#include "cues/CueList.h"
#include "cues/CueListManager.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListPropertiesWindow.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/CuePageTestRig.h"
#include "engine/ChainSettingsValues.h"
#include "ui/CorvaneLook.h"
#include "ui/ShowThroughBoxes.h"
#include "ui/X11WindowHints.h"

using namespace ControllersWindowTestRig;

using namespace X11Input;

namespace
{
    using DialogsInFrontOnOwnDisplay = ControllersWindowTest;

    bool clickOn (juce::Component& c)
    {
        return clickOnScreen (c.getScreenBounds().getCentre());
    }

    bool writeScreen (const juce::String& fileName)     { return writeScreenToArtifacts (fileName); }

    juce::DialogWindow* dialogNamed (const juce::String& name)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)); d != nullptr && d->getName() == name)
                return d;

        return nullptr;
    }

    bool showsWithKeyboard (juce::Component* window)
    {
        return window != nullptr && window->isShowing() && window->getPeer() != nullptr && window->getPeer()->isFocused();
    }

    /** Asks the window manager to activate the window until it has the keyboard (a
        request made while it is still taking the window on may be dropped). A window that
        has it is not asked again: the window manager would answer after the next box has
        opened, and take the keyboard from it for a moment. */
    bool activate (juce::Component& window)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            if (! showsWithKeyboard (&window))
                window.toFront (true);

            if (TestWait::pumpUntil ([&] { return showsWithKeyboard (&window); }, 1000))
            {
                // late answers to requests that went unanswered come in soon after (a
                // window behind a modal box hands the keyboard on to the box)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
                return true;
            }
        }

        return false;
    }

    using WindowManager = OpenboxSession;

    /** The program's windows as it runs them: openbox, the prompts, the main window with
        its commands, and the show keys through boxes (Escape from a dialog's field closes
        the dialog). */
    struct Program
    {
        Program()
        {
            rig.dm->setUserPrompts (&dialogs);
            ui = std::make_unique<UiComponent> (rig.dm, &commands);
            commands.registerAllCommandsForTarget (ui.get());
            commands.setFirstCommandTarget (ui.get());
            showThroughBoxes = std::make_unique<ShowThroughBoxes::ScopedInstall> (commands);
            main = std::make_unique<TestMainWindow> (*ui);
            main->setBounds (40, 40, 1100, 700);
            dialogs.setMainComponent (ui.get());
            stageLeft = rig.manager().addController (std::make_unique<MidiController> (rig.manager()));
            stageLeft->setName ("Stage Left");
        }

        /** The main window with the keyboard, then the controllers window over it with
            the keyboard; nullptr when one of them does not get there. */
        juce::DialogWindow* openControllersWindow()
        {
            if (! TestWait::pumpUntil ([&] { return main->isShowing(); }) || ! activate (*main))
                return nullptr;

            ui->showControllersWindow (false);
            juce::DialogWindow* controllers = nullptr;

            if (! TestWait::pumpUntil ([&] { controllers = dialogNamed (ControllersWindow::title); return showsWithKeyboard (controllers); }))
                return nullptr;

            return controllers;
        }

        /** The windows boxes come from besides the main window: the controllers window
            over it, with the MIDI controller chosen, and a cue list's window of its own at
            the bounds given, with the button of the list's properties. */
        struct Windows
        {
            juce::DialogWindow* controllers = nullptr;
            ControllersWindow* controllersContent = nullptr;
            CueListWindow* listWindow = nullptr;
            juce::Button* properties = nullptr;
        };

        bool openEveryWindow (juce::Rectangle<int> listBounds, Windows& windows)
        {
            windows.controllers = openControllersWindow();
            windows.controllersContent = windows.controllers != nullptr
                                            ? dynamic_cast<ControllersWindow*> (windows.controllers->getContentComponent()) : nullptr;

            if (windows.controllersContent == nullptr)
                return false;

            windows.controllersContent->getEditor().setController (stageLeft);

            auto* list = rig.dm->getCueListManager()->addNewCueList();
            list->setName ("Evening Show");
            windows.listWindow = ui->getCueListWindowManager()->openWindowForList (list);

            if (windows.listWindow == nullptr)
                return false;

            windows.listWindow->setBounds (listBounds);

            if (! TestWait::pumpUntil ([&] { return windows.listWindow->isShowing(); }))
                return false;

            windows.properties = CuePageTestRig::findChild<juce::Button> (windows.listWindow->getContent().getStatusBar(), "settingsButton");
            return windows.properties != nullptr;
        }

        ~Program()
        {
            dialogs.setMainComponent (nullptr);
            commands.setFirstCommandTarget (nullptr);
            main.reset();
            showThroughBoxes.reset();
            ui.reset();
        }

        struct Look
        {
            Look()  { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
            ~Look() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
            CorvaneLook look;
        } look;

        WindowManager wm;
        DialogUserPrompts dialogs;      // outlives the data module that asks through it
        Rig rig;
        juce::ApplicationCommandManager commands;
        std::unique_ptr<UiComponent> ui;
        std::unique_ptr<ShowThroughBoxes::ScopedInstall> showThroughBoxes;
        std::unique_ptr<TestMainWindow> main;
        QvController* stageLeft = nullptr;     // a MIDI controller, for the controller settings
    };
}

TEST_F (DialogsInFrontOnOwnDisplay, OpenAboveTheWindowTheyComeFromWithTheKeyboardOnTheFirstClick)
{
    Program program;
    ASSERT_TRUE (program.wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (program.wm.running);
    auto& rig = program.rig;
    auto& ui = *program.ui;
    auto& main = *program.main;
    auto* controllers = program.openControllersWindow();
    ASSERT_NE (controllers, nullptr);
    auto* content = dynamic_cast<ControllersWindow*> (controllers->getContentComponent());
    ASSERT_NE (content, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_GT (X11WindowHints::getStackingIndex (*controllers), X11WindowHints::getStackingIndex (main));

    struct Case { const char* button; const char* title; };

    for (auto c : { Case { "newOSCcntroller", "New OSC Controller" }, Case { "newMidiController", "New Midi Controller" } })
    {
        SCOPED_TRACE (c.title);

        // "+" opens the three ways to add a controller ...
        ASSERT_TRUE (clickOn (content->getList().getAddButton()));
        juce::Component::SafePointer<NewControllerMenu> menu;
        ASSERT_TRUE (TestWait::pumpUntil ([&] { menu = findCallOutContent<NewControllerMenu>(); return menu != nullptr && menu->isShowing(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        ASSERT_NE (menu, nullptr) << "the call-out closed by itself";

        // ... and one click on a way opens its dialog above the window, with the keyboard.
        auto* way = findNamed<juce::Button> (*menu, c.button);
        ASSERT_NE (way, nullptr);
        ASSERT_TRUE (clickOn (*way));
        juce::DialogWindow* dialog = nullptr;
        ASSERT_TRUE (TestWait::pumpUntil ([&] { dialog = dialogNamed (c.title); return showsWithKeyboard (dialog); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_TRUE (showsWithKeyboard (dialog));
        EXPECT_TRUE (X11WindowHints::isModal (*dialog));
        EXPECT_TRUE (X11WindowHints::isTransientForItsGroup (*dialog));
        EXPECT_EQ (X11WindowHints::getWindowGroup (*dialog), X11WindowHints::getWindowGroup (*controllers));
        EXPECT_GT (X11WindowHints::getStackingIndex (*dialog), X11WindowHints::getStackingIndex (*controllers));
        EXPECT_TRUE (findCallOuts().isEmpty());

        if (juce::String (c.title) == "New OSC Controller")
        {
            EXPECT_TRUE (writeScreen ("corvane-new-osc-controller-above-controllers-window.png"));
        }

        juce::Component::SafePointer<juce::DialogWindow> open (dialog);
        ASSERT_TRUE (pressKeys ("Escape"));
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return open == nullptr; }));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return showsWithKeyboard (controllers); }));
    }

    // The controller settings, from the editor of the chosen controller.
    content->getEditor().setController (program.stageLeft);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    auto& settings = content->getEditor().getSettingsButton();
    ASSERT_TRUE (settings.isShowing());
    ASSERT_TRUE (clickOn (settings));

    juce::CallOutBox* box = nullptr;
    ASSERT_TRUE (TestWait::pumpUntil ([&] { auto boxes = findCallOuts(); box = boxes.isEmpty() ? nullptr : boxes[0];
                                           return showsWithKeyboard (box); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (showsWithKeyboard (box));
    EXPECT_GT (X11WindowHints::getStackingIndex (*box), X11WindowHints::getStackingIndex (*controllers));
    EXPECT_TRUE (closeCallOuts());

    juce::Component::SafePointer<juce::DialogWindow> open (controllers);
    content->buttonClicked (&content->getCloseButton());
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return open == nullptr; }));

    // The properties of a cue list, from its window of its own.
    auto* list = rig.dm->getCueListManager()->addNewCueList();
    list->setName ("Evening Show");
    auto* listWindow = ui.getCueListWindowManager()->openWindowForList (list);
    ASSERT_NE (listWindow, nullptr);
    listWindow->setBounds (300, 120, 640, 560);
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return listWindow->isShowing(); }));
    ASSERT_TRUE (activate (*listWindow));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    auto* properties = CuePageTestRig::findChild<juce::Button> (listWindow->getContent().getStatusBar(), "settingsButton");
    ASSERT_NE (properties, nullptr);
    ASSERT_TRUE (clickOn (*properties));
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return findCallOutContent<CueListPropertiesWindow>() != nullptr
                                                   && showsWithKeyboard (findCallOuts()[0]); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (showsWithKeyboard (findCallOuts()[0]));
    EXPECT_GT (X11WindowHints::getStackingIndex (*findCallOuts()[0]), X11WindowHints::getStackingIndex (*listWindow));
    EXPECT_TRUE (writeScreen ("corvane-cue-list-properties-above-its-window.png"));
    EXPECT_TRUE (closeCallOuts());
}

// Every box that holds a text field, opened while a cue-list window lies over the main
// window: it opens in front of every window of the program, with the keyboard in its first
// field (what is typed lands there), and Escape from that field closes it.
TEST_F (DialogsInFrontOnOwnDisplay, EveryBoxOpensInFrontOfEveryWindowWithTheKeyboardInItsFirstFieldAndEscapeClosesIt)
{
    Program program;
    ASSERT_TRUE (program.wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (program.wm.running);
    auto& dialogs = program.dialogs;
    auto& rig = program.rig;
    auto& main = *program.main;
    Program::Windows windows;
    ASSERT_TRUE (program.openEveryWindow ({ 200, 90, 820, 600 }, windows));
    auto* controllers = windows.controllers;
    auto* controllersContent = windows.controllersContent;
    auto* listWindow = windows.listWindow;
    auto* properties = windows.properties;
    ASSERT_TRUE (activate (*listWindow));

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto nothing = [] (const juce::File&) {};

    struct Case
    {
        const char* name;
        juce::Component* from;
        std::function<void()> open;
    };

    const Case cases[] =
    {
        { "Open Project", &main, [&] { dialogs.chooseFileToOpenAsync ("Open Project", folder, "*.qvp", nothing); } },
        { "Save Project", &main, [&] { dialogs.chooseFileToSaveAsync ("Save Project", folder, "*.qvp", true, nothing); } },
        { "Chain Settings", &main, [&] { ChainSettingsValues values; values.name = "Strings";
                                         dialogs.editChainSettingsAsync (values, false, {}); } },
        { "New OSC Controller", controllers, [&] { rig.manager().createOscController(); } },
        { "New Midi Controller", controllers, [&] { rig.manager().createMidiController(); } },
        { "controller settings", controllers, [&] { controllersContent->getEditor().getSettingsButton().triggerClick(); } },
        { "cue-list properties", listWindow, [&] { properties->triggerClick(); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* before = juce::Component::getCurrentlyModalComponent();     // the controllers window

        // The keyboard can only be where the modal window lets it: a window behind it
        // would hand it on, and the window manager's answer would come late.
        auto* from = c.from->isCurrentlyBlockedByAnotherModalComponent() && before != nullptr
                         ? before->getTopLevelComponent() : c.from;
        ASSERT_TRUE (activate (*from));

        c.open();
        juce::Component::SafePointer<juce::Component> box;
        ASSERT_TRUE (TestWait::pumpUntil ([&] { auto* modal = juce::Component::getCurrentlyModalComponent();
                                               box = modal != nullptr ? modal->getTopLevelComponent() : nullptr;
                                               return modal != before && box != nullptr && showsWithKeyboard (box); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        ASSERT_NE (box, nullptr) << "the box closed by itself";

        // In front of every window of the program ...
        const auto inFront = [&]
        {
            for (auto* window : std::initializer_list<juce::Component*> { &main, controllers, listWindow })
                if (box == nullptr || X11WindowHints::getStackingIndex (*box) <= X11WindowHints::getStackingIndex (*window))
                    return false;

            return true;
        };

        EXPECT_TRUE (TestWait::pumpUntil (inFront));

        if (juce::String (c.name) == "Open Project")
        {
            EXPECT_TRUE (writeScreen ("corvane-open-project-above-a-cue-list-window.png"));
        }

        // ... with the keyboard in its first field ...
        juce::TextEditor* field = nullptr;
        EXPECT_TRUE (TestWait::pumpUntil ([&]
        {
            field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
            return box != nullptr && field != nullptr && ! field->isReadOnly() && box->isParentOf (field);
        })) << "the keyboard is with: " << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                                               ? juce::Component::getCurrentlyFocusedComponent()->getName() : "nothing");
        ASSERT_NE (field, nullptr);
        juce::Component::SafePointer<juce::TextEditor> typedInto (field);
        ASSERT_TRUE (pressKeys (juce::StringArray { "a", "b" }));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return typedInto != nullptr && typedInto->getText().endsWith ("ab"); }))
            << (typedInto != nullptr ? typedInto->getText().quoted() : "the field is gone") << "; the keyboard is with "
            << (juce::Component::getCurrentlyFocusedComponent() != nullptr ? juce::Component::getCurrentlyFocusedComponent()->getName() : "nothing")
            << (showsWithKeyboard (box) ? ", the box's window has it" : ", the box's window has it not");

        // ... and Escape from that field closes the box.
        ASSERT_TRUE (pressKeys ("Escape"));
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return box == nullptr || ! box->isShowing(); }));
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == before; }));
    }
}

// A modal box that a window opened or raised later covers (a cue-list window a reload
// brings back over a question) comes back in front by itself: covered, it would block
// every click, the menus' too, without being seen.
TEST_F (DialogsInFrontOnOwnDisplay, AModalBoxThatALaterWindowCoversComesBackInFront)
{
    Program program;
    ASSERT_TRUE (program.wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (program.wm.running);
    auto& dialogs = program.dialogs;
    auto& rig = program.rig;
    auto& ui = *program.ui;
    auto& main = *program.main;
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return main.isShowing(); }));
    ASSERT_TRUE (activate (main));

    struct Case
    {
        const char* name;
        std::function<void()> ask;
    };

    int answers = 0;
    const Case cases[] =
    {
        { "Save Project?", [&] { dialogs.askYesNoCancelAsync ("Save Project?", "Save the changes?", [&] (int) { ++answers; }); } },
        { "Chain Settings", [&] { ChainSettingsValues values; values.name = "Strings";
                                  dialogs.editChainSettingsAsync (values, false, [&] (bool, const ChainSettingsValues&) { ++answers; }); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.ask();
        juce::Component::SafePointer<juce::Component> box;
        ASSERT_TRUE (TestWait::pumpUntil ([&] { auto* modal = juce::Component::getCurrentlyModalComponent();
                                               box = modal != nullptr ? modal->getTopLevelComponent() : nullptr;
                                               return box != nullptr && box != &main && showsWithKeyboard (box); }));

        // A cue-list window comes over it, as a reload restores one.
        auto* list = rig.dm->getCueListManager()->addNewCueList();
        list->setName ("Evening Show");
        auto* listWindow = ui.getCueListWindowManager()->openWindowForList (list);
        ASSERT_NE (listWindow, nullptr);
        listWindow->setBounds (box->getScreenBounds().expanded (60));
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return listWindow->isShowing(); }));
        ASSERT_TRUE (raiseWithoutKeyboard (*listWindow));

        EXPECT_TRUE (TestWait::pumpUntil ([&] { return box != nullptr
                                                  && X11WindowHints::getStackingIndex (*box) > X11WindowHints::getStackingIndex (*listWindow)
                                                  && X11WindowHints::getStackingIndex (*box) > X11WindowHints::getStackingIndex (main); }));
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return showsWithKeyboard (box); }));

        // Answered as any box is (Escape is tried on every box above).
        const auto answered = answers;
        juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return answers == answered + 1; }));
        ASSERT_TRUE (TestWait::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        ui.getCueListWindowManager()->closeAllWindows();
    }
}

// Every box opens over the window it comes from, each of twenty times: a dialog centred
// on it, a call-out beside the button that opened it. None opens where the window manager
// puts a window it knows no place for (the screen's top-left corner), and where the X
// server has the window is where the program believes it is.
TEST_F (DialogsInFrontOnOwnDisplay, EveryBoxOpensOverTheWindowItComesFromEveryTime)
{
    Program program;
    ASSERT_TRUE (program.wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (program.wm.running);
    auto& dialogs = program.dialogs;
    auto& rig = program.rig;
    auto& main = *program.main;
    Program::Windows windows;
    ASSERT_TRUE (program.openEveryWindow ({ 420, 150, 760, 560 }, windows));
    auto* controllers = windows.controllers;
    auto* controllersContent = windows.controllersContent;
    auto* listWindow = windows.listWindow;
    auto* properties = windows.properties;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto nothing = [] (const juce::File&) {};

    struct Case
    {
        const char* name;
        juce::Component* from;
        juce::Component* button;     // a call-out's: it opens beside it
        std::function<void()> open;
    };

    const Case cases[] =
    {
        { "Open Project", &main, nullptr, [&] { dialogs.chooseFileToOpenAsync ("Open Project", folder, "*.rack2", nothing); } },
        { "Save As", &main, nullptr, [&] { dialogs.chooseFileToSaveAsync ("Save Project As", folder, "*.rack2", true, nothing); } },
        { "Chain Settings", &main, nullptr, [&] { dialogs.editChainSettingsAsync ({}, true, {}); } },
        { "a question", &main, nullptr, [&] { dialogs.askYesNoCancelAsync ("Save Project?", "Save the changes?", [] (int) {}); } },
        { "a name box", &main, nullptr, [&] { dialogs.askForTextAsync ("Rename", "A new name", "Cue 1", [] (bool, const juce::String&) {}); } },
        { "New OSC Controller", controllers, nullptr, [&] { rig.manager().createOscController(); } },
        { "New Midi Controller", controllers, nullptr, [&] { rig.manager().createMidiController(); } },
        { "controller settings", controllers, &controllersContent->getEditor().getSettingsButton(),
          [&] { controllersContent->getEditor().getSettingsButton().triggerClick(); } },
        { "cue-list properties", listWindow, properties, [&] { properties->triggerClick(); } },
    };

    for (auto& c : cases)
    {
        for (int round = 1; round <= 20; ++round)
        {
            SCOPED_TRACE (juce::String (c.name) + ", opening " + juce::String (round));
            auto* before = juce::Component::getCurrentlyModalComponent();
            auto* from = c.from->isCurrentlyBlockedByAnotherModalComponent() && before != nullptr
                             ? before->getTopLevelComponent() : c.from;

            if (! showsWithKeyboard (from))
            {
                ASSERT_TRUE (activate (*from));
            }

            c.open();
            juce::Component::SafePointer<juce::Component> box;
            ASSERT_TRUE (TestWait::pumpUntil ([&]
            {
                auto* modal = juce::Component::getCurrentlyModalComponent();
                box = modal != nullptr ? modal->getTopLevelComponent() : nullptr;
                return modal != before && box != nullptr && showsWithKeyboard (box);
            }));

            // Where it stays once the window manager has framed it and it has painted.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            ASSERT_NE (box, nullptr) << "the box closed by itself";

            const auto bounds = box->getScreenBounds();
            const auto area = c.from->getScreenBounds();

            if (c.button == nullptr)
            {
                EXPECT_LE (bounds.getCentre().getDistanceFrom (area.getCentre()), 30)
                    << "at " << bounds.toString() << ", from a window at " << area.toString();
            }
            else
            {
                EXPECT_TRUE (bounds.expanded (30).intersects (c.button->getScreenBounds()))
                    << "at " << bounds.toString() << ", opened by a button at " << c.button->getScreenBounds().toString();
                EXPECT_TRUE (area.contains (bounds.getCentre())) << "at " << bounds.toString() << ", from a window at " << area.toString();
            }

            if (round == 1)
            {
                EXPECT_TRUE (writeScreenToArtifacts ("corvane-opens-over-its-window-" + juce::String (c.name).replaceCharacter (' ', '-') + ".png"));
            }

            const auto onScreen = X11WindowHints::getPlaceOnScreen (*box);
            ASSERT_TRUE (onScreen.has_value());
            EXPECT_LE (onScreen->getDistanceFrom (bounds.getPosition()), 2) << "the X server has it at " << onScreen->toString();

            if (auto* callOut = dynamic_cast<juce::CallOutBox*> (box.getComponent()))
                callOut->dismiss();
            else
                juce::Component::getCurrentlyModalComponent()->exitModalState (0);

            ASSERT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == before
                                                           && (box == nullptr || ! box->isShowing()); }));
        }
    }
}

// A box opened from a window that is still opening stands over where that window stays.
// As the window manager frames a new window it has it elsewhere for a moment (a title
// bar's height lower, or at the screen's corner) before it is put back: a box opened at
// that moment (here as soon as the program hears of it) was centred over the passing
// place, 20 pixels low or far off at the corner. The chooser and a dialog, each from a
// controllers window opened anew each time.
TEST_F (DialogsInFrontOnOwnDisplay, ABoxOpenedAsItsWindowOpensStandsOverWhereThatWindowStays)
{
    Program program;
    ASSERT_TRUE (program.wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (program.wm.running);
    auto& dialogs = program.dialogs;
    auto& rig = program.rig;
    auto& main = *program.main;
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return main.isShowing(); }));
    ASSERT_TRUE (activate (main));

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    struct Case
    {
        const char* name;
        std::function<void()> open;
    };

    const Case cases[] =
    {
        { "Open Project", [&] { dialogs.chooseFileToOpenAsync ("Open Project", folder, "*.rack2", [] (const juce::File&) {}); } },
        { "New OSC Controller", [&] { rig.manager().createOscController(); } },
    };

    /** Opens the box the moment the window it comes from is first anywhere but where the
        program placed it. */
    struct OpensWhenMoved  : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& window, bool wasMoved, bool) override
        {
            if (wasMoved && ! opened && window.getScreenPosition() != placed)
            {
                opened = true;
                elsewhereAt = window.getScreenPosition();
                open();
            }
        }

        juce::Point<int> placed;
        std::function<void()> open;
        bool opened = false;
        std::optional<juce::Point<int>> elsewhereAt;
    };

    for (auto& c : cases)
    {
        int openedWhileElsewhere = 0;

        for (int round = 1; round <= 5; ++round)
        {
            SCOPED_TRACE (juce::String (c.name) + ", opening " + juce::String (round));
            ASSERT_TRUE (showsWithKeyboard (&main) || activate (main));

            program.ui->showControllersWindow (false);
            juce::Component::SafePointer<juce::DialogWindow> controllers (dialogNamed (ControllersWindow::title));
            ASSERT_NE (controllers, nullptr);
            OpensWhenMoved opener;
            opener.placed = controllers->getScreenPosition();
            opener.open = c.open;
            controllers->addComponentListener (&opener);

            // Opened anyway after a while should the window never stand elsewhere (it comes
            // there after it has the keyboard, as a rule).
            TestWait::pumpUntil ([&] { return opener.opened; }, 2000);
            juce::Component::SafePointer<juce::Component> box;

            if (! opener.opened)
            {
                opener.opened = true;
                c.open();
            }

            ASSERT_TRUE (TestWait::pumpUntil ([&]
            {
                auto* modal = juce::Component::getCurrentlyModalComponent();
                box = modal != nullptr ? modal->getTopLevelComponent() : nullptr;
                return box != nullptr && box != controllers.getComponent() && showsWithKeyboard (box);
            }));
            controllers->removeComponentListener (&opener);
            openedWhileElsewhere += opener.elsewhereAt.has_value() ? 1 : 0;

            // Both settled: the window back where it was placed, the box where it stays.
            ASSERT_TRUE (TestWait::pumpUntil ([&]
            {
                const auto onScreen = X11WindowHints::getPlaceOnScreen (*controllers);
                return controllers->getScreenPosition() == opener.placed && onScreen.has_value()
                    && onScreen->getDistanceFrom (opener.placed) <= 2;
            })) << "the window stands at " << controllers->getScreenBounds().toString() << ", placed at " << opener.placed.toString();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            ASSERT_NE (box, nullptr) << "the box closed by itself";

            const auto bounds = box->getScreenBounds();
            const auto area = controllers->getScreenBounds();
            EXPECT_LE (bounds.getCentre().getDistanceFrom (area.getCentre()), 2)
                << "at " << bounds.toString() << ", from a window at " << area.toString()
                << (opener.elsewhereAt.has_value() ? ", opened while it stood at " + opener.elsewhereAt->toString() : juce::String());
            const auto onScreen = X11WindowHints::getPlaceOnScreen (*box);
            ASSERT_TRUE (onScreen.has_value());
            EXPECT_LE (onScreen->getDistanceFrom (bounds.getPosition()), 2) << "the X server has it at " << onScreen->toString();

            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            ASSERT_TRUE (TestWait::pumpUntil ([&] { return box == nullptr || ! box->isShowing(); }));
            controllers->exitModalState (0);
            ASSERT_TRUE (TestWait::pumpUntil ([&] { return controllers == nullptr && juce::Component::getCurrentlyModalComponent() == nullptr; }));
        }

        // What this looks at: the window manager had the window elsewhere as it opened.
        EXPECT_GT (openedWhileElsewhere, 0) << c.name;
    }
}

namespace
{
    /** The main window's commands the test needs, as the program's window performs them:
        Open and Save As ask the project, which opens its chooser; the rest go on to the
        main component. */
    struct WindowCommands  : juce::ApplicationCommandTarget
    {
        WindowCommands (QvProject& p, juce::ApplicationCommandTarget& n) : project (p), next (n) {}

        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return &next; }

        void getAllCommands (juce::Array<juce::CommandID>& commands) override
        {
            commands.addArray ({ CommandIDs::openProject, CommandIDs::saveProjectAs });
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo (id == CommandIDs::openProject ? "Open Project" : "Save As", {}, "Project", 0);
            info.addDefaultKeypress ('o' + (id == CommandIDs::openProject ? 0 : 's' - 'o'),
                                     id == CommandIDs::openProject ? juce::ModifierKeys::ctrlModifier
                                                                   : juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
        }

        bool perform (const InvocationInfo& info) override
        {
            if (info.commandID == CommandIDs::openProject)
                project.openProjectWithDialog();
            else if (info.commandID == CommandIDs::saveProjectAs)
                project.saveProjectAsCommand();
            else
                return false;

            return true;
        }

        QvProject& project;
        juce::ApplicationCommandTarget& next;
    };

    /** Every command the manager invokes, by key or otherwise. */
    struct Invoked  : juce::ApplicationCommandManagerListener
    {
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override
        {
            ids.add (info.commandID);
        }

        void applicationCommandListChanged() override {}

        juce::Array<juce::CommandID> ids;
    };
}

// Keys typed as a box opens go to that box: "a b" typed at once after the key or click
// that opens it (before the window manager has given the box the keyboard; a hand typing
// 30 ms a key from 20 ms after it was as quick on a busy machine) lands in the box's
// first field, and nothing acts in the window under it: the space is GO there, and fires
// nothing. The show's keys that type nothing act, none dropped: the stop key, moved by
// the user to F12, at once; GO on F9 and the steps in their turn. The choosers, Chain
// Settings, the name box and the controllers' dialogs and settings. Under openbox, whose
// focus comes late.
TEST_F (DialogsInFrontOnOwnDisplay, KeysTypedAsABoxOpensLandInItsFirstFieldAndOnlyTheShowKeysThatTypeNothingAct)
{
    Program program;
    ASSERT_TRUE (program.wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (program.wm.running);
    ASSERT_TRUE (XTestInput::isAvailable());
    auto& dialogs = program.dialogs;
    auto& rig = program.rig;
    auto& ui = *program.ui;
    auto& main = *program.main;
    auto& commands = program.commands;
    auto* project = rig.dm->getProject();
    ASSERT_NE (project, nullptr);

    // The window's keys as the program maps them, GO on space as a user maps it.
    WindowCommands windowCommands (*project, ui);
    commands.registerAllCommandsForTarget (&windowCommands);
    commands.setFirstCommandTarget (&windowCommands);
    auto& keys = *commands.getKeyMappings();
    keys.resetToDefaultMappings();
    keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::spaceKey));
    keys.addKeyPress (CommandIDs::fireNextCue, juce::KeyPress (juce::KeyPress::F9Key));
    keys.removeKeyPress (CommandIDs::stopAllAudioCues, 0);
    keys.addKeyPress (CommandIDs::stopAllAudioCues, juce::KeyPress (juce::KeyPress::F12Key));
    main.addKeyListener (&keys);
    rig.chains().setUserPrompts (&dialogs);
    Invoked invoked;
    commands.addListener (&invoked);

    const auto chainsBefore = rig.chains().getNumChains();
    juce::Component* controllers = nullptr;      // opened for the controllers' boxes, after the main window's
    ControllersWindow* controllersContent = nullptr;

    // Space is GO in the main window.
    ASSERT_TRUE (activate (main));
    invoked.ids.clear();
    ASSERT_TRUE (XTestInput::pressKeys ({ XK_space }));
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return invoked.ids.contains (CommandIDs::fireNextCue); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    const auto openControllers = [&]
    {
        auto* window = program.openControllersWindow();
        ASSERT_NE (window, nullptr);
        controllers = window;
        controllersContent = dynamic_cast<ControllersWindow*> (window->getContentComponent());
        ASSERT_NE (controllersContent, nullptr);
        controllersContent->getEditor().setController (program.stageLeft);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    };

    // The way to a controller dialog: "+" opens the call-out with the ways.
    const auto clickWay = [&] (const char* way)
    {
        ASSERT_TRUE (XTestInput::clickOn (controllersContent->getList().getAddButton()));
        juce::Component::SafePointer<NewControllerMenu> menu;
        ASSERT_TRUE (TestWait::pumpUntil ([&] { menu = findCallOutContent<NewControllerMenu>();
                                               return menu != nullptr && showsWithKeyboard (menu->getTopLevelComponent()); }));
        auto* button = findNamed<juce::Button> (*menu, way);
        ASSERT_NE (button, nullptr);
        ASSERT_TRUE (XTestInput::clickOn (*button));
    };

    struct Case
    {
        const char* name;
        juce::Component** from;
        juce::CommandID command;        // the command the opening key invokes, 0 for a click
        std::function<void()> open;
    };

    juce::Component* mainWindow = &main;

    const Case cases[] =
    {
        { "the Open chooser (Ctrl+O)", &mainWindow, CommandIDs::openProject,
          [&] { ASSERT_TRUE (XTestInput::pressKeys ({ XK_Control_L, XK_o })); } },
        { "the Save As chooser (Ctrl+Shift+S)", &mainWindow, CommandIDs::saveProjectAs,
          [&] { ASSERT_TRUE (XTestInput::pressKeys ({ XK_Control_L, XK_Shift_L, XK_s })); } },
        { "Chain Settings (Ctrl+C)", &mainWindow, CommandIDs::addNewChain,
          [&] { ASSERT_TRUE (XTestInput::pressKeys ({ XK_Control_L, XK_c })); } },
        { "the name box", &mainWindow, 0,
          [&] { dialogs.askForTextAsync ("Rename", "A new name", "Cue 1", [] (bool, const juce::String&) {}); } },
        { "New OSC Controller", &controllers, 0, [&] { clickWay ("newOSCcntroller"); } },
        { "New Midi Controller", &controllers, 0, [&] { clickWay ("newMidiController"); } },
        { "the controller settings", &controllers, 0,
          [&] { ASSERT_TRUE (XTestInput::clickOn (controllersContent->getEditor().getSettingsButton())); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.from == &controllers && controllers == nullptr)
        {
            openControllers();
            ASSERT_NE (controllers, nullptr);
        }

        auto* before = juce::Component::getCurrentlyModalComponent();
        auto* from = (*c.from)->isCurrentlyBlockedByAnotherModalComponent() && before != nullptr
                         ? before->getTopLevelComponent() : *c.from;

        if (! showsWithKeyboard (from))
        {
            ASSERT_TRUE (activate (*from));
        }

        invoked.ids.clear();
        c.open();

        // Typed at once: the keys wait on the program's connection behind the opening key
        // or click, and the program reads them all before the window manager can have
        // given the new box the keyboard.
        for (auto key : { XK_a, XK_space, XK_b })
            ASSERT_TRUE (XTestInput::pressKeys ({ (unsigned long) key }));

        ASSERT_TRUE (XTestInput::pressKeys ({ XK_F12 }));
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_F9 }));
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_Alt_L, XK_Up }));
        ASSERT_TRUE (XTestInput::pressKeys ({ XK_Alt_L, XK_Down }));

        juce::Component::SafePointer<juce::Component> box;
        juce::TextEditor* field = nullptr;
        EXPECT_TRUE (TestWait::pumpUntil ([&]
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            box = modal != nullptr && modal != before ? modal->getTopLevelComponent() : nullptr;
            field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
            return box != nullptr && showsWithKeyboard (box) && field != nullptr && box->isParentOf (field)
                     && field->getText().endsWith ("a b");
        })) << "the field has " << (field != nullptr ? field->getText().quoted() : juce::String ("no keyboard"));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        ASSERT_NE (box, nullptr) << "no box opened";
        ASSERT_NE (field, nullptr);

        // In the field, in order, where typing goes: over a name the box offered selected,
        // after the one the box put the caret behind (the controller's settings).
        EXPECT_TRUE (field->getText() == "a b" || field->getText() == "Stage Lefta b") << field->getText();

        // Nothing acted but the opening key and the show's keys that type nothing, each once.
        juce::Array<juce::CommandID> expected;

        if (c.command != 0)
            expected.add (c.command);

        expected.addArray ({ CommandIDs::stopAllAudioCues, CommandIDs::fireNextCue, CommandIDs::stepUp, CommandIDs::stepDown });
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return invoked.ids.size() >= expected.size(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        juce::StringArray got;

        for (auto id : invoked.ids)
            got.add (commands.getNameOfCommand (id));

        EXPECT_EQ (invoked.ids, expected) << got.joinIntoString (", ");

        if (auto* callOut = dynamic_cast<juce::CallOutBox*> (box.getComponent()))
            callOut->dismiss();
        else
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);

        ASSERT_TRUE (TestWait::pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == before
                                                       && (box == nullptr || ! box->isShowing()); }));
    }

    EXPECT_EQ (rig.chains().getNumChains(), chainsBefore);
    commands.removeListener (&invoked);
    main.removeKeyListener (&keys);
    rig.chains().setUserPrompts (nullptr);
    commands.setFirstCommandTarget (&ui);
}

// The panic key and a stop key the user mapped stop the show at any moment around a
// box's opening: pressed 0, 1, 2 and 5 ms after the key that opens Chain Settings, Save
// As, New Global Snapshot, Audio & Midi Options or the Open chooser, while the program
// builds the box, the device falls silent in every try. A field that had the keyboard
// before the framework told of its focus took Escape whatever the modifiers, the panic
// key too, and the show played on. From a thread of its own, as a hand types, while the
// message thread runs; under openbox. Silence within 150 ms counts, for a loaded machine
// (a stop waits for no more than one step of the box's building); each box's figures are
// printed. CORVANE_STOP_KEY_TRIES sets the tries of each case (2 by default; the full
// table of 20 is run by hand, bench/README.md).
TEST_F (DialogsInFrontOnOwnDisplay, ThePanicAndTheStopKeySilenceTheShowAtAnyMomentAroundABoxsOpening)
{
    Program program;
    ASSERT_TRUE (program.wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (program.wm.running);
    ASSERT_TRUE (XTestInput::isAvailable());
    auto& rig = program.rig;
    auto& ui = *program.ui;
    auto& main = *program.main;
    auto& commands = program.commands;
    auto* project = rig.dm->getProject();
    ASSERT_NE (project, nullptr);

    constexpr int blockSize = 256;
    // Generous for a loaded two-processor machine: what matters here is that no stop is lost.
    constexpr double stopBoundMs = 150.0;
    rig.openVirtualDevice ("Virtual Stereo", 0, 2, blockSize);
    auto* device = dynamic_cast<VirtualAudioDeviceType::Device*> (rig.core().getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    OutputWatch watch;
    device->setTap (&watch);

    for (int c = 0; c < 2; ++c)
        rig.router().setConnection (AudioCueEngine::nodeId, 2, c, c, false);

    // The program's keys, and a stop key the user added.
    WindowCommands windowCommands (*project, ui);
    commands.registerAllCommandsForTarget (&windowCommands);
    commands.setFirstCommandTarget (&windowCommands);
    auto& keys = *commands.getKeyMappings();
    keys.resetToDefaultMappings();
    keys.addKeyPress (CommandIDs::stopAllAudioCues, juce::KeyPress (juce::KeyPress::F12Key));
    main.addKeyListener (&keys);
    rig.chains().setUserPrompts (&program.dialogs);

    auto& lists = *rig.dm->getCueListManager();
    auto* show = lists.addNewCueList();
    const auto file = AudioCueTestFiles::write (configHome, "Long", AudioCueTestFiles::Kind::wav, 2, 48000.0, 48000 * 30);
    auto* sound = dynamic_cast<AudioCue*> (show->addSubCue (std::make_unique<AudioCue>(), -1, false));
    ASSERT_NE (sound, nullptr);
    sound->setAudioFile (rig.dm.get(), file.getFullPathName());
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return sound->getDuration() > 0; }));

    struct Box
    {
        const char* name;
        std::vector<unsigned long> opening;
    };

    const Box boxes[] =
    {
        { "Chain Settings (Ctrl+C)", { XK_Control_L, XK_c } },
        { "Save As (Ctrl+Shift+S)", { XK_Control_L, XK_Shift_L, XK_s } },
        { "New Global Snapshot (Ctrl+G)", { XK_Control_L, XK_g } },
        { "Audio & Midi Options (Ctrl+M)", { XK_Control_L, XK_m } },
        { "the Open chooser (Ctrl+O)", { XK_Control_L, XK_o } },
    };

    struct StopKey
    {
        const char* name;
        std::vector<unsigned long> keys;
    };

    const StopKey stopKeys[] = { { "Shift+Escape", { XK_Shift_L, XK_Escape } }, { "F12", { XK_F12 } } };

    const auto press = [] (const std::vector<unsigned long>& keysyms)
    {
        switch (keysyms.size())
        {
            case 1:  return XTestInput::pressKeys ({ keysyms[0] });
            case 2:  return XTestInput::pressKeys ({ keysyms[0], keysyms[1] });
            default: return XTestInput::pressKeys ({ keysyms[0], keysyms[1], keysyms[2] });
        }
    };

    const auto tries = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("CORVANE_STOP_KEY_TRIES", "2").getIntValue());
    using Clock = OutputWatch::Clock;
    std::vector<double> latencies;

    const auto period = 1000.0 * blockSize / 48000.0;

    const auto print = [period] (const char* what, std::vector<double> l)
    {
        std::sort (l.begin(), l.end());

        if (! l.empty())
            std::printf ("key to silence, %s, %d stops (%.1f ms periods): median %.1f ms, longest %.1f ms, %d over two periods\n",
                         what, (int) l.size(), period, l[l.size() / 2], l.back(),
                         (int) std::count_if (l.begin(), l.end(), [&] (double v) { return v > 2.0 * period; }));
    };

    for (auto& box : boxes)
    {
        std::vector<double> boxLatencies;

        for (int delayMs : { 0, 1, 2, 5 })
        {
            for (auto& stopKey : stopKeys)
            {
                for (int t = 0; t < tries; ++t)
                {
                    SCOPED_TRACE (juce::String (stopKey.name) + " " + juce::String (delayMs) + " ms after the key of "
                                    + box.name + ", try " + juce::String (t + 1));
                    ASSERT_TRUE (activate (main));
                    show->setNextCue (sound);
                    lists.fireNextOnArmedList();
                    ASSERT_TRUE (TestWait::pumpUntil ([&] { return watch.isSounding(); }));

                    std::atomic<bool> sent { false }, pressedOk { false };
                    std::atomic<Clock::rep> pressedAt { 0 };

                    std::thread hand ([&]
                    {
                        const auto opened = press (box.opening);
                        std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
                        pressedAt = Clock::now().time_since_epoch().count();
                        pressedOk = opened && press (stopKey.keys);
                        sent = true;
                    });

                    const auto pressed = [&] { return Clock::time_point (Clock::duration (pressedAt.load())); };
                    const auto silenced = [&] { return sent && watch.getSilenceBegan() > pressed(); };
                    TestWait::pumpUntil (silenced, 3000);
                    hand.join();
                    ASSERT_TRUE (pressedOk);
                    EXPECT_TRUE (silenced()) << "the show played on";

                    if (silenced())
                    {
                        latencies.push_back (std::chrono::duration<double, std::milli> (watch.getSilenceBegan() - pressed()).count());
                        EXPECT_LT (latencies.back(), stopBoundMs);
                        boxLatencies.push_back (latencies.back());
                    }

                    // The box opened all the same; closed for the next try.
                    EXPECT_TRUE (TestWait::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000));
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

                    while (auto* modal = juce::Component::getCurrentlyModalComponent())
                    {
                        modal->exitModalState (0);
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                    }

                    lists.stopAllAudioCues();
                    ASSERT_TRUE (TestWait::pumpUntil ([&] { return ! watch.isSounding(); }));
                }
            }
        }

        print (box.name, boxLatencies);
    }

    // What a stop waits for a box being built, for the record.
    print ("all boxes", latencies);
    EXPECT_EQ (rig.chains().getNumChains(), 0);
    main.removeKeyListener (&keys);
    rig.chains().setUserPrompts (nullptr);
    commands.setFirstCommandTarget (&ui);
    device->setTap (nullptr);
}
