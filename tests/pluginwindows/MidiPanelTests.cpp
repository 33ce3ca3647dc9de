// The "MIDI" dock panel and its tabs on a real data module and the test plug-ins:
// routing texts and menus, channels, thru, the filter editor, the key zone learning
// from notes played into the loopback MIDI ports, and the modifiers.

#include "pluginwindows/EditorPanelRig.h"

#include "ui/RoutingMenus.h"

#include "engine/LoopbackMidiPortLayer.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDevice.h"
#include "engine/MidiPortLayer.h"
#include "pluginwindows/edPluginMidiRouting.h"
#include "pluginwindows/MidiFilterEditor.h"
#include "ui/MeterUpdater.h"

#include <thread>

using namespace EditorPanelRig;

namespace
{
    // Extends the panel rig with two loopback inputs and one MIDI output. The ids chosen here (10
    // for "Keys", 11 for "Pads", 64 for "Synth Out") are the numbers the tests expect in menu
    // lines and pass to the router, so changing one here means changing it there too.
    struct MidiRig : PanelRig
    {
        MidiRig()
        {
            ports.addPort ("Keys");
            ports.addPort ("Pads");
            // The layer is installed by address and before the devices are added, so the handler
            // already has the loopback ports in place when the devices are created.
            MidiPortLayer::install (&ports);

            auto& handler = core().getMidiHandler();
            // Starts from an empty handler, so that the ids and device lines the tests look for
            // come from the three devices added below.
            handler.removeAllInputDevices();
            handler.removeAllOutputDevices();
            keys = handler.addInputDevice (0, 10, "Keys", true);
            pads = handler.addInputDevice (1, 11, "Pads", true);
            synthOut = (juce::uint32) handler.addOutputDevice (0, 64, "Synth Out", true)->getId();
            deliver();
        }

        ~MidiRig()
        {
            // Teardown order matters: the devices go first, then the layer is uninstalled, and
            // only after this body does the member `ports` die. Otherwise the installed pointer
            // would outlive the object it points to.
            core().getMidiHandler().removeAllInputDevices();
            core().getMidiHandler().removeAllOutputDevices();
            MidiPortLayer::install (nullptr);
        }

        LoopbackMidiPortLayer ports;
        MidiInputDevice* keys = nullptr;
        MidiInputDevice* pads = nullptr;
        juce::uint32 synthOut = 0;
    };

    struct MidiPanelTest : SettingsFolderTest
    {
        // The rig is declared before the panel because the panel is built from the rig's windows,
        // data module and router. Members are destroyed in reverse order, so the panel goes first.
        MidiRig rig;
        edPluginMidiRouting panel { rig.windows, *rig.dm, rig.router() };

        /** Chooses the item in the label's menu as a click would, with the modifiers held. */
        void choose (juce::Label& label, int itemId, juce::ModifierKeys mods = {})
        {
            // The modifier state is a JUCE global. It is set just for the one call and cleared
            // before messages are delivered, so a shift held for this choice cannot turn a later
            // plain choice into an adding one. No menu is opened: the item id is applied directly,
            // which also lets a test pass 0.
            juce::ModifierKeys::currentModifiers = mods;
            panel.applyMenuResult (label, itemId);
            juce::ModifierKeys::currentModifiers = {};
            rig.deliver();
        }

        /** A click is delivered as a message: this one is handled before returning. */
        static void click (juce::Button& button)
        {
            button.triggerClick();
            PanelRig::deliver();
        }

        // Hands the label's menu to the rig's menu object instead of the screen and returns the
        // lines it recorded. A line reads as text, an equals sign and the item id, for example
        // "Keys=10".
        juce::StringArray menuOf (juce::Label& label)
        {
            rig.menu.showMenu (panel.createMenuFor (label));
            return rig.menu.items;
        }
    };

    // Counts change messages and notes whether an all-notes-off request was pending at the moment
    // a message arrived, which a check made after delivery could not tell. JUCE merges change
    // messages that are still waiting, so several edits may count as one. The properties must
    // outlive the recorder, whose destructor unregisters from them.
    struct ChangeRecorder : juce::ChangeListener
    {
        explicit ChangeRecorder (MidiProperties& p) : properties (p)    { properties.addChangeListener (this); }
        ~ChangeRecorder() override                                      { properties.removeChangeListener (this); }

        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            ++changes;
            // Reads the flag without the take call, which the tests use to consume the request.
            notesOffArmedAtChange = properties.isAllNotesOffRequested();
        }

        MidiProperties& properties;
        int changes = 0;
        bool notesOffArmedAtChange = false;
    };
}

TEST (MidiKeyZoneTab, NoteNamesUseSharpsAndMiddleCAsC4)
{
    struct Case { int note; const char* name; };
    // Twelve notes make an octave and note 0 lies in octave -1. So 60 / 12 = 5 gives C4, 40 = 3 *
    // 12 + 4 gives E2, and the top note 127 = 10 * 12 + 7 gives G9.
    for (auto c : { Case { 0, "C-1" }, Case { 60, "C4" }, Case { 61, "C#4" }, Case { 127, "G9" }, Case { 40, "E2" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (MidiKeyZoneTab::getNoteName (c.note), c.name);
    }
}

TEST (MidiFilterTab, SummaryTexts)
{
    // Zero has a sentence of its own, while the counts 1 and 12 share one pattern.
    EXPECT_EQ (MidiFilterTab::getSummary (0), "Filter is empty");
    EXPECT_EQ (MidiFilterTab::getSummary (1), "Filter has 1 Items");
    EXPECT_EQ (MidiFilterTab::getSummary (12), "Filter has 12 Items");
}

TEST_F (MidiPanelTest, WithoutAProcessorEveryTextIsADashAndThePanelIsDisabled)
{
    // Nothing has been selected in the rig yet, so the panel is in the state it was constructed
    // in.
    EXPECT_FALSE (panel.isEnabled());
    EXPECT_EQ (panel.getInputLabel().getText(), "--");
    EXPECT_EQ (panel.getOutputLabel().getText(), "--");
    EXPECT_EQ (panel.getChannelLabel().getText(), "--");
    // The same height is expected later with a processor shown, so binding does not resize the
    // panel.
    EXPECT_EQ (panel.getHeight(), 362);
    EXPECT_EQ (panel.getModifiersTab().getMidiProperties(), nullptr);
}

// The filter editor and the channel menu edit a processor's lists while an audio
// thread filters its MIDI: a controller 7 entry that stays in the list must always
// hold, and nothing else may trip the thread sanitizer.
TEST_F (MidiPanelTest, StressEditorEditsWhileTheAudioThreadFilters)
{
    // A processor chain is enough here and needs no test plug-in, so this test also runs in builds
    // without them.
    auto* chain = rig.chains().createChain ("Busy");
    ASSERT_NE (chain, nullptr);
    rig.select (chain);
    auto& properties = chain->getMidiProperties();
    // The last argument is the controller number, read back as msgNumber at the end. This entry
    // sits at index 0, and the edits below are arranged so that they leave it alone.
    properties.getFilterList().addEntry (MidiFilterEntry (MidiFilterEntry::controller, MidiFilterEntry::singleNumber, 0, 127, 7));
    properties.getFilterList().setEnabled (true, false);

    // These two flags are what the threads use to talk to each other: the test thread sets `done`,
    // the audio thread sets `leaked`. The expectation on `leaked` is made on the test thread after
    // the join.
    std::atomic<bool> done { false }, leaked { false };

    std::thread audio ([&]
    {
        juce::MidiBuffer buffer;
        // Reserves room up front, so adding the two short events need not allocate inside the
        // loop.
        buffer.ensureSize (1024);

        while (! done)
        {
            // The buffer is refilled on each pass because processMidi works on it in place: what
            // it left behind is the result to inspect, not fresh input.
            buffer.clear();
            buffer.addEvent (juce::MidiMessage::controllerEvent (1, 7, 1), 0);
            buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 1);
            properties.processMidi (buffer);

            // Masking with 0xf0 drops the channel from the status byte, so 0xb0 matches a
            // controller message on whichever channel it carries. A controller 7 message still in
            // the buffer means that the filter missed it during an edit.
            for (const auto m : buffer)
                if (m.numBytes == 3 && (m.data[0] & 0xf0) == 0xb0 && m.data[1] == 7)
                    leaked = true;

            // Channel 0 means all channels to JUCE's keyboard state, so a key noted as down in
            // this pass is not held into the next one.
            properties.getKeyboardState().allNotesOff (0);
        }
    });

    MidiFilterEditor editor;
    editor.setFilterList (&properties.getFilterList());

    for (int i = 0; i < 400; ++i)
    {
        // Adding an entry also selects it, so the slider change below lands in the new entry and
        // not in the controller 7 entry at row 0.
        editor.addEntry();
        editor.getNumberSlider().setValue (i % 128, juce::sendNotificationSync);

        // Keeps the list short while exercising removal. It starts with one entry, reaches five in
        // the fourth pass and drops to four, then swings between four and five. Row 2 is removed,
        // so row 0 stays.
        if (properties.getFilterList().getNumEntries() > 4)
        {
            editor.getList().selectRow (2);
            click (editor.getRemoveButton());
        }

        // Alternates between channels 1 and 2. Passes 0, 3, 6 and so on make a plain choice, which
        // starts the channel list over; the others hold shift. The call also delivers pending
        // messages while the audio thread is running.
        choose (panel.getChannelLabel(), 1 + i % 2, i % 3 == 0 ? juce::ModifierKeys() : juce::ModifierKeys::shiftModifier);
    }

    // Must come before the join, since the audio thread leaves its loop only on this flag.
    done = true;
    audio.join();
    EXPECT_FALSE (leaked.load());
    EXPECT_EQ (properties.getFilterList().getEntry (0)->msgNumber.load(), 7);
}

TEST_F (MidiPanelTest, RemovingTheFollowedChainLeavesThePanelAndItsTabsUnbound)
{
    auto* chain = rig.chains().createChain ("Gone");
    ASSERT_NE (chain, nullptr);
    rig.select (chain);
    ASSERT_EQ (panel.getKeyZoneTab().getMidiProperties(), &chain->getMidiProperties());
    // The weak reference turns null once the chain object is really destroyed. From the removal
    // on, the raw pointer must not be used.
    juce::WeakReference<QvProcessorBase> gone (chain);

    rig.chains().removeChain (chain, false);
    // Waits for two things that may happen after removeChain returns: the deletion of the chain
    // and the panel noticing it. Checking straight away would depend on their timing.
    ASSERT_TRUE (pumpUntil ([&] { return gone == nullptr && ! panel.isEnabled(); }));
    EXPECT_EQ (panel.getProcessor(), nullptr);
    EXPECT_EQ (panel.getModifiersTab().getMidiProperties(), nullptr);
    EXPECT_EQ (panel.getKeyZoneTab().getMidiProperties(), nullptr);
    EXPECT_EQ (panel.getFilterTab().getMidiProperties(), nullptr);
    EXPECT_EQ (panel.getInputLabel().getText(), "--");
    EXPECT_EQ (panel.getChannelLabel().getText(), "--");
}

// Tabs bound to a processor that is deleted under them, before anyone tells them,
// read as unbound: a learn that was running shows as ended and no click does anything.
TEST_F (MidiPanelTest, TabsWhoseProcessorWasDeletedAreInert)
{
    // Counts dialog requests and answers each with 0, so a click that still tries to open the
    // editor shows up as a count above zero.
    struct DialogCounter : PanelPrompts
    {
        int runDialog (juce::Component&, const juce::String&) override  { return ++runs, 0; }
        int runs = 0;
    } dialogs;

    rig.dm->setUserPrompts (&dialogs);
    // The test owns this chain itself instead of creating it through the rig's chains, so it can
    // be destroyed without the removal path that the previous test goes through.
    auto chain = std::make_unique<ProcessorChain> (nullptr, &rig.router(), 48000.0, 512);
    MidiKeyZoneTab zoneTab;
    MidiFilterTab filterTab;
    MidiModifiersTab modifiersTab;
    // Gives the Edit button a way to reach the counter. Without it, a count of zero would prove
    // nothing about the click being ignored.
    filterTab.useDialogsOf (rig.dm.get());
    zoneTab.setProcessor (chain.get());
    filterTab.setProcessor (chain.get());
    modifiersTab.setProcessor (chain.get());

    click (zoneTab.getLowerButton());
    ASSERT_EQ (zoneTab.getLowerButton().getButtonText(), "Listening..");

    // Destroys the processor while the lower learn is still running and before the tabs have been
    // refreshed or rebound.
    chain.reset();
    EXPECT_EQ (zoneTab.getMidiProperties(), nullptr);
    EXPECT_EQ (filterTab.getMidiProperties(), nullptr);
    EXPECT_EQ (modifiersTab.getMidiProperties(), nullptr);

    for (auto* button : std::initializer_list<juce::Button*> { &zoneTab.getLowerButton(), &zoneTab.getClearButton(),
                                                              &zoneTab.getOnOffButton(), &filterTab.getEditButton(),
                                                              &filterTab.getOnOffButton(), &modifiersTab.getOnOffButton() })
        click (*button);

    // Puts the rig's own prompts back before the local counter goes out of scope, as the data
    // module was given its address.
    rig.dm->setUserPrompts (&rig.prompts);
    EXPECT_EQ (dialogs.runs, 0);

    // These tabs stand alone, so the test asks for the redraw itself. The height of 30 is that of
    // a closed tab; an open one has 80.
    zoneTab.refresh();
    EXPECT_FALSE (zoneTab.getLowerButton().getToggleState());
    EXPECT_EQ (zoneTab.getLowerButton().getButtonText(), "Set Lower");
    EXPECT_EQ (zoneTab.getHeight(), 30);
}

// The activity light is in the followed processor's input meters, and only there.
TEST_F (MidiPanelTest, TheActivityLightMovesWithTheFollowedProcessor)
{
    auto* before = rig.chains().createChain ("Before");
    auto* after = rig.chains().createChain ("After");
    ASSERT_TRUE (before != nullptr && after != nullptr);
    auto& light = panel.getActivityLight();
    EXPECT_EQ (light.getChannel(), QvProcessorBase::midiMeterChannel);

    // Selecting one chain and then the other makes the light move from a meter it was already
    // attached to.
    rig.select (before);
    rig.select (after);
    // Three levels that must leave the light dark: the MIDI input meter of the processor no longer
    // followed, the MIDI output meter of the followed one, and another of its input channels.
    before->setInputLevel (QvProcessorBase::midiMeterChannel, 1.0f);
    after->setOutputLevel (QvProcessorBase::midiMeterChannel, 1.0f);
    after->setInputLevel (0, 1.0f);
    EXPECT_EQ (light.getLevel(), 0.0f);

    after->setInputLevel (QvProcessorBase::midiMeterChannel, 0.5f);
    EXPECT_GT (light.getLevel(), 0.0f);
}

// The meter timer ticks the light only while the panel shows a processor.
TEST_F (MidiPanelTest, TheMeterTimerHoldsTheLightOnlyWhileAProcessorIsShown)
{
    std::unique_ptr<MeterUpdater> own;

    // The updater is a single shared instance. The test creates one only if none exists yet, and
    // then owns it until the end.
    if (MeterUpdater::getInstance() == nullptr)
        own = std::make_unique<MeterUpdater>();

    auto& updater = *MeterUpdater::getInstance();
    auto* chain = rig.chains().createChain ("Lit");
    ASSERT_NE (chain, nullptr);
    // Other meters may already be registered, so the counts below are relative to this one.
    const int idle = updater.getNumMeters();

    rig.select (chain);
    EXPECT_EQ (updater.getNumMeters(), idle + 1);
    // Selecting the same processor again must not register the light a second time.
    rig.select (chain);
    EXPECT_EQ (updater.getNumMeters(), idle + 1);

    rig.select (nullptr);
    EXPECT_EQ (updater.getNumMeters(), idle);
}

#if CORVANE_HAVE_TEST_PLUGINS

TEST_F (MidiPanelTest, SidesAProcessorLacksReadNotSupportedAndCannotBeClicked)
{
    auto* effect = rig.load (rig.gain());
    auto* instrument = rig.load (rig.midi());
    auto* chain = rig.chains().createChain ("Keys");
    ASSERT_TRUE (effect != nullptr && instrument != nullptr && chain != nullptr);
    auto* member = rig.loadIntoChain (rig.midi(), *chain);
    ASSERT_NE (member, nullptr);

    struct Case { QvProcessorBase* processor; const char* name; bool supported; };
    // The chain member and the standalone MIDI plug-in are the same plug-in with opposite results,
    // so the place in a chain decides here, not the plug-in's own MIDI support.
    for (auto c : { Case { effect, "effect", false }, Case { member, "chain member", false },
                    Case { instrument, "MIDI plug-in", true }, Case { chain, "chain", true } })
    {
        SCOPED_TRACE (c.name);
        rig.select (c.processor);
        EXPECT_TRUE (panel.isEnabled());
        EXPECT_EQ (panel.getInputLabel().isEnabled(), c.supported);
        EXPECT_EQ (panel.getOutputLabel().isEnabled(), c.supported);
        EXPECT_EQ (panel.getInputLabel().getText(), c.supported ? "Not Connected" : "Not supported");
        EXPECT_EQ (panel.getOutputLabel().getText(), c.supported ? "Not Connected" : "Not supported");

        // Channel, mute and the tabs still work on the processor's own properties.
        EXPECT_EQ (panel.getChannelLabel().getText(), "All");
        EXPECT_EQ (panel.getFilterTab().getMidiProperties(), &c.processor->getMidiProperties());
    }

    // A click on a disabled label opens nothing.
    rig.select (effect);
    // The event is built by hand and passed straight to the panel's mouseDown, so the panel's own
    // handling has to turn down the disabled label. Comparing with the earlier count shows that no
    // menu was opened.
    const int menus = rig.menu.menus;
    panel.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &panel.getInputLabel(), &panel.getInputLabel(), juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (rig.menu.menus, menus);
}

TEST_F (MidiPanelTest, InputMenuReplacesAPlainChoiceAndShiftAddsOrUnticks)
{
    auto* synth = rig.load (rig.midi());
    auto* player = rig.load (rig.midi());
    ASSERT_TRUE (synth != nullptr && player != nullptr);
    rig.select (synth);
    const auto id = synth->getId();
    auto& input = panel.getInputLabel();

    const auto items = menuOf (input);
    EXPECT_EQ (items[0], "Not Connected=-1");
    EXPECT_TRUE (items.contains ("Keys=10"));
    EXPECT_TRUE (items.contains ("Pads=11"));

    // A device reads as its label, a processor as its name and the pin it sends from.
    choose (input, 10);
    EXPECT_EQ (input.getText(), "Keys");

    // A device's item id is its own id, but a processor's is derived by midiMenuItemId, so the
    // plain processor id would not do here. The count of 1 afterwards shows that "Keys" was
    // replaced, not joined.
    choose (input, RoutingMenus::midiMenuItemId (player->getId()));
    EXPECT_EQ (input.getText(), player->getName() + " MIDI Out");
    EXPECT_EQ (rig.router().countConnectionsTo (id, Router::midiChannel), 1);

    choose (input, 11);
    EXPECT_FALSE (rig.router().isConnected (10, Router::midiChannel, id, Router::midiChannel));
    EXPECT_TRUE (rig.router().isConnected (11, Router::midiChannel, id, Router::midiChannel));

    // Shift adds "Keys" to "Pads". With two sources the label gives a count instead of a name.
    choose (input, 10, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (rig.router().countConnectionsTo (id, Router::midiChannel), 2);
    EXPECT_EQ (input.getText(), "Summed from 2 sources");

    // Two sources already: even a plain choice of a ticked one unticks it.
    choose (input, 11);
    EXPECT_EQ (rig.router().countConnectionsTo (id, Router::midiChannel), 1);
    EXPECT_TRUE (rig.router().isConnected (10, Router::midiChannel, id, Router::midiChannel));

    // JUCE reports 0 for a menu closed without a choice, so this must leave the one remaining
    // connection in place.
    choose (input, 0);
    EXPECT_EQ (rig.router().countConnectionsTo (id, Router::midiChannel), 1);

    // Consumes a request left over from the earlier choices, so the one seen below can only stem
    // from disconnecting.
    synth->getMidiProperties().takeAllNotesOffRequest();
    choose (input, RoutingMenus::notConnectedId);
    EXPECT_EQ (rig.router().countConnectionsTo (id, Router::midiChannel), 0);
    EXPECT_TRUE (synth->getMidiProperties().isAllNotesOffRequested());
    EXPECT_EQ (input.getText(), "Not Connected");
}

TEST_F (MidiPanelTest, OutputMenuOffersTheEnabledOutputsAndReplacesUnlessAdding)
{
    auto* synth = rig.load (rig.midi());
    auto* other = rig.load (rig.midi());
    ASSERT_TRUE (synth != nullptr && other != nullptr);
    rig.select (synth);
    const auto id = synth->getId();
    auto& output = panel.getOutputLabel();

    const auto items = menuOf (output);
    EXPECT_EQ (items[0], "Not Connected=-1");
    EXPECT_TRUE (items.contains ("Synth Out=64"));
    // The processor's line is accepted either as the exact text or through a lookup of its name in
    // the recorded menu, so the test does not hang on one way of listing it.
    const int toOther = RoutingMenus::midiMenuItemId (other->getId());
    EXPECT_TRUE (items.contains (other->getName() + " MIDI Input =" + juce::String (toOther))
                 || rig.menu.idOf (other->getName()) == toOther);

    choose (output, 64);
    EXPECT_TRUE (rig.router().isConnected (id, Router::midiChannel, rig.synthOut, Router::midiChannel));

    choose (output, toOther);
    EXPECT_EQ (rig.router().countConnectionsFrom (id, Router::midiChannel), 1);
    EXPECT_TRUE (rig.router().isConnected (id, Router::midiChannel, other->getId(), Router::midiChannel));

    // Ctrl adds a target here just as shift adds a source in the input test: "Synth Out" joins the
    // other plug-in, which makes two.
    choose (output, 64, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (rig.router().countConnectionsFrom (id, Router::midiChannel), 2);
    EXPECT_EQ (output.getText(), "Split to 2 targets");

    choose (output, RoutingMenus::notConnectedId);
    EXPECT_EQ (rig.router().countConnectionsFrom (id, Router::midiChannel), 0);
}

TEST_F (MidiPanelTest, ChannelMenuStartsOverUnlessAddingAndArmsAnAllNotesOff)
{
    auto* synth = rig.load (rig.midi());
    ASSERT_NE (synth, nullptr);
    rig.select (synth);
    auto& properties = synth->getMidiProperties();
    auto& channel = panel.getChannelLabel();

    EXPECT_TRUE (menuOf (channel).contains ("All=99"));
    // Sixteen channels and the "All" line make 17.
    EXPECT_EQ (rig.menu.items.size(), 17);

    choose (channel, 3);
    // Taking the request both checks it and clears it.
    EXPECT_TRUE (properties.takeAllNotesOffRequest());
    EXPECT_EQ (channel.getText(), "3");

    choose (channel, 5, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (properties.getChannels(), juce::Array<int> ({ 3, 5 }));
    EXPECT_EQ (channel.getText(), properties.getChannelText());
    EXPECT_NE (channel.getText(), "3");

    // A plain choice drops both 3 and 5 and leaves 7 alone.
    choose (channel, 7);
    EXPECT_EQ (properties.getChannels(), juce::Array<int> ({ 7 }));

    // "All" is stored as an empty channel list, not as sixteen entries, so code reading the list
    // must take empty to mean no restriction.
    choose (channel, MidiProperties::allChannels);
    EXPECT_TRUE (properties.getChannels().isEmpty());
    EXPECT_EQ (channel.getText(), "All");
}

TEST_F (MidiPanelTest, ThruOffOwesAReleaseAndMuteFollowsTheProcessor)
{
    auto* synth = rig.load (rig.midi());
    ASSERT_NE (synth, nullptr);
    rig.select (synth);
    auto& properties = synth->getMidiProperties();

    // Switching thru on owes nothing. Switching it off leaves a pending mark, since notes already
    // passed on would otherwise miss their release.
    click (panel.getThruToggle());
    EXPECT_TRUE (properties.isMidiThru());
    EXPECT_FALSE (properties.isThruOffPending());

    click (panel.getThruToggle());
    EXPECT_FALSE (properties.isMidiThru());
    EXPECT_TRUE (properties.isThruOffPending());

    click (panel.getMuteButton());
    EXPECT_TRUE (synth->isMidiMuted());
    EXPECT_TRUE (panel.getMuteButton().getToggleState());

    // Here the mute changes on the processor and not through the button, so the button can follow
    // only once the messages have been delivered.
    synth->setMidiMuted (false, false);
    rig.deliver();
    EXPECT_FALSE (panel.getMuteButton().getToggleState());
}

TEST_F (MidiPanelTest, EditsFromElsewhereRedrawThePanelAndItsTabs)
{
    auto* synth = rig.load (rig.midi());
    ASSERT_NE (synth, nullptr);
    rig.select (synth);
    auto& properties = synth->getMidiProperties();

    // The zone, the filter entry and the filter's state are changed directly on the properties,
    // without touching the panel. Note 61 reads as C#4 and 72 = 6 * 12 as C5.
    properties.getKeyZone().setLowerNote (61, false);
    properties.getKeyZone().setUpperNote (72, true);
    properties.getFilterList().addEntry ({});
    properties.getFilterList().setEnabled (true, true);
    rig.deliver();
    EXPECT_EQ (panel.getKeyZoneTab().getZoneLabel().getText(), "C#4 - C5");
    EXPECT_EQ (panel.getFilterTab().getSummaryLabel().getText(), "Filter has 1 Items");
    EXPECT_TRUE (panel.getFilterTab().getOnOffButton().getToggleState());

    // A connection made elsewhere shows after the router's change message.
    rig.router().connectMidi (10, synth->getId(), true, true);
    rig.deliver();
    EXPECT_EQ (panel.getInputLabel().getText(), "Keys");

    // The panel keeps its fixed layout whatever height the tabs chose.
    EXPECT_EQ (panel.getFilterTab().getY(), 286);
    EXPECT_EQ (panel.getHeight(), 362);
}

TEST_F (MidiPanelTest, TheFilterEditorEditsTheLiveListAndKeepsTheSelectionSensible)
{
    auto* synth = rig.load (rig.midi());
    ASSERT_NE (synth, nullptr);
    auto& filter = synth->getMidiProperties().getFilterList();

    MidiFilterEditor editor;
    editor.setFilterList (&filter);
    EXPECT_EQ (editor.getSelectedEntry(), nullptr);
    EXPECT_FALSE (editor.getRemoveButton().isEnabled());
    EXPECT_TRUE (editor.getTypeToggle (MidiFilterEntry::noteOn).getToggleState());

    // Each new entry becomes the selected one, so after three clicks the selection is on row 2.
    for (int i = 0; i < 3; ++i)
        click (editor.getAddButton());
    ASSERT_EQ (filter.getNumEntries(), 3);
    EXPECT_EQ (editor.getList().getSelectedRow(), 2);

    // After a removal the selection moves to the row above: removing row 1 selects row 0. By the
    // same step, removing row 0 gives -1, which is no selection, as checked further down.
    editor.getList().selectRow (1);
    click (editor.getRemoveButton());
    EXPECT_EQ (filter.getNumEntries(), 2);
    EXPECT_EQ (editor.getList().getSelectedRow(), 0);
    EXPECT_EQ (editor.getSelectedEntry(), filter.getEntry (0));

    // The controls write into the selected entry at once.
    click (editor.getTypeToggle (MidiFilterEntry::controller));
    editor.getModeCombo().setSelectedItemIndex (MidiFilterEntry::numberRange, juce::sendNotificationSync);
    editor.getFromSlider().setValue (20.0, juce::sendNotificationSync);
    editor.getToSlider().setValue (10.0, juce::sendNotificationSync);
    rig.deliver();
    EXPECT_EQ (filter.getEntry (0)->getDescription(), "Controller Message between 20 and 10");
    EXPECT_TRUE (editor.getFromSlider().isVisible());
    EXPECT_FALSE (editor.getNumberSlider().isVisible());

    // A mode that covers all numbers needs no number, so the three sliders are hidden.
    editor.getModeCombo().setSelectedItemIndex (MidiFilterEntry::allNumbers, juce::sendNotificationSync);
    rig.deliver();
    EXPECT_FALSE (editor.getNumberSlider().isVisible() || editor.getFromSlider().isVisible() || editor.getToSlider().isVisible());
    EXPECT_EQ (filter.getEntry (0)->getDescription(), "All Controller messages");

    // Removing the first row selects nothing, not even the row that moved up.
    editor.getList().selectRow (0);
    click (editor.getRemoveButton());
    EXPECT_EQ (filter.getNumEntries(), 1);
    EXPECT_EQ (editor.getList().getSelectedRow(), -1);
    EXPECT_EQ (editor.getSelectedEntry(), nullptr);

    // Nor does removing the only entry: the controls go off and show "Note On".
    editor.getList().selectRow (0);
    ASSERT_TRUE (editor.getRemoveButton().isEnabled());
    click (editor.getRemoveButton());
    EXPECT_EQ (filter.getNumEntries(), 0);
    EXPECT_EQ (editor.getList().getSelectedRow(), -1);
    EXPECT_FALSE (editor.getRemoveButton().isEnabled());
    EXPECT_TRUE (editor.getTypeToggle (MidiFilterEntry::noteOn).getToggleState());
}

TEST_F (MidiPanelTest, EditRunsTheEditorDialogAndTheTabFollowsTheFilter)
{
    auto* synth = rig.load (rig.midi());
    ASSERT_NE (synth, nullptr);
    rig.select (synth);
    auto& tab = panel.getFilterTab();

    // Plays the user's part in the modal dialog. It runs inside the click on Edit: it notes the
    // title, runs the optional hook and then adds two entries through the editor it was given.
    struct DialogPrompts : PanelPrompts
    {
        int runDialog (juce::Component& content, const juce::String& title) override
        {
            titles.add (title);

            // The hook runs before the entries are added, so a selection change made in it is
            // already in effect when the editor writes.
            if (whileOpen)
                whileOpen();

            if (auto* editor = dynamic_cast<MidiFilterEditor*> (&content))
                for (int i = 0; i < 2; ++i)
                    editor->addEntry();

            return 1;
        }

        juce::StringArray titles;
        std::function<void()> whileOpen;
    } dialogs;

    rig.dm->setUserPrompts (&dialogs);
    click (tab.getEditButton());
    // The dialogs object is local, so the rig's prompts are restored right after the click that
    // needs it.
    rig.dm->setUserPrompts (&rig.prompts);

    EXPECT_EQ (dialogs.titles, juce::StringArray ("Midi Filter Editor"));
    EXPECT_EQ (synth->getMidiProperties().getFilterList().getNumEntries(), 2);
    EXPECT_EQ (tab.getSummaryLabel().getText(), "Filter has 2 Items");

    // The selection moving on while the dialog is open leaves the editor on its list.
    auto* other = rig.load (rig.midi());
    ASSERT_NE (other, nullptr);
    // Moves the panel to the other plug-in in the middle of the dialog. The two new entries must
    // still go to the first list, 2 + 2 = 4, while the tab already shows the other plug-in's empty
    // one.
    dialogs.whileOpen = [&] { rig.select (other); };
    rig.dm->setUserPrompts (&dialogs);
    click (tab.getEditButton());
    rig.dm->setUserPrompts (&rig.prompts);
    EXPECT_EQ (synth->getMidiProperties().getFilterList().getNumEntries(), 4);
    EXPECT_EQ (other->getMidiProperties().getFilterList().getNumEntries(), 0);
    EXPECT_EQ (tab.getMidiProperties(), &other->getMidiProperties());
    EXPECT_EQ (tab.getSummaryLabel().getText(), "Filter is empty");

    // Standing alone, the tab opens to 80 pixels when the filter is on.
    MidiFilterTab alone;
    alone.setProcessor (synth);
    EXPECT_EQ (alone.getHeight(), 30);
    click (alone.getOnOffButton());
    alone.refresh();
    EXPECT_TRUE (synth->getMidiProperties().getFilterList().isEnabled());
    EXPECT_EQ (alone.getHeight(), 80);
}

TEST_F (MidiPanelTest, KeyZoneLearnsLocallyFromNotesThatReachTheProcessor)
{
    // A local learn hears notes as the processor handles them, so an audio device has to be
    // running. The global learn test below opens none.
    rig.openVirtualDevice ("Virtual Stereo", 2, 2, 0);
    auto* synth = rig.load (rig.midi());
    ASSERT_NE (synth, nullptr);
    rig.router().connectMidi (10, synth->getId(), true, true);
    rig.select (synth);

    auto& tab = panel.getKeyZoneTab();
    auto& zone = synth->getMidiProperties().getKeyZone();
    // Set above the note to be learned, so that the new upper note 40 falls below the lower note
    // 60 and the crossing case is tested.
    zone.setLowerNote (60, false);

    click (tab.getUpperButton());
    EXPECT_TRUE (tab.getUpperButton().getToggleState());
    EXPECT_EQ (tab.getUpperButton().getButtonText(), "Listening..");

    // A controller reaching the processor is passed over.
    rig.ports.inject ("Keys", juce::MidiMessage::controllerEvent (2, 1, 64));
    // That nothing happens cannot be waited for with a condition, so the loop runs for 60
    // milliseconds to give the controller time to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (tab.getUpperButton().getButtonText(), "Listening..");
    EXPECT_EQ (zone.getUpperNote(), 127);

    rig.ports.inject ("Keys", juce::MidiMessage::noteOn (2, 40, (juce::uint8) 90));
    ASSERT_TRUE (pumpUntil ([&] { return zone.getUpperNote() == 40; }));
    rig.deliver();

    // The upper note 40 would lie below the lower note 60, so the lower one is pulled down with it
    // and the zone shrinks to a single key, "E2 - E2".
    EXPECT_EQ (zone.getLowerNote(), 40);
    EXPECT_EQ (tab.getZoneLabel().getText(), "E2 - E2");
    EXPECT_FALSE (tab.getUpperButton().getToggleState());
    EXPECT_EQ (tab.getUpperButton().getButtonText(), "Set Upper");
}

TEST_F (MidiPanelTest, KeyZoneLearnsGloballyOneLearnAtATime)
{
    auto* synth = rig.load (rig.midi());
    ASSERT_NE (synth, nullptr);

    MidiKeyZoneTab tab;
    // Makes the tab learn from the MIDI inputs through the data module. The processor has no input
    // connected in this test, so a local learn would hear nothing.
    tab.useGlobalLearn (rig.dm.get());
    tab.setProcessor (synth);
    auto& zone = synth->getMidiProperties().getKeyZone();

    // Clicking a listening button again cancels its learn.
    click (tab.getLowerButton());
    EXPECT_EQ (tab.getLowerButton().getButtonText(), "Listening..");
    click (tab.getLowerButton());
    EXPECT_FALSE (tab.getLowerButton().getToggleState());
    EXPECT_EQ (tab.getLowerButton().getButtonText(), "Set Lower");

    // Starting the upper learn ends the lower one: only one runs.
    click (tab.getLowerButton());
    click (tab.getUpperButton());
    EXPECT_FALSE (tab.getLowerButton().getToggleState());
    EXPECT_EQ (tab.getLowerButton().getButtonText(), "Set Lower");
    EXPECT_TRUE (tab.getUpperButton().getToggleState());

    // Controllers and the clock are passed over: the learn goes on.
    rig.ports.inject ("Pads", juce::MidiMessage::controllerEvent (5, 7, 100));
    rig.ports.inject ("Keys", juce::MidiMessage::midiClock());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_TRUE (tab.getUpperButton().getToggleState());
    EXPECT_EQ (tab.getUpperButton().getButtonText(), "Listening..");
    EXPECT_EQ (zone.getUpperNote(), 127);

    // Any input is heard, even one not routed to the processor.
    rig.ports.inject ("Pads", juce::MidiMessage::noteOff (5, 84));
    ASSERT_TRUE (pumpUntil ([&] { return zone.getUpperNote() == 84; }));
    rig.deliver();
    EXPECT_FALSE (tab.getUpperButton().getToggleState());

    click (tab.getLowerButton());
    rig.ports.inject ("Keys", juce::MidiMessage::noteOn (1, 61, (juce::uint8) 80));
    ASSERT_TRUE (pumpUntil ([&] { return zone.getLowerNote() == 61; }));
    tab.refresh();
    EXPECT_EQ (tab.getZoneLabel().getText(), "C#4 - C6");

    // Clear resets the notes and leaves the on/off state alone.
    zone.setEnabled (true, false);
    click (tab.getClearButton());
    tab.refresh();
    EXPECT_EQ (tab.getZoneLabel().getText(), "C-1 - G9");
    EXPECT_TRUE (zone.isEnabled());
    EXPECT_EQ (tab.getHeight(), 80);
}

TEST_F (MidiPanelTest, EveryModifierChangeArmsAnAllNotesOffBeforeItsChangeMessage)
{
    auto* synth = rig.load (rig.midi());
    ASSERT_NE (synth, nullptr);
    auto& properties = synth->getMidiProperties();
    MidiModifiersTab tab;
    tab.setProcessor (synth);
    // Registered before the first click, so that it sees the message of each modifier change
    // below.
    ChangeRecorder recorder (properties);

    // Delivers the message of the last edit, checks it and resets everything for the next step.
    // Taking the request matters most: left pending, it would make the following steps pass even
    // if their edit had armed nothing.
    auto expectArmedChange = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        rig.deliver();
        EXPECT_GT (recorder.changes, 0);
        EXPECT_TRUE (recorder.notesOffArmedAtChange);
        properties.takeAllNotesOffRequest();
        recorder.changes = 0;
        recorder.notesOffArmedAtChange = false;
        tab.refresh();
    };

    click (tab.getOnOffButton());
    expectArmedChange ("on/off");
    EXPECT_TRUE (properties.getModifiers().isEnabled());
    EXPECT_EQ (tab.getHeight(), 80);

    tab.getTransposeSlider().setValue (-12.0, juce::sendNotificationSync);
    expectArmedChange ("transpose");
    EXPECT_EQ (properties.getModifiers().getTranspose(), -12);

    tab.applyChannelChoice (9);
    expectArmedChange ("channel");
    EXPECT_EQ (tab.getChannelLabel().getText(), "9");

    // The "no channel" item is stored as channel change 0, which the label shows as "--".
    tab.applyChannelChoice (MidiModifiersTab::noChannelItem);
    expectArmedChange ("no channel");
    EXPECT_EQ (properties.getModifiers().getChannelChange(), 0);
    EXPECT_EQ (tab.getChannelLabel().getText(), "--");

    // Item 0 is a menu closed without a choice. It must change nothing, so not even a change
    // message may arrive.
    tab.applyChannelChoice (0);
    rig.deliver();
    EXPECT_EQ (recorder.changes, 0);
}

#endif
