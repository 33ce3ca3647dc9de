// View sets and the window manager's work with them on a real data module and the test
// plug-ins: the hand-over of windows between sets, recall by id, clone, remove, reading
// stored sets by position, stepping the selection, the delayed window of a new plug-in
// and the command table. Windows need a display (run under Xvfb).

#include "app/DataModuleTestRig.h"

#include "common/ScopedSetting.h"
#include "engine/Identifiers.h"
#include "engine/ProcessorChain.h"
#include "pluginwindows/PluginWindow.h"
#include "pluginwindows/PluginWindowManager.h"

using namespace DataModuleTestRig;

namespace
{
    // Adds a window manager to the rig, starting with one current set whose id is 1. As a member
    // of the derived struct, windows is built after the data module it refers to and destroyed
    // before it.
    struct SetsRig : Rig
    {
        SetsRig()
        {
            windows.addViewSet (false);
            windows.recallViewSet (0);
            // A known id lets the clone test check that a copy gets a different one.
            windows.getViewSet (0)->setId (1);
            dm->addProcessorAddRemoveListener (&windows);
        }

        ~SetsRig()
        {
            // Has to happen here, while windows is still alive; otherwise the data module would
            // keep a pointer to a destroyed listener.
            dm->removeProcessorAddRemoveListener (&windows);
        }

        PluginWindowManager windows { *dm };
    };

    class ViewSetTest : public SettingsFolderTest
    {
    protected:
        PluginContainer* load (const juce::PluginDescription& description)
        {
            return rig.dm->loadPlugin (description, 0, true, nullptr);
        }

        /** A stored set whose items are (plug-in id, x, y, hidden). */
        static juce::ValueTree storedSet (const juce::String& name, std::initializer_list<std::tuple<juce::uint32, int, int, bool>> items)
        {
            juce::ValueTree set (IDs::storedViewSet);
            set.setProperty (IDs::storedViewSetName, name, nullptr);
            juce::ValueTree list (IDs::storedViewSetItems);

            // The order of the list matters, because a set matches stored items to its own by
            // position and not by plug-in id.
            for (auto& [id, x, y, hidden] : items)
            {
                juce::ValueTree item (IDs::storedViewSetItem);
                // Widened to 64 bits because a juce::var has no unsigned type; an id above
                // 0x7fffffff would turn negative as a plain int.
                item.setProperty (IDs::storedViewSetItemPluginId, (juce::int64) id, nullptr);
                item.setProperty (IDs::storedViewSetItemPosX, x, nullptr);
                item.setProperty (IDs::storedViewSetItemPosY, y, nullptr);
                item.setProperty (IDs::storedViewSetItemWindowHidden, hidden, nullptr);
                list.appendChild (item, nullptr);
            }

            set.appendChild (list, nullptr);
            return set;
        }

        SetsRig rig;
        PluginWindowManager& w = rig.windows;
    };

    // Calls the target's own perform without a command manager, so the result tells whether the
    // target itself handled the id.
    bool perform (juce::ApplicationCommandTarget& target, juce::CommandID id)
    {
        return target.perform (juce::ApplicationCommandTarget::InvocationInfo (id));
    }
}

TEST_F (ViewSetTest, RemovingKeepsTheLastSetAndHandsTheCurrentOneToItsNeighbour)
{
    w.addViewSet (false);
    w.addViewSet (false);
    auto* first = w.getViewSet (0);
    auto* second = w.getViewSet (1);

    // The current first set goes: the second one is recalled before.
    w.removeViewSet (first);
    EXPECT_EQ (w.getNumViewSets(), 2);
    EXPECT_EQ (w.getCurrentViewSet(), second);

    // The current last set goes: the one before it.
    w.recallViewSet (1);
    // After the first removal index 1 holds the set that was added last, so second is the only
    // neighbour left to take over.
    w.removeViewSet (w.getViewSet (1));
    EXPECT_EQ (w.getNumViewSets(), 1);
    EXPECT_EQ (w.getCurrentViewSet(), second);

    // With one set left the call does nothing, so the manager still has a current set.
    w.removeViewSet (second);
    EXPECT_EQ (w.getNumViewSets(), 1);
    EXPECT_EQ (w.getCurrentViewSet(), second);
}

TEST_F (ViewSetTest, MovingAndRecallingByIdFollowTheFrameworkArrayAndTheListOrder)
{
    auto* a = w.getViewSet (0);
    auto* b = w.addViewSet (false);
    auto* c = w.addViewSet (false);

    // The list goes from a, b, c to c, a, b, and the move to 7 brings it back to a, b, c.
    w.moveViewSet (c, 0);
    EXPECT_EQ (w.getViewSet (0), c);
    w.moveViewSet (c, 7);   // beyond the end: to the end
    EXPECT_EQ (w.getViewSet (2), c);
    // A negative index means the end, as in juce::Array::move, and c is there already, so the
    // order stays.
    w.moveViewSet (c, -1);
    EXPECT_EQ (w.getViewSet (2), c);

    // Two sets with one id: the later one in the list ends up current.
    a->setId (42);
    c->setId (42);
    b->setId (5);
    w.recallViewSetById (42);
    EXPECT_EQ (w.getCurrentViewSet(), c);
    w.recallViewSetById (5);
    EXPECT_EQ (w.getCurrentViewSet(), b);
    // An id that no set has leaves the current set as it is.
    w.recallViewSetById (12345);
    EXPECT_EQ (w.getCurrentViewSet(), b);
}

TEST_F (ViewSetTest, ASetIsReadByPositionAndKeepsItsIdWhenAskedTo)
{
    auto* set = w.getViewSet (0);
    set->setId (9);

    juce::ValueTree stored (IDs::storedViewSet);
    stored.setProperty (IDs::storedViewSetName, "Stored", nullptr);
    stored.setProperty (IDs::storedViewSetId, (juce::int64) 77, nullptr);

    // The last argument decides whether the stored id is taken over. With false the name is read
    // but the id stays 9; the second call with true makes it 77.
    set->loadFromTree (stored, false, false);
    EXPECT_EQ (set->getName(), "Stored");
    EXPECT_EQ (set->getId(), 9);

    set->loadFromTree (stored, false, true);
    EXPECT_EQ (set->getId(), 77);

    // The unsigned value of an id past 31 bits survives the round trip.
    set->setId ((int) 0xfffffff0u);
    juce::ValueTree again (IDs::ViewSet);
    set->saveToTree (again);
    EXPECT_EQ ((juce::int64) again[IDs::storedViewSetId], (juce::int64) 0xfffffff0u);
}

TEST_F (ViewSetTest, TheWindowManagerElementIsReadByPositionAmongAllChildren)
{
    juce::ValueTree element (IDs::WindowManager);
    // The foreign child still uses up position 0, so the set after it is read into index 1 and not
    // index 0.
    element.appendChild (juce::ValueTree ("Other"), nullptr);
    juce::ValueTree stored (IDs::ViewSet);
    stored.setProperty (IDs::storedViewSetName, "Second", nullptr);
    element.appendChild (stored, nullptr);

    w.loadFromTree (element);

    // Child 1 is a set: the manager's set 1, made for it; set 0 is untouched.
    ASSERT_EQ (w.getNumViewSets(), 2);
    EXPECT_EQ (w.getViewSet (0)->getName(), "View Set 1");
    EXPECT_EQ (w.getViewSet (1)->getName(), "Second");
}

TEST_F (ViewSetTest, ANewSetsMessageTheStepAndTheTwoSharedDefaultKeys)
{
    juce::ApplicationCommandInfo snapshot (PluginWindowManager::createPluginSnapshotCommand);
    juce::ApplicationCommandInfo addSet (PluginWindowManager::addViewSetCommand);
    w.getCommandInfo (PluginWindowManager::createPluginSnapshotCommand, snapshot);
    w.getCommandInfo (PluginWindowManager::addViewSetCommand, addSet);

    // Both commands list this same default key, and the test pins that down. commandModifier is
    // Ctrl on Windows and Linux and Cmd on macOS.
    const juce::KeyPress ctrlShiftM ('m', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    ASSERT_EQ (snapshot.defaultKeypresses.size(), 1);
    ASSERT_EQ (addSet.defaultKeypresses.size(), 1);
    EXPECT_EQ (snapshot.defaultKeypresses[0], ctrlShiftM);
    EXPECT_EQ (addSet.defaultKeypresses[0], ctrlShiftM);
}

TEST_F (ViewSetTest, EveryCommandOfTheTableHasItsNameCategoryAndKey)
{
    const int ctrl = juce::ModifierKeys::commandModifier;

    // A key of 0 marks a command that must have no default key; mods is not looked at then.
    struct Row { juce::CommandID id; const char* name; const char* category; int key; int mods; };
    // The ids are spelled out as numbers instead of the manager's constants, so a constant that
    // changes its value makes the test fail.
    const Row rows[] =
    {
        { 0x100600, "Show/Hide selected plugin", "Plugin Windows", 'e', ctrl },
        { 0x100660, "Toggle Plugin Windows", "Plugin Windows", 't', ctrl },
        { 0x100661, "Send all to back", "Plugin Windows", 0, 0 },
        { 0x100662, "Send all to front", "Plugin Windows", 0, 0 },
        { 0x100800, "Update Active Snapshot", "Selected Plugin", 'u', ctrl },
        { 0x100801, "Rename Active Snapshot", "Selected Plugin", 0, 0 },
        { 0x100803, "Select Next Chain", "Plugin Windows", juce::KeyPress::downKey, ctrl },
        { 0x100804, "Select Previous Chain", "Plugin Windows", juce::KeyPress::upKey, ctrl },
        { 0x100805, "Select Next Plugin", "Plugin Windows", juce::KeyPress::rightKey, ctrl },
        { 0x100806, "Select Previous Plugin", "Plugin Windows", juce::KeyPress::leftKey, ctrl },
        { 0x100807, "Enable Processing on selected plugin", "Selected Plugin", 0, 0 },
        { 0x10080B, "Enable ISO-Mode on selected plugin", "Selected Plugin", 0, 0 },
        { 0x100651, "Recall View Set 1", "View Sets", '1', ctrl },
    };

    juce::Array<juce::CommandID> all;
    w.getAllCommands (all);

    for (auto& row : rows)
    {
        // All rows go through the same checks, so the name in the trace is what tells which row
        // failed.
        SCOPED_TRACE (row.name);
        EXPECT_TRUE (all.contains (row.id));
        juce::ApplicationCommandInfo info (row.id);
        w.getCommandInfo (row.id, info);
        EXPECT_EQ (info.shortName, row.name);
        EXPECT_EQ (info.categoryName, row.category);
        // Zero flags mean neither disabled nor ticked, even though no plug-in is loaded or
        // selected here.
        EXPECT_EQ (info.flags, 0);

        if (row.key == 0)
            EXPECT_TRUE (info.defaultKeypresses.isEmpty());
        else
            EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress (row.key, row.mods, 0));

        // Handled also with nothing to act on.
        EXPECT_TRUE (perform (w, row.id));
    }
}

TEST_F (ViewSetTest, AClosePauseBlocksInputForAWhileWithoutRunningTimersInsideTheRecall)
{
    w.addViewSet (false);
    int ticks = 0;
    // The timer is due after 1 ms and the sleep lasts 5, so it is overdue when the pause begins. A
    // pause that dispatched messages while waiting would run the callback at once and make ticks 1
    // too early.
    juce::Timer::callAfterDelay (1, [&] { ++ticks; w.recallViewSet (1); });
    juce::Thread::sleep (5);

    // The pause returns at once: the due timer waits for the message loop.
    w.runClosePause (ViewSetItem::closePauseMs);
    EXPECT_EQ (ticks, 0);
    EXPECT_TRUE (w.isInputBlocked());
    // The block works through a modal component, which has to be gone again once input is
    // released.
    EXPECT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return ! w.isInputBlocked(); }));
    // The waiting callback ran exactly once, as soon as messages were pumped, and its recall took
    // effect.
    EXPECT_EQ (ticks, 1);
    EXPECT_EQ (w.getCurrentViewSetIndex(), 1);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

#if CORVANE_HAVE_TEST_PLUGINS

TEST_F (ViewSetTest, RecallingHandsSharedWindowsOverMovesThemAndOpensAndClosesTheRest)
{
    auto* p = load (rig.gain());
    auto* q = load (rig.midi());
    ASSERT_TRUE (p != nullptr && q != nullptr);

    w.showPluginWindow (p);
    auto* window = w.getPluginWindow (p);
    ASSERT_NE (window, nullptr);
    // The window is moved directly and the set is not told. The position still has to be back when
    // this set is recalled further down, so it must be picked up before the hand-over to B moves
    // the window.
    window->setTopLeftPosition (100, 100);

    auto* b = w.addViewSet (false);
    // B shares P with the first set but wants it elsewhere, and adds Q, so one recall has to move
    // one window and open another.
    b->loadFromTree (storedSet ("B", { { p->getId(), 400, 300, false }, { q->getId(), 200, 150, false } }), false, false);
    ASSERT_EQ (b->getNumItems(), 2);

    w.recallViewSet (1);
    EXPECT_EQ (w.getPluginWindow (p), window);   // the same window object
    EXPECT_EQ (window->getPosition(), juce::Point<int> (400, 300));
    ASSERT_NE (w.getPluginWindow (q), nullptr);
    EXPECT_EQ (w.getPluginWindow (q)->getPosition(), juce::Point<int> (200, 150));

    w.recallViewSet (0);
    // The first set has no item for Q, so its window closes, while the plug-in itself remembers
    // where it last was.
    EXPECT_EQ (w.getPluginWindow (q), nullptr);
    EXPECT_FALSE (q->isWindowOpen());
    EXPECT_EQ (q->getWindowPosition(), juce::Point<int> (200, 150));
    ASSERT_NE (w.getPluginWindow (p), nullptr);
    EXPECT_EQ (w.getPluginWindow (p)->getPosition(), juce::Point<int> (100, 100));

    // A set whose item for P is hidden closes P's window on recall.
    auto* c = w.addViewSet (false);
    c->loadFromTree (storedSet ("C", { { p->getId(), 10, 10, true } }), false, false);
    w.recallViewSet (2);
    EXPECT_FALSE (p->isWindowOpen());
    EXPECT_EQ (w.getPluginWindow (p), nullptr);
}

TEST_F (ViewSetTest, CloningGivesACopyNamedAfterTheSourceWithItsPositionsAndRecallsIt)
{
    auto* p = load (rig.gain());
    ASSERT_NE (p, nullptr);

    auto* live = w.getViewSet (0);
    live->setName ("Live");
    w.showPluginWindow (p);
    // The position is given to the open window only, so the copy has to take over the live place
    // and not an older stored one.
    w.getPluginWindow (p)->setTopLeftPosition (150, 120);

    w.copyViewSet (live);

    ASSERT_EQ (w.getNumViewSets(), 2);
    auto* copy = w.getViewSet (1);
    EXPECT_EQ (copy->getName(), "Live Copy");
    EXPECT_EQ (w.getCurrentViewSet(), copy);
    // 1 is the id the rig gave the source. A copy sharing it could not be told apart by
    // recallViewSetById.
    EXPECT_NE (copy->getId(), 1);
    ASSERT_NE (w.getPluginWindow (p), nullptr);
    EXPECT_EQ (w.getPluginWindow (p)->getPosition(), juce::Point<int> (150, 120));
}

TEST_F (ViewSetTest, ReadingFewerItemsChangesTheFirstOnesAndRepointsADifferentPlugin)
{
    auto* p = load (rig.gain());
    auto* q = load (rig.midi());
    auto* r = load (rig.gain());
    ASSERT_TRUE (p != nullptr && q != nullptr && r != nullptr);

    auto* set = w.getViewSet (0);
    // Shown in this order, P, Q and R become items 0, 1 and 2, which the read below addresses by
    // position.
    set->showPluginWindow (p);
    set->showPluginWindow (q);
    set->showPluginWindow (r);

    // Stored item 0 falls on P's item and turns it into one for Q, item 1 finds Q already there
    // and hides it, and R's item has no counterpart.
    set->loadFromTree (storedSet ("Read", { { q->getId(), 30, 40, false }, { q->getId(), 50, 60, true } }), false, true);

    // A shorter stored list does not shrink the set: the surplus item stays, with its window open.
    ASSERT_EQ (set->getNumItems(), 3);
    EXPECT_EQ (set->getItem (0)->getPlugin(), q);
    EXPECT_FALSE (set->getItem (0)->isWindowOpen());   // it stood for P: closed
    EXPECT_EQ (set->getItem (0)->getStoredBounds().getPosition(), juce::Point<int> (30, 40));
    EXPECT_TRUE (set->getItem (1)->isHidden());
    EXPECT_EQ (set->getItem (2)->getPlugin(), r);
    EXPECT_TRUE (set->getItem (2)->isWindowOpen());

    // An id that no longer resolves makes no new item.
    auto* other = w.addViewSet (false);
    other->loadFromTree (storedSet ("Gone", { { 999999u, 1, 1, false } }), false, true);
    EXPECT_EQ (other->getNumItems(), 0);
}

TEST_F (ViewSetTest, HidingAndShowingAllReopensTheItemsNotHiddenWhereTheyWere)
{
    auto* p = load (rig.gain());
    auto* q = load (rig.midi());
    ASSERT_TRUE (p != nullptr && q != nullptr);

    auto* set = w.getViewSet (0);
    set->showPluginWindow (p);
    set->showPluginWindow (q);
    set->getWindowFor (p)->setTopLeftPosition (300, 200);
    // Q is hidden on its own before everything is hidden. That mark has to outlast hide and show
    // all, so only P comes back.
    set->setPluginWindowVisible (q, false);

    set->hideAllWindows();
    EXPECT_TRUE (set->isHidden());
    EXPECT_FALSE (p->isWindowOpen());

    set->showAllWindows();
    EXPECT_FALSE (set->isHidden());
    ASSERT_NE (set->getWindowFor (p), nullptr);
    EXPECT_EQ (set->getWindowFor (p)->getPosition(), juce::Point<int> (300, 200));
    EXPECT_EQ (set->getWindowFor (q), nullptr);

    // Another set without a position for P opens it where it was last closed.
    set->hideAllWindows();
    auto* other = w.addViewSet (false);
    // This goes straight to the set and not through the manager, so the set opens the window
    // although it was never recalled.
    other->showPluginWindow (p);
    ASSERT_NE (other->getWindowFor (p), nullptr);
    EXPECT_EQ (other->getWindowFor (p)->getPosition(), juce::Point<int> (300, 200));
    other->hideAllWindows();
}

TEST_F (ViewSetTest, SteppingVisitsTheChainsPluginsThenTheChainAndWrapsBackwards)
{
    auto* chain = rig.chains().createChain ("Chain");
    ASSERT_NE (chain, nullptr);
    auto* p1 = rig.loadIntoChain (rig.gain(), *chain);
    auto* p2 = rig.loadIntoChain (rig.gain(), *chain);
    auto* p3 = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_TRUE (p1 != nullptr && p2 != nullptr && p3 != nullptr);

    // Starting on the first member, four steps go p2, p3, the chain itself and back to p1.
    w.setSelectedProcessor (p1);
    juce::Array<QvProcessorBase*> visited;

    for (int i = 0; i < 4; ++i)
    {
        w.selectNextPlugin();
        visited.add (w.getSelectedProcessor());
    }

    EXPECT_EQ (visited, (juce::Array<QvProcessorBase*> { p2, p3, chain, p1 }));

    // Going back from p1 leads straight to p3. Unlike the forward round, the backward one does not
    // stop at the chain.
    w.selectPreviousPlugin();
    EXPECT_EQ (w.getSelectedProcessor(), p3);

    // From a member, the chain steps select its own chain; with one chain they stay.
    w.selectNextChain();
    EXPECT_EQ (w.getSelectedProcessor(), chain);
    w.selectNextChain();
    EXPECT_EQ (w.getSelectedProcessor(), chain);
    w.selectPreviousPlugin();   // from a chain: the previous chain, here itself
    EXPECT_EQ (w.getSelectedProcessor(), chain);

    w.setSelectedProcessor (nullptr);
}

TEST_F (ViewSetTest, ChainStepsFollowTheDisplayPositionAndWrap)
{
    auto* top = rig.chains().createChain ("Top");
    auto* bottom = rig.chains().createChain ("Bottom");
    ASSERT_TRUE (top != nullptr && bottom != nullptr);
    // The display positions run against the order of creation, so a step that followed creation
    // order would not get from bottom to top.
    top->setViewOrder (1);
    bottom->setViewOrder (0);

    w.setSelectedProcessor (bottom);
    w.selectNextChain();
    EXPECT_EQ (w.getSelectedProcessor(), top);
    w.selectNextChain();   // none one higher: the first of the chain list
    // Stepping goes by display position but the wrap goes by place in the chain list, so the
    // expected chain is looked up there and not assumed to be the one shown first.
    EXPECT_EQ (w.getSelectedProcessor(), rig.chains().getChain (0));

    w.setSelectedProcessor (bottom);
    w.selectPreviousChain();   // none one lower: the last of the list
    EXPECT_EQ (w.getSelectedProcessor(), rig.chains().getChain (rig.chains().getNumChains() - 1));

    w.setSelectedProcessor (nullptr);
    // With nothing selected there is no starting point, so the step selects nothing.
    w.selectNextChain();
    EXPECT_EQ (w.getSelectedProcessor(), nullptr);
}

TEST_F (ViewSetTest, APluginRemovedBeforeItsWindowOpensIsForgottenAndNoneOpensWhenTheSettingIsOff)
{
    {
        ScopedSetting open (IDs::OpenPluginWindowWhenAddingPlugin, true);
        // Loading as the user would starts the delayed opening of a window; the plug-in is removed
        // before any message can be dispatched, so the opening is still pending then.
        auto* p = rig.dm->loadPluginByUser (rig.gain(), true, nullptr);
        ASSERT_NE (p, nullptr);
        rig.dm->removePlugin (p, false);

        // Runs past the delay with 200 ms to spare, so a pending opening that had not been dropped
        // would act on the removed plug-in here.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (PluginWindowManager::openNewWindowDelayMs + 200);
        EXPECT_EQ (w.getCurrentViewSet()->getNumItems(), 0);
    }

    ScopedSetting closed (IDs::OpenPluginWindowWhenAddingPlugin, false);
    auto* q = rig.dm->loadPluginByUser (rig.gain(), true, nullptr);
    ASSERT_NE (q, nullptr);
    // Waits just as long as above, since a check made right after loading would pass even if a
    // window were still to open.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (PluginWindowManager::openNewWindowDelayMs + 200);
    EXPECT_FALSE (q->isWindowOpen());
    EXPECT_EQ (w.getCurrentViewSet()->getNumItems(), 0);
}

TEST_F (ViewSetTest, RecallingRemembersAndReselectsEachSetsSelectedPlugin)
{
    auto* p = load (rig.gain());
    ASSERT_NE (p, nullptr);

    w.setSelectedProcessor (p);
    // Recalling the new set makes the set being left store P as its selection. The new set has
    // none of its own, so the manager's selection becomes null.
    w.addViewSet (true);
    EXPECT_EQ (w.getViewSet (0)->getSelectedPlugin(), p);
    EXPECT_EQ (w.getSelectedProcessor(), nullptr);

    w.recallViewSet (0);
    EXPECT_EQ (w.getSelectedProcessor(), p);

    rig.dm->removePlugin (p, false);
    // The set holds a plain pointer to the plug-in, so removal has to clear it; a later recall
    // would otherwise select a deleted object.
    EXPECT_EQ (w.getViewSet (0)->getSelectedPlugin(), nullptr);
}

#endif
