// The controller manager's maps and learn mode as the status bar reads them.

#include <gtest/gtest.h>

#include "common/ChangeCounter.h"
#include "controllers/ControllerManager.h"

TEST (ControllerManager, NamesTheActiveMapOrSaysThatNoneIsSelected)
{
    ControllerManager manager (nullptr);
    EXPECT_EQ (manager.getActiveMapName(), "No Map Selected");

    manager.resetToDefaultMap();
    EXPECT_EQ (manager.getActiveMapName(), "Default Controller Map");

    const auto live = manager.addControllerMap ("Live");
    EXPECT_EQ (live, 1);
    EXPECT_EQ (manager.getActiveMapIndex(), 0);

    struct Case { int index; int active; const char* name; };
    for (auto c : { Case { 1, 1, "Live" }, Case { 0, 0, "Default Controller Map" },
                    Case { 2, -1, "No Map Selected" }, Case { -1, -1, "No Map Selected" } })
    {
        SCOPED_TRACE (c.index);
        manager.setActiveMap (c.index);
        EXPECT_EQ (manager.getActiveMapIndex(), c.active);
        EXPECT_EQ (manager.getActiveMapName(), c.name);
    }
}

TEST (ControllerManager, LearnModeAndTheActiveMapAreAnnounced)
{
    ControllerManager manager (nullptr);
    manager.resetToDefaultMap();
    ChangeCounter counter;
    manager.addChangeListener (&counter);

    manager.setLearnMode (true);
    deliverMessages();
    EXPECT_TRUE (manager.isInLearnMode());
    EXPECT_EQ (counter.count, 1);

    manager.setLearnMode (false);
    deliverMessages();
    EXPECT_FALSE (manager.isInLearnMode());
    EXPECT_EQ (counter.count, 2);

    manager.setActiveMap (0);
    deliverMessages();
    EXPECT_EQ (counter.count, 3);

    manager.removeChangeListener (&counter);
}
