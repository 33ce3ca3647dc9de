/*
 * Shows one side, inputs or outputs, of a processor as a column of clickable pin labels, each
 * naming what its channel is connected to. setProcessor picks the processor and, optionally, a
 * patch, then rebuilds the labels; router change messages later refresh their texts. A click on a
 * pin opens a routing menu, whose answer edits the patch when one was given and otherwise goes to
 * the router's menu handlers. Only without a patch do the pins get activity lights, which stay
 * registered with both the processor and the meter updater until removed.
 */
#include "pluginwindows/PluginPatchComponent.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "engine/PatchContainer.h"
#include "engine/QvProcessorBase.h"
#include "engine/Router.h"
#include "engine/RoutingTexts.h"
#include "ui/MeterUpdater.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/RoutingMenus.h"
#include "ui/WidgetPrompts.h"

namespace
{
    std::unique_ptr<juce::Drawable> makeDisc (juce::Colour fill)
    {
        auto disc = std::make_unique<juce::DrawablePath>();
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        disc->setPath (p);
        disc->setFill (fill);
        disc->setStrokeFill (juce::Colours::black);
        disc->setStrokeThickness (1.0f);
        return disc;
    }

    // Shift or Ctrl keeps the existing connections of a pin when a new one is made; without them
    // the new one replaces the old.
    bool isAdding (juce::ModifierKeys mods)
    {
        return mods.isShiftDown() || mods.isCtrlDown();
    }
}

PluginPatchComponent::PluginPatchComponent (bool inputSide, DataModule& dm)
    : isInput (inputSide),
      dataModule (dm)
{
    getRouter().addChangeListener (this);
}

// The lights go first, while the processor is still set, because removePinMeters needs it to
// unregister them.
PluginPatchComponent::~PluginPatchComponent()
{
    removePinMeters();
    getRouter().removeChangeListener (this);
    processor = nullptr;
}

// Looked up on each call, and the destructor calls it too, so the data module and its audio core
// must outlive this component.
Router& PluginPatchComponent::getRouter() const
{
    return dataModule.getAudioCore()->getRouter();
}

void PluginPatchComponent::setProcessor (QvProcessorBase* newProcessor, PatchContainer* newPatch)
{
    // Must run before the processor is replaced: the lights are registered with the old one, and
    // afterwards they would be unregistered from the wrong processor.
    removePinMeters();
    processor = newProcessor;
    patch = newPatch;
    // Set before rebuildPins, which reads it to decide whether the pins get lights. It also
    // records that a patch was given, apart from whether that patch still exists.
    editsPatch = newPatch != nullptr;

    if (auto* p = processor.get())
    {
        busLayout = p->getBusesLayout();
        rebuildPins (isInput ? p->getTotalNumInputChannels() : p->getTotalNumOutputChannels());
    }
    else
    {
        busLayout = {};
        rebuildPins (0);
    }
}

void PluginPatchComponent::rebuildPins (int count)
{
    pinLabels.clear();
    removePinMeters();

    for (int i = 0; i < count; ++i)
    {
        auto* label = pinLabels.add (new juce::Label ("input" + juce::String (i), {}));
        // The ID carries the zero-based channel, which mouseDown reads back.
        label->setComponentID (juce::String (i));
        label->setFont (OrvelleLookAndFeel::makeFont (15.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setMinimumHorizontalScale (0.8f);
        label->setBorderSize ({ 0, 5, 0, 0 });     // clear of the light on the left
        // Clicks land on the label, not on this component, so it has to listen to each label for
        // mouseDown to hear of them.
        label->addMouseListener (this, false);
        addAndMakeVisible (label);

        if (! editsPatch)
            addPinMeter (i);
    }

    setSize (getWidth(), count > 0 ? 12 * count : 10);
    // setSize lays out only when the size really changes; with the same pin count as before, the
    // new labels would otherwise stay without bounds.
    resized();
    updatePinTexts();

    if (auto* parent = getParentComponent())
        parent->resized();
}

int PluginPatchComponent::getNumBusesOfSide() const
{
    return isInput ? busLayout.inputBuses.size() : busLayout.outputBuses.size();
}

int PluginPatchComponent::getChannelsOfBus (int bus) const
{
    const auto& buses = isInput ? busLayout.inputBuses : busLayout.outputBuses;
    return buses.getReference (bus).size();
}

// Each pin takes 12 pixels, with a 6 pixel gap between buses. A stereo and a mono bus give 12 * 3
// + 6 * 2 - 6 = 42. The last 6 drops the gap after the final bus, and the minimum of 10 covers a
// side without pins.
int PluginPatchComponent::getContentHeight() const
{
    return juce::jmax (10, 12 * pinLabels.size() + 6 * getNumBusesOfSide() - 6);
}

void PluginPatchComponent::resized()
{
    const int w = getWidth();
    int y = 0;
    int pin = 0;

    // Puts one pin at the current height and moves down a row. Out of range indexing yields null
    // here, so pins without lights need no separate case.
    auto place = [&] (int index)
    {
        pinLabels.getUnchecked (index)->setBounds (3, y, w - 3, 12);

        if (auto* led = pinMeters[index])
            led->setBounds (-1, y + 3, 6, 6);

        y += 12;
    };

    // With a stereo and a mono bus the pins land at y = 0, 12 and 30. The check against the label
    // count guards against a layout with more channels than there are pins.
    for (int bus = 0; bus < getNumBusesOfSide(); ++bus)
    {
        for (int c = 0; c < getChannelsOfBus (bus) && pin < pinLabels.size(); ++c)
            place (pin++);

        y += 6;
    }

    // A layout that no longer matches the pins leaves the rest in one run.
    while (pin < pinLabels.size())
        place (pin++);
}

void PluginPatchComponent::updatePinTexts()
{
    auto* p = processor.get();
    const RoutingTexts texts (getRouter());

    for (int i = 0; i < pinLabels.size(); ++i)
    {
        // Channels count from zero in the code and from one on screen.
        auto text = RoutingTexts::formatChannelNumber (i + 1);

        if (p != nullptr && ! isPatchGone())
            text << " - " << texts.getAudioConnectionText (p->getId(), i,
                                                           isInput ? RoutingTexts::Side::input : RoutingTexts::Side::output,
                                                           patch.get());

        pinLabels.getUnchecked (i)->setText (text, juce::dontSendNotification);
    }
}

void PluginPatchComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updatePinTexts();

    if (auto* p = processor.get())
    {
        const auto layout = p->getBusesLayout();

        if (layout != busLayout)
            busLayout = layout;
    }
}

void PluginPatchComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* label = dynamic_cast<juce::Label*> (e.eventComponent);

    // Clicks on the component's own background arrive here as well and are ignored.
    if (label == nullptr || ! pinLabels.contains (label))
        return;

    auto* p = processor.get();

    if (p == nullptr)
        return;

    const int channel = label->getComponentID().getIntValue();
    const RoutingMenus menus (getRouter());
    juce::PopupMenu menu;
    menus.fillAudioRoutingMenu (menu, p->getId(), channel,
                                isInput ? RoutingMenus::Side::input : RoutingMenus::Side::output,
                                RoutingMenus::Offer::everything);

    // The menu shows without waiting: the list, its processor or its patch may be gone
    // by the answer.
    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (label),
                                        [safeThis = juce::Component::SafePointer<PluginPatchComponent> (this), channel] (int itemId)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->applyMenuResult (channel, itemId);
                                        });
}

void PluginPatchComponent::applyMenuResult (int channel, int itemId)
{
    auto* p = processor.get();

    // An item ID of 0 means the menu was dismissed without a choice.
    if (p == nullptr || itemId == 0 || isPatchGone())
        return;

    const auto nodeId = p->getId();
    RoutingMenus menus (getRouter());

    if (! editsPatch)
    {
        if (isInput)
            menus.handleInputMenuResult (nodeId, channel, itemId);
        else
            menus.handleOutputMenuResult (nodeId, channel, itemId);

        return;
    }

    // The keys are read when the menu answers, so they count if held while choosing the item, not
    // while opening the menu.
    const bool adding = isAdding (juce::ModifierKeys::currentModifiers);

    if (isInput)
    {
        if (itemId == RoutingMenus::notConnectedId)
        {
            patch->removeInputConnection (nodeId, channel, true);
            return;
        }

        const auto source = menus.decodeMenuItemId (itemId);

        if (source.nodeId == 0)     // the node list changed since the menu was built
            return;

        // The old connection goes before the new one is added, so that the removal cannot take the
        // new one with it.
        if (! adding)
            patch->removeInputConnection (nodeId, channel, false);

        patch->addConnection (source.nodeId, source.channel, nodeId, channel);
    }
    else
    {
        if (itemId == RoutingMenus::notConnectedId)
        {
            patch->removeOutputConnections (nodeId, channel, true);
            return;
        }

        const auto target = menus.decodeMenuItemId (itemId);

        if (target.nodeId == 0)
            return;

        if (! adding)
            patch->removeOutputConnections (nodeId, channel, false);

        patch->addConnection (nodeId, channel, target.nodeId, target.channel);
    }

    updatePinTexts();
}

// Registers the light in two places, the updater and the processor's meters for this side;
// removePinMeters has to undo both.
void PluginPatchComponent::addPinMeter (int channel)
{
    auto* led = pinMeters.add (new DrawableLedMeter (isInput));
    const auto lit = makeDisc (juce::Colour (143, 233, 84));
    const auto unlit = makeDisc (juce::Colour (47, 47, 47));
    led->setImages (lit.get(), unlit.get());
    led->setChannel (channel);
    led->setThreshold (0.005f);
    addAndMakeVisible (led);
    MeterUpdater::addMeter (led);

    if (auto* p = processor.get())
    {
        if (isInput)
            p->addInputMeter (led);
        else
            p->addOutputMeter (led);
    }
}

// Unregisters each light before clear() deletes it, so neither the updater nor the processor keeps
// a dangling pointer. If the processor is already gone, only the updater is left to tell. Calling
// it again with no lights does nothing.
void PluginPatchComponent::removePinMeters()
{
    auto* p = processor.get();

    for (auto* led : pinMeters)
    {
        if (p != nullptr)
            p->removeMeter (led);

        MeterUpdater::removeMeter (led);
    }

    pinMeters.clear();
}
