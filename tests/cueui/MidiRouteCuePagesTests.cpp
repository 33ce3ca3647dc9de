// The "Midi Routing" and "Key Zones & Filter" pages of a MIDI route cue on a real data
// module with loopback MIDI ports and chains: the capture, the routing and channel
// menus on the stored patch and channels, the recall flags on both pages, the key zone
// learning from every input, and the cue recalling what the pages stored.

#include "cueui/MidiCuePagesRig.h"

#include "cues/CueFactory.h"
#include "cues/CueRunning.h"
#include "cues/MidiRouteCue.h"
#include "cueui/CueEditorBase.h"
#include "cueui/MidiRouteEditor.h"
#include "cueui/MidiRouteKeyFilter.h"

#include <set>

using namespace MidiCuePagesRig;

namespace
{
    // Connections name a channel at both ends, and a MIDI connection uses this one for each.
    constexpr int midi = Router::midiChannel;

    // Reports just the candidates that feed the given node. A source outside the list goes
    // unnoticed, so the input steps also compare the patch's own count of sources.
    std::set<juce::uint32> sourcesOf (const PatchContainer& patch, juce::uint32 id,
                                      std::initializer_list<juce::uint32> candidates)
    {
        std::set<juce::uint32> found;

        for (auto c : candidates)
            if (patch.isConnected (c, midi, id, midi))
                found.insert (c);

        return found;
    }

    // The same search with the ends swapped: here the given node is the sender and the candidates
    // receive.
    std::set<juce::uint32> targetsOf (const PatchContainer& patch, juce::uint32 id,
                                      std::initializer_list<juce::uint32> candidates)
    {
        std::set<juce::uint32> found;

        for (auto c : candidates)
            if (patch.isConnected (id, midi, c, midi))
                found.insert (c);

        return found;
    }

    /** Opens the label's menu with a click and answers it, with the modifiers held. */
    void choose (MidiCueRig& rig, MidiRouteEditor& page, juce::Label& label, int itemId, juce::ModifierKeys mods = {})
    {
        // The answer has to be in place before the click, because the click is what opens the
        // menu.
        rig.menu.answer = itemId;
        juce::ModifierKeys::currentModifiers = mods;
        page.mouseDown (BarTestHelpers::mouseDownOn (label, {}));
        // The modifiers are global state in JUCE. Without this reset a held Shift or Ctrl would
        // carry over into the next click of the test.
        juce::ModifierKeys::currentModifiers = {};
        PanelRig::deliver();
    }

    // Picks the processor in the combo box, whose item ids are the processor ids. The synchronous
    // notification lets the page handle the choice before the call returns, and delivering the
    // messages then brings the labels up to date.
    void target (MidiRouteEditor& page, QvProcessorBase& processor)
    {
        page.getProcessorCombo().setSelectedId ((int) processor.getId(), juce::sendNotificationSync);
        PanelRig::deliver();
    }

    juce::ToggleButton& toggle (juce::Component& page, const char* name)  { return part<juce::ToggleButton> (page, name); }

    // Component names on the routing page. The key zone and filter page has toggles of its own
    // under the last two names.
    const char* const recallToggles[] = { "recallPatchBtn", "recallMuteBtn", "recallModBtn", "recallFilterBtn", "recallZonesBtn" };
}

TEST_F (MidiCuePageTest, ANewRouteCueOpensWithNoTargetDisabledRoutingAndEveryRecallOn)
{
    MidiCueRig rig;
    auto* chain = rig.chains().createChain ("Strings");
    ASSERT_NE (chain, nullptr);
    MidiRouteCue cue;
    MidiRouteEditor page (&cue, rig.dm.get());
    MidiRouteKeyFilter keysAndFilter (&cue, rig.dm.get());

    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    EXPECT_EQ (keysAndFilter.getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    // An id of 0 is the combo box's way of saying that nothing is selected, although the chain is
    // already on offer as its first item.
    EXPECT_EQ (page.getProcessorCombo().getSelectedId(), 0);
    EXPECT_EQ (page.getProcessorCombo().getItemText (0), "Strings");
    EXPECT_FALSE (page.getInputLabel().isEnabled());
    EXPECT_FALSE (page.getOutputLabel().isEnabled());
    EXPECT_EQ (page.getInputLabel().getText(), "Not Connected");
    EXPECT_EQ (page.getOutputLabel().getText(), "Not Connected");
    EXPECT_EQ (page.getChannelLabel().getText(), "All");

    for (auto* name : recallToggles)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (toggle (page, name).getToggleState());
    }

    EXPECT_TRUE (toggle (keysAndFilter, "recallFilterBtn").getToggleState());
    EXPECT_TRUE (toggle (keysAndFilter, "recallZonesBtn").getToggleState());
    // Compares addresses, not contents: the tabs work on the cue's own properties, so what they
    // edit is the cue itself and not a copy.
    EXPECT_EQ (page.getModifiersTab().getMidiProperties(), &cue.getMidiProperties());
    EXPECT_EQ (keysAndFilter.getKeyZoneTab().getMidiProperties(), &cue.getMidiProperties());
    EXPECT_EQ (keysAndFilter.getFilterTab().getMidiProperties(), &cue.getMidiProperties());
    EXPECT_EQ (keysAndFilter.getFilterTab().getX(), 300);
    // With its left edge at 300, the tab ends at 594, six pixels short of the page's width.
    EXPECT_EQ (keysAndFilter.getFilterTab().getWidth(), 294);
    EXPECT_EQ (page.getInputLabel().getWidth(), 360);

    // Without a target no label opens its menu, the channel one included.
    for (auto* label : { &page.getInputLabel(), &page.getOutputLabel(), &page.getChannelLabel() })
        page.mouseDown (BarTestHelpers::mouseDownOn (*label, {}));

    // The channel label reads "All" and, unlike the two routing labels, isn't checked for being
    // disabled, so the menu count is what shows that it stays shut.
    EXPECT_EQ (rig.menu.menus, 0);
}

TEST_F (MidiCuePageTest, ChoosingAProcessorCapturesItsMidiSettingsAndConnections)
{
    MidiCueRig rig;
    auto* chain = rig.chains().createChain ("Strings");
    ASSERT_NE (chain, nullptr);
    const auto id = chain->getId();
    auto& live = chain->getMidiProperties();
    // From here on the chain gets settings that differ from those of a new chain, so a value the
    // capture skipped would show up as a default in the checks below.
    chain->setMidiChannels ({ 3 });
    chain->setMidiMuted (true, false);
    live.setMidiThru (true);
    live.getModifiers().setEnabled (true, false, false);
    live.getModifiers().setTranspose (5, false, false);
    live.getFilterList().addEntry (MidiFilterEntry (MidiFilterEntry::controller, MidiFilterEntry::singleNumber, 0, 127, 7));
    live.getFilterList().setEnabled (true, false);
    live.getKeyZone().setEnabled (true, false);
    live.getKeyZone().setLowerNote (40, false);
    live.getKeyZone().setUpperNote (80, false);
    // These connections are made in the real router, one on each side of the chain. The capture
    // has to copy them into the cue's own patch.
    ASSERT_TRUE (rig.router().connectMidi (keysId, id, true, true));
    ASSERT_TRUE (rig.router().setConnection (id, synthOutId, midi, midi, true));

    MidiRouteCue cue;
    MidiRouteEditor page (&cue, rig.dm.get());
    MidiRouteKeyFilter keysAndFilter (&cue, rig.dm.get());
    // Both pages exist before the processor is chosen, so the second page also has to pick up a
    // capture that was started on the first.
    target (page, *chain);

    EXPECT_EQ (cue.getPluginId(), (int) id);
    // The reference is taken once and used again after the second capture, so a capture has to
    // refill this object and not replace it.
    auto& stored = cue.getMidiProperties();
    EXPECT_EQ (stored.getChannels(), juce::Array<int> ({ 3 }));
    EXPECT_TRUE (stored.isMute());
    EXPECT_TRUE (stored.isMidiThru());
    EXPECT_TRUE (stored.getModifiers().isEnabled());
    EXPECT_EQ (stored.getModifiers().getTranspose(), 5);
    EXPECT_EQ (stored.getFilterList().getNumEntries(), 1);
    EXPECT_EQ (stored.getKeyZone().getLowerNote(), 40);
    EXPECT_TRUE (cue.isMidiConnected (keysId, id));
    EXPECT_TRUE (cue.isMidiConnected (id, synthOutId));

    EXPECT_TRUE (page.getInputLabel().isEnabled());
    EXPECT_EQ (page.getInputLabel().getText(), "Keys");
    EXPECT_EQ (page.getOutputLabel().getText(), "Synth Out");
    // The label shows the channel number as a musician counts it, 1 to 16, the same number that
    // was given to setMidiChannels().
    EXPECT_EQ (page.getChannelLabel().getText(), "3");
    EXPECT_TRUE (part<juce::TextButton> (page, "midiMuteButton").getToggleState());
    EXPECT_TRUE (toggle (page, "midiThruCheck").getToggleState());
    // The tab is open at this height because the captured modifiers are enabled.
    EXPECT_EQ (page.getModifiersTab().getHeight(), 80);
    EXPECT_EQ (keysAndFilter.getFilterTab().getSummaryLabel().getText(), "Filter has 1 Items");
    // Note 40 is 3 * 12 + 4, which is E in octave 2 when note 60 is C4. Note 80 is 6 * 12 + 8,
    // which is G sharp in octave 5.
    EXPECT_EQ (keysAndFilter.getKeyZoneTab().getZoneLabel().getText(), "E2 - G#5");

    // "Get Current Settings" captures again; edits of the stored copy leave the chain alone.
    chain->setMidiChannels ({ 7 });
    // Both changes are made on the live side alone. The click on the button below is what carries
    // them into the cue.
    rig.router().disconnectMidiInput (id, true);
    click (part<juce::TextButton> (page, "btnGetSettings"));
    EXPECT_EQ (stored.getChannels(), juce::Array<int> ({ 7 }));
    EXPECT_FALSE (cue.isMidiConnected (keysId, id));
    EXPECT_EQ (page.getInputLabel().getText(), "Not Connected");

    choose (rig, page, page.getChannelLabel(), 9);
    EXPECT_EQ (stored.getChannels(), juce::Array<int> ({ 9 }));
    // The cue now holds channel 9 and the chain still 7. A choice on the page reaches the chain
    // when the cue is fired.
    EXPECT_EQ (live.getChannels(), juce::Array<int> ({ 7 }));
}

TEST_F (MidiCuePageTest, InputAndOutputMenusReplaceWithNoneOrOnePeerAndToggleOtherwise)
{
    MidiCueRig rig;
    auto* chain = rig.chains().createChain ("Strings");
    auto* other = rig.chains().createChain ("Brass");
    ASSERT_TRUE (chain != nullptr && other != nullptr);
    const auto id = chain->getId();
    const auto otherId = other->getId();
    // Processors appear in the menus under an id made by RoutingMenus, while the devices use their
    // node ids as they are. The patch itself knows the chain by otherId, so the steps below need
    // both.
    const auto otherItem = RoutingMenus::midiMenuItemId (otherId);

    MidiRouteCue cue;
    MidiRouteEditor page (&cue, rig.dm.get());
    target (page, *chain);
    auto& patch = cue.getMidiPatch();

    // The menus: "Not Connected", the enabled devices, the other processors.
    choose (rig, page, page.getInputLabel(), 0);
    // "Not Connected" has the id -1 because 0 already stands for a dismissed menu. The target
    // chain isn't offered as its own source.
    EXPECT_EQ (rig.menu.items, list ({ "Not Connected=-1", "Keys=10", "Pads=11",
                                       "Brass MIDI Output =" + juce::String (otherItem) }));
    choose (rig, page, page.getOutputLabel(), 0);
    EXPECT_EQ (rig.menu.items, list ({ "Not Connected=-1", "Synth Out=64",
                                       "Brass MIDI Input =" + juce::String (otherItem) }));
    // Section headers are read from a menu built directly, without opening it by a click.
    EXPECT_EQ (headersOf (page.createMenuFor (page.getInputLabel())), list ({ "Other Plugins" }));
    EXPECT_EQ (headersOf (page.createMenuFor (page.getOutputLabel())), list ({ "Other Plugins" }));

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    // The peers are the whole set expected after the step, not the change it makes.
    struct Step { int item; juce::ModifierKeys mods; std::set<juce::uint32> peers; juce::String text; };

    // Each step builds on the result of the one before. With no source or one, a plain choice
    // replaces the set; with two it toggles the chosen one. Shift and Ctrl toggle whatever the
    // count. The last step dismisses the menu and has to leave the empty set as it is.
    const Step inputSteps[] = {
        { (int) keysId, {}, { keysId }, "Keys" },
        { (int) padsId, {}, { padsId }, "Pads" },                                    // one source: replaced
        { (int) keysId, shift, { keysId, padsId }, "Summed from 2 sources" },         // Shift adds
        { (int) padsId, {}, { keysId }, "Keys" },                                     // two sources: a plain choice toggles
        { (int) keysId, ctrl, {}, "Not Connected" },                                  // Ctrl on a ticked one removes it
        { otherItem, {}, { otherId }, "Brass MIDI Out" },
        { (int) keysId, ctrl, { keysId, otherId }, "Summed from 2 sources" },
        { RoutingMenus::notConnectedId, {}, {}, "Not Connected" },                    // every source goes
        { 0, {}, {}, "Not Connected" },
    };

    for (auto& s : inputSteps)
    {
        SCOPED_TRACE ("input " + juce::String (s.item) + " " + juce::String (s.mods.getRawFlags()));
        choose (rig, page, page.getInputLabel(), s.item, s.mods);
        EXPECT_EQ (sourcesOf (patch, id, { keysId, padsId, otherId }), s.peers);
        // The count rules out a source that isn't among the three candidates above.
        EXPECT_EQ (patch.countSources (id, midi), (int) s.peers.size());
        EXPECT_EQ (page.getInputLabel().getText(), s.text);
    }

    // The same rules for targets. In the fourth step two targets are connected, so a plain choice
    // of "Brass" takes it away and leaves "Synth Out". Shift then removes that last one, and on
    // the empty side it adds "Brass" again.
    const Step outputSteps[] = {
        { (int) synthOutId, {}, { synthOutId }, "Synth Out" },
        { otherItem, {}, { otherId }, "Brass MIDI In" },
        { (int) synthOutId, ctrl, { synthOutId, otherId }, "Split to 2 targets" },
        { otherItem, {}, { synthOutId }, "Synth Out" },
        { (int) synthOutId, shift, {}, "Not Connected" },
        { otherItem, shift, { otherId }, "Brass MIDI In" },
        { RoutingMenus::notConnectedId, {}, {}, "Not Connected" },
    };

    for (auto& s : outputSteps)
    {
        SCOPED_TRACE ("output " + juce::String (s.item) + " " + juce::String (s.mods.getRawFlags()));
        choose (rig, page, page.getOutputLabel(), s.item, s.mods);
        // The peers are node ids here, although the choice was made with a menu item id; the page
        // translates between the two.
        EXPECT_EQ (targetsOf (patch, id, { synthOutId, otherId }), s.peers);
        EXPECT_EQ (page.getOutputLabel().getText(), s.text);
    }

    // Only the stored patch changed.
    EXPECT_EQ (rig.router().countConnectionsTo (id, midi), 0);
    // The real router is untouched on both sides after all the steps, since the cue was never
    // fired.
    EXPECT_EQ (rig.router().countConnectionsFrom (id, midi), 0);
}

TEST_F (MidiCuePageTest, TheChannelMenuKeepsOneChannelUnlessShiftOrCtrlAdds)
{
    MidiCueRig rig;
    auto* chain = rig.chains().createChain ("Strings");
    ASSERT_NE (chain, nullptr);
    MidiRouteCue cue;
    MidiRouteEditor page (&cue, rig.dm.get());
    // A target is needed first, as the channel label opens no menu without one.
    target (page, *chain);
    auto& channel = page.getChannelLabel();

    choose (rig, page, channel, 0);
    // "All" comes first and the sixteen channels follow, so each channel's index in the menu
    // equals its number. The id of "All", 99, lies outside 1 to 16.
    EXPECT_EQ (rig.menu.items.size(), 17);
    EXPECT_EQ (rig.menu.items[0], "All=99");
    EXPECT_EQ (rig.menu.items[16], "16=16");

    struct Step { int item; juce::ModifierKeys mods; juce::Array<int> channels; };
    // The steps build on each other. An added channel goes to the end, so 9 and then 5 stay in
    // that order instead of being sorted. "All" is stored as an empty list, and adding 3 to that
    // gives just channel 3. The final 0 is a dismissed menu and keeps it.
    const Step steps[] = {
        { 5, {}, { 5 } },
        { 9, {}, { 9 } },
        { 5, juce::ModifierKeys::shiftModifier, { 9, 5 } },
        { MidiProperties::allChannels, {}, {} },
        { 3, juce::ModifierKeys::ctrlModifier, { 3 } },
        { 0, {}, { 3 } },
    };

    for (auto& s : steps)
    {
        SCOPED_TRACE (s.item);
        choose (rig, page, channel, s.item, s.mods);
        EXPECT_EQ (cue.getMidiProperties().getChannels(), s.channels);
        // Compared with the cue's own text, so the label is checked for several channels too
        // without spelling out the format here.
        EXPECT_EQ (channel.getText(), cue.getMidiProperties().getChannelText());
    }

    choose (rig, page, channel, MidiProperties::allChannels);
    EXPECT_EQ (channel.getText(), "All");
    // For the chain an empty list still means all channels: nothing chosen on the page has reached
    // it.
    EXPECT_TRUE (chain->getMidiProperties().getChannels().isEmpty());
}

TEST_F (MidiCuePageTest, MuteFlipsTheStoredMuteAndThruFollowsItsToggle)
{
    MidiCueRig rig;
    MidiRouteCue cue;
    MidiRouteEditor page (&cue, rig.dm.get());
    // No processor is chosen in this test. Mute and thru are stored in the cue, so they work
    // without a target.
    auto& mute = part<juce::TextButton> (page, "midiMuteButton");
    EXPECT_EQ (mute.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffff097a));

    // A new cue isn't muted, so the first click mutes. The stored value and the look of the button
    // are compared after each click, so neither can drift from the other.
    for (bool expected : { true, false, true })
    {
        click (mute);
        EXPECT_EQ (cue.getMidiProperties().isMute(), expected);
        EXPECT_EQ (mute.getToggleState(), expected);
    }

    auto& thru = toggle (page, "midiThruCheck");
    click (thru);
    EXPECT_TRUE (cue.getMidiProperties().isMidiThru());
    click (thru);
    EXPECT_FALSE (cue.getMidiProperties().isMidiThru());
}

TEST_F (MidiCuePageTest, RecallTogglesShowOnBothPagesAfterTheCuesChangeMessage)
{
    MidiCueRig rig;
    MidiRouteCue cue;
    // The editor is given just the cue and builds the two pages itself, plus a general "Cue" tab.
    CueEditorBase editor (&cue, rig.dm.get());
    ASSERT_EQ (editor.getNumTabs(), 3);
    EXPECT_EQ (editor.getTabNames(), list ({ "Midi Routing", "Key Zones & Filter", "Cue" }));
    // The casts also check the order of the tabs: a page in the wrong place gives null and stops
    // the test.
    auto* routing = dynamic_cast<MidiRouteEditor*> (editor.getTabContentComponent (0));
    auto* keysAndFilter = dynamic_cast<MidiRouteKeyFilter*> (editor.getTabContentComponent (1));
    ASSERT_TRUE (routing != nullptr && keysAndFilter != nullptr);

    click (toggle (*routing, "recallFilterBtn"));
    EXPECT_FALSE (cue.getRecallFilters());
    // The toggle clicked is on the routing page and the one read is on the other page, so the new
    // state has to travel through the cue to get here.
    EXPECT_FALSE (toggle (*keysAndFilter, "recallFilterBtn").getToggleState());

    click (toggle (*keysAndFilter, "recallZonesBtn"));
    EXPECT_FALSE (cue.getRecallZones());
    EXPECT_FALSE (toggle (*routing, "recallZonesBtn").getToggleState());

    // The way back is tested from the opposite page, which turns on again what the routing page
    // had turned off.
    click (toggle (*keysAndFilter, "recallFilterBtn"));
    EXPECT_TRUE (cue.getRecallFilters());
    EXPECT_TRUE (toggle (*routing, "recallFilterBtn").getToggleState());

    // These three flags are checked on the cue alone. The filter flag, on again since the last
    // click, must not be affected by them.
    click (toggle (*routing, "recallPatchBtn"));
    click (toggle (*routing, "recallModBtn"));
    click (toggle (*routing, "recallMuteBtn"));
    EXPECT_FALSE (cue.getRecallPatch());
    EXPECT_FALSE (cue.getRecallModifiers());
    EXPECT_FALSE (cue.getRecallMute());
    EXPECT_TRUE (cue.getRecallFilters());

    // A stored-properties edit on one page shows on the other.
    click (keysAndFilter->getFilterTab().getOnOffButton());
    EXPECT_TRUE (cue.getMidiProperties().getFilterList().isEnabled());
    click (routing->getModifiersTab().getOnOffButton());
    EXPECT_TRUE (cue.getMidiProperties().getModifiers().isEnabled());
    // Each tab was opened by its own button, and both end up at the same height as a tab whose
    // settings were captured enabled.
    EXPECT_EQ (routing->getModifiersTab().getHeight(), 80);
    EXPECT_EQ (keysAndFilter->getFilterTab().getHeight(), 80);
}

TEST_F (MidiCuePageTest, TheKeyZoneOnTheCuePageLearnsFromEveryInput)
{
    MidiCueRig rig;
    auto* chain = rig.chains().createChain ("Strings");
    ASSERT_NE (chain, nullptr);
    MidiRouteCue cue;
    // There is no routing page here to choose the target on, so the cue is given its processor
    // directly.
    cue.setProcessor (chain);
    MidiRouteKeyFilter page (&cue, rig.dm.get());
    auto& tab = page.getKeyZoneTab();
    // This is the cue's zone. The chain has a zone of its own, which the last two checks compare.
    auto& zone = cue.getMidiProperties().getKeyZone();

    // "Pads" reaches no processor: the stored zone hears it all the same.
    click (tab.getLowerButton());
    // The caption shows that the tab is now waiting for a note.
    EXPECT_EQ (tab.getLowerButton().getButtonText(), "Listening..");
    rig.play ("Pads", juce::MidiMessage::midiClock());
    rig.play ("Pads", juce::MidiMessage::controllerEvent (1, 7, 1));
    // A fixed wait, because there is no event to wait for when nothing should happen. Neither the
    // clock nor the controller may count as a note, so the lower limit stays 0.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (zone.getLowerNote(), 0);

    rig.play ("Pads", juce::MidiMessage::noteOn (4, 45, (juce::uint8) 90));
    // Input arrives asynchronously, so the test pumps messages until the note is stored. Note 45
    // came on channel 4 and the next one comes on channel 1: the channel makes no difference to
    // the learning.
    ASSERT_TRUE (pumpUntil ([&] { return zone.getLowerNote() == 45; }));
    PanelRig::deliver();
    EXPECT_EQ (tab.getLowerButton().getButtonText(), "Set Lower");

    click (tab.getUpperButton());
    rig.play ("Keys", juce::MidiMessage::noteOn (1, 72, (juce::uint8) 90));
    ASSERT_TRUE (pumpUntil ([&] { return zone.getUpperNote() == 72; }));
    PanelRig::deliver();
    // Note 45 is 3 * 12 + 9, an A in octave 2, and 72 is 6 * 12, the C in octave 5.
    EXPECT_EQ (tab.getZoneLabel().getText(), "A2 - C5");
    EXPECT_EQ (chain->getMidiProperties().getKeyZone().getLowerNote(), 0);
    // The chain keeps the full range of 0 to 127, as learning changed the cue's zone alone.
    EXPECT_EQ (chain->getMidiProperties().getKeyZone().getUpperNote(), 127);
}

TEST_F (MidiCuePageTest, TheFiredCueRecallsWhatThePagesStored)
{
    MidiCueRig rig;
    auto* chain = rig.chains().createChain ("Strings");
    ASSERT_NE (chain, nullptr);
    const auto id = chain->getId();
    MidiRouteCue cue;
    MidiRouteEditor routing (&cue, rig.dm.get());
    MidiRouteKeyFilter keysAndFilter (&cue, rig.dm.get());
    // This has to come before the choices below: without a target the labels open no menu. It also
    // captures the chain's settings, so each later choice is a change to that capture.
    target (routing, *chain);

    choose (rig, routing, routing.getInputLabel(), (int) padsId);
    choose (rig, routing, routing.getOutputLabel(), (int) synthOutId);
    choose (rig, routing, routing.getChannelLabel(), 9);
    // Modifiers and key zone start disabled, so one click on each button enables them.
    click (routing.getModifiersTab().getOnOffButton());
    click (keysAndFilter.getKeyZoneTab().getOnOffButton());

    EXPECT_EQ (CueRunning::fireAndRun (cue, rig.dm.get()), 1);
    // These checks ask the real router, where the tests of the menus looked at the patch stored in
    // the cue. Firing is what copies the one to the other.
    EXPECT_TRUE (rig.router().isConnected (padsId, midi, id, midi));
    EXPECT_TRUE (rig.router().isConnected (id, midi, synthOutId, midi));
    EXPECT_EQ (chain->getMidiProperties().getChannels(), juce::Array<int> ({ 9 }));
    EXPECT_TRUE (chain->getMidiProperties().getModifiers().isEnabled());
    EXPECT_TRUE (chain->getMidiProperties().getKeyZone().isEnabled());
}

#if CORVANE_HAVE_TEST_PLUGINS
TEST_F (MidiCuePageTest, ASideTheProcessorLacksReadsNotSupportedAndOpensNoMenu)
{
    MidiCueRig rig;
    // The effect has no MIDI side at all and the instrument has both, which gives the two extremes
    // for the labels.
    auto* effect = rig.load (rig.gain());
    auto* instrument = rig.load (rig.midi());
    ASSERT_TRUE (effect != nullptr && instrument != nullptr);
    MidiRouteCue cue;
    MidiRouteEditor page (&cue, rig.dm.get());

    struct Case { QvProcessorBase* processor; const char* name; bool supported; };
    // The effect comes first, so the second case also proves that labels which were disabled
    // become usable again with another target.
    for (auto c : { Case { effect, "effect", false }, Case { instrument, "MIDI plug-in", true } })
    {
        SCOPED_TRACE (c.name);
        target (page, *c.processor);
        // The target is stored even when it can't be routed; just the labels are disabled.
        EXPECT_EQ (cue.getPluginId(), (int) c.processor->getId());
        EXPECT_EQ (page.getInputLabel().isEnabled(), c.supported);
        EXPECT_EQ (page.getOutputLabel().isEnabled(), c.supported);
        EXPECT_EQ (page.getInputLabel().getText(), c.supported ? "Not Connected" : "Not supported");
        EXPECT_EQ (page.getOutputLabel().getText(), c.supported ? "Not Connected" : "Not supported");
    }

    target (page, *effect);
    // The counter runs for the whole life of the rig, so the checks compare it with its value at
    // this point.
    const int menus = rig.menu.menus;
    page.mouseDown (BarTestHelpers::mouseDownOn (page.getInputLabel(), {}));
    page.mouseDown (BarTestHelpers::mouseDownOn (page.getOutputLabel(), {}));
    EXPECT_EQ (rig.menu.menus, menus);

    // The channel menu still opens.
    page.mouseDown (BarTestHelpers::mouseDownOn (page.getChannelLabel(), {}));
    // Choosing channels needs a target but no MIDI input or output on it.
    EXPECT_EQ (rig.menu.menus, menus + 1);
}
#endif

TEST_F (MidiCuePageTest, ADeletedRouteCueLeavesBothPagesInert)
{
    MidiCueRig rig;
    auto* chain = rig.chains().createChain ("Strings");
    ASSERT_NE (chain, nullptr);
    // Held by pointer so that it can be destroyed while the two pages that were built on it are
    // still alive.
    auto cue = std::make_unique<MidiRouteCue>();
    cue->setProcessor (chain);
    MidiRouteEditor routing (cue.get(), rig.dm.get());
    MidiRouteKeyFilter keysAndFilter (cue.get(), rig.dm.get());
    PanelRig::deliver();
    // Leaves the key zone learning, so that the note played further down arrives when its cue is
    // already gone.
    click (keysAndFilter.getKeyZoneTab().getLowerButton());

    // The pages were given a plain pointer, so from here on each of them has to notice by itself
    // that the cue no longer exists.
    cue.reset();

    // Clicks on the tabs, the toggles and the labels find no cue.
    click (routing.getModifiersTab().getOnOffButton());
    click (keysAndFilter.getFilterTab().getOnOffButton());
    click (keysAndFilter.getKeyZoneTab().getOnOffButton());
    click (keysAndFilter.getKeyZoneTab().getClearButton());
    click (toggle (keysAndFilter, "recallFilterBtn"));

    for (auto* name : recallToggles)
        click (toggle (routing, name));

    click (part<juce::TextButton> (routing, "midiMuteButton"));
    click (part<juce::TextButton> (routing, "btnGetSettings"));
    rig.play ("Keys", juce::MidiMessage::noteOn (1, 50, (juce::uint8) 1));
    // Gives the played note time to travel through the message loop to the tab that was listening.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);

    for (auto* label : { &routing.getInputLabel(), &routing.getOutputLabel(), &routing.getChannelLabel() })
        routing.mouseDown (BarTestHelpers::mouseDownOn (*label, {}));

    // A refresh asked for from outside must cope with the missing cue just as the clicks do.
    routing.updateFromCue();
    keysAndFilter.updateFromCue();
    EXPECT_EQ (rig.menu.menus, 0);
    EXPECT_EQ (routing.getModifiersTab().getMidiProperties(), nullptr);
    EXPECT_EQ (keysAndFilter.getKeyZoneTab().getMidiProperties(), nullptr);
    EXPECT_EQ (keysAndFilter.getFilterTab().getMidiProperties(), nullptr);
    // Dashes mean that there is no cue, as opposed to "Not Connected", which describes a cue
    // without a connection.
    EXPECT_EQ (routing.getInputLabel().getText(), "--");
    // Note 50 was played while the tab was listening, and it must not end up in the chain's zone
    // either.
    EXPECT_EQ (chain->getMidiProperties().getKeyZone().getLowerNote(), 0);
}
