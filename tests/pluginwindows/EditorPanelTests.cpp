// The panels that follow the selected processor: the "Audio" routing panel with its
// gains and pins, and the plug-in snapshot and program panels, on a real data module
// and the test plug-ins.

#include "pluginwindows/EditorPanelRig.h"

#include "engine/PatchContainer.h"
#include "pluginwindows/edPluginAudioRouting.h"
#include "snapshots/PluginPresetComponent.h"
#include "snapshots/PluginSnapshotComp.h"
#include "ui/RoutingMenus.h"

using namespace EditorPanelRig;

namespace
{
    /** Counts the refills of a panel. */
    template <typename Panel>
    struct Counted : Panel
    {
        using Panel::Panel;
        // Counts before passing on to the panel. A fill made inside the panel's own constructor is
        // not counted, because the override is not reachable yet, so the tests compare differences
        // rather than totals.
        void showProcessor() override       { ++fills; Panel::showProcessor(); }
        int fills = 0;
    };

    // All three panels listen to one window manager, so a single selection drives them together.
    // Tests declare this after the rig, so the panels go before the manager and the data module
    // they refer to.
    struct Panels
    {
        explicit Panels (PanelRig& r)
            : audio (r.windows, *r.dm), snapshots (r.windows, *r.dm), presets (r.windows, *r.dm) {}

        Counted<edPluginAudioRouting> audio;
        Counted<PluginSnapshotComp> snapshots;
        Counted<PluginPresetComponent> presets;
    };

    using EditorPanelTest = SettingsFolderTest;
}

TEST (GainTexts, DecibelTextsAndTypedValues)
{
    struct Case { float gain; const char* text; };
    // The text is 20 * log10 of the gain: 4.0 gives 12.04 and 0.5 gives -6.02. Zero and negative
    // gains have no logarithm and share one text for silence.
    for (auto c : { Case { 1.0f, "0.00dB" }, Case { 4.0f, "12.04dB" }, Case { 0.5f, "-6.02dB" },
                    Case { 0.0f, "-oodB" }, Case { -1.0f, "-oodB" } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (gainToDecibelText (c.gain), c.text);
    }

    struct Typed { const char* text; float gain; };
    // The way back is 10 ^ (dB / 20), so -6 gives 0.501 and 20 gives 10.0; this function does not
    // hold a finite value to the sliders' maximum. Text without a number counts as 0 dB, which is
    // gain 1.0. "1e999" overflows a double and ends at 4.0.
    for (auto t : { Typed { "-6", 0.501f }, Typed { "20", 10.0f }, Typed { "0.00dB", 1.0f }, Typed { "abc", 1.0f },
                    Typed { "", 1.0f }, Typed { "-100", 0.0f }, Typed { "-250dB", 0.0f }, Typed { "1e999", 4.0f } })
    {
        SCOPED_TRACE (t.text);
        EXPECT_NEAR (decibelTextToGain (t.text), t.gain, 0.001f);
    }
}

TEST_F (EditorPanelTest, WithoutASelectionEveryPanelIsBlankAndDisabled)
{
    PanelRig rig;
    Panels p (rig);

    EXPECT_FALSE (p.audio.isEnabled());
    EXPECT_FALSE (p.snapshots.isEnabled());
    EXPECT_FALSE (p.presets.isEnabled());
    EXPECT_EQ (p.audio.getPatchView().getInputList().getNumPins(), 0);
    // The list keeps a height of 10 even without pins.
    EXPECT_EQ (p.audio.getPatchView().getInputList().getContentHeight(), 10);
    EXPECT_EQ (p.snapshots.getActiveLabel().getText(), "Active: No Snapshot");
}

#if CORVANE_HAVE_TEST_PLUGINS

TEST_F (EditorPanelTest, PanelsFollowTheFirstSelectedProcessorAndOnlyTheRoutingPanelShowsChains)
{
    PanelRig rig;
    Panels p (rig);
    auto* gain = rig.load (rig.gain());
    auto* other = rig.load (rig.midi());
    auto* chain = rig.chains().createChain ("Strings");
    ASSERT_TRUE (gain != nullptr && other != nullptr && chain != nullptr);

    // Two selected: the first one is shown.
    rig.windows.getPluginSelection().selectOnly (gain);
    rig.windows.getPluginSelection().addToSelection (other);
    // Selection changes arrive as messages, so nothing has reached the panels until this runs.
    rig.deliver();

    EXPECT_EQ (p.audio.getProcessor(), gain);
    EXPECT_EQ (p.snapshots.getShownPlugin(), gain);
    EXPECT_TRUE (p.audio.isEnabled() && p.snapshots.isEnabled() && p.presets.isEnabled());
    // The gain test plug-in has four programs.
    EXPECT_EQ (p.presets.getNumRows(), 4);

    // A chain has audio pins but neither snapshots nor programs to show, so only the routing panel
    // stays enabled.
    rig.select (chain);
    EXPECT_TRUE (p.audio.isEnabled());
    EXPECT_EQ (p.audio.getPatchView().getInputList().getNumPins(), chain->getTotalNumInputChannels());
    EXPECT_FALSE (p.snapshots.isEnabled());
    EXPECT_FALSE (p.presets.isEnabled());
    EXPECT_EQ (p.snapshots.getNumRows(), 0);
    EXPECT_EQ (p.presets.getNumRows(), 0);
    EXPECT_EQ (chain->getNumProcessorListeners() > 0, true);   // followed, though blank

    rig.select (nullptr);
    EXPECT_FALSE (p.audio.isEnabled() || p.snapshots.isEnabled() || p.presets.isEnabled());
    EXPECT_FALSE (p.audio.getPatchView().getInputList().isVisible());

    // Taken after the deselection was delivered, so the difference below counts the fills of the
    // new selection alone: exactly one, with no second fill from another notification.
    const int fills = p.presets.fills;
    rig.select (gain);
    EXPECT_TRUE (p.presets.isEnabled());
    EXPECT_EQ (p.presets.fills, fills + 1);
}

TEST_F (EditorPanelTest, AReplacedPluginInstanceRefillsTheFollowersAndAReorderDoesNot)
{
    PanelRig rig;
    Panels p (rig);
    auto* gain = rig.load (rig.gain());
    ASSERT_NE (gain, nullptr);
    rig.select (gain);

    struct Case { int kind; int extraFills; };
    // Only kind 0 makes the panels fill again, once each. The other three kinds must leave them
    // alone, since every refill rebuilds what the panel shows.
    for (auto c : { Case { 0, 1 }, Case { 1, 0 }, Case { 2, 0 }, Case { 3, 0 } })
    {
        SCOPED_TRACE (c.kind);
        const int a = p.audio.fills, s = p.snapshots.fills, r = p.presets.fills;
        // The counts are read with no message loop in between, so the listeners have to be called
        // directly from within this call.
        gain->sendStructureChanged (c.kind);
        EXPECT_EQ (p.audio.fills, a + c.extraFills);
        EXPECT_EQ (p.snapshots.fills, s + c.extraFills);
        EXPECT_EQ (p.presets.fills, r + c.extraFills);
    }
}

TEST_F (EditorPanelTest, GainControlsSetTheFollowedProcessorsGainsAndTypedValuesAreClamped)
{
    PanelRig rig;
    edPluginAudioRouting panel (rig.windows, *rig.dm);
    auto* gain = rig.load (rig.gain());
    ASSERT_NE (gain, nullptr);
    // Set before the plug-in is selected, so the panel must read the gain when it fills and cannot
    // rely on a later change notification.
    gain->setOutputGain (0.5f, false);
    rig.select (gain);

    EXPECT_DOUBLE_EQ (panel.getOutputGainSlider().getValue(), 0.5);
    EXPECT_EQ (panel.getOutputGainValueLabel().getText(), "-6.02dB");

    struct Case { const char* typed; float gain; const char* shown; };
    // The typed text becomes a gain, the gain is limited, and the label is rewritten from the
    // result. "20" would be 10.0, is held to 4.0 and shows as 12.04dB. "abc" follows that row on
    // purpose of order: its 1.0 differs from the 4.0 before it, so it must really have been set.
    for (auto c : { Case { "-6", 0.501f, "-6.00dB" }, Case { "20", 4.0f, "12.04dB" }, Case { "abc", 1.0f, "0.00dB" },
                    Case { "-100", 0.0f, "-oodB" }, Case { "0", 1.0f, "0.00dB" } })
    {
        SCOPED_TRACE (c.typed);
        // The synchronous notification runs the label's listeners before setText returns, so the
        // gain can be checked on the next line.
        panel.getInputGainValueLabel().setText (c.typed, juce::sendNotificationSync);
        EXPECT_NEAR (gain->getInputGain(), c.gain, 0.001f);
        EXPECT_EQ (panel.getInputGainValueLabel().getText(), c.shown);
    }

    // A gain changed elsewhere moves the slider.
    gain->setInputGain (2.0f, false);
    // Read without delivering messages: the change has to reach the slider directly.
    EXPECT_DOUBLE_EQ (panel.getInputGainSlider().getValue(), 2.0);

    // The slider's travel has 1.0 in its middle, and a double-click goes back there.
    auto& slider = panel.getInputGainSlider();
    // Needs a skewed slider, since a linear travel from 0 to 4 would have 2.0 in its middle.
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), 1.0, 1.0e-6);
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 1.0);
}

TEST_F (EditorPanelTest, AChainMembersPinsAreItsChainsWhileTheGainsAreItsOwn)
{
    PanelRig rig;
    edPluginAudioRouting panel (rig.windows, *rig.dm);
    auto* chain = rig.chains().createChain ("Keys");
    ASSERT_NE (chain, nullptr);
    auto* member = rig.loadIntoChain (rig.gain(), *chain);
    ASSERT_NE (member, nullptr);

    rig.select (member);
    // For a plug-in inside a chain the routing owner is the chain, so the pins and their
    // connections come from there.
    EXPECT_EQ (edPluginAudioRouting::getRoutingOwner (member), chain);

    auto& inputs = panel.getPatchView().getInputList();
    ASSERT_EQ (inputs.getNumPins(), chain->getTotalNumInputChannels());
    // Each pin has its own level meter while the panel works on the live graph.
    EXPECT_EQ (inputs.getNumPinMeters(), inputs.getNumPins());

    // Only the member's gain may move. The chain keeps 1.0, which shows that the sliders do not go
    // through the routing owner as the pins do.
    panel.getInputGainSlider().setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (member->getInputGain(), 0.25f);
    EXPECT_FLOAT_EQ (chain->getInputGain(), 1.0f);
}

TEST_F (EditorPanelTest, PinsFollowTheBusesAndTheirConnections)
{
    PanelRig rig;
    rig.openVirtualDevice ("Virtual Stereo", 2, 2, 0);
    edPluginAudioRouting panel (rig.windows, *rig.dm);
    auto* buses = rig.load (rig.buses());
    ASSERT_NE (buses, nullptr);
    rig.select (buses);

    // A new bus layout reaches the panel as channels changed and gives new pins.
    auto& inputs = panel.getPatchView().getInputList();
    // The main bus now has two channels, and together with the other input channels the panel gets
    // four pins in two groups.
    buses->setMainBusChannels (2, true);
    ASSERT_EQ (inputs.getNumPins(), 4);
    // Each pin is 12 pixels high and each bus is followed by a gap of 6, except the last: 48 + 12
    // - 6 = 54. The third pin therefore starts at 2 * 12 + 6 = 30.
    EXPECT_EQ (inputs.getContentHeight(), 12 * 4 + 6 * 2 - 6);
    EXPECT_EQ (inputs.getPinLabel (1)->getY(), 12);
    EXPECT_EQ (inputs.getPinLabel (2)->getY(), 30);     // 6 pixels between the buses
    EXPECT_TRUE (inputs.getPinLabel (0)->getText().startsWith ("01 - "));
    EXPECT_TRUE (inputs.getPinLabel (3)->getText().startsWith ("04 - "));

    // Live: a pin's menu choice patches the graph, and the texts follow the router.
    for (int ch = 0; ch < 4; ++ch)
        rig.router().disconnectInput (buses->getId(), ch, true);

    // The pin texts are refreshed by the router's change message, so they are stale until it has
    // been delivered.
    rig.deliver();
    EXPECT_EQ (inputs.getPinLabel (0)->getText(), "01 - Not Connected");

    juce::PopupMenu menu;
    RoutingMenus menus (rig.router());
    menus.fillAudioRoutingMenu (menu, buses->getId(), 0, RoutingMenus::Side::input, RoutingMenus::Offer::everything);
    // No menu opens here. The rig's menu answers just record the items, so that idAt can read
    // their ids.
    rig.menu.showMenu (menu);
    const int secondHardwareInput = rig.menu.idAt (2);     // after "Not Connected" and the first input
    // Guards the position used above: if the menu were ordered differently, the id would decode to
    // another node and the checks below would mean nothing.
    ASSERT_EQ (menus.decodeMenuItemId (secondHardwareInput).nodeId, 1u);

    // Applies the id as if the user had chosen it, for pin 0.
    inputs.applyMenuResult (0, secondHardwareInput);
    // The arguments are source node, source channel, destination node and destination channel:
    // channel 1 of node 1 now feeds channel 0 of the plug-in.
    EXPECT_TRUE (rig.router().isConnected (1, 1, buses->getId(), 0));
    rig.deliver();
    EXPECT_EQ (inputs.getPinLabel (0)->getText(), "01 - " + rig.router().getInputChannelLabel (1));

    inputs.applyMenuResult (0, RoutingMenus::notConnectedId);
    EXPECT_EQ (rig.router().countConnectionsTo (buses->getId(), 0), 0);

    // A click on a pin label opens the menu; dismissing it changes nothing.
    rig.menu.answer = 0;
    const int menusBefore = rig.menu.menus;
    // The modifiers are global state, so they are cleared to keep an earlier test from influencing
    // the click.
    juce::ModifierKeys::currentModifiers = {};
    const auto pos = inputs.getPinLabel (2)->getLocalBounds().getCentre().toFloat();
    // The event names the pin label as its component, and the position is relative to that label.
    // It is handed to the list directly, which has to find the pin from it.
    inputs.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                                                         juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                         inputs.getPinLabel (2), inputs.getPinLabel (2), juce::Time::getCurrentTime(),
                                                         pos, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (rig.menu.menus, menusBefore + 1);
    EXPECT_TRUE (rig.menu.items.contains ("Not Connected=-1"));
}

TEST_F (EditorPanelTest, InPatchModeAChoiceReplacesTheSourceAndShiftAddsOne)
{
    PanelRig rig;
    rig.openVirtualDevice ("Virtual Stereo", 2, 2, 0);
    auto* gain = rig.load (rig.gain());
    ASSERT_NE (gain, nullptr);

    PatchContainer patch;
    AudioPatchComponent view (*rig.dm);
    // Passing a patch container puts the view in patch mode: choices are stored in the container
    // and not made in the graph.
    view.setProcessor (gain, &patch);
    auto& inputs = view.getInputList();
    // Patch mode shows stored connections and no live signal, so there are no meters.
    EXPECT_EQ (inputs.getNumPinMeters(), 0);

    const RoutingMenus menus (rig.router());
    juce::PopupMenu menu;
    menus.fillAudioRoutingMenu (menu, gain->getId(), 0, RoutingMenus::Side::input, RoutingMenus::Offer::everything);
    rig.menu.showMenu (menu);
    // Position 0 is "Not Connected", so the first two hardware inputs are at 1 and 2.
    const int first = rig.menu.idAt (1);
    const int second = rig.menu.idAt (2);
    ASSERT_EQ (menus.decodeMenuItemId (first).nodeId, 1u);
    ASSERT_EQ (menus.decodeMenuItemId (second).channel, 1);

    juce::ModifierKeys::currentModifiers = {};
    inputs.applyMenuResult (0, first);
    // Without shift the second choice replaces the first, which leaves one source: channel 1 of
    // node 1.
    inputs.applyMenuResult (0, second);
    EXPECT_EQ (patch.countSources (gain->getId(), 0), 1);
    EXPECT_TRUE (patch.isConnected (1, 1, gain->getId(), 0));

    // Holding shift adds to the existing source, giving two. The modifier is global and is cleared
    // right after the call, so it cannot leak into later steps or tests.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    inputs.applyMenuResult (0, first);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (patch.countSources (gain->getId(), 0), 2);
    EXPECT_TRUE (inputs.getPinLabel (0)->getText().contains ("Summed from 2"));

    // An id of 0 is what a dismissed menu returns, and it must not be taken as a wish to
    // disconnect.
    inputs.applyMenuResult (0, 0);
    EXPECT_EQ (patch.countSources (gain->getId(), 0), 2);

    // The graph itself is untouched by patch mode.
    EXPECT_EQ (rig.router().countConnectionsTo (gain->getId(), 0) <= 1, true);
    // The graph may hold one connection to this input from loading the plug-in, so the checks
    // allow that one but not both of the sources chosen for the patch.
    EXPECT_FALSE (rig.router().isConnected (1, 1, gain->getId(), 0) && rig.router().isConnected (1, 0, gain->getId(), 0));
}

TEST_F (EditorPanelTest, RemovingTheFollowedChainLeavesNoPanelPointingAtIt)
{
    PanelRig rig;
    Panels p (rig);
    auto* chain = rig.chains().createChain ("Gone");
    ASSERT_NE (chain, nullptr);
    rig.select (chain);
    ASSERT_EQ (p.audio.getProcessor(), chain);

    rig.chains().removeChain (chain, false);
    // The panel is cleared by way of the message loop, so the test has to keep it running until
    // then.
    ASSERT_TRUE (pumpUntil ([&] { return ! p.audio.isEnabled(); }));
    EXPECT_EQ (p.audio.getProcessor(), nullptr);
    EXPECT_EQ (p.audio.getPatchView().getInputList().getNumPins(), 0);

    // After losing its chain the panel must still follow a new selection.
    auto* gain = rig.load (rig.gain());
    rig.select (gain);
    EXPECT_EQ (p.audio.getProcessor(), gain);
}

TEST_F (EditorPanelTest, AProcessorDeletedBeforeTheSelectionMessageIsLetGoWithoutBeingTouched)
{
    PanelRig rig;
    Panels p (rig);
    // Owned by the test and unknown to the chain manager, so reset() below decides the exact
    // moment of deletion and no removal notice precedes it.
    auto chain = std::make_unique<ProcessorChain> (nullptr, &rig.router(), 48000.0, 512);

    // Followed outside the selection, so that nothing else knows of it.
    p.audio.followProcessor (chain.get());
    p.snapshots.followProcessor (chain.get());
    ASSERT_EQ (p.audio.getProcessor(), chain.get());
    ASSERT_TRUE (p.audio.isEnabled());

    chain.reset();
    // No message has been delivered yet, so the panel's reference must turn null through the
    // deletion itself.
    EXPECT_EQ (p.audio.getProcessor(), nullptr);

    // A router change, the late selection message and the destructors touch nothing.
    rig.router().sendChangeMessage();
    rig.deliver();
    // The pins drawn for the deleted chain are still there, but with no processor to look up only
    // the bare number remains as text.
    EXPECT_EQ (p.audio.getPatchView().getInputList().getPinLabel (0)->getText(), "01");

    // Called by hand to stand for a selection message that arrives after the deletion. Nothing is
    // selected, so the panel goes blank and becomes disabled only now.
    p.audio.changeListenerCallback (&rig.windows.getPluginSelection());
    p.snapshots.changeListenerCallback (&rig.windows.getPluginSelection());
    EXPECT_FALSE (p.audio.isEnabled());
}

TEST_F (EditorPanelTest, PanelsDestroyedWhileFollowingLeaveNoListenerOrMeterBehind)
{
    PanelRig rig;
    auto* gain = rig.load (rig.gain());
    ASSERT_NE (gain, nullptr);
    // The rig may listen to the plug-in too, so the checks compare with this count and not with
    // zero.
    const int listenersBefore = gain->getNumProcessorListeners();

    {
        Panels p (rig);
        rig.select (gain);
        // One listener for each of the three panels, and all of them must be gone when the block
        // ends.
        EXPECT_EQ (gain->getNumProcessorListeners(), listenersBefore + 3);
    }

    EXPECT_EQ (gain->getNumProcessorListeners(), listenersBefore);

    // The audio thread may still feed levels: no meter of the panels is left there.
    gain->setInputLevel (0, 1.0f);
    gain->setOutputLevel (1, 1.0f);
}

TEST_F (EditorPanelTest, ProgramPanelListsTheProgramsAndADoubleClickSetsOne)
{
    PanelRig rig;
    PluginPresetComponent panel (rig.windows, *rig.dm);
    auto* gain = rig.load (rig.gain());
    ASSERT_NE (gain, nullptr);
    rig.select (gain);

    ASSERT_EQ (panel.getNumRows(), 4);
    // Calls the list's callback directly. Rows and programs both count from 0, so row 2 sets
    // program 2.
    panel.listBoxItemDoubleClicked (2, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                         &panel, &panel, juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ (gain->getCurrentProgram(), 2);

    // Row 9 lies beyond the four programs, so the double-click is ignored and program 2 stays
    // current.
    panel.listBoxItemDoubleClicked (9, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                         &panel, &panel, juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ (gain->getCurrentProgram(), 2);
}

#endif
