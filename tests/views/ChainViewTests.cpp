// The chain view: rows following the chain manager by view order, the add-chain
// button, scrolling to a selected chain and moving chains to other places.

#include "views/ChainViewTestRig.h"

#include "app/CommandIDs.h"
#include "app/QvProject.h"
#include "engine/SettingsFolder.h"
#include "plugins/PluginManager.h"
#include "ui/ThemeColours.h"
#include "common/ProjectWaits.h"

using namespace ChainViewTestRig;

namespace
{
    // Notes each structure change as the processor's name and the reason number, for example
    // "A:3". Ordinary processor changes are ignored, so the log holds nothing but structure
    // messages.
    struct StructureLog : qvProcessorListener
    {
        void processorChanged (QvProcessorBase*) override {}
        void structureChanged (QvProcessorBase* p, int reason) override   { log.add (p->getName() + ":" + juce::String (reason)); }
        juce::StringArray log;
    };

    // Calls paint() directly, so the picture shows the component's own drawing without its
    // children. The RGB format has no alpha, so pixels read back as opaque.
    juce::Image paintOf (juce::Component& c)
    {
        juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paint (g);
        return image;
    }
}

// Rows repeat every 119 pixels, and the container keeps room for one more, which holds the add
// button. The numbers in this test follow from that.
TEST_F (ChainViewTest, RowsFollowTheChainsByViewOrder)
{
    Rig rig;
    UiComponent ui (rig.dm);
    auto& view = *ui.getChainView();
    auto& container = view.getContainer();
    view.setSize (700, 600);

    // Without chains: one row's height and the button where the first row would be.
    EXPECT_EQ (view.getViewport().getName(), "new viewport");
    EXPECT_EQ (container.getNumRows(), 0);
    // The height is 119 × (rows + 1): 119 without chains, 476 with three and 357 with two.
    EXPECT_EQ (container.getHeight(), 119);
    auto& add = container.getAddChainButton();
    EXPECT_EQ (add.getName(), "addChainButton");
    EXPECT_EQ (add.getBounds(), juce::Rectangle<int> (36, 40, 34, 34));
    EXPECT_TRUE (add.isRound());
    // The sampled point lies outside the button's area. The next line ties the literal to the
    // theme colour, so a changed theme shows up there as well.
    EXPECT_EQ (paintOf (container).getPixelAt (300, 10).getARGB(), 0xff2a2a2au);
    EXPECT_EQ (ThemeColours::panelBackground.darker (0.4f).getARGB(), 0xff2a2a2au);

    auto* a = rig.chains().createChain ("A");
    auto* b = rig.chains().createChain ("B");
    auto* c = rig.chains().createChain ("C");
    // Waits for the rows instead of assuming that they exist when createChain() returns.
    ASSERT_TRUE (pumpUntil ([&] { return container.getNumRows() == 3; }));
    EXPECT_EQ (container.getHeight(), 476);
    // The button moves down with the rows: 40 + 3 × 119 = 397.
    EXPECT_EQ (add.getPosition(), juce::Point<int> (36, 397));
    // Row 2 starts at 2 × 119 = 238. A row is 115 high, which leaves a gap of four pixels before
    // the next.
    EXPECT_EQ (container.getRow (2)->getBounds(), juce::Rectangle<int> (0, 238, container.getWidth(), 115));
    // Three rows need 476 of the 600 pixels, so no scroll bar takes any width here.
    EXPECT_EQ (container.getWidth(), view.getViewport().getWidth());
    EXPECT_EQ (view.getChainAtRow (0), a);
    EXPECT_EQ (view.getChainAtRow (1), b);
    EXPECT_EQ (view.getChainAtRow (2), c);

    // The row's parts show its chain.
    auto* row = container.getRow (1);
    EXPECT_EQ (row->getInputBox().getChain(), b);
    EXPECT_EQ (row->getPluginArea().getChain(), b);
    EXPECT_EQ (row->getInputBox().getBounds(), juce::Rectangle<int> (2, 2, 132, 111));
    // The plug-in area starts where the head box ends, 2 + 132 = 134, and takes the rest of the
    // width. Both are 111 high, two pixels short of the row's edge at top and bottom.
    EXPECT_EQ (row->getPlugViewport().getBounds(), juce::Rectangle<int> (134, 2, row->getWidth() - 134, 111));

    // Removing the chain of row 0 deletes the first row object; the others show the
    // renumbered chains.
    juce::Component::SafePointer<ChainUiComp> first (container.getRow (0));
    // Plain pointers are enough for these two, because their row objects survive the removal. The
    // first row is deleted, so it needs the safe pointer.
    auto* second = container.getRow (1);
    auto* third = container.getRow (2);
    rig.chains().removeChain (a, false);
    ASSERT_TRUE (pumpUntil ([&] { return container.getNumRows() == 2; }));
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (container.getRow (0), second);
    EXPECT_EQ (container.getRow (1), third);
    EXPECT_EQ (view.getChainAtRow (0), b);
    EXPECT_EQ (view.getChainAtRow (1), c);
    EXPECT_EQ (container.getHeight(), 357);

    // A chain whose view order is out of range is shown in no row; its new row shows nothing.
    auto* d = rig.chains().createChain ("D");
    // With three chains the usable orders are 0 to 2. Order 9 still adds a row, since rows are
    // counted by chains, but no row finds this chain.
    d->setViewOrder (9);
    ASSERT_TRUE (pumpUntil ([&] { return container.getNumRows() == 3; }));
    EXPECT_EQ (container.indexOfRowShowing (d), -1);
    EXPECT_EQ (view.getChainAtRow (2), nullptr);
    EXPECT_EQ (view.getChainAtRow (0), b);

    // Once renumbered, the next message puts it in place.
    d->setViewOrder (2);
    // The message is sent by hand after the order is corrected, so that the view assigns its rows
    // again.
    rig.chains().sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return view.getChainAtRow (2) == d; }));
}

TEST_F (ChainViewTest, SelectingAChainOutOfSightScrollsItsRowToTheTop)
{
    Rig rig;
    UiComponent ui (rig.dm);
    auto& view = *ui.getChainView();
    // Six rows and the button need 7 × 119 = 833 pixels, so a 300-pixel view has to scroll. It can
    // go as far as 533, which lets row 4 at 476 reach the top.
    view.setSize (700, 300);
    auto& selection = ui.getPluginWindowManager()->getPluginSelection();

    juce::Array<ProcessorChain*> chains;

    for (int i = 0; i < 6; ++i)
        chains.add (rig.chains().createChain ("Chain " + juce::String (i)));

    ASSERT_TRUE (pumpUntil ([&] { return view.getNumRows() == 6; }));
    auto& viewport = view.getViewport();
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (3, 3, 694, 300));
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    // With the vertical bar showing, the container gives up exactly the bar's width.
    EXPECT_EQ (view.getContainer().getWidth(), 694 - viewport.getScrollBarThickness());

    // Each step starts from the scroll position the last one left, so the order of the cases
    // matters. Row 1 at 119 lies between 0 and 180 and moves nothing. Row 3 at 357 lies between
    // 238 and 418, so the view stays at 238.
    struct Case { int row; int expectedTop; };

    // From the top: row 4 (y 476) is below sight; row 2 (238) above; row 3 (357) shows
    // with its top at 119 below the top: top <= y <= top + 300 - 120 counts as visible.
    for (auto step : { Case { 1, 0 }, Case { 4, 476 }, Case { 2, 238 }, Case { 3, 238 }, Case { 0, 0 } })
    {
        SCOPED_TRACE (step.row);
        selection.selectOnly (chains[step.row]);
        ASSERT_TRUE (pumpUntil ([&] { return chains[step.row]->isSelected(); }));
        // The chain already counts as selected here. The extra time lets a scroll that follows by
        // message happen before the position is read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (viewport.getViewPositionY(), step.expectedTop);
    }

    // Selecting a plug-in never scrolls.
#if CORVANE_HAVE_TEST_PLUGINS
    auto* plugin = rig.loadIntoChain (rig.gain(), *chains[5]);
    ASSERT_NE (plugin, nullptr);
    selection.selectOnly (plugin);
    ASSERT_TRUE (pumpUntil ([&] { return plugin->isSelected(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Row 5 starts at 595, far out of sight from the top, so a scroll caused by the plug-in would
    // change this 0.
    EXPECT_EQ (viewport.getViewPositionY(), 0);
    selection.deselectAll();
#endif
}

TEST_F (ChainViewTest, MovingAChainRewritesEveryViewOrderAndTellsItsListeners)
{
    Rig rig;
    UiComponent ui (rig.dm);
    auto& view = *ui.getChainView();
    juce::Array<ProcessorChain*> c;

    for (auto name : { "A", "B", "C", "D" })
        c.add (rig.chains().createChain (name));

    ASSERT_TRUE (pumpUntil ([&] { return view.getNumRows() == 4; }));
    // Declared after the rig, so it is destroyed before the chains are. It must be removed from
    // every chain it listens to before the test ends.
    StructureLog moved;
    c[0]->addProcessorListener (&moved);

    // Row 0 to index 2 of four rows: old 1, old 2, old 0, old 3; the navigator's road.
    rig.dm->moveChainToIndex (c[0], 2);
    const ProcessorChain* expected[] = { c[1], c[2], c[0], c[3] };

    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        // Three things must agree after a move: the chain the row shows, the order stored in the
        // chain, and the row's place on screen.
        EXPECT_EQ (view.getChainAtRow (k), expected[k]);
        EXPECT_EQ (expected[k]->getViewOrder(), k);
        EXPECT_EQ (view.getContainer().getRow (k)->getY(), k * 119);
    }

    // One move gives this chain's listener a single entry, even though all four chains were
    // renumbered.
    EXPECT_EQ (moved.log, juce::StringArray ("A:3"));

    // Past the end or negative: the last place. The chain manager's own order stays.
    struct Case { int index; int row; };

    // The steps build on each other: A goes to the last row, to the first, to the last again
    // through -1, and finally to row 1. The checks further down rely on that final place.
    for (auto step : { Case { 10, 3 }, Case { 0, 0 }, Case { -1, 3 }, Case { 1, 1 } })
    {
        SCOPED_TRACE (step.index);
        // Calls the view directly, whereas the move above went through the data module.
        view.moveChainToIndex (c[0], step.index);
        EXPECT_EQ (view.getChainAtRow (step.row), c[0]);
        EXPECT_EQ (c[0]->getViewOrder(), step.row);
    }

    EXPECT_EQ (rig.chains().getChain (0), c[0]);

    // A chain no row shows: nothing changes, nobody is told.
    moved.log.clear();
    view.moveChainToIndex (nullptr, 0);
    auto* hidden = rig.chains().createChain ("Hidden");
    hidden->setViewOrder (9);   // out of range: no row shows it
    hidden->addProcessorListener (&moved);
    view.moveChainToIndex (hidden, 0);
    EXPECT_TRUE (moved.log.isEmpty());
    // B is still on top because the last step left A on row 1.
    EXPECT_EQ (view.getChainAtRow (0), c[1]);
    // The log dies before the chains do, so neither chain may keep a pointer to it.
    hidden->removeProcessorListener (&moved);
    c[0]->removeProcessorListener (&moved);

    // The new order goes into the project with the chains.
    juce::ValueTree chainsElement ("Chains");
    rig.chains().saveToTree (chainsElement);
    // The four lettered chains and the hidden one are all saved, whether or not a row shows them.
    ASSERT_EQ (chainsElement.getNumChildren(), 5);
    // Children are stored in the chain manager's order, so A comes first although it is shown
    // second. The default of -1 tells a missing property from a real 0.
    EXPECT_EQ ((int) chainsElement.getChild (0).getProperty ("ChainViewOrder", -1), 1);   // A
    EXPECT_EQ ((int) chainsElement.getChild (1).getProperty ("ChainViewOrder", -1), 0);   // B
}

TEST_F (ChainViewTest, TheAddButtonRunsAddNewChainWhichAsksForTheSettings)
{
    Rig rig;
    juce::ApplicationCommandManager commands;
    UiComponent ui (rig.dm, &commands);
    // Makes the main component the receiver of commands, so that the button's command ends up
    // there.
    commands.setFirstCommandTarget (&ui);
    auto& view = *ui.getChainView();
    auto& add = view.getContainer().getAddChainButton();

    EXPECT_EQ (add.getCommandID(), CommandIDs::addNewChain);
    // The tooltip may arrive late, so the test waits for it. Comparing just the start leaves room
    // for text after it, such as a key shortcut.
    EXPECT_TRUE (pumpUntil ([&] { return add.getTooltip().startsWith ("Add a new chain to the project"); }));

    // Changes the name and confirms. The other fields go through as the dialog offered them.
    rig.prompts.onEdit = [] (ChainSettingsValues& v, bool forNewChains)
    {
        EXPECT_TRUE (forNewChains);
        v.name = "Strings";
        return true;
    };

    add.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return view.getNumRows() == 1; }));
    EXPECT_EQ (rig.prompts.edits, 1);
    EXPECT_EQ (view.getChainAtRow (0)->getName(), "Strings");

    // What the dialog starts from: "Chain", mono in and out, unpatched, one chain.
    const auto& offered = rig.prompts.offered;
    // The prompts copy the record before onEdit runs, so this is still the starting name and not
    // "Strings".
    EXPECT_EQ (offered.name, "Chain");
    EXPECT_EQ (offered.getMainInputChannels(), 1);
    EXPECT_EQ (offered.getMainOutputChannels(), 1);
    EXPECT_EQ (offered.firstInputChannel, -1);
    EXPECT_EQ (offered.firstOutputChannel, -1);
    EXPECT_EQ (offered.chainCount, 1);
    // The offered colour itself is left open; it just has to be opaque.
    EXPECT_EQ (juce::Colour (offered.colour).getAlpha(), 0xff);

    // Cancel makes nothing.
    rig.prompts.onEdit = nullptr;
    // Without an onEdit the prompts count the request and return false, which is the same as
    // Cancel.
    add.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig.prompts.edits == 2; }));
    // The count of requests rises before the answer is handled, so a chain made in spite of the
    // Cancel needs this time to appear.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (rig.chains().getNumChains(), 1);
    // The main component is destroyed before the command manager, which must not be left pointing
    // at it.
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (ChainViewTest, APressOnTheRowOrItsHeadBoxSelectsTheChain)
{
    Rig rig;
    UiComponent ui (rig.dm);
    auto& view = *ui.getChainView();
    auto* a = rig.chains().createChain ("A");
    auto* b = rig.chains().createChain ("B");
    ASSERT_TRUE (pumpUntil ([&] { return view.getNumRows() == 2; }));
    auto& selection = ui.getPluginWindowManager()->getPluginSelection();

    // Hands mouseDown() straight to the component, with that component as the event's target. No
    // hit testing takes place, so the position cannot land on a child instead.
    auto press = [] (juce::Component& c, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, mods, 1.0f,
                                  0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { 5.0f, 5.0f }, now, 1, false);
        c.mouseDown (e);
    };

    auto* row = view.getContainer().getRow (1);
    press (*row, juce::ModifierKeys::leftButtonModifier);
    // Checked without running the message loop: the selection has to change within the press
    // itself.
    EXPECT_TRUE (selection.isSelected (b));

    // Any button selects, and only that chain.
    press (*view.getContainer().getRow (0), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (selection.isSelected (a));
    EXPECT_FALSE (selection.isSelected (b));
    // The second press replaces the first selection instead of adding to it.
    EXPECT_EQ (selection.getNumSelected(), 1);
    selection.deselectAll();
}

#if CORVANE_HAVE_TEST_PLUGINS
// The launch test runs this with CORVANE_LAUNCH_PROJECT naming the file to keep, and
// then opens that project in the real program.
TEST_F (ChainViewTest, AProjectOfThreeChainsOfTestPluginsReopensRowByRow)
{
    const auto wanted = juce::SystemStats::getEnvironmentVariable ("CORVANE_LAUNCH_PROJECT", {});
    // Without the environment variable the project goes into the test's own settings folder. With
    // it, the file is kept at the given place.
    const auto file = wanted.isNotEmpty() ? juce::File (wanted) : configHome.getChildFile ("Three Chains.rack2");

    Rig rig;
    UiComponent ui (rig.dm);
    auto& view = *ui.getChainView();

    // The members are listed in the order they are loaded, and each gets its own name, since Drums
    // uses the same plug-in for both Kick and Snare.
    struct Member { const char* path; const char* name; };
    struct Chain { const char* name; float hue; std::vector<Member> members; };

    const Chain chains[] =
    {
        { "Vocals", 0.55f, { { TestPluginPaths::gainVst3, "Gain" }, { TestPluginPaths::latencyVst3, "Delay" } } },
        { "Keys", 0.15f, { { TestPluginPaths::midiVst3, "Transpose" }, { TestPluginPaths::gainVst3, "Level" } } },
        { "Drums", 0.8f, { { TestPluginPaths::gainVst3, "Kick" }, { TestPluginPaths::gainVst3, "Snare" },
                           { TestPluginPaths::latencyVst3, "Room" } } },
    };

    for (auto& c : chains)
    {
        auto* chain = rig.chains().createChain (c.name);
        ASSERT_NE (chain, nullptr);
        // The table's value is added to the base colour's hue, so 0.55 is a turn around the colour
        // wheel and not the final hue.
        chain->setColour (juce::Colour (0xff99eb3f).withRotatedHue (c.hue));

        for (auto& m : c.members)
        {
            auto* p = rig.loadIntoChain (rig.describe ("VST3", m.path), *chain);
            ASSERT_NE (p, nullptr);
            p->setName (m.name, true);
        }
    }

    // Shown in another order than made: the view order goes with the project.
    ASSERT_TRUE (pumpUntil ([&] { return view.getNumRows() == 3; }));
    // Puts Drums in front of Vocals and Keys, so a project that lost the view order would come
    // back as Vocals, Keys, Drums.
    view.moveChainToIndex (rig.chains().getChain (2), 0);
    ASSERT_TRUE (ProjectWaits::saveNow (*rig.dm->getProject(), file, true, false).wasOk());

    rig.dm->getProject()->doCloseProject();
    // All rows must be gone before loading. Otherwise the checks below could pass on the old ones.
    ASSERT_TRUE (pumpUntil ([&] { return view.getNumRows() == 0; }));
    ASSERT_TRUE (rig.dm->getProject()->loadProject (file));
    // A row can exist before it shows a chain, so counting three rows is not enough; the last one
    // must also have its chain.
    ASSERT_TRUE (pumpUntil ([&] { return view.getNumRows() == 3 && view.getChainAtRow (2) != nullptr; }));

    // The rows follow the saved view order, while the plug-ins inside each chain keep the order in
    // which they were loaded.
    const char* expected[] = { "Drums", "Vocals", "Keys" };
    const char* members[] = { "Kick Snare Room", "Gain Delay", "Transpose Level" };

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        auto* chain = view.getChainAtRow (k);
        ASSERT_NE (chain, nullptr);
        EXPECT_EQ (chain->getName(), expected[k]);
        juce::StringArray names;

        for (int i = 0; i < chain->getNumProcessors(); ++i)
            names.add (chain->getProcessor (i)->getName());

        EXPECT_EQ (names.joinIntoString (" "), members[k]);
        // The view must have a box for each reloaded plug-in; a matching list in the chain alone
        // would not show that.
        EXPECT_EQ (view.getContainer().getRow (k)->getPluginArea().getNumBoxes(), chain->getNumProcessors());
    }

    // The program that opens the project must know the plug-ins: their catalogue goes beside it.
    if (wanted.isNotEmpty())
    {
        // The list is written to the settings folder first, then its file is copied next to the
        // project. The order matters, because the copy takes whatever is on disk.
        ASSERT_TRUE (rig.plugins().saveKnownPluginList());
        const auto catalogue = getSettingsFile ("PluginsX64.xml");
        ASSERT_TRUE (catalogue.existsAsFile());
        ASSERT_TRUE (catalogue.copyFileTo (file.getSiblingFile ("PluginsX64.xml")));
    }
}
#endif
