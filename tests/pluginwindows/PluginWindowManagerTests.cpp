// The plug-in window manager on a real data module and the test plug-ins: view sets,
// their windows, their project element, the selection, and what happens when plug-ins
// are added by the user or removed. Windows need a display (run under Xvfb).

#include "app/DataModuleTestRig.h"

#include "common/ScopedSetting.h"
#include "engine/Identifiers.h"
#include "engine/PluginContainer.h"
#include "engine/PluginSnapshotList.h"
#include "pluginwindows/PluginWindow.h"
#include "pluginwindows/PluginWindowManager.h"

using namespace DataModuleTestRig;

namespace
{
    /** A manager made as the main content component makes it: first set current, id 1. */
    struct WindowRig : Rig
    {
        // The order counts: a set must exist before recallViewSet (0) can make it current and
        // getViewSet (0) can give it an id. Registering the manager with the data module last lets
        // it hear of plug-ins the tests add or remove.
        WindowRig()
        {
            windows.addViewSet (false);
            windows.recallViewSet (0);
            windows.getViewSet (0)->setId (1);
            dm->addProcessorAddRemoveListener (&windows);
        }

        // This body runs before the members are destroyed, so the data module drops its pointer to
        // the manager while the manager still exists.
        ~WindowRig()
        {
            dm->removeProcessorAddRemoveListener (&windows);
        }

        // Built from dm, which the base Rig has already set up by then; it is also destroyed
        // before the base is.
        PluginWindowManager windows { *dm };
    };

    /** Every test works on a window rig; w is its manager. */
    class PluginWindowManagerTest : public SettingsFolderTest
    {
    protected:
        // Uses loadPlugin, not the loadPluginByUser call that the delayed window test needs. The
        // result can be null, so callers assert on it before use.
        PluginContainer* load (const juce::PluginDescription& description)
        {
            return rig.dm->loadPlugin (description, 0, true, nullptr);
        }

        WindowRig rig;
        // Refers into rig and so has to stay declared after it.
        PluginWindowManager& w = rig.windows;
    };

    // Calls the target's own perform, with no command manager between. The result is therefore the
    // target's answer to whether it handled the id, without a check that the command is active.
    bool perform (juce::ApplicationCommandTarget& target, juce::CommandID id)
    {
        return target.perform (juce::ApplicationCommandTarget::InvocationInfo (id));
    }
}

TEST_F (PluginWindowManagerTest, ViewSetsAreNamedByCountAndRecallClampsOneStepOutside)
{
    // The rig already made one set, so these two bring the count to three. Passing false leaves
    // the first one current.
    w.addViewSet (false);
    w.addViewSet (false);

    ASSERT_EQ (w.getNumViewSets(), 3);
    EXPECT_EQ (w.getViewSet (0)->getName(), "View Set 1");
    EXPECT_EQ (w.getViewSet (2)->getName(), "View Set 3");
    EXPECT_EQ (w.getCurrentViewSetIndex(), 0);
    EXPECT_EQ (w.getCurrentViewSetId(), 1);

    struct Case { int recalled; int current; };
    // The cases build on each other. With three sets, -1 and 3 lie one step outside and land on 0
    // and 2. The last case shows that -2 is ignored rather than clamped: the index stays at 2
    // instead of going to 0.
    for (auto c : { Case { 1, 1 }, Case { -1, 0 }, Case { 3, 2 }, Case { 4, 2 }, Case { -2, 2 } })
    {
        SCOPED_TRACE (c.recalled);
        w.recallViewSet (c.recalled);
        EXPECT_EQ (w.getCurrentViewSetIndex(), c.current);
    }

    auto* added = w.addViewSet (true);
    EXPECT_EQ (w.getCurrentViewSet(), added);
    EXPECT_EQ (added->getName(), "View Set 4");
}

#if CORVANE_HAVE_TEST_PLUGINS

TEST_F (PluginWindowManagerTest, ShowingAndHidingAWindowKeepsThePluginsWindowStateAndPosition)
{
    auto* plugin = load (rig.gain());
    ASSERT_NE (plugin, nullptr);

    w.showPluginWindow (plugin);

    auto* item = w.getCurrentViewSet()->findItemFor (plugin);
    ASSERT_NE (item, nullptr);
    ASSERT_NE (item->getWindow(), nullptr);
    EXPECT_TRUE (item->getWindow()->isVisible());
    EXPECT_TRUE (plugin->isWindowOpen());
    EXPECT_TRUE (w.isPluginWindowOpen (plugin));

    item->getWindow()->setTopLeftPosition (120, 90);
    // Read back from the window rather than taken as 120, 90, so the later checks compare with the
    // place it really got.
    const auto position = item->getWindow()->getScreenPosition();

    w.hidePluginWindow (plugin);

    EXPECT_FALSE (w.isPluginWindowOpen (plugin));
    EXPECT_FALSE (plugin->isWindowOpen());
    // The item outlives its window: hiding only marks it, which is why the same pointer can be
    // used again after the second show.
    EXPECT_TRUE (item->isHidden());
    EXPECT_EQ (plugin->getWindowPosition(), position);

    // The item stays in the set and reopens where it was.
    w.showPluginWindow (plugin);
    ASSERT_TRUE (w.isPluginWindowOpen (plugin));
    EXPECT_EQ (item->getWindow()->getScreenPosition(), position);
}

TEST_F (PluginWindowManagerTest, RecallingASetClosesThePreviousSetsWindowsAndOpensItsOwn)
{
    auto* p = load (rig.gain());
    auto* q = load (rig.midi());
    ASSERT_TRUE (p != nullptr && q != nullptr);

    w.showPluginWindow (p);
    // The new set becomes current at once and has no items, so the window of p closes although
    // nobody hid it.
    w.addViewSet (true);
    EXPECT_FALSE (p->isWindowOpen());

    w.showPluginWindow (q);
    EXPECT_TRUE (q->isWindowOpen());

    // p reopens because its item in the first set was never hidden itself; q has an item only in
    // the second set and closes.
    w.recallViewSet (0);
    EXPECT_TRUE (p->isWindowOpen());
    EXPECT_FALSE (q->isWindowOpen());

    // Hidden as a whole, and back.
    w.hideAllPluginWindows();
    EXPECT_TRUE (w.areWindowsHidden());
    EXPECT_FALSE (p->isWindowOpen());
    // Hiding everything is a state of the manager, kept apart from each item's own hidden mark.
    // Marking the items instead would lose which windows to bring back.
    EXPECT_FALSE (w.getCurrentViewSet()->findItemFor (p)->isHidden());

    w.showAllPluginWindows();
    EXPECT_FALSE (w.areWindowsHidden());
    EXPECT_TRUE (p->isWindowOpen());

    // The toggle command flips the same state.
    EXPECT_TRUE (perform (w, PluginWindowManager::toggleAllPluginWindowsCommand));
    EXPECT_TRUE (w.areWindowsHidden());
    EXPECT_TRUE (perform (w, PluginWindowManager::toggleAllPluginWindowsCommand));
    EXPECT_TRUE (p->isWindowOpen());
}

TEST_F (PluginWindowManagerTest, TheProjectElementRoundTripsNamesIdsAndItems)
{
    auto* p = load (rig.gain());
    ASSERT_NE (p, nullptr);

    w.showPluginWindow (p);
    // Gives the open window a known size, so that the width of 300 can be followed into the saved
    // element and out again.
    w.getCurrentViewSet()->findItemFor (p)->getWindow()->setBounds (50, 60, 300, 200);
    // A second set that is neither current nor filled, to show that such sets are saved too and
    // keep their ids.
    w.addViewSet (false)->setId (7);

    juce::ValueTree element (IDs::WindowManager);
    w.saveToTree (element);

    ASSERT_EQ (element.getNumChildren(), 2);
    const auto first = element.getChild (0);
    EXPECT_TRUE (first.hasType (IDs::ViewSet));
    EXPECT_EQ (first[IDs::storedViewSetName].toString(), "View Set 1");
    // A juce::var converts to several types, so the casts here and below choose the one to
    // compare.
    EXPECT_EQ ((juce::int64) first[IDs::storedViewSetId], 1);
    const auto item = first.getChildWithName (IDs::storedViewSetItems).getChild (0);
    EXPECT_EQ ((juce::int64) item[IDs::storedViewSetItemPluginId], (juce::int64) p->getId());
    EXPECT_EQ ((int) item[IDs::storedViewSetItemWidth], 300);

    // A second manager on the same data module, where p is still loaded, so the saved plug-in id
    // can be matched to the same object.
    PluginWindowManager other (*rig.dm);
    // An element of another type must be left alone: no sets appear, and the real element can
    // still be loaded afterwards.
    other.loadFromTree (juce::ValueTree ("SomethingElse"));
    EXPECT_EQ (other.getNumViewSets(), 0);

    other.loadFromTree (element);
    ASSERT_EQ (other.getNumViewSets(), 2);
    EXPECT_EQ (other.getViewSet (1)->getId(), 7);
    EXPECT_EQ (other.getCurrentViewSet(), nullptr);   // the caller recalls a set
    ASSERT_EQ (other.getViewSet (0)->getNumItems(), 1);
    EXPECT_EQ (other.getViewSet (0)->getItem (0)->getPlugin(), p);
    EXPECT_EQ (other.getViewSet (0)->getItem (0)->getStoredBounds().getWidth(), 300);
}

TEST_F (PluginWindowManagerTest, APluginAboutToBeRemovedLeavesEverySetAndTheSelection)
{
    auto* p = load (rig.gain());
    ASSERT_NE (p, nullptr);

    w.showPluginWindow (p);
    // Showing p again in this second set gives it an item in both, so the removal has to reach the
    // set that is not current as well.
    w.addViewSet (true);
    w.showPluginWindow (p);
    ProcessorSelection& selection = w;
    selection.selectOnly (p);
    ASSERT_TRUE (p->isSelected());

    // The manager learns of this through the listener registered by the rig. p is not touched
    // afterwards; the checks go through the sets and the selection only.
    rig.dm->removePlugin (p, false);

    for (int i = 0; i < w.getNumViewSets(); ++i)
        EXPECT_EQ (w.getViewSet (i)->getNumItems(), 0);

    EXPECT_EQ (w.getSelectedProcessor(), nullptr);
}

TEST_F (PluginWindowManagerTest, APluginAddedByTheUserGetsItsWindowAfterTheDelayOnlyTheLast)
{
    ScopedSetting open (IDs::OpenPluginWindowWhenAddingPlugin, true);
    // Both plug-ins are added without running the message loop in between, so the second arrives
    // while the window of the first is still pending and takes its place.
    auto* first = rig.dm->loadPluginByUser (rig.gain(), true, nullptr);
    auto* second = rig.dm->loadPluginByUser (rig.midi(), true, nullptr);
    ASSERT_TRUE (first != nullptr && second != nullptr);

    // No messages have been dispatched yet, so an open window here would mean that it did not wait
    // for the delay.
    EXPECT_FALSE (second->isWindowOpen());
    EXPECT_TRUE (pumpUntil ([&] { return second->isWindowOpen(); }));
    EXPECT_FALSE (first->isWindowOpen());
}

TEST_F (PluginWindowManagerTest, ReplacingInViewSetsPointsTheLastItemAtTheReplacement)
{
    // Two instances of one type, so only the pointers tell them apart in the checks.
    auto* oldPlugin = load (rig.gain());
    auto* replacement = load (rig.gain());
    ASSERT_TRUE (oldPlugin != nullptr && replacement != nullptr);

    w.showPluginWindow (oldPlugin);
    // The item stays in the set and changes its plug-in. The old window closes, and none is opened
    // for the replacement.
    w.replacePluginInViewSets (oldPlugin, replacement);

    EXPECT_FALSE (oldPlugin->isWindowOpen());
    auto* item = w.getCurrentViewSet()->getItem (0);
    EXPECT_EQ (item->getPlugin(), replacement);
    EXPECT_FALSE (item->isWindowOpen());
}

TEST_F (PluginWindowManagerTest, SelectedPluginCommandsActOnTheFirstSelectedProcessor)
{
    auto* p = load (rig.gain());
    ASSERT_NE (p, nullptr);

    // Without a selection they count as handled and change nothing.
    EXPECT_TRUE (perform (w, PluginWindowManager::toggleBypassCommand));
    EXPECT_TRUE (perform (w, PluginWindowManager::toggleSelectedPluginWindowCommand));
    EXPECT_FALSE (p->isBypassed());

    // The same two commands now have a plug-in to act on; the window command runs twice below to
    // cover opening and closing.
    w.setSelectedProcessor (p);
    EXPECT_TRUE (perform (w, PluginWindowManager::toggleBypassCommand));
    EXPECT_TRUE (p->isBypassed());
    EXPECT_TRUE (perform (w, PluginWindowManager::toggleSelectedPluginWindowCommand));
    EXPECT_TRUE (p->isWindowOpen());
    EXPECT_TRUE (perform (w, PluginWindowManager::toggleSelectedPluginWindowCommand));
    EXPECT_FALSE (p->isWindowOpen());

    w.setSelectedProcessor (nullptr);
    EXPECT_FALSE (p->isSelected());
}

TEST_F (PluginWindowManagerTest, SnapshotCommandsOfTheSelectedPluginAskAsTheSnapshotPanelDoes)
{
    auto* p = load (rig.gain());
    ASSERT_NE (p, nullptr);
    w.setSelectedProcessor (p);

    juce::ApplicationCommandManager commands;
    // Registering makes the ids known, and the first target makes the manager answer for them
    // without any keyboard focus.
    commands.registerAllCommandsForTarget (&w);
    commands.setFirstCommandTarget (&w);
    // False means synchronous: the command has finished when invokeDirectly returns, so its effect
    // can be checked on the next line. Unlike perform above, this route also fails for a command
    // that is not active.
    auto invoke = [&commands] (juce::CommandID id) { return commands.invokeDirectly (id, false); };

    auto& list = p->getSnapshotList();
    auto& prompts = rig.prompts;

    // Create asks for a name: cancelled adds nothing, a typed name is used.
    ASSERT_TRUE (invoke (PluginWindowManager::createPluginSnapshotCommand));
    EXPECT_EQ (list.getNumSnapshots(), 0);
    prompts.typedText = "Verse";
    ASSERT_TRUE (invoke (PluginWindowManager::createPluginSnapshotCommand));
    ASSERT_EQ (list.getNumSnapshots(), 1);
    EXPECT_EQ (list.getSnapshot (0)->getName(), "Verse");
    // The new snapshot is made active, which the rename and update commands below depend on.
    EXPECT_EQ (list.getActiveIndex(), 0);

    // Rename asks for the name of the active snapshot.
    prompts.typedText = "Chorus";
    ASSERT_TRUE (invoke (PluginWindowManager::renameActiveSnapshotCommand));
    EXPECT_EQ (list.getSnapshot (0)->getName(), "Chorus");

    // Update asks while the setting is on, and a No keeps the stored values.
    auto& parameter = firstParameter (*p);
    const auto stored = list.getSnapshot (0)->getParameterValue (0);
    // Moves the parameter at least 0.4 away from the stored value, for example from 0.3 to 0.9 or
    // from 0.7 to 0.1, so an unwanted update would show.
    parameter.setValueNotifyingHost (stored < 0.5 ? 0.9f : 0.1f);

    {
        ScopedSetting confirm (IDs::PluginSnapshotConfirm, true);
        prompts.answerYes = false;
        ASSERT_TRUE (invoke (PluginWindowManager::updateActiveSnapshotCommand));
        ASSERT_EQ (prompts.questions.size(), 1);
        EXPECT_EQ (prompts.questions[0], "Update Snapshot|Do you want to update Chorus?||");
        EXPECT_DOUBLE_EQ (list.getSnapshot (0)->getParameterValue (0), stored);

        prompts.answerYes = true;
        ASSERT_TRUE (invoke (PluginWindowManager::updateActiveSnapshotCommand));
        // The list of questions keeps growing: one from the refused update and one from this one.
        EXPECT_EQ (prompts.questions.size(), 2);
        // Compared with the parameter itself, since 0.9f widened to double is not equal to the
        // literal 0.9.
        EXPECT_DOUBLE_EQ (list.getSnapshot (0)->getParameterValue (0), parameter.getValue());
    }

    {
        ScopedSetting confirm (IDs::PluginSnapshotConfirm, false);
        // Differs from both 0.9 and 0.1, so the update without a question is visible in the stored
        // value.
        parameter.setValueNotifyingHost (0.5f);
        ASSERT_TRUE (invoke (PluginWindowManager::updateActiveSnapshotCommand));
        // Still two, so nothing was asked while the setting was off.
        EXPECT_EQ (prompts.questions.size(), 2);
        EXPECT_DOUBLE_EQ (list.getSnapshot (0)->getParameterValue (0), parameter.getValue());
    }

    // The prompts were only lent for the command.
    EXPECT_EQ (list.getPrompts(), nullptr);
    w.setSelectedProcessor (nullptr);
}

#endif

TEST_F (PluginWindowManagerTest, ViewSetCommandsRecallByNumberAndIgnoreMissingSets)
{
    w.addViewSet (false);

    EXPECT_TRUE (perform (w, PluginWindowManager::firstRecallViewSetCommand + 1));
    EXPECT_EQ (w.getCurrentViewSetIndex(), 1);
    // Asks for index 9 while there are two sets. The command still counts as handled, but the
    // current set does not change.
    EXPECT_TRUE (perform (w, PluginWindowManager::firstRecallViewSetCommand + 9));
    EXPECT_EQ (w.getCurrentViewSetIndex(), 1);

    EXPECT_TRUE (perform (w, PluginWindowManager::addViewSetCommand));
    EXPECT_EQ (w.getNumViewSets(), 3);
    // An id the manager does not know is refused, unlike a known command that finds nothing to do.
    EXPECT_FALSE (perform (w, 0x100499));

    juce::Array<juce::CommandID> ids;
    // The checks below go by position, so adding or moving a command in the manager's list means
    // changing them too.
    w.getAllCommands (ids);
    EXPECT_EQ (ids.size(), 27);
    EXPECT_EQ (ids.getFirst(), 0x100600);
    EXPECT_EQ (ids[9], 0x1001650);
    EXPECT_EQ (ids.getLast(), 0x10065A);

    juce::ApplicationCommandInfo info (0x10065A);
    w.getCommandInfo (0x10065A, info);
    EXPECT_EQ (info.shortName, "Recall View Set 10");
    // Asserted rather than expected, because the next line reads the first entry.
    ASSERT_EQ (info.defaultKeypresses.size(), 1);
    EXPECT_EQ (info.defaultKeypresses[0].getKeyCode(), '0');
}

TEST_F (PluginWindowManagerTest, ARemovedSelectedChainLeavesTheSelection)
{
    // The rig registers the manager only for processors being added or removed. News of chains
    // comes from the chain manager, so this test registers for it itself.
    rig.chains().addListener (&rig.windows);
    auto* keep = rig.chains().createChain ("Keep");
    auto* chain = rig.chains().createChain ("Gone");
    ASSERT_TRUE (keep != nullptr && chain != nullptr);

    rig.windows.setSelectedProcessor (chain);
    rig.chains().removeChain (chain, false);
    EXPECT_EQ (rig.windows.getPluginSelection().getNumSelected(), 0);

    // A chain still there stays selected when another goes.
    rig.windows.setSelectedProcessor (keep);
    rig.chains().removeChain (rig.chains().createChain ("Other"), false);
    EXPECT_EQ (rig.windows.getSelectedProcessor(), keep);

    rig.windows.setSelectedProcessor (nullptr);
    // Must be undone by hand, as the rig's destructor removes only the processor listener.
    rig.chains().removeListener (&rig.windows);
}
