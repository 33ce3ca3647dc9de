// Dialogs open above the window they come from and take the keyboard on the first click:
// the "Hardware Controllers" window's "+" and then "New OSC Controller" or "New MIDI
// Controller", clicked as a hand clicks, the controller settings, and a cue-list window's
// properties. Under a real window manager (openbox), on a display of its own, since a
// window manager is what stacks windows where it likes.

#include "common/OpenboxSession.h"
#include "common/ScreenPicture.h"
#include "common/X11Input.h"
#include <gtest/gtest.h>

#include "app/DialogUserPrompts.h"
#include "app/UiComponent.h"
#include "common/TestMainWindow.h"
#include "controllers/ControllersWindow.h"
#include "controllers/MidiController.h"
#include "controllers/NewControllerMenu.h"
#include "controllers/ControllersWindowTestRig.h"
#include "cues/CueListManager.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListPropertiesWindow.h"
#include "cueui/CueListStatusBar.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/CuePageTestRig.h"
#include "ui/CorvaneLook.h"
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
        request made while it is still taking the window on may be dropped). */
    bool activate (juce::Component& window)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            window.toFront (true);

            if (TestWait::pumpUntil ([&] { return showsWithKeyboard (&window); }, 1000))
                return true;
        }

        return false;
    }

    using WindowManager = OpenboxSession;
}

TEST_F (DialogsInFrontOnOwnDisplay, OpenAboveTheWindowTheyComeFromWithTheKeyboardOnTheFirstClick)
{
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        WindowManager wm;
        ASSERT_TRUE (wm.started) << "openbox is missing: scripts/setup.sh installs it";
        ASSERT_TRUE (wm.running);

        DialogUserPrompts dialogs;      // outlives the data module that asks through it
        Rig rig;
        rig.dm->setUserPrompts (&dialogs);
        auto* midi = rig.manager().addController (std::make_unique<MidiController> (rig.manager()));
        midi->setName ("Stage Left");

        {
            UiComponent ui (rig.dm);
            TestMainWindow main (ui);
            main.setBounds (40, 40, 1100, 700);
            dialogs.setMainComponent (&ui);
            ASSERT_TRUE (TestWait::pumpUntil ([&] { return main.isShowing(); }));
            ASSERT_TRUE (activate (main));

            ui.showControllersWindow (false);
            juce::DialogWindow* controllers = nullptr;
            ASSERT_TRUE (TestWait::pumpUntil ([&] { controllers = dialogNamed (ControllersWindow::title); return showsWithKeyboard (controllers); }));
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
                ASSERT_NE (menu.getComponent(), nullptr) << "the call-out closed by itself";

                // ... and one click on a way opens its dialog above the window, with the keyboard.
                auto* way = findNamed<juce::Button> (*menu, c.button);
                ASSERT_NE (way, nullptr);
                ASSERT_TRUE (clickOn (*way));
                juce::DialogWindow* dialog = nullptr;
                ASSERT_TRUE (TestWait::pumpUntil ([&] { dialog = dialogNamed (c.title); return showsWithKeyboard (dialog); }));
                juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

                EXPECT_TRUE (dialog->isCurrentlyModal());
                EXPECT_TRUE (showsWithKeyboard (dialog));
                EXPECT_EQ (X11WindowHints::getTransientFor (*dialog),
                           (juce::uint64) (juce::pointer_sized_uint) controllers->getPeer()->getNativeHandle());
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
            content->getEditor().setController (midi);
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

            dialogs.setMainComponent (nullptr);
        }

    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
