/*
 * Shows the MIDI connections, channels and switches of the current processor and turns clicks on
 * them into changes. A click on one of three labels goes from mouseDown to createMenuFor, and the
 * answer comes back later through applyMenuResult to the matching apply method, which edits the
 * router or the processor. The widgets are only a view: change messages from the router and from
 * the processor's MIDI properties lead to changeListenerCallback, which reads everything again.
 * The listeners and meter registrations made along the way must be undone before the panel or the
 * processor goes.
 */
#include "pluginwindows/edPluginMidiRouting.h"

#include "app/DataModule.h"
#include "engine/MidiHandler.h"
#include "engine/MidiOutputDevice.h"
#include "engine/MidiOutputDeviceList.h"
#include "engine/Router.h"
#include "engine/RoutingTexts.h"
#include "ui/CorvaneIcons.h"
#include "ui/MeterUpdater.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/RoutingMenus.h"
#include "ui/WidgetPrompts.h"

namespace
{
    // Passed as the channel at both ends wherever a connection is queried, made or removed by
    // channel.
    constexpr int midi = Router::midiChannel;
}

// Translates the text the label already holds, so that text must still be the untranslated key;
// styling a label twice would look up the translation itself.
void edPluginMidiRouting::styleLabel (juce::Label& label, juce::Colour colour)
{
    label.setText (TRANS (label.getText()), juce::dontSendNotification);
    label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, colour);
}

edPluginMidiRouting::edPluginMidiRouting (PluginWindowManager& manager, DataModule& dm, Router& r)
    : PropertiesPanelBase (&dm),
      PluginEditorBase (manager, dm),
      router (r)
{
    acceptsAnyProcessor = true;

    inputsBand.setTitle (TRANS ("Inputs"), juce::Colour (IOBandSeperator::inputColour));
    outputsBand.setTitle (TRANS ("Outputs"), juce::Colour (IOBandSeperator::outputColour));

    styleLabel (midiInputLabel, juce::Colours::white);
    styleLabel (chLabelLabel, juce::Colour (0xffa9a9a9));
    styleLabel (chLabel, juce::Colours::white);
    styleLabel (midiOutputLabel, juce::Colours::white);
    chLabel.setTooltip (TRANS ("Click to select incoming midi channel"));

    // The labels receive their own clicks, so the panel listens to them to get mouseDown. The
    // "Ch:" caption is left out and opens no menu.
    for (auto* label : { &midiInputLabel, &chLabel, &midiOutputLabel })
        label->addMouseListener (this, false);

    midiMuteButton.setName ("midiMuteButton");
    midiMuteButton.setTooltip (TRANS ("Mute MIDI input (See manual for details)"));
    midiMuteButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff097a));
    midiMuteButton.addListener (this);

    midiThruCheck.setName ("midiThruCheck");
    midiThruCheck.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    midiThruCheck.addListener (this);

    midiIndicator.setName ("midiIndicator");
    midiIndicator.setChannel (QvProcessorBase::midiMeterChannel);
    midiIndicator.setThreshold (0.1f);
    {
        const auto lit = CorvaneIcons::createDrawable (CorvaneIcons::Id::midi, juce::Colour (37, 167, 252));
        const auto unlit = CorvaneIcons::createDrawable (CorvaneIcons::Id::midi, juce::Colours::black);
        midiIndicator.setImages (lit.get(), unlit.get());
    }

    filterTab.useDialogsOf (&dm);

    for (auto* c : std::initializer_list<juce::Component*> { &inputsBand, &outputsBand, &midiInputLabel, &chLabelLabel, &chLabel,
                                                             &midiMuteButton, &midiOutputLabel, &midiThruCheck, &modifiersTab,
                                                             &keyZoneTab, &filterTab, &midiIndicator })
        addAndMakeVisible (c);

    router.addChangeListener (this);

    setName ("edPluginMidiRouting");
    // The first size gives resized() a width to work with. The filter tab then ends at 286 + 66 =
    // 352, which makes the final height 362.
    setSize (233, 200);
    resized();
    setSize (233, filterTab.getBottom() + 10);
    showNoProcessor();
}

edPluginMidiRouting::~edPluginMidiRouting()
{
    // Comes first, while the members are alive and virtual calls still reach this class's
    // overrides; from the base destructor they no longer would.
    stopFollowing();
    router.removeChangeListener (this);
    // The updater was given the address of a member, so it has to forget it before the member is
    // destroyed.
    MeterUpdater::removeMeter (&midiIndicator);

    for (auto* label : { &midiInputLabel, &chLabel, &midiOutputLabel })
        label->removeMouseListener (this);
}

//==============================================================================
void edPluginMidiRouting::attachToProcessor()
{
    if (auto* p = getProcessor())
        p->getMidiProperties().addChangeListener (this);
}

// Undoes attachToProcessor and also the meter registration made in showProcessor. It relies on
// getProcessor() still returning the processor being left; with null nothing is removed.
void edPluginMidiRouting::detachFromProcessor()
{
    if (auto* p = getProcessor())
    {
        p->getMidiProperties().removeChangeListener (this);
        p->removeMeter (&midiIndicator);
    }
}

void edPluginMidiRouting::bindTabs (QvProcessorBase* processor)
{
    modifiersTab.setProcessor (processor);
    keyZoneTab.setProcessor (processor);
    filterTab.setProcessor (processor);
}

void edPluginMidiRouting::showProcessor()
{
    setEnabled (true);
    // Runs before the null check below, so that without a processor the labels still change to
    // "--".
    updateRoutingTexts();

    auto* p = getProcessor();

    if (p == nullptr)
        return;

    // The light ticks only while it has a processor to show.
    MeterUpdater::addMeter (&midiIndicator);
    // This registration ends in detachFromProcessor, while the updater's entry ends in
    // showNoProcessor or the destructor.
    p->addInputMeter (&midiIndicator);
    // Both are enabled first because the previous processor may have left one disabled. A disabled
    // label opens no menu, as mouseDown refuses it.
    midiInputLabel.setEnabled (true);
    midiOutputLabel.setEnabled (true);

    if (! p->canReceiveMidi())
    {
        midiInputLabel.setText (TRANS ("Not supported"), juce::dontSendNotification);
        midiInputLabel.setEnabled (false);
    }

    if (! p->canSendMidi())
    {
        midiOutputLabel.setText (TRANS ("Not supported"), juce::dontSendNotification);
        midiOutputLabel.setEnabled (false);
    }

    // Must not notify: buttonClicked would toggle the mute in the model just because a processor
    // is being shown.
    midiMuteButton.setToggleState (p->isMidiMuted(), juce::dontSendNotification);
    midiThruCheck.setToggleState (p->getMidiProperties().isMidiThru(), juce::dontSendNotification);
    bindTabs (p);
    resized();      // the tabs chose their own heights; the panel's layout is fixed
}

void edPluginMidiRouting::showNoProcessor()
{
    MeterUpdater::removeMeter (&midiIndicator);
    setEnabled (false);
    bindTabs (nullptr);
    resized();
    updateRoutingTexts();
}

// Writes texts only; whether a label is enabled is decided in showProcessor. The connection texts
// are built from the router's present state each time, so nothing here can go stale between calls.
void edPluginMidiRouting::updateRoutingTexts()
{
    auto* p = getProcessor();

    if (p == nullptr)
    {
        midiInputLabel.setText ("--", juce::dontSendNotification);
        midiOutputLabel.setText ("--", juce::dontSendNotification);
        chLabel.setText ("--", juce::dontSendNotification);
        return;
    }

    const RoutingTexts texts (router);
    midiInputLabel.setText (texts.getMidiConnectionText (p->getId(), RoutingTexts::Side::input), juce::dontSendNotification);
    midiOutputLabel.setText (texts.getMidiConnectionText (p->getId(), RoutingTexts::Side::output), juce::dontSendNotification);
    chLabel.setText (p->getMidiProperties().getChannelText(), juce::dontSendNotification);

    // A side the processor lacks keeps saying so.
    if (! p->canReceiveMidi())
        midiInputLabel.setText (TRANS ("Not supported"), juce::dontSendNotification);

    if (! p->canSendMidi())
        midiOutputLabel.setText (TRANS ("Not supported"), juce::dontSendNotification);
}

void edPluginMidiRouting::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The base handles the message first and the processor is read only afterwards, so if the base
    // changes it, the new one is shown.
    PluginEditorBase::changeListenerCallback (source);

    auto* p = getProcessor();

    if (p == nullptr)
        return;

    // The source is not examined: whichever broadcaster called, all the texts, both switches and
    // the tabs are refreshed.
    updateRoutingTexts();
    midiThruCheck.setToggleState (p->getMidiProperties().isMidiThru(), juce::dontSendNotification);
    midiMuteButton.setToggleState (p->isMidiMuted(), juce::dontSendNotification);
    bindTabs (p);
    resized();
    // The panel's height follows the bottom of the last tab, so the layout has to run before this.
    setSize (getWidth(), filterTab.getBottom() + 10);
}

// Covers just the mute button and the channel text. Thru is a MIDI property and is refreshed by
// that object's change message.
void edPluginMidiRouting::processorChanged (QvProcessorBase*)
{
    if (auto* p = getProcessor())
    {
        midiMuteButton.setToggleState (p->isMidiMuted(), juce::dontSendNotification);
        chLabel.setText (p->getMidiProperties().getChannelText(), juce::dontSendNotification);
    }
}

void edPluginMidiRouting::channelsChanged (QvProcessorBase*)
{
    update();
}

//==============================================================================
void edPluginMidiRouting::buttonClicked (juce::Button* button)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    if (button == &midiMuteButton)
    {
        getModel().toggleMidiMute (p);
        // A click does not switch this button by itself, so its state is read back from the
        // processor after the model has toggled the mute. The thru toggle below does switch itself
        // before the listener is called, so its state is already the wanted one.
        midiMuteButton.setToggleState (p->isMidiMuted(), juce::dontSendNotification);
    }
    else if (button == &midiThruCheck)
    {
        // Switching thru off owes the notes passed through a release.
        p->getMidiProperties().setMidiThru (midiThruCheck.getToggleState());
    }
}

// Reads the keys at the moment of the call. The apply methods call it when the menu answers, so
// Shift or Ctrl counts while choosing the item, not while opening the menu.
bool edPluginMidiRouting::isAdding()
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    return mods.isShiftDown() || mods.isCtrlDown();
}

// Item ids are the contract with the apply methods: the channel menu uses the channel number
// itself, and device entries use an id that applyOutputChoice turns back into a node id. Without a
// processor the menu is empty.
juce::PopupMenu edPluginMidiRouting::createMenuFor (juce::Label& label)
{
    juce::PopupMenu menu;
    auto* p = getProcessor();

    if (p == nullptr)
        return menu;

    const auto id = p->getId();
    const RoutingMenus menus (router);

    if (&label == &midiInputLabel)
    {
        getModel().addMidiInputsToMenu (menu, id);
        menus.fillMidiRoutingMenu (menu, id, RoutingMenus::Side::input);
    }
    else if (&label == &midiOutputLabel)
    {
        menu.addItem (RoutingMenus::notConnectedId, TRANS ("Not Connected"), true, false);

        for (auto* device : getModel().getMidiHandler().getOutputDeviceList().getDevices())
        {
            // This loop leaves out a disabled device even when a connection to it exists.
            if (device == nullptr || ! device->isEnabled())
                continue;

            menu.addItem (RoutingMenus::midiMenuItemId (device->getId()), device->getLabel(), true,
                          router.isConnected (id, midi, device->getId(), midi));
        }

        menus.fillMidiRoutingMenu (menu, id, RoutingMenus::Side::output);
    }
    else if (&label == &chLabel)
    {
        // An empty channel list means all channels, just as the explicit item does, so both tick
        // "All".
        const auto channels = p->getMidiProperties().getChannels();
        menu.addItem (allChannelsItem, TRANS ("All"), true, channels.isEmpty() || channels.contains (allChannelsItem));

        for (int c = 1; c <= 16; ++c)
            menu.addItem (c, juce::String (c), true, p->isMidiChannelEnabled (c));
    }

    return menu;
}

void edPluginMidiRouting::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the panel itself arrive here too; their component is not a label, so the cast ends
    // them.
    auto* label = dynamic_cast<juce::Label*> (e.eventComponent);

    if (label == nullptr || getProcessor() == nullptr || ! label->isEnabled())
        return;

    if (label != &midiInputLabel && label != &midiOutputLabel && label != &chLabel)
        return;

    // The menu shows without waiting: the panel, its processor or the label may be gone
    // by the answer.
    WidgetPrompts::get().showMenuAsync (createMenuFor (*label), juce::PopupMenu::Options().withTargetComponent (label),
                                        [safeThis = juce::Component::SafePointer<edPluginMidiRouting> (this),
                                         safeLabel = juce::Component::SafePointer<juce::Label> (label)] (int itemId)
                                        {
                                            if (safeThis != nullptr && safeLabel != nullptr)
                                                safeThis->applyMenuResult (*safeLabel, itemId);
                                        });
}

void edPluginMidiRouting::applyMenuResult (juce::Label& label, int itemId)
{
    // The processor may have gone while the menu showed.
    auto* p = getProcessor();

    if (p == nullptr || itemId == 0)
        return;

    if (&label == &midiInputLabel)
        applyInputChoice (*p, itemId);
    else if (&label == &midiOutputLabel)
        applyOutputChoice (*p, itemId);
    else if (&label == &chLabel)
        applyChannelChoice (*p, itemId);
}

// With Shift or Ctrl held, or with more than one source already connected, a choice acts as a
// switch for that one source. With two sources, a plain click on a third adds it, and a plain
// click on a connected one removes only that one.
void edPluginMidiRouting::applyInputChoice (QvProcessorBase& p, int itemId)
{
    const auto id = p.getId();

    if (itemId == RoutingMenus::notConnectedId)
    {
        router.disconnectMidiInput (id, true);
        return;
    }

    const auto source = RoutingMenus::nodeIdFromMidiMenuItem (itemId);
    // Counting existing connections keeps a plain click from wiping out a set of several sources.
    const bool additive = isAdding() || router.countConnectionsTo (id, midi) > 1;

    if (additive && router.isConnected (source, midi, id, midi))
        router.removeConnectionAndNotify (source, midi, id, midi);
    else
        router.connectMidi (source, id, ! additive, true);
}

// Follows the same rule as the input side, but replaces in two visible steps. With one target
// connected, a plain click on another cuts the first and connects the second; a plain click on the
// same target cuts it and connects it again, so it stays connected.
void edPluginMidiRouting::applyOutputChoice (QvProcessorBase& p, int itemId)
{
    const auto id = p.getId();

    if (itemId == RoutingMenus::notConnectedId)
    {
        router.disconnectOutput (id, midi, true, true);
        return;
    }

    const auto target = RoutingMenus::nodeIdFromMidiMenuItem (itemId);
    const bool additive = isAdding() || router.countConnectionsFrom (id, midi) > 1;

    if (additive && router.isConnected (id, midi, target, midi))
    {
        router.removeConnectionAndNotify (id, midi, target, midi);
        return;
    }

    // The old connection has to go before the new one is made; the other way round, the new one
    // would be cut as well.
    if (! additive)
        router.disconnectOutput (id, midi, true, false);

    router.setConnection (id, target, midi, midi, true);
}

void edPluginMidiRouting::applyChannelChoice (QvProcessorBase& p, int itemId)
{
    // Accepts the "All" item and 1 to 16, and ignores other ids. Unlike the connection choices,
    // only the held keys decide between replacing and adding here, not how many channels are
    // already chosen.
    if (itemId != allChannelsItem && (itemId < 1 || itemId > 16))
        return;

    // Asks for an all-notes-off, edits the list and tells the listeners (this panel's
    // channel text among them).
    p.setMidiChannel (itemId, ! isAdding());
}

//==============================================================================
void edPluginMidiRouting::resized()
{
    const int w = getWidth();
    // At the default width of 233 this is 140. The input label is then cut to 233 - 96 = 137,
    // while the output label keeps 140 because its limit is 149. The limits take over below widths
    // of 240 and 210.
    const int labelWidth = juce::roundToInt (w * 0.6);

    // In a narrow dock a long source name would run under "Ch:" and the thru toggle.
    inputsBand.setBounds (1, 5, w - 2, 16);
    midiInputLabel.setBounds (0, 24, juce::jmin (labelWidth, w - 96), 24);
    chLabelLabel.setBounds (w - 96, 24, 33, 24);
    chLabel.setBounds (w - 72, 24, 48, 24);
    midiIndicator.setBounds (w - 29, 25, 20, 20);
    midiMuteButton.setBounds (5, 47, 64, 24);
    outputsBand.setBounds (1, 79, w - 2, 16);
    midiOutputLabel.setBounds (0, 97, juce::jmin (labelWidth, w - 84), 24);
    midiThruCheck.setBounds (w - 84, 96, 81, 24);
    // The tabs have fixed places, so a tab that changes its own height does not move the next one.
    // Calling this puts the heights back, and the panel's height is taken from the last tab's
    // bottom.
    modifiersTab.setBounds (2, 126, w - 4, 80);
    keyZoneTab.setBounds (2, 206, w - 4, 80);
    filterTab.setBounds (2, 286, w - 4, 66);
}
