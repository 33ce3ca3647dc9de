/*
 * Ties a box to one plug-in at a time. setProcessor() moves the listener and the meter bars from
 * the old plug-in to the new one and fills the controls; after that processorChanged() and
 * channelsChanged() keep them current, while the window manager and its selection report open
 * editors and the selected plug-in. Clicks, renames and drops go to the plug-in, the manager or
 * the chain, and the controls are read back from there. Calls that may delete the box come last in
 * their methods.
 */
#include "views/ChainPlugBox.h"

#include "app/DataModule.h"
#include "pluginwindows/PluginWindowManager.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"
#include "views/ChainUiComp.h"
#include "views/ProcessorButtonIcons.h"

ChainPlugBox::ChainPlugBox (PluginWindowManager& windows)
    : pluginWindowManager (windows),
      meters (*this),
      plugNameLabel ("plugNameLabel", {}),
      powerButton ("Power", {}),
      bypassButton ("Bypass", {}),
      audioMuteButton ("Mute Audio", {}),
      midiMuteButton ("Mute Midi", {}),
      optionsButton ("Options", {}),
      viewPluginButton ("ViewPluginButton", {}),
      isolateButton ("Isolate", {})
{
    plugNameLabel.setComponentID ("plugNameLabel");
    plugNameLabel.setTooltip (juce::translate ("Double click to change name of plugin"));
    plugNameLabel.setFont (OrvelleLookAndFeel::makeFont (17.0f));
    plugNameLabel.setJustificationType (juce::Justification::topLeft);
    plugNameLabel.setEditable (false, true, false);
    plugNameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    plugNameLabel.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    plugNameLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xc2252525));
    plugNameLabel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffd7d7d7));
    plugNameLabel.addListener (this);
    addAndMakeVisible (plugNameLabel);

    typeLabel.setComponentID ("typeLabel");
    typeLabel.setName ("typeLabel");
    // Stands until processorChanged() writes the description of the first plug-in.
    typeLabel.setText ("Plugin Type 1.0", juce::dontSendNotification);
    typeLabel.setFont (OrvelleLookAndFeel::makeFont (11.0f));
    typeLabel.setJustificationType (juce::Justification::centredLeft);
    typeLabel.setEditable (false, false, false);
    typeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffdfdfdf));
    typeLabel.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
    typeLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (typeLabel);

    using Icon = ProcessorButtonIcons::Icon;
    ProcessorButtonIcons::setUpStateButtons (powerButton, bypassButton, audioMuteButton, midiMuteButton, *this, *this);
    ProcessorButtonIcons::setUp (optionsButton, "optionsButton", ProcessorButtonIcons::optionsTooltip,
                                 Icon::options, Icon::none, {}, *this, *this);
    ProcessorButtonIcons::setUp (viewPluginButton, "viewPluginButton", ProcessorButtonIcons::editorTooltip,
                                 Icon::editor, Icon::editorOn, {}, *this, *this);
    ProcessorButtonIcons::setUp (isolateButton, "isolateButton", ProcessorButtonIcons::pluginIsolateTooltip,
                                 Icon::isolate, Icon::none, ThemeColours::warning, *this, *this);

    busWarningIcon = ProcessorButtonIcons::createBusWarning();

    // Runs resized() while there is no plug-in yet, which places the labels and buttons.
    setSize (boxWidth, boxHeight);
    // Two broadcasters share one callback, which tells them apart by address: the manager for open
    // windows, its selection for the selected look.
    pluginWindowManager.addChangeListener (this);
    pluginWindowManager.getPluginSelection().addChangeListener (this);
    plugNameLabel.passToParent();
    // Lets presses on the type text fall through to the box, where they select, drag or open the
    // menu.
    typeLabel.setInterceptsMouseClicks (false, false);
}

ChainPlugBox::~ChainPlugBox()
{
    // Both must be taken off, or a later change message would reach a deleted box.
    pluginWindowManager.removeChangeListener (this);
    pluginWindowManager.getPluginSelection().removeChangeListener (this);

    // Only this box's own bars leave the plug-in: the plug-in window's meters and
    // another view's bars on the same plug-in stay.
    if (auto* p = processor.get())
    {
        p->removeProcessorListener (this);
        meters.detachFrom (*p);
    }
}

void ChainPlugBox::setProcessor (PluginContainer* plugin)
{
    // The strip calls this for its boxes on each update of the chain, so an unchanged plug-in must
    // cost nothing and must not be registered a second time.
    if (plugin == processor.get())
        return;

    // The old plug-in is let go before the pointer is overwritten, as the box has no other way to
    // reach it.
    if (auto* previous = processor.get())
    {
        previous->removeProcessorListener (this);
        meters.detachFrom (*previous);
    }

    processor = plugin;

    if (plugin == nullptr)
        return;

    plugin->addProcessorListener (this);
    updateMeters();
    // Being bound to a box is no change of the plug-in, so the callback is called by hand to fill
    // the controls.
    processorChanged (plugin);
    repaint();
}

void ChainPlugBox::updateMeters()
{
    if (auto* p = processor.get())
    {
        meters.update (*p);
        // New bars need places even though the box keeps its size, so the layout is run by hand.
        resized();
    }
}

void ChainPlugBox::processorChanged (QvProcessorBase*)
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    // Set without notification, as the label and the buttons would otherwise report the new values
    // as a rename and as clicks.
    plugNameLabel.setText (p->getName(), juce::dontSendNotification);
    typeLabel.setText (p->getDescriptionText(), juce::dontSendNotification);
    powerButton.setToggleState (p->isProcessingEnabled(), juce::dontSendNotification);
    bypassButton.setToggleState (p->isBypassed(), juce::dontSendNotification);
    audioMuteButton.setToggleState (p->isAudioMuted(), juce::dontSendNotification);
    midiMuteButton.setToggleState (p->isMidiMuted(), juce::dontSendNotification);
    // Whether the editor is open is known to the window manager and not to the plug-in; later
    // changes come in through changeListenerCallback().
    viewPluginButton.setToggleState (pluginWindowManager.isPluginWindowOpen (p), juce::dontSendNotification);
    isolateButton.setToggleState (p->isIsolated(), juce::dontSendNotification);
}

void ChainPlugBox::channelsChanged (QvProcessorBase*)
{
    updateMeters();
    // paint() asks for the bus warning anew, so it may appear or vanish along with the channels.
    repaint();
}

void ChainPlugBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    if (source == &pluginWindowManager)
        viewPluginButton.setToggleState (pluginWindowManager.isPluginWindowOpen (p), juce::dontSendNotification);
    else if (source == &pluginWindowManager.getPluginSelection())
        repaint();
}

// Shared by the editor button and the double-click. It goes by the manager's state and leaves the
// button alone, which follows in changeListenerCallback().
void ChainPlugBox::toggleEditorWindow (PluginContainer& p)
{
    if (pluginWindowManager.isPluginWindowOpen (&p))
        pluginWindowManager.hidePluginWindow (&p);
    else
        pluginWindowManager.showPluginWindow (&p);
}

void ChainPlugBox::buttonClicked (juce::Button* button)
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    // The switches below are flipped from the plug-in's own state, so a button that lags behind
    // does no harm; processorChanged() updates the buttons.
    if (button == &powerButton)
        p->setProcessingEnabled (! p->isProcessingEnabled(), true);
    else if (button == &bypassButton)
        p->setBypassed (! p->isBypassed(), true);
    else if (button == &audioMuteButton)
        p->setAudioMuted (! p->isAudioMuted(), true);
    else if (button == &midiMuteButton)
    {
        // A DataModule does the toggling itself; without one the plug-in's flag is set directly.
        if (auto* dm = dynamic_cast<DataModule*> (p->getPluginEnvironment()))
            dm->toggleMidiMute (p);
        else
            p->setMidiMuted (! p->isMidiMuted(), true);
    }
    else if (button == &isolateButton)
        p->setIsolated (! p->isIsolated(), true);
    else if (button == &viewPluginButton)
        toggleEditorWindow (*p);
    else if (button == &optionsButton)
        p->showPluginMenu (this);   // "Remove plugin" deletes boxes, maybe this one: nothing after
}

void ChainPlugBox::labelTextChanged (juce::Label* label)
{
    // Texts set by processorChanged() do not arrive here, so the name passed on is one the user
    // has typed.
    if (auto* p = processor.get(); p != nullptr && label == &plugNameLabel)
        p->setName (plugNameLabel.getText(), true);
}

void ChainPlugBox::mouseDown (const juce::MouseEvent& e)
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    // Selecting comes first, so that the menu belongs to the selected plug-in and because the box
    // may be gone once the menu has run.
    pluginWindowManager.getPluginSelection().selectOnly (p);

    if (e.mods.isRightButtonDown())
        p->showPluginMenu (this);   // may delete this box: nothing after
}

void ChainPlugBox::mouseDoubleClick (const juce::MouseEvent&)
{
    if (auto* p = processor.get())
        toggleEditorWindow (*p);
}

void ChainPlugBox::mouseDrag (const juce::MouseEvent& e)
{
    // The threshold keeps a shaky click from becoming a drag. Mouse moves go on arriving during a
    // drag, so an active one must not be started again.
    if (e.getDistanceFromDragStart() > dragThreshold && ! isDragAndDropActive() && processor != nullptr)
        startDragging (ChainUiComp::dragDescription, this, juce::ScaledImage(), true);
}

bool ChainPlugBox::isInterestedInDragSource (const SourceDetails& details)
{
    // A box is no target for itself. The chain is not compared here, so boxes of other strips are
    // accepted at first and turned away in itemDropped().
    return details.description.toString() == ChainUiComp::dragDescription && details.sourceComponent.get() != this;
}

void ChainPlugBox::itemDropped (const SourceDetails& details)
{
    auto* source = dynamic_cast<ChainPlugBox*> (details.sourceComponent.get());
    auto* target = processor.get();

    if (source == nullptr || target == nullptr || details.description.toString() != ChainUiComp::dragDescription)
        return;

    // Read at the time of the drop: boxes are reused by position, so the source may hold another
    // plug-in than when the drag began.
    auto* dragged = source->getPlugin();

    if (dragged == nullptr || dragged == target)
        return;

    auto* chain = dynamic_cast<ProcessorChain*> (target->getParentChain());

    // Both plug-ins must be in the same chain, as the index found below means nothing in another
    // one.
    if (chain == nullptr || dynamic_cast<ProcessorChain*> (dragged->getParentChain()) != chain)
        return;

    // The place of the plug-in dropped on is what the dragged one is moved to; a negative index
    // means that it is no longer in the chain.
    const auto index = chain->indexOfProcessor (target);

    // The strip is rebuilt inside, this box maybe with it: nothing after.
    if (index >= 0)
        chain->moveProcessor (index, dragged, ChainUiComp::isCopyModifierDown());
}

void ChainPlugBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    plugNameLabel.setBounds (0, 0, w, 20);
    typeLabel.setBounds (0, 16, w, 10);
    // The buttons are placed from the right edge in steps of 23. At 24 wide they overlap by one
    // pixel, and the last one ends one pixel before the edge.
    powerButton.setBounds (w - 163, 29, 24, 24);
    bypassButton.setBounds (w - 140, 29, 24, 24);
    audioMuteButton.setBounds (w - 117, 29, 24, 24);
    midiMuteButton.setBounds (w - 94, 29, 24, 24);
    isolateButton.setBounds (w - 71, 29, 24, 24);
    viewPluginButton.setBounds (w - 48, 29, 24, 24);
    optionsButton.setBounds (w - 25, 29, 24, 24);

    const auto numBars = meters.getNumBars();

    // Nothing is left to place without bars, and the division below needs at least one.
    if (numBars == 0)
        return;

    // Bars are at most 15 wide and shrink when there are many: in a box 170 wide, 4 bars get 15
    // each and 16 bars get 168 / 16 = 10.
    const auto b = juce::jmin (15, (w - 2) / numBars);
    const auto top = isolateButton.getBottom() + 1;
    const auto m = meters.getNumOutputs();

    for (int k = 0; k < meters.getNumInputs(); ++k)
        meters.inputBars.getUnchecked (k)->setBounds (4 + k * b, top, b, h - top - 2);

    // The outputs end 2 pixels before the right edge: two bars of 15 in a box 170 wide stand at x
    // = 138 and 153.
    for (int k = 0; k < m; ++k)
        meters.outputBars.getUnchecked (k)->setBounds (w - m * b - 2 + k * b, top, b, h - top - 2);
}

void ChainPlugBox::paint (juce::Graphics& g)
{
    auto* p = processor.get();

    if (p == nullptr)
    {
        g.fillAll (juce::Colour (0xff363636));
        return;
    }

    if (p->isSelected())
    {
        g.fillAll (juce::Colour (0xff565656));
        g.setColour (ThemeColours::blue);
        g.drawRect (getLocalBounds(), 1);
    }
    else
    {
        g.fillAll (juce::Colour (0xff363636));
    }

    // fillDestination keeps the icon's proportions and scales it until it covers the whole area,
    // so an icon of another shape reaches beyond it.
    if (p->hasBusWarning() && busWarningIcon != nullptr)
        busWarningIcon->drawWithin (g, getBusWarningArea (getWidth()).toFloat(),
                                    juce::RectanglePlacement::fillDestination, 1.0f);
}
