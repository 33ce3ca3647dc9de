// The cue-list windows under a real window manager (openbox), on a display of their own:
// a window belongs to the main window's group, transient for the group rather than the
// main window (so that it minimises alone) and stays above the main window; every reload
// of a show brings the live view's list and every window back where they were, inside
// the screen.

#include "cueui/CuePageTestRig.h"

#include "app/QvProject.h"
#include "app/UiComponent.h"
#include "app/WorkspaceManager.h"
#include "app/qvMainWindow.h"
#include "common/OpenboxSession.h"
#include "common/ScopedSetting.h"
#include "cues/CueListManager.h"
#include "cueui/CueListComponent.h"
#include "cueui/CueListWindow.h"
#include "cueui/CueListWindowManager.h"
#include "cueui/LiveCueList.h"
#include "engine/Identifiers.h"
#include "ui/CorvaneLook.h"
#include "ui/X11WindowHints.h"
#include "common/ProjectWaits.h"

using namespace CuePageTestRig;

namespace
{
    using CueListWindowsOnOwnDisplay = SettingsFolderTest;

    /** The program's main window around its content, as the program builds it. */
    struct MainWindowRig : UiRig
    {
        // The window borrows the content component from the base rig. Members of this struct are
        // destroyed before the base, so the window goes before the component it shows.
        MainWindowRig()
        {
            main.setResizable (true, false);
            // The false keeps the window from taking its size from the content; the bounds set
            // next decide it.
            main.setContentNonOwned (&ui, false);
            main.setBounds (60, 50, 1000, 680);
            main.setVisible (true);
        }

        // This body runs before the members are destroyed: the cue-list windows close first, then
        // the main window lets go of its content, which the base rig destroys later.
        ~MainWindowRig()
        {
            ui.getCueListWindowManager()->closeAllWindows();
            main.clearContentComponent();
        }

        CueListWindowManager& windows()     { return *ui.getCueListWindowManager(); }

        qvMainWindow main;
    };

    // A higher stacking index is nearer the front. The comparison is strict, so two equal indexes
    // count as not above.
    bool isAbove (juce::Component& upper, juce::Component& lower)
    {
        return X11WindowHints::getStackingIndex (upper) > X11WindowHints::getStackingIndex (lower);
    }

    /** Lets the window manager act on what it was asked, for a while. */
    void letTheWindowManagerWork (int milliseconds = 500)
    {
        // The window manager is another process and answers in its own time. A fixed wait serves
        // where there is no change to wait for, such as a window that must stay where it is.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

// Each step asks something of the window manager, gives it time and then reads the stacking order
// again: after opening, after raising the main window, after opening the list twice and after
// minimising and restoring.
TEST_F (CueListWindowsOnOwnDisplay, AWindowSharesTheMainWindowsGroupAndStaysAboveIt)
{
    // The session is declared first, so it outlives the windows of the inner block.
    OpenboxSession wm;
    ASSERT_TRUE (wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (wm.running);
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        MainWindowRig rig;
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return rig.main.isShowing(); }));

        auto* list = rig.lists().addNewCueList();
        list->setName ("Evening Show");
        auto* window = rig.windows().openWindowForList (list);
        ASSERT_NE (window, nullptr);
        // The main window covers x 60 to 1060 and y 50 to 730; this one covers 300 to 900 and 160
        // to 680. It lies wholly over the main window, so the stacking order matters.
        window->setBounds (300, 160, 600, 520);
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return window->isShowing(); }));
        letTheWindowManagerWork();
        // Read after the window manager has had its say, so the later comparison is with the place
        // the window really got, not the one requested.
        const auto placed = window->getScreenBounds();

        EXPECT_TRUE (X11WindowHints::isTransientForItsGroup (*window));
        EXPECT_EQ (X11WindowHints::getWindowGroup (*window), X11WindowHints::getWindowGroup (rig.main));
        EXPECT_TRUE (isAbove (*window, rig.main));

        // The main window brought forward stays below it.
        rig.main.toFront (true);
        // The window was above before the raise as well, so waiting for that condition would
        // succeed at once and prove nothing. The fixed wait gives a wrong order time to appear.
        letTheWindowManagerWork();
        EXPECT_TRUE (isAbove (*window, rig.main));

        // Opening its list again leaves it where it is, above the main window.
        EXPECT_EQ (rig.windows().openWindowForList (list), window);
        letTheWindowManagerWork();
        // Opening a list that already has a window must return the same window and must not place
        // it afresh.
        EXPECT_EQ (window->getScreenBounds(), placed);
        EXPECT_TRUE (isAbove (*window, rig.main));

        // Minimised, it leaves the screen alone; opening its list brings it back.
        window->setMinimised (true);
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return window->isMinimised(); }));
        // Minimising a window can take related windows with it a little later, so the main window
        // is checked after a further wait.
        letTheWindowManagerWork();
        EXPECT_FALSE (rig.main.isMinimised());
        EXPECT_TRUE (rig.main.isShowing());

        // The same pointer shows that the minimised window is restored rather than replaced by a
        // new one.
        EXPECT_EQ (rig.windows().openWindowForList (list), window);
        EXPECT_TRUE (TestWait::pumpUntil ([&] { return ! window->isMinimised(); }));
        letTheWindowManagerWork();
        EXPECT_TRUE (isAbove (*window, rig.main));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Three lists are made, two of them with windows, and the show is saved once. It is then opened
// four times, and after each load the live view, both windows and the main window are compared
// with what was measured before the save.
TEST_F (CueListWindowsOnOwnDisplay, EveryReloadShowsTheStoredLiveListAndPutsEveryWindowBackInsideTheScreen)
{
    OpenboxSession wm;
    ASSERT_TRUE (wm.started) << "openbox is missing: scripts/setup.sh installs it";
    ASSERT_TRUE (wm.running);
    CorvaneLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    // The setting stays off until the end of the test, as the object is declared outside the block
    // that holds the rig.
    const ScopedSetting noQuestion (IDs::ShowSaveDialogOnClose, false);
    // This gives an unused name, not a file; creating the directory under that name makes the
    // folder.
    const auto folder = juce::File::createTempFile ("reloads");
    ASSERT_TRUE (folder.createDirectory());
    const auto show = folder.getChildFile ("Reloads.rack2");

    {
        MainWindowRig rig;
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return rig.main.isShowing(); }));
        rig.ui.setViewMode (UiComponent::liveCueListViewMode);

        // The order of creation matters: Act 1 gets index 0 and Effects index 1, and the checks
        // after each load look the lists up by these numbers.
        auto* act1 = rig.lists().addNewCueList();
        act1->setName ("Act 1");
        addPlain (*act1, "Doors");
        auto* effects = rig.lists().addNewCueList();
        effects->setName ("Effects");
        addPlain (*effects, "Thunder");
        rig.lists().addNewCueList()->setName ("Spare");
        deliverMessages();
        // Effects is the second of three lists, so a live view that merely fell back to the first
        // or the last one would fail the checks.
        rig.ui.getLiveCueList()->showCueList (effects);

        // One window where it was put, one pushed partly off the screen's bottom right.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        auto* inside = rig.windows().openWindowForList (act1);
        inside->setBounds (520, 90, 560, 520);
        auto* outside = rig.windows().openWindowForList (effects);
        // The left edge is 300 pixels from the screen's right and the width is 600, so 300 pixels
        // hang over. The top is 200 above the bottom and the height is 540, so 340 hang below.
        outside->setBounds (screen.getRight() - 300, screen.getBottom() - 200, 600, 540);
        ASSERT_TRUE (TestWait::pumpUntil ([&] { return inside->isShowing() && outside->isShowing(); }));
        letTheWindowManagerWork();
        const auto insideAt = inside->getBounds();
        // Just the width and height of this one are compared later, since its position has to
        // change to bring it inside the screen.
        const auto outsideSize = outside->getBounds();
        const auto mainAt = rig.main.getBounds();

        auto& workspaces = *rig.ui.getWorkspaceManager();
        workspaces.addWorkspace();
        ASSERT_TRUE (ProjectWaits::saveNow (*rig.dm->getProject(), show, true, false).wasOk());

        // Each load starts from what the one before left on screen, so an offset added by every
        // reload would show as a drift from the first measurements.
        for (int load = 1; load <= 4; ++load)
        {
            SCOPED_TRACE ("load " + juce::String (load));
            ASSERT_TRUE (ProjectWaits::openNow (*rig.dm->getProject(), show));
            // Both conditions are needed: two windows were already open before the load began, so
            // their number alone does not tell that the load is over.
            ASSERT_TRUE (TestWait::pumpUntil ([&] { return ! rig.dm->getProject()->isLoading()
                                                        && rig.windows().getNumOpenWindows() == 2; }, 10000));
            letTheWindowManagerWork();

            auto& live = *rig.ui.getLiveCueList();
            // A hidden component counts as showing nothing, so holding the right list while out of
            // sight fails as well.
            auto* shown = live.getCueListComponent().isVisible() ? live.getCueListComponent().getCueList() : nullptr;
            ASSERT_NE (shown, nullptr);
            EXPECT_EQ (shown->getName(), "Effects");
            EXPECT_EQ (live.getListSelector().getText(), "Effects");
            EXPECT_EQ (rig.windows().getSelectedLiveListId(), shown->getUid());

            // The lists are looked up again by index rather than through the pointers taken before
            // the load.
            auto* first = rig.windows().findWindowForList (rig.lists().getCueList (0));
            auto* second = rig.windows().findWindowForList (rig.lists().getCueList (1));
            ASSERT_NE (first, nullptr);
            ASSERT_NE (second, nullptr);
            EXPECT_TRUE (TestWait::pumpUntil ([&] { return first->isShowing() && second->isShowing(); }));
            EXPECT_EQ (first->getBounds(), insideAt);
            EXPECT_TRUE (screen.contains (second->getBounds())) << second->getBounds().toString();
            EXPECT_EQ (second->getBounds().getWidth(), outsideSize.getWidth());
            EXPECT_EQ (second->getBounds().getHeight(), outsideSize.getHeight());
            EXPECT_EQ (rig.main.getBounds(), mainAt);
            // Putting the list and the windows back must not mark the freshly opened show as
            // changed.
            EXPECT_FALSE (ProjectWaits::changedNow (*rig.dm->getProject()));
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // The folder goes after the rig's block has ended, when the project that had the show open is
    // gone.
    folder.deleteRecursively();
}
