// The routing, processing-state and gain pages on real cues and a rig of real chains
// and test plug-ins: what each processor selector lists, what choosing a processor
// copies into the cue, that the toggles and knobs change the cue and never the
// processor, the knobs' travel and the gain texts. Also which page each kind and title
// of this family gets in the tabbed editor.

#include "cueui/CuePageTestRig.h"

#include "cues/AudioRouteCue.h"
#include "cues/CueFactory.h"
#include "cues/CueList.h"
#include "cues/GainChangeCue.h"
#include "cues/PluginStateCue.h"
#include "cueui/AudioRouteEditor.h"
#include "cueui/CueControlCueEditor.h"
#include "cueui/CueEditorBase.h"
#include "cueui/CueKindPages.h"
#include "cueui/GainCueEditor.h"
#include "cueui/MidiMuteCueEditor.h"
#include "cueui/PluginSnapshotCueContent.h"
#include "cueui/PluginSnapshotFilterEditor.h"
#include "cueui/StateChangeEditor.h"
#include "ui/RoutingMenus.h"

using namespace CuePageTestRig;

namespace
{
    // Drives the processor pages through their own controls and checks the result in the cue, in
    // the widgets and in the live processor. A typical test builds a PageRig, a cue and a page on
    // that cue, then picks a processor with choose, which notifies synchronously just as the page
    // would hear of a user's pick. The cue has the new values at once, but views are refreshed by
    // the cue's change message, so a test calls deliverMessages before it reads a view that
    // depends on it. Cues and pages refer to processors by id, and the last test covers pages
    // whose cue has been deleted.
    void choose (juce::ComboBox& combo, juce::uint32 id)
    {
        combo.setSelectedId ((int) id, juce::sendNotificationSync);
    }
}

// Takes each kind and title by two routes, the factory call on its own and the tabbed editor, and
// expects the same page class from both.
TEST_F (PageTest, EachKindAndTitleOfTheFamilyGetsItsPage)
{
    PageRig rig;

    // The title belongs in the key because the kind alone does not decide the page:
    // pluginSnapshotCue stands in the table twice with different titles. isPage answers by
    // dynamic_cast, so a null component counts as the wrong page.
    struct Case { int typeId; const char* title; std::function<bool (juce::Component*)> isPage; };
    const Case cases[] =
    {
        { CueFactory::pluginSnapshotCue, "Plugin Snapshot Settings", [] (auto* c) { return dynamic_cast<PluginSnapshotCueContent*> (c) != nullptr; } },
        { CueFactory::pluginSnapshotCue, "Snapshot Filter",          [] (auto* c) { return dynamic_cast<PluginSnapshotFilterEditor*> (c) != nullptr; } },
        { CueFactory::audioRouteCue,     "Change Routing",           [] (auto* c) { return dynamic_cast<AudioRouteEditor*> (c) != nullptr; } },
        { CueFactory::gainChangeCue,     "Change Gain",              [] (auto* c) { return dynamic_cast<GainCueEditor*> (c) != nullptr; } },
        { CueFactory::pluginStateCue,    "Processing States",        [] (auto* c) { return dynamic_cast<StateChangeEditor*> (c) != nullptr; } },
        { CueFactory::cueControlCue,     "Control Cues",             [] (auto* c) { return dynamic_cast<CueControlCueEditor*> (c) != nullptr; } },
        { CueFactory::midiMuteCue,       "Midi Mute",                [] (auto* c) { return dynamic_cast<MidiMuteCueEditor*> (c) != nullptr; } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto cue = CueFactory::createCue (c.typeId);
        ASSERT_NE (cue, nullptr);

        // The page gets a plain pointer and does not own the cue, so cue is declared first and is
        // destroyed after the page and the editor.
        auto page = CueKindPages::createProcessorPage (c.typeId, c.title, cue.get(), rig.dm.get());
        EXPECT_TRUE (c.isPage (page.get()));
        EXPECT_EQ (page->getWidth(), 600);
        EXPECT_EQ (page->getHeight(), 400);
        // The general "Cue" tab is not made by this function; it answers nullptr for that title,
        // whichever kind is asked for.
        EXPECT_EQ (CueKindPages::createProcessorPage (c.typeId, "Cue", cue.get(), rig.dm.get()), nullptr);

        // The editor shows the kind's page under its title, before "Cue".
        CueEditorBase editor (cue.get(), rig.dm.get());
        // indexOf gives -1 for a missing title, so the assert stops the test before that index is
        // used to fetch a tab.
        const auto index = editor.getTabNames().indexOf (c.title);
        ASSERT_GE (index, 0);
        EXPECT_TRUE (c.isPage (editor.getTabContentComponent (index)));
        EXPECT_EQ (editor.getTabNames()[editor.getNumTabs() - 1], "Cue");
    }
}

TEST_F (PageTest, TheRouteSelectorLeavesChainMembersOutAndTheOthersListThemAll)
{
    PageRig rig;
#if ! CORVANE_HAVE_TEST_PLUGINS
    // Without the test plug-ins there is no solo or member to list. GTEST_SKIP returns from the
    // test, so the rest is compiled but not run.
    GTEST_SKIP() << "no test plug-ins";
#endif
    ASSERT_NE (rig.solo, nullptr);
    ASSERT_NE (rig.member, nullptr);

    AudioRouteCue route;
    GainChangeCue gain;
    PluginStateCue state;
    AudioRouteEditor routePage (&route, rig.dm.get());
    GainCueEditor gainPage (&gain, rig.dm.get());
    StateChangeEditor statePage (&state, rig.dm.get());

    // Combo box item ids are int while processor ids are unsigned, so they are converted once here
    // and compared as int below.
    const auto solo = (int) rig.solo->getId(), member = (int) rig.member->getId();
    const auto keys = (int) rig.keys->getId(), pads = (int) rig.pads->getId();

    // The vectors are compared in order, so this fixes the sequence as well as the contents:
    // plug-ins first, then chains. Only member, the plug-in inside a chain, is missing from the
    // route selector.
    EXPECT_EQ (itemIds (routePage.getProcessorCombo()), (std::vector<int> { solo, keys, pads }));
    EXPECT_EQ (itemIds (gainPage.getProcessorCombo()), (std::vector<int> { solo, member, keys, pads }));
    EXPECT_EQ (itemIds (statePage.getProcessorCombo()), (std::vector<int> { solo, member, keys, pads }));

    // Chains follow a separator; nothing is chosen for a new cue.
    for (auto* combo : { &routePage.getProcessorCombo(), &gainPage.getProcessorCombo(), &statePage.getProcessorCombo() })
    {
        EXPECT_EQ (combo->getSelectedId(), 0);
        auto* root = combo->getRootMenu();
        int separatorsBeforeKeys = 0;

        // Walks the menu itself because separators carry no item id and so do not appear in
        // itemIds. The walk stops at keys, the first chain: the route menu gives solo, separator,
        // keys and the gain menu solo, member, separator, keys, so the count is 1 in both.
        for (juce::PopupMenu::MenuItemIterator it (*root); it.next();)
        {
            if (it.getItem().isSeparator)
                ++separatorsBeforeKeys;
            else if (it.getItem().itemID == keys)
                break;
        }

        EXPECT_EQ (separatorsBeforeKeys, 1);
    }
}

// Follows one patch through its life: captured on choosing, unaffected by later live changes,
// edited in the view, replaced by another target and emptied when the target cannot be found.
TEST_F (PageTest, ChoosingARouteTargetCapturesItsLiveConnectionsOfThatMoment)
{
    PageRig rig;
    // A third chain gives pads an outgoing connection beside the incoming one from keys. The two
    // use different channels, 0 and 1, so a capture that mixed up the sides would fail the checks
    // below.
    auto* drums = rig.chains().createChain ("Drums");
    ASSERT_TRUE (rig.router().setConnection (rig.keys->getId(), rig.pads->getId(), 0, 0, false));
    ASSERT_TRUE (rig.router().setConnection (rig.pads->getId(), drums->getId(), 1, 1, false));

    AudioRouteCue route;
    AudioRouteEditor page (&route, rig.dm.get());
    ASSERT_NE (page.getPatchView(), nullptr);
    EXPECT_FALSE (page.getPatchView()->getInputBand().isVisible());

    choose (page.getProcessorCombo(), rig.pads->getId());
    EXPECT_EQ (route.getPluginId(), (int) rig.pads->getId());
    EXPECT_EQ (route.getDefaultName(), "Change routing on Pads");
    // isConnected takes node and channel in pairs, source before destination, whereas
    // setConnection takes both nodes first and then both channels.
    EXPECT_TRUE (route.getPatch().isConnected (rig.keys->getId(), 0, rig.pads->getId(), 0));
    EXPECT_TRUE (route.getPatch().isConnected (rig.pads->getId(), 1, drums->getId(), 1));

    // The patch view shows the chosen processor's pins, editing the cue's patch.
    EXPECT_TRUE (page.getPatchView()->getInputBand().isVisible());
    EXPECT_TRUE (page.getPatchView()->getOutputBand().isVisible());
    EXPECT_EQ (page.getPatchView()->getInputList().getNumPins(), rig.pads->getTotalNumInputChannels());
    EXPECT_EQ (page.getPatchView()->getX(), 3);
    EXPECT_EQ (page.getPatchView()->getWidth(), 274);

    // Later live changes leave the cue as it was.
    rig.router().disconnectNode (rig.pads->getId());
    EXPECT_TRUE (route.getPatch().isConnected (rig.keys->getId(), 0, rig.pads->getId(), 0));

    // An edit in the patch view changes the cue's patch, not the graph, and reaches the
    // cue's other views as the cue's change message.
    ASSERT_TRUE (rig.router().setConnection (rig.keys->getId(), rig.pads->getId(), 0, 0, false));
    ChangeCounter changes;
    route.addChangeListener (&changes);
    // Acts as if "not connected" had been picked in the menu of input pin 0, without opening a
    // menu.
    page.getPatchView()->getInputList().applyMenuResult (0, RoutingMenus::notConnectedId);
    EXPECT_FALSE (route.getPatch().isConnected (rig.keys->getId(), 0, rig.pads->getId(), 0));
    EXPECT_TRUE (rig.router().isConnected (rig.keys->getId(), 0, rig.pads->getId(), 0));
    deliverMessages();
    // Change messages are asynchronous and several can be merged into one, so the test asks for at
    // least one rather than an exact number.
    EXPECT_GE (changes.count, 1);
    // changes is declared after route and so is destroyed before it; left registered, the cue
    // would keep a pointer to a dead listener.
    route.removeChangeListener (&changes);

    // Another target replaces the patch; an id that finds nothing empties it.
    choose (page.getProcessorCombo(), rig.keys->getId());
    // The connection from pads to drums does not touch keys, so it must vanish when the patch is
    // captured anew for keys.
    EXPECT_FALSE (route.getPatch().isConnected (rig.pads->getId(), 1, drums->getId(), 1));
    rig.chains().removeChain (rig.pads, false);
    // The chain has just been removed from the rig, so its pointer must not be used again.
    rig.pads = nullptr;
    // The item is added by hand because a JUCE combo box reports 0 as its selected id when no item
    // has that id. With it the page really receives 999999, looks it up, finds no processor and
    // falls back to plug-in id 0 and a patch without pins.
    page.getProcessorCombo().addItem ("gone", 999999);
    page.getProcessorCombo().setSelectedId (999999, juce::sendNotificationSync);
    EXPECT_EQ (route.getPluginId(), 0);
    EXPECT_EQ (route.getPatch().getNumOutputPins(), 0);
}

TEST_F (PageTest, ChoosingAStateTargetCopiesItsStatesAndTheTogglesChangeOnlyTheCue)
{
    PageRig rig;
    // Two states are on and two are off, so the copied flags cannot all match by sharing one
    // value. They are set before the choice because the page copies them at that moment.
    rig.keys->setProcessingEnabled (false, false);
    rig.keys->setBypassed (true, false);
    rig.keys->setAudioMuted (true, false);
    rig.keys->setMidiMuted (false, false);

    PluginStateCue state;
    StateChangeEditor page (&state, rig.dm.get());
    choose (page.getProcessorCombo(), rig.keys->getId());

    EXPECT_EQ (state.getPluginId(), (int) rig.keys->getId());
    EXPECT_FALSE (state.getEnableProcessing());
    EXPECT_TRUE (state.getBypass());
    EXPECT_TRUE (state.getAudioMute());
    EXPECT_FALSE (state.getMidiMute());
    EXPECT_FALSE (page.getPowerButton().getToggleState());
    EXPECT_TRUE (page.getBypassButton().getToggleState());
    EXPECT_TRUE (page.getAudioMuteButton().getToggleState());
    EXPECT_FALSE (page.getMidiMuteButton().getToggleState());

    // Pairs each button with the cue flag it drives. The lambdas read the cue anew on each call,
    // so the same flag can be compared before and after the click.
    struct Case { IconButton* button; std::function<bool()> flag; };
    for (auto c : { Case { &page.getPowerButton(),     [&] { return state.getEnableProcessing(); } },
                    Case { &page.getBypassButton(),    [&] { return state.getBypass(); } },
                    Case { &page.getAudioMuteButton(), [&] { return state.getAudioMute(); } },
                    Case { &page.getMidiMuteButton(),  [&] { return state.getMidiMute(); } } })
    {
        SCOPED_TRACE (c.button->getName().toStdString());
        const bool before = c.flag();
        // triggerClick only posts the click, so deliverMessages is needed both to carry it out and
        // to bring the change message that refreshes the button.
        c.button->triggerClick();
        deliverMessages();
        EXPECT_EQ (c.flag(), ! before);
        EXPECT_EQ (c.button->getToggleState(), ! before);   // shown after the change message
    }

    // The processor keeps its own states.
    EXPECT_FALSE (rig.keys->isProcessingEnabled());
    // By now each flag in the cue has been flipped once: processing on, bypass off, audio mute
    // off, MIDI mute on. The processor still has the opposite of all four, so nothing was written
    // back.
    EXPECT_TRUE (rig.keys->isBypassed());
    EXPECT_TRUE (rig.keys->isAudioMuted());
    EXPECT_FALSE (rig.keys->isMidiMuted());

    // The icon buttons: lit colours and tooltips as the chain rows have them.
    EXPECT_EQ (page.getPowerButton().findColour (IconButton::backgroundOnColourId), juce::Colour (0xff99eb3f));
    EXPECT_EQ (page.getMidiMuteButton().findColour (IconButton::backgroundOnColourId), juce::Colour (0xffff097a));
    EXPECT_EQ (page.getAudioMuteButton().getTooltip(), "Mute the audio output of this plugin");
    EXPECT_EQ (page.getBypassButton().getBounds(), juce::Rectangle<int> (63, 53, 42, 42));
}

// Input and output get different gains, 0.5 and 2.0, so a page that swapped the two would be
// caught in the cue as well as in the labels.
TEST_F (PageTest, ChoosingAGainTargetCopiesItsGainsAndMute)
{
    PageRig rig;
    rig.pads->setInputGain (0.5f, false);
    rig.pads->setOutputGain (2.0f, false);
    rig.pads->setAudioMuted (true, false);

    GainChangeCue gain;
    GainCueEditor page (&gain, rig.dm.get());
    choose (page.getProcessorCombo(), rig.pads->getId());

    EXPECT_EQ (gain.getPluginId(), (int) rig.pads->getId());
    EXPECT_FLOAT_EQ (gain.getInputGain(), 0.5f);
    EXPECT_FLOAT_EQ (gain.getOutputGain(), 2.0f);
    EXPECT_TRUE (gain.getAudioMute());
    EXPECT_DOUBLE_EQ (page.getInputGainSlider().getValue(), 0.5);
    // A gain is shown as 20 * log10 (gain): 0.5 gives -6.02 and 2.0 gives 6.02.
    EXPECT_EQ (page.getInputGainValueLabel().getText(), "-6.02dB");
    EXPECT_EQ (page.getOutputGainValueLabel().getText(), "6.02dB");
    EXPECT_TRUE (page.getAudioMuteButton().getToggleState());

    // The mute toggle changes the cue, not the processor.
    click (page.getAudioMuteButton());
    EXPECT_FALSE (gain.getAudioMute());
    EXPECT_FALSE (page.getAudioMuteButton().getToggleState());
    // The cue now says unmuted while the live chain is still muted; the click reached only the
    // cue.
    EXPECT_TRUE (rig.pads->isAudioMuted());
}

TEST_F (PageTest, TheGainKnobsRunFromZeroToFourWithUnityInTheMiddle)
{
    PageRig rig;
    GainChangeCue gain;
    GainCueEditor page (&gain, rig.dm.get());

    for (auto* knob : { &page.getInputGainSlider(), &page.getOutputGainSlider() })
    {
        SCOPED_TRACE (knob->getName().toStdString());
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_DOUBLE_EQ (knob->getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (knob->getMaximum(), 4.0);
        // An interval of 0 means the knob does not snap to steps.
        EXPECT_DOUBLE_EQ (knob->getInterval(), 0.0);
        EXPECT_DOUBLE_EQ (knob->getSkewFactor(), 0.5);
        // The skew puts unity at half travel: 1.0 is a quarter of the range from 0 to 4, and 0.25
        // raised to the power 0.5 is 0.5. A new maximum or skew factor moves unity away from the
        // middle unless both are changed together.
        EXPECT_NEAR (knob->valueToProportionOfLength (1.0), 0.5, 1.0e-9);
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (knob->getDoubleClickReturnValue(), 1.0);
    }

    EXPECT_EQ (page.getInputGainSlider().findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff25a7fc));
    EXPECT_EQ (page.getOutputGainSlider().findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xfffca525));

    // A double click's value is unity: 0.00dB in the label, 1.0 in the cue.
    page.getOutputGainSlider().setValue (1.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (gain.getOutputGain(), 1.0f);
    EXPECT_EQ (page.getOutputGainValueLabel().getText(), "0.00dB");

    // The bottom of the travel is silence, which has no finite decibel value, so the label writes
    // "-oodB" while the cue stores a plain 0.
    page.getInputGainSlider().setValue (0.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (gain.getInputGain(), 0.0f);
    EXPECT_EQ (page.getInputGainValueLabel().getText(), "-oodB");
}

TEST_F (PageTest, GainTextsHaveTwoDecimalsAndMinusInfinityForSilence)
{
    struct Case { float gain; const char* text; };
    // 0.9999 is about -0.0009 dB, which rounds to zero but keeps its minus sign, hence "-0.00dB".
    // Zero and negative gains have no logarithm to show and share the text for silence.
    for (auto c : { Case { 1.0f, "0.00dB" }, Case { 0.5f, "-6.02dB" }, Case { 4.0f, "12.04dB" },
                    Case { 0.9999f, "-0.00dB" }, Case { 2.0f, "6.02dB" }, Case { 0.1f, "-20.00dB" },
                    Case { 0.0f, "-oodB" }, Case { -1.0f, "-oodB" } })
    {
        SCOPED_TRACE (c.gain);
        EXPECT_EQ (GainCueEditor::gainToText (c.gain), c.text);
    }
}

// Two pages are open on one cue. Only page is touched, so whatever otherView shows must have come
// to it through the cue's change message.
TEST_F (PageTest, TurningAGainKnobTellsTheCuesOtherViews)
{
    PageRig rig;
    CueList list (rig.dm.get());
    // The list owns the cue; gain is a plain pointer, valid because list is declared first and
    // outlives both pages.
    auto* gain = dynamic_cast<GainChangeCue*> (list.addSubCue (CueFactory::createCue (CueFactory::gainChangeCue), -1, false));
    ASSERT_NE (gain, nullptr);

    GainCueEditor page (gain, rig.dm.get());
    GainCueEditor otherView (gain, rig.dm.get());
    ChangeCounter changes;
    gain->addChangeListener (&changes);

    page.getInputGainSlider().setValue (2.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (gain->getInputGain(), 2.0f);       // stored at once
    deliverMessages();
    EXPECT_GE (changes.count, 1);
    EXPECT_DOUBLE_EQ (otherView.getInputGainSlider().getValue(), 2.0);
    EXPECT_EQ (otherView.getInputGainValueLabel().getText(), "6.02dB");

    // Starts the count again, so that the message from the input knob cannot satisfy the check for
    // the output knob.
    changes.count = 0;
    page.getOutputGainSlider().setValue (0.5, juce::sendNotificationSync);
    deliverMessages();
    EXPECT_GE (changes.count, 1);
    EXPECT_EQ (otherView.getOutputGainValueLabel().getText(), "-6.02dB");
    EXPECT_DOUBLE_EQ (page.getOutputGainSlider().getValue(), 0.5);   // the refresh keeps the knob where it is

    // The cue lives until list is destroyed, which is after changes, so the listener has to be
    // taken off here.
    gain->removeChangeListener (&changes);
}

// The cues are on the heap so that they can be deleted while their pages are still open.
TEST_F (PageTest, ProcessorPagesOfAGoneCueChangeNothing)
{
    PageRig rig;
    auto gain = std::make_unique<GainChangeCue>();
    auto state = std::make_unique<PluginStateCue>();
    auto route = std::make_unique<AudioRouteCue>();
    GainCueEditor gainPage (gain.get(), rig.dm.get());
    StateChangeEditor statePage (state.get(), rig.dm.get());
    AudioRouteEditor routePage (route.get(), rig.dm.get());
    // From here on the three pages have no cue behind them, though their controls still exist and
    // still send notifications.
    gain.reset();
    state.reset();
    route.reset();

    // These four actions have no expectation of their own: each handler must notice that its cue
    // is gone and return without touching it. Access to the deleted cue would show up here, if at
    // all, as a crash or a memory checker's report.
    gainPage.getInputGainSlider().setValue (3.0, juce::sendNotificationSync);
    click (gainPage.getAudioMuteButton());
    click (statePage.getBypassButton());
    // The selector can still hold the items it was filled with while the cue lived, so a choice
    // can arrive after the cue is gone.
    choose (routePage.getProcessorCombo(), rig.keys->getId());
    deliverMessages();

    // A refresh without a cue clears the processor selector, even though the rig still has chains
    // that could be listed.
    routePage.updateFromCue();
    statePage.updateFromCue();
    EXPECT_EQ (routePage.getProcessorCombo().getNumItems(), 0);
    EXPECT_EQ (statePage.getProcessorCombo().getNumItems(), 0);
}
