/*
 * Edits the MIDI routing a cue stores for one plug-in: its connections, its MIDI properties and
 * which parts of them are recalled. Choosing a processor, or pressing the capture button, copies
 * that processor's current settings into the cue; later edits change the cue's copy. Clicks on the
 * input, output and channel labels open menus whose answer comes back later through
 * applyMenuResult. Most edits end in updateFromCue, which sets the controls from the cue again.
 * The cue is looked up anew in each method and may be gone, and the router may be missing.
 */
#include "cueui/MidiRouteEditor.h"

#include "app/DataModule.h"
#include "cues/MidiRouteCue.h"
#include "engine/AudioCore.h"
#include "engine/MidiHandler.h"
#include "engine/MidiInputDeviceList.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/Router.h"
#include "engine/RoutingTexts.h"
#include "pluginwindows/edPluginMidiRouting.h"
#include "ui/RoutingMenus.h"
#include "ui/ThemeColours.h"
#include "ui/WidgetPrompts.h"

namespace
{
    // Connections in a patch join a node and channel to another node and channel; MIDI uses this
    // one channel number at both ends.
    constexpr int midi = Router::midiChannel;

    void setUpToggle (juce::ToggleButton& toggle, const char* text)
    {
        toggle.setButtonText (TRANS (text));
        toggle.setColour (juce::ToggleButton::textColourId, ThemeColours::text);
    }
}

MidiRouteEditor::MidiRouteEditor (Cue* cueToEdit, DataModule* dm)
    : PluginCueEditorContentBase (cueToEdit, dm)
{
    inputsBand.setTitle (TRANS ("Inputs"), juce::Colour (IOBandSeperator::inputColour));
    outputsBand.setTitle (TRANS ("Outputs"), juce::Colour (IOBandSeperator::outputColour));

    edPluginMidiRouting::styleLabel (inputLabel, ThemeColours::text);
    edPluginMidiRouting::styleLabel (channelCaption, juce::Colour (0xffa9a9a9));
    edPluginMidiRouting::styleLabel (channelLabel, ThemeColours::text);
    edPluginMidiRouting::styleLabel (outputLabel, ThemeColours::text);
    edPluginMidiRouting::styleLabel (recallCaption, ThemeColours::text);
    edPluginMidiRouting::styleLabel (processorCaption, ThemeColours::text);
    channelLabel.setTooltip (TRANS ("Click to select incoming midi channel"));

    muteButton.setButtonText (TRANS ("Mute"));
    muteButton.setTooltip (TRANS ("Mute MIDI input (See manual for details)"));
    // The button does not flip itself: buttonClicked stores the opposite of the state shown, and
    // the refresh then shows what the properties hold. The other toggles flip on the click, so
    // their new state is read there directly.
    muteButton.setClickingTogglesState (false);
    muteButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff097a));

    setUpToggle (thruToggle, "Midi thru");
    setUpToggle (routingRecallToggle, "Routing");
    setUpToggle (modifiersRecallToggle, "Modifiers");
    setUpToggle (filterRecallToggle, "Filter");
    setUpToggle (zonesRecallToggle, "Key-Zones");
    setUpToggle (muteRecallToggle, "Mute");

    processorCombo.setTooltip (TRANS ("Plugin to change MIDI routing on"));
    processorCombo.setEditableText (false);
    processorCombo.setJustificationType (juce::Justification::centredLeft);
    processorCombo.setTextWhenNothingSelected ({});
    processorCombo.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));

    captureButton.setButtonText (TRANS ("Get Current Settings"));
    captureButton.setTooltip (TRANS ("Get the current settings from the plugin"));

    for (auto* c : std::initializer_list<juce::Component*> { &inputsBand, &outputsBand, &inputLabel, &channelCaption, &channelLabel,
                                                             &muteButton, &outputLabel, &thruToggle, &modifiersTab,
                                                             &routingRecallToggle, &modifiersRecallToggle, &filterRecallToggle,
                                                             &zonesRecallToggle, &recallCaption, &processorCombo, &processorCaption,
                                                             &captureButton, &muteRecallToggle })
        addAndMakeVisible (c);

    for (auto* b : std::initializer_list<juce::Button*> { &muteButton, &thruToggle, &routingRecallToggle, &modifiersRecallToggle,
                                                          &filterRecallToggle, &zonesRecallToggle, &captureButton, &muteRecallToggle })
        b->addListener (this);

    processorCombo.addListener (this);

    // Labels have no click callback in use here, so the page listens to their mouse events and
    // tells them apart in mouseDown by the event's component.
    for (auto* label : { &inputLabel, &outputLabel, &channelLabel })
        label->addMouseListener (this, false);

    setSize (600, 400);
    updateFromCue();
}

MidiRouteEditor::~MidiRouteEditor()
{
    // The properties are reached through the cue, so when the cue has gone there is nothing to
    // unregister from. The flag tells whether updateFromCue ever registered.
    if (auto* c = getRouteCue(); c != nullptr && listeningToProperties)
        c->getMidiProperties().removeChangeListener (this);

    for (auto* label : { &inputLabel, &outputLabel, &channelLabel })
        label->removeMouseListener (this);
}

MidiRouteCue* MidiRouteEditor::getRouteCue() const
{
    // Gives none both when the cue has gone and when it is of another kind, so callers need a
    // single test.
    return dynamic_cast<MidiRouteCue*> (cue.get());
}

Router* MidiRouteEditor::getRouter() const
{
    if (dataModule == nullptr || dataModule->getAudioCore() == nullptr)
        return nullptr;

    return &dataModule->getAudioCore()->getRouter();
}

//==============================================================================
void MidiRouteEditor::updateFromCue()
{
    // The one place that brings the page in step with the cue. It runs at construction and after
    // edits, so it has to bear being called again and again.
    auto* c = getRouteCue();

    if (c == nullptr)
    {
        // The tab is unbound first, so that it does not keep the properties of a cue that is no
        // longer there.
        modifiersTab.setMidiProperties (nullptr);
        updateRoutingTexts();
        return;
    }

    // The combo is filled before anything else because the selected processor is read back from it
    // further down.
    fillProcessorCombo (processorCombo, c, true);

    // The tab edits the cue's properties in place; it asks whether the cue is still there.
    juce::WeakReference<Cue> owner (c);
    modifiersTab.setMidiProperties (&c->getMidiProperties(), [owner] { return owner.get() != nullptr; });

    // Refreshes are frequent but the page registers once; the destructor reads the same flag.
    if (! listeningToProperties)
    {
        c->getMidiProperties().addChangeListener (this);
        listeningToProperties = true;
    }

    const auto& properties = c->getMidiProperties();
    // Set without notification, so that showing the cue's state is not taken for an edit by the
    // user.
    thruToggle.setToggleState (properties.isMidiThru(), juce::dontSendNotification);
    muteButton.setToggleState (properties.isMute(), juce::dontSendNotification);
    filterRecallToggle.setToggleState (c->getRecallFilters(), juce::dontSendNotification);
    modifiersRecallToggle.setToggleState (c->getRecallModifiers(), juce::dontSendNotification);
    routingRecallToggle.setToggleState (c->getRecallPatch(), juce::dontSendNotification);
    zonesRecallToggle.setToggleState (c->getRecallZones(), juce::dontSendNotification);
    muteRecallToggle.setToggleState (c->getRecallMute(), juce::dontSendNotification);

    // Has to come before the tests below: it writes both label texts, and would replace "Not
    // supported" if it ran after them.
    updateRoutingTexts();

    auto* processor = getSelectedProcessor (processorCombo);
    // Enabling matters beyond the looks: mouseDown ignores a disabled label, so no routing menu
    // opens without a processor, or on a side the processor does not support.
    inputLabel.setEnabled (processor != nullptr);
    outputLabel.setEnabled (processor != nullptr);

    if (processor == nullptr)
        return;

    if (! processor->canReceiveMidi())
    {
        inputLabel.setText ("Not supported", juce::dontSendNotification);
        inputLabel.setEnabled (false);
    }

    if (! processor->canSendMidi())
    {
        outputLabel.setText ("Not supported", juce::dontSendNotification);
        outputLabel.setEnabled (false);
    }
}

void MidiRouteEditor::updateRoutingTexts()
{
    auto* c = getRouteCue();
    auto* router = getRouter();

    // Without a cue there is no patch to describe, and without a router the texts for the
    // connections cannot be built.
    if (c == nullptr || router == nullptr)
    {
        inputLabel.setText ("--", juce::dontSendNotification);
        outputLabel.setText ("--", juce::dontSendNotification);
        channelLabel.setText ("--", juce::dontSendNotification);
        return;
    }

    const RoutingTexts texts (*router);
    const auto id = (juce::uint32) c->getPluginId();
    // The cue's own patch is passed in, so the labels describe the stored routing, which may
    // differ from what the router has at the moment.
    inputLabel.setText (texts.getMidiConnectionText (id, RoutingTexts::Side::input, &c->getMidiPatch()), juce::dontSendNotification);
    outputLabel.setText (texts.getMidiConnectionText (id, RoutingTexts::Side::output, &c->getMidiPatch()), juce::dontSendNotification);
    channelLabel.setText (c->getMidiProperties().getChannelText(), juce::dontSendNotification);
}

//==============================================================================
void MidiRouteEditor::processorSelectionChanged()
{
    auto* c = getRouteCue();
    auto* processor = getSelectedProcessor (processorCombo);
    auto* router = getRouter();

    // All three are tested before anything is cleared, so a capture that cannot be done leaves the
    // cue as it was.
    if (c == nullptr || processor == nullptr || router == nullptr)
        return;

    // The patch is emptied before the router stores into it, so that connections captured or
    // edited earlier do not stay beside the new ones. Edits made on this page since the last
    // capture are lost.
    c->getMidiPatch().clear();
    c->getMidiProperties().copyFrom (processor->getMidiProperties(), true);
    router->storeNodeMidiPatch (processor, c->getMidiPatch());
    updateFromCue();
}

void MidiRouteEditor::comboBoxChanged (juce::ComboBox* combo)
{
    auto* c = getRouteCue();

    if (c == nullptr || combo != &processorCombo)
        return;

    // The stored connections belong to the processor chosen before, so they go first. The cue then
    // gets its new processor before the capture, because the refresh at the capture's end reads
    // the cue. With no processor selected the patch stays empty and the capture returns at once.
    c->getMidiPatch().clear();
    c->setProcessor (getSelectedProcessor (processorCombo));
    processorSelectionChanged();
}

void MidiRouteEditor::buttonClicked (juce::Button* button)
{
    auto* c = getRouteCue();

    if (c == nullptr)
        return;

    auto& properties = c->getMidiProperties();

    if (button == &muteButton)
    {
        // The mute of stored properties sends no change message: the page shows it.
        properties.setMute (! muteButton.getToggleState());
        updateFromCue();
    }
    else if (button == &thruToggle)
    {
        // The toggle has already flipped when this runs, so its state is the new value.
        properties.setMidiThru (thruToggle.getToggleState());
    }
    else if (button == &routingRecallToggle)
    {
        c->setRecallPatch (routingRecallToggle.getToggleState());
    }
    else if (button == &modifiersRecallToggle)
    {
        c->setRecallModifiers (modifiersRecallToggle.getToggleState());
    }
    else if (button == &filterRecallToggle)
    {
        c->setRecallFilters (filterRecallToggle.getToggleState());
    }
    else if (button == &zonesRecallToggle)
    {
        c->setRecallZones (zonesRecallToggle.getToggleState());
    }
    else if (button == &captureButton)
    {
        // Captures again from the processor already selected, by the same path as a new selection.
        processorSelectionChanged();
    }
    else if (button == &muteRecallToggle)
    {
        c->setRecallMute (muteRecallToggle.getToggleState());
    }
}

//==============================================================================
juce::PopupMenu MidiRouteEditor::createMenuFor (juce::Label& label)
{
    juce::PopupMenu menu;
    auto* c = getRouteCue();
    auto* router = getRouter();

    // No cue or no router gives an empty menu. A router also proves that the data module exists,
    // which is why it is used below without a test of its own.
    if (c == nullptr || router == nullptr)
        return menu;

    const auto id = (juce::uint32) c->getPluginId();
    const auto& patch = c->getMidiPatch();
    auto& handler = dataModule->getMidiHandler();

    if (&label == &inputLabel)
    {
        // This item has an id of its own, which the two apply methods for input and output test
        // before they turn an id into a node.
        menu.addItem (notConnectedId, TRANS ("Not Connected"), true, false);

        // Enabled devices are offered, ticked when the cue's patch joins the device to the
        // plug-in. The node id is packed into the menu id here and unpacked again by
        // nodeIdFromMidiMenuItem.
        for (auto* device : handler.getInputDeviceList().getDevices())
            if (device != nullptr && device->isEnabled())
                menu.addItem (RoutingMenus::midiMenuItemId (device->getId()), device->getLabel(), true,
                              patch.isConnected (device->getId(), midi, id, midi));

        RoutingMenus (*router).fillMidiRoutingMenu (menu, id, RoutingMenus::Side::input, &patch);
    }
    else if (&label == &outputLabel)
    {
        menu.addItem (notConnectedId, TRANS ("Not Connected"), true, false);

        // As for the input, with the ends swapped: here the plug-in is the source and the device
        // the target.
        for (auto* device : handler.getOutputDeviceList().getDevices())
            if (device != nullptr && device->isEnabled())
                menu.addItem (RoutingMenus::midiMenuItemId (device->getId()), device->getLabel(), true,
                              patch.isConnected (id, midi, device->getId(), midi));

        RoutingMenus (*router).fillMidiRoutingMenu (menu, id, RoutingMenus::Side::output, &patch);
    }
    else if (&label == &channelLabel)
    {
        const auto& properties = c->getMidiProperties();
        const auto channels = properties.getChannels();
        // An empty channel list counts as all channels, so "All" is ticked for it too.
        menu.addItem (MidiProperties::allChannels, TRANS ("All"), true,
                      channels.isEmpty() || channels.contains (MidiProperties::allChannels));

        // The item id is the channel itself, 1 to 16, so applyChannelChoice can use it as it
        // comes.
        for (int channel = 1; channel <= 16; ++channel)
            menu.addItem (channel, juce::String (channel), true, properties.isChannelEnabled (channel));
    }

    return menu;
}

void MidiRouteEditor::mouseDown (const juce::MouseEvent& e)
{
    auto* label = dynamic_cast<juce::Label*> (e.eventComponent);

    // A press on the page itself arrives here too. Its component is no label, the cast gives null,
    // and null matches none of the three, so past this test the label is not null.
    if (label != &inputLabel && label != &outputLabel && label != &channelLabel)
        return;

    auto* c = getRouteCue();

    // Plug-in id 0 means the cue has no processor yet, so a connection would have nothing to join.
    if (! label->isEnabled() || c == nullptr || c->getPluginId() == 0)
        return;

    // The menu shows without waiting: the page, its cue or the label may be gone by the
    // answer, which the page then ignores.
    WidgetPrompts::get().showMenuAsync (createMenuFor (*label), juce::PopupMenu::Options().withTargetComponent (label),
                                        [safeThis = juce::Component::SafePointer<MidiRouteEditor> (this),
                                         safeLabel = juce::Component::SafePointer<juce::Label> (label)] (int itemId)
                                        {
                                            if (safeThis != nullptr && safeLabel != nullptr)
                                                safeThis->applyMenuResult (*safeLabel, itemId);
                                        });
}

void MidiRouteEditor::applyMenuResult (juce::Label& label, int itemId)
{
    // The cue may have gone while the menu showed.
    if (auto* c = getRouteCue(); c != nullptr && itemId != 0)
    {
        // Labels are compared by address, as in createMenuFor; id 0 is what a popup menu answers
        // when it is dismissed.
        if (&label == &inputLabel)
            applyInputChoice (*c, itemId);
        else if (&label == &outputLabel)
            applyOutputChoice (*c, itemId);
        else if (&label == &channelLabel)
            applyChannelChoice (*c, itemId);
    }

    // Runs even when nothing was chosen: if the cue went away while the menu was open, the labels
    // change to "--".
    updateFromCue();
}

void MidiRouteEditor::applyInputChoice (MidiRouteCue& c, int itemId)
{
    auto& patch = c.getMidiPatch();
    const auto id = (juce::uint32) c.getPluginId();

    if (itemId == notConnectedId)
    {
        // Each call takes one source away; "Not Connected" leaves none.
        while (patch.countSources (id, midi) > 0)
            patch.removeInputConnection (id, midi, false);

        return;
    }

    const auto source = RoutingMenus::nodeIdFromMidiMenuItem (itemId);

    // With at most one source a plain pick replaces it: A, then B chosen, leaves B. With several
    // sources, or while adding to the selection, a pick switches that one source: from A and B,
    // choosing B leaves A, and choosing C gives A, B and C.
    if (patch.countSources (id, midi) <= 1 && ! RoutingMenus::isAddingToSelection())
    {
        // One call is enough, since this branch has at most one source. Picking the source already
        // connected removes it and puts it back, so it stays.
        patch.removeInputConnection (id, midi, false);
        patch.addConnection (source, midi, id, midi);
    }
    else if (patch.isConnected (source, midi, id, midi))
    {
        patch.removeMidiConnection (source, id);
    }
    else
    {
        patch.addConnection (source, midi, id, midi);
    }
}

void MidiRouteEditor::applyOutputChoice (MidiRouteCue& c, int itemId)
{
    auto& patch = c.getMidiPatch();
    const auto id = (juce::uint32) c.getPluginId();

    if (itemId == notConnectedId)
    {
        // No loop here, unlike on the input side, where a call removes one source.
        patch.removeOutputConnections (id, midi, false);
        return;
    }

    const auto target = RoutingMenus::nodeIdFromMidiMenuItem (itemId);

    // The rule of the input side with the plug-in as the source: a lone target is replaced by a
    // plain pick, otherwise the picked target is switched on or off.
    if (patch.countTargets (id, midi) <= 1 && ! RoutingMenus::isAddingToSelection())
    {
        patch.removeOutputConnections (id, midi, false);
        patch.addConnection (id, midi, target, midi);
    }
    else if (patch.isConnected (id, midi, target, midi))
    {
        patch.removeMidiConnection (id, target);
    }
    else
    {
        patch.addConnection (id, midi, target, midi);
    }
}

void MidiRouteEditor::applyChannelChoice (MidiRouteCue& c, int itemId)
{
    // Ids outside 1 to 16 are dropped unless they stand for all channels, so no odd channel number
    // reaches the properties.
    if (itemId != MidiProperties::allChannels && (itemId < 1 || itemId > 16))
        return;

    // The second argument is true for a plain pick and false while adding to the selection, the
    // same distinction the connection menus make.
    c.getMidiProperties().setChannelEnabled (itemId, ! RoutingMenus::isAddingToSelection(), true);
}

//==============================================================================
void MidiRouteEditor::paint (juce::Graphics& g)
{
    // A faint dark panel behind the processor, input and output rows; its size follows the fixed
    // places in resized.
    g.setColour (juce::Colour (0x17000000));
    g.fillRect (0, 0, 236, 152);
}

void MidiRouteEditor::resized()
{
    const int w = getWidth();

    processorCaption.setBounds (0, 2, 150, 15);
    processorCombo.setBounds (3, 19, 228, 24);
    inputsBand.setBounds (1, 49, 234, 16);
    // The input label runs on beneath the channel caption and label: at width 600 it is 360 wide,
    // while the channel label starts at 163. Those two were added to the page later and so lie
    // above it; keep that order in the constructor.
    inputLabel.setBounds (0, 63, juce::roundToInt (0.5995 * w), 24);
    channelCaption.setBounds (139, 63, 33, 24);
    channelLabel.setBounds (163, 63, 48, 24);
    muteButton.setBounds (4, 88, 64, 18);
    outputsBand.setBounds (1, 111, 233, 16);
    // At width 600 this is 142 wide and ends left of the thru toggle at 151; the two begin to
    // overlap when the page is wider than about 640.
    outputLabel.setBounds (0, 129, juce::roundToInt (0.236 * w), 24);
    thruToggle.setBounds (151, 128, 81, 24);
    recallCaption.setBounds (237, 2, 150, 15);
    routingRecallToggle.setBounds (237, 19, 72, 24);
    muteRecallToggle.setBounds (305, 19, 72, 24);
    modifiersRecallToggle.setBounds (359, 19, 88, 24);
    filterRecallToggle.setBounds (441, 19, 64, 24);
    zonesRecallToggle.setBounds (494, 19, 96, 24);
    captureButton.setBounds (240, 48, 152, 24);
    modifiersTab.setBounds (243, 81, juce::roundToInt (0.5319 * w), 71);
}
