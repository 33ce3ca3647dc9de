// The controller-map field of the status bar: its clicks and what it draws.
// The map list opens in a call-out box, so these run under Xvfb.

#include <gtest/gtest.h>

#include "controllers/ControllerManager.h"
#include "controllers/ControllerMapListComp.h"
#include "views/BarTestHelpers.h"
#include "ui/ThemeColours.h"
#include "views/ControllerMapBarComp.h"

using namespace BarTestHelpers;

namespace
{
    // Counts the change messages that reach the bar and passes each on, so a test can wait for the
    // bar to have heard of a change without altering what it does.
    struct CountingBar : ControllerMapBarComp
    {
        using ControllerMapBarComp::ControllerMapBarComp;

        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            ++changes;
            ControllerMapBarComp::changeListenerCallback (source);
        }

        int changes = 0;
    };

    struct MapBarRig
    {
        MapBarRig()
        {
            // After the reset there is one map, at index 0; the row counts and map indices in the
            // tests build on that. The pixel positions they read build on the size of 120 by 30.
            manager.resetToDefaultMap();
            bar.setSize (120, 30);
        }

        ~MapBarRig()
        {
            // Runs before the members are destroyed, so a map list opened by a click closes while
            // its manager is still alive. It also keeps the list of one case from being found in
            // the next.
            closeCallOuts();
        }

        // Must stay above the bar, which is given its address: members are built in this order and
        // destroyed in reverse.
        ControllerManager manager { nullptr };
        CountingBar bar { &manager };
    };
}

TEST (ControllerMapBarComp, ARightClickLearnsAnyClickWhileLearningStopsAndALeftClickOpensTheMaps)
{
    struct Case { bool learning; juce::ModifierKeys mods; bool learningAfter; bool opensList; };
    for (auto c : { Case { false, leftButton, false, true },
                    Case { false, rightButton, true, false },
                    Case { true, leftButton, false, false },
                    Case { true, rightButton, false, false },
                    Case { true, middleButton, false, false } })
    {
        SCOPED_TRACE (juce::String ((int) c.learning) + " " + juce::String (c.mods.getRawFlags()));
        // A new rig for each case, so neither the learn mode nor an open list carries over.
        MapBarRig rig;
        rig.manager.setLearnMode (c.learning);

        rig.bar.mouseDown (mouseDownOn (rig.bar, c.mods));

        EXPECT_EQ (rig.manager.isInLearnMode(), c.learningAfter);
        // Null when no call-out holds a map list, which is what the four cases that only touch the
        // learn mode expect.
        auto* list = findCallOutContent<ControllerMapListComp>();
        EXPECT_EQ (list != nullptr, c.opensList);

        if (list != nullptr)
        {
            EXPECT_EQ (list->getList().getModel()->getNumRows(), 1);
        }
    }
}

TEST (ControllerMapBarComp, LearningFillsTheFieldPinkOtherwiseTheMapNameSitsOverAGreenStrip)
{
    MapBarRig rig;

    // With a height of 30, y = 28 lies in the strip along the bottom edge, while (1, 1) lies in
    // the area behind the name. An alpha of 0 there means that nothing was painted.
    const auto idle = pixelAt (rig.bar, 2, 28);
    EXPECT_EQ (idle.getARGB(), ThemeColours::active.getARGB());
    EXPECT_EQ (pixelAt (rig.bar, 1, 1).getAlpha(), 0);   // nothing filled behind the name

    rig.bar.handleClick (rightButton);
    EXPECT_TRUE (rig.manager.isInLearnMode());
    // Both points turn magenta, so the learn fill covers the strip as well as the name area.
    EXPECT_EQ (pixelAt (rig.bar, 1, 1).getARGB(), ThemeColours::magenta.getARGB());
    EXPECT_EQ (pixelAt (rig.bar, 2, 28).getARGB(), ThemeColours::magenta.getARGB());
}

TEST (ControllerMapBarComp, AnotherMapMadeActiveElsewhereRepaintsTheFieldWithItsName)
{
    MapBarRig rig;
    rig.manager.addControllerMap ("Organ Pedals");

    // Paints the bar into a cleared image of its own size, so two snapshots differ only where the
    // bar drew something else.
    auto snapshot = [&]
    {
        juce::Image image (juce::Image::ARGB, 120, 30, true);
        juce::Graphics g (image);
        rig.bar.paintEntireComponent (g, false);
        return image;
    };

    auto before = snapshot();
    rig.manager.setActiveMap (1);
    // The counter is raised just before the bar handles the message, within the same call, so once
    // the wait sees it the bar has handled the change too.
    ASSERT_TRUE (TestWait::pumpUntil ([&] { return rig.bar.changes > 0; }));
    auto after = snapshot();

    int differing = 0;
    // Stops at row 26 to leave out the strip at the bottom; the differences counted come from the
    // name area.
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 120; ++x)
            differing += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 20);
    EXPECT_EQ (rig.manager.getActiveMapName(), "Organ Pedals");
}

TEST (ControllerMapListComp, ADoubleClickedRowBecomesTheActiveMapASingleClickOnlySelects)
{
    ControllerManager manager (nullptr);
    manager.resetToDefaultMap();
    manager.addControllerMap ("Live");
    ControllerMapListComp list (manager);

    EXPECT_EQ (list.getList().getModel()->getNumRows(), 2);

    // The model is called directly with the row number, so the position in the mouse event does
    // not pick the row. Row 1 is "Live"; the default map at 0 stays active until the double click.
    list.getList().getModel()->listBoxItemClicked (1, mouseDownOn (list, leftButton));
    EXPECT_EQ (manager.getActiveMapIndex(), 0);

    list.getList().getModel()->listBoxItemDoubleClicked (1, mouseDownOn (list, leftButton));
    EXPECT_EQ (manager.getActiveMapIndex(), 1);
}
