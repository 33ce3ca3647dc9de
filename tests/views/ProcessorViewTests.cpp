// The chain and plug-in boxes of the wire view: their buttons, selection frame and
// editor window, and the node positions in the project file.

#include "views/WireViewTestRig.h"

#include "app/QvProject.h"
#include "common/ProjectWaits.h"

using namespace WireViewTestRig;

namespace
{
    using WireViewProcessorBox = SettingsFolderTest;

    ProcessorView& boxOf (Rig& rig, QvProcessorBase& processor)
    {
        auto* view = dynamic_cast<ProcessorView*> (&rig.node (processor.getId()));
        EXPECT_NE (view, nullptr);
        return *view;
    }

    // Lists the visible IconButtons in child order as "name@x, y", so one comparison covers which
    // buttons show, their order and their places.
    juce::StringArray visibleButtons (ProcessorView& view)
    {
        juce::StringArray names;

        for (auto* child : view.getChildren())
            if (dynamic_cast<IconButton*> (child) != nullptr && child->isVisible())
                names.add (child->getName() + "@" + child->getPosition().toString());

        return names;
    }
}

TEST_F (WireViewProcessorBox, AChainBoxShowsSixButtonsInTwoRows)
{
    Rig rig;
    auto& chain = rig.chain ("A");
    auto& view = boxOf (rig, chain);

    EXPECT_EQ (view.getLabel(), "Chain");
    // Buttons 23 pixels wide stand edge to edge: 34, 57, 80 and 103 across, with the second row 23
    // lower at 52. The editor button is absent, as a chain box does not show it.
    EXPECT_EQ (visibleButtons (view), juce::StringArray ({ "powerButton@34, 29", "bypassButton@57, 29",
                                                          "audioMuteButton@80, 29", "midiMuteButton@103, 29",
                                                          "optionsButton@34, 52", "isolateButton@57, 52" }));
    EXPECT_EQ (view.powerButton.getWidth(), 23);
    EXPECT_TRUE (view.powerButton.getTooltip().startsWith ("Toggle processing of this plugin."));
}

TEST_F (WireViewProcessorBox, ButtonsSwitchTheProcessorAndShowWhatItReports)
{
    Rig rig;
    auto& chain = rig.chain ("A");
    auto& view = boxOf (rig, chain);

    ASSERT_TRUE (chain.isProcessingEnabled());
    EXPECT_TRUE (view.powerButton.getToggleState());

    // Pairs a button with the processor state it switches. The state is read anew at each call, so
    // it can be compared before and after the click.
    struct Case { IconButton& button; std::function<bool()> state; };
    for (auto& c : { Case { view.powerButton, [&] { return chain.isProcessingEnabled(); } },
                     Case { view.bypassButton, [&] { return chain.isBypassed(); } },
                     Case { view.audioMuteButton, [&] { return chain.isAudioMuted(); } },
                     Case { view.midiMuteButton, [&] { return chain.isMidiMuted(); } },
                     Case { view.isolateButton, [&] { return chain.isIsolated(); } } })
    {
        SCOPED_TRACE (c.button.getName());
        const auto before = c.state();
        c.button.triggerClick();
        // triggerClick only posts a message, so the click happens while the loop runs.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_NE (c.state(), before);
        EXPECT_EQ (c.button.getToggleState(), c.state());
    }

    // The click does not toggle the button: it shows the state only once reported.
    chain.removeProcessorListener (&view);
    // The loop above left bypass on, so this click turns it off. The view is no longer listening,
    // and its button stays on until processorChanged is called by hand.
    view.bypassButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_FALSE (chain.isBypassed());
    EXPECT_TRUE (view.bypassButton.getToggleState());
    view.processorChanged (&chain);
    EXPECT_FALSE (view.bypassButton.getToggleState());
    chain.addProcessorListener (&view);
}

TEST_F (WireViewProcessorBox, ClickingABoxSelectsItsProcessorAndFramesIt)
{
    Rig rig;
    auto& chain = rig.chain ("A");
    auto& view = boxOf (rig, chain);
    auto& g = rig.graph();

    // Canvas coordinates, 80 across and 8 down inside the box. That is above the first row of
    // buttons at 29, so the click does not hit one.
    gesture (g, { view.getPosition() + juce::Point<int> (80, 8) });
    EXPECT_EQ (rig.windows().getSelectedProcessor(), &chain);
    EXPECT_TRUE (chain.isSelected());
    EXPECT_TRUE (g.getSelection().isSelected (&view));

    // The frame in the highlight colour at (2, 2); unselected, none.
    auto framed = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (framed.getPixelAt (2, view.getHeight() / 2), ThemeColours::highlight);

    gesture (g, { { 450, 560 } });
    rig.windows().setSelectedProcessor (nullptr);
    EXPECT_FALSE (chain.isSelected());
    auto plain = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_NE (plain.getPixelAt (2, view.getHeight() / 2), ThemeColours::highlight);
    EXPECT_EQ (view.getBackgroundColour(), juce::Colour (0xffafafaf));
    EXPECT_EQ (plain.getPixelAt (view.getWidth() / 2, view.getHeight() - 4), juce::Colour (0xffafafaf));

    // Lighter while it is one of the canvas's selected boxes.
    view.setSelected (true);
    EXPECT_EQ (view.getBackgroundColour(), juce::Colour (0xffd4d4d4));
    EXPECT_EQ (view.createComponentSnapshot (view.getLocalBounds()).getPixelAt (view.getWidth() / 2, view.getHeight() - 4),
               juce::Colour (0xffd4d4d4));
    view.setSelected (false);
}

TEST_F (WireViewProcessorBox, ALongLabelWrapsOntoItsSecondLine)
{
    Rig rig;
    auto& chain = rig.chain ("A");
    auto& view = boxOf (rig, chain);

    // Letters without descenders, so the two lines leave a clear row between them.
    view.setLabel ("ABCDEFGHIJKLMN OPQRSTUVWXYZ ABCDEFGHIJKLMN LATENCY: 10.0MS");
    const auto image = view.createComponentSnapshot (view.getLocalBounds());
    const auto strip = view.getStripWidth();

    // A row has ink if any pixel in it is darker than 0.35. The background 0xafafaf has a
    // brightness of about 0.69, so only dark text counts. The side strips and five more pixels
    // next to each are left out.
    auto hasInk = [&] (int y)
    {
        for (int x = strip + 5; x < view.getWidth() - strip - 5; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.35f)
                return true;

        return false;
    };

    // Rows of the label's area above the buttons: ink, then a gap, then ink again.
    juce::String rows;

    // Stops short of the button row, whose images could count as ink.
    for (int y = 18; y < ProcessorView::buttonRowY; ++y)
        rows << (hasInk (y) ? "#" : ".");

    // For rows such as ..###..###. the first ink is at 2, the gap at 5 and the second line at 7.
    // With a single line the last search finds nothing and gives -1, which is not beyond the gap,
    // so the test fails.
    const auto first = rows.indexOfChar ('#');
    const auto gap = rows.indexOfChar (first, '.');
    EXPECT_GE (first, 0) << rows;
    EXPECT_GT (gap, first) << rows;
    EXPECT_GT (rows.indexOfChar (gap, '#'), gap) << rows;
}

#if CORVANE_HAVE_TEST_PLUGINS
TEST_F (WireViewProcessorBox, APluginBoxHasSevenButtonsAndFollowsItsChannels)
{
    Rig rig;
    auto* plugin = rig.dm->loadPluginByUser (rig.describe ("VST3", TestPluginPaths::gainVst3), true, nullptr);
    ASSERT_NE (plugin, nullptr);
    auto& view = boxOf (rig, *plugin);

    EXPECT_EQ (visibleButtons (view).size(), 7);
    // The editor button takes the place that isolate has on a chain box, 57, 52, and pushes
    // isolate one button width on to 80.
    EXPECT_EQ (view.editorButton.getPosition(), juce::Point<int> (57, 52));
    EXPECT_EQ (view.isolateButton.getPosition(), juce::Point<int> (80, 52));
    // One pin per output channel and one more for MIDI if the plug-in makes any: two channels with
    // MIDI would give three.
    EXPECT_EQ (view.getNumOutputPins(), plugin->getTotalNumOutputChannels() + (plugin->producesMidi() ? 1 : 0));
    EXPECT_EQ (view.getHeight(), NodeBase::getHeightForPins (juce::jmax (view.getNumInputPins(), view.getNumOutputPins())));
}
#endif

TEST_F (WireViewProcessorBox, PositionsRoundTripThroughAProjectFile)
{
    Rig rig;
    auto& chain = rig.chain ("Strings");
    const auto chainId = chain.getId();
    rig.node (chainId).setTopLeftPosition (-20, 40);
    rig.graph().getNode (1)->setTopLeftPosition (640, 300);

    juce::ValueTree element ("WireView");
    rig.graph().saveNodePositions (element);
    auto nodes = element.getChildWithName ("Nodes");
    // Every node of the graph is stored, the device nodes included, not just the chain.
    ASSERT_EQ (nodes.getNumChildren(), rig.graph().getNumNodes());
    EXPECT_EQ (nodes.getChild (0).getType().toString(), "WireViewNode");
    EXPECT_EQ (nodes.getChild (0).getNumProperties(), 3);

    auto stored = nodes.getChild (nodes.getNumChildren() - 1);
    // Ids are unsigned 32-bit numbers; those above 2147483647 would not fit in an int, so the id
    // is kept as int64.
    EXPECT_TRUE (stored["NodeId"].isInt64());
    EXPECT_EQ ((juce::int64) stored["NodeId"], (juce::int64) chainId);
    EXPECT_EQ ((int) stored["XPos"], -20);
    EXPECT_EQ ((int) stored["YPos"], 40);

    const auto file = configHome.getChildFile ("Positions.rack2");
    ASSERT_TRUE (ProjectWaits::saveNow (*rig.dm->getProject(), file, true, false).wasOk());

    // Closing takes the chain with it, so the position checked after reopening can only come from
    // the file.
    ProjectWaits::closeCommandNow (*rig.dm->getProject());
    ASSERT_EQ (rig.chains().getNumChains(), 0);

    // A box moved is kept by the file, so the empty project asks before it goes.
    rig.graph().getNode (1)->setTopLeftPosition (700, 5);
    EXPECT_TRUE (ProjectWaits::changedNow (*rig.dm->getProject()));
    // Has to be set before openNow, which raises the question.
    rig.prompts.saveAnswer = 2;

    ProjectWaits::openNow (*rig.dm->getProject(), file);
    ASSERT_EQ (rig.chains().getNumChains(), 1);
    // Found under its old id: opening the project restores the chain with the id it was saved
    // with, which the stored positions depend on.
    EXPECT_EQ (rig.node (chainId).getPosition(), juce::Point<int> (-20, 40));
    EXPECT_EQ (rig.graph().getNode (1)->getPosition(), juce::Point<int> (640, 300));

    // Unknown ids are skipped; a missing list or element moves nothing.
    juce::ValueTree other ("WireView"), list ("Nodes"), unknown ("WireViewNode");
    unknown.setProperty ("NodeId", (juce::int64) 987654, nullptr);
    unknown.setProperty ("XPos", 1, nullptr);
    unknown.setProperty ("YPos", 1, nullptr);
    list.appendChild (unknown, nullptr);
    other.appendChild (list, nullptr);
    // Three inputs in turn: a list whose only id belongs to no node, an element without a Nodes
    // child, and an invalid tree. None may move a box or add a node for the unknown id.
    rig.graph().loadNodePositions (other);
    rig.graph().loadNodePositions (juce::ValueTree ("WireView"));
    rig.graph().loadNodePositions ({});
    EXPECT_EQ (rig.node (chainId).getPosition(), juce::Point<int> (-20, 40));
    EXPECT_EQ (rig.graph().findNode (987654), nullptr);
}
