// The main window's frame with the program's content and menu bar, under a real window
// manager (openbox) on a display of its own: in every state and at every size a user
// can give it, the menu bar lies inside the window and nothing of the content's top bar
// lies over it.

#include "app/DataModuleTestRig.h"

#include "app/UiComponent.h"
#include "app/qvMainWindow.h"
#include "common/OpenboxSession.h"
#include "common/ScreenPicture.h"
#include "ui/CorvaneLook.h"
#include "views/ViewBar.h"

using namespace DataModuleTestRig;

namespace
{
    using MainWindowOnOwnDisplay = SettingsFolderTest;

    /** Every showing component of the top bar, the bar itself included. */
    void collectShowing (juce::Component& c, juce::Array<juce::Component*>& found)
    {
        // A component that isn't showing ends the walk here, since none of its children can be
        // showing either.
        if (! c.isShowing())
            return;

        // A parent goes in before its children. The pointers are borrowed, so the list holds good
        // only while the bar's child components stay as they are.
        found.add (&c);

        for (auto* child : c.getChildren())
            collectShowing (*child, found);
    }
}

TEST_F (MainWindowOnOwnDisplay, NothingOfTheTopBarLiesOverTheMenuBarInAnyStateOrSize)
{
    // Declared ahead of the window, so it is destroyed after it.
    OpenboxSession wm;
    ASSERT_TRUE (wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (wm.running);
    CorvaneLook look;
    // The framework keeps only the pointer, so look has to outlive its time as the default.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig;
        juce::ApplicationCommandManager commands;
        UiComponent ui (rig.dm, &commands);
        // Read before the window takes the content over, because from then on the content's size
        // follows the window's.
        const auto defaultSize = ui.getLocalBounds();

        qvMainWindow main;
        main.setResizable (true, false);
        // The window doesn't take ownership of ui; true makes it fit itself to the content's
        // present size.
        main.setContentNonOwned (&ui, true);
        main.setMenuBar (ui.getMenuBarModel());
        main.setVisible (true);
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return main.isShowing(); }));

        const auto* limits = main.getConstrainer();
        ASSERT_NE (limits, nullptr);
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

        enum class State { normal, maximised, fullScreen };
        struct Case { const char* name; State state; int width, height; };

        // The cases share one window and run in order, so the last one tests the way back from
        // full screen.
        const Case cases[] = {
            { "normal at 900x700", State::normal, 900, 700 },
            { "normal at its smallest", State::normal, limits->getMinimumWidth(), limits->getMinimumHeight() },
            { "normal at the default size", State::normal, defaultSize.getWidth() + 8, defaultSize.getHeight() + 31 },
            { "normal, narrower than allowed", State::normal, 500, 400 },
            { "maximised", State::maximised, 900, 700 },
            { "full screen", State::fullScreen, 900, 700 },
            { "normal again after full screen", State::normal, 900, 700 }
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Goes through the constrainer, which raises a size below the minimum. The maximised
            // and full screen cases also start from these bounds.
            main.setBoundsConstrained ({ 40, 40, c.width, c.height });

            if (c.state == State::maximised)
                main.setFullScreen (true);

            if (c.state == State::fullScreen)
                juce::Desktop::getInstance().setKioskModeComponent (&main, false);

            // The window manager answers asynchronously, so the state is awaited while messages
            // are dispatched.
            ASSERT_TRUE (TestWait::pumpUntil ([&]
            {
                switch (c.state)
                {
                    // Up to 2 pixels short still counts: on a screen 1920 wide, 1918 is enough.
                    case State::maximised:  return main.isFullScreen() && main.getWidth() >= screen.getWidth() - 2;
                    case State::fullScreen: return main.isKioskMode() && main.getScreenBounds().getY() == 0;
                    case State::normal:     break;
                }

                return ! main.isFullScreen() && ! main.isKioskMode();
            }, 5000));
            // A normal case can meet the condition above before its new bounds have taken effect;
            // this gives resizing and layout time to settle.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

            auto* menuBar = main.getMenuBarComponent();
            ASSERT_NE (menuBar, nullptr);
            ASSERT_TRUE (menuBar->isShowing());
            const auto menu = menuBar->getScreenBounds();
            EXPECT_TRUE (main.getScreenBounds().contains (menu)) << menu.toString();
            // Touching is allowed: a menu bar at y 40 and 24 high has its bottom at 64, and
            // content starting at 64 passes.
            EXPECT_GE (ui.getScreenBounds().getY(), menu.getBottom());

            if (c.state == State::normal)
            {
                EXPECT_GE (main.getWidth(), limits->getMinimumWidth());
            }

            juce::Array<juce::Component*> topBar;
            collectShowing (*ui.getViewBar(), topBar);
            // The bar counts itself, so at least three more parts must be showing; otherwise the
            // loop below could pass with next to nothing checked.
            ASSERT_GT (topBar.size(), 3);

            // Compared in screen coordinates, as the parts and the menu bar have different
            // parents.
            for (auto* part : topBar)
                EXPECT_FALSE (part->getScreenBounds().intersects (menu))
                    << part->getName() << " at " << part->getScreenBounds().toString();

            if (c.state == State::fullScreen)
            {
                // the strip the window grew by is painted when the framework gets to it
                main.repaint();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
                EXPECT_TRUE (writeScreenToArtifacts ("main-window-full-screen-menu-bar.png"));
                juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
            }

            if (c.state == State::maximised)
                main.setFullScreen (false);

            // Leaving either state takes time too, and the next case sets its bounds on the same
            // window.
            TestWait::pumpUntil ([&] { return ! main.isFullScreen() && ! main.isKioskMode(); });
        }

        // The model came from ui, so the window lets go of it and of the content before both are
        // destroyed.
        main.setMenuBar (nullptr);
        main.clearContentComponent();
    }

    // Withdrawn before look goes out of scope, or the default would dangle.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
