/*
 * Collects the settings for adding several chains at once. The sliders and the toggle button hold
 * their own values, which the getters read directly, while the two patch choices live in node and
 * channel fields. A click on a patch label goes through choose, which opens a routing menu, to
 * applyChoice, which runs later with the menu result and updates the fields and the label's text
 * together. Both steps serve either side, picked by the input flag.
 */
#include "views/MultipleChainsSelector.h"

#include "app/DataModule.h"
#include "engine/AudioCore.h"
#include "engine/Router.h"
#include "ui/OrvelleLookAndFeel.h"
#include "ui/RoutingMenus.h"
#include "ui/WidgetPrompts.h"

namespace
{
    // Translates the text itself, so callers pass the untranslated string. Editing is switched off
    // on single and double click, which leaves a click on a patch label free to open its menu.
    void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text, float height, bool bold)
    {
        label.setName (name);
        label.setText (juce::translate (text), juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (height, bold));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
    }

    // The interval of 1.0 keeps the value whole, which getNumChains and getGroup rely on when they
    // convert it to int.
    void setUpCountSlider (juce::Slider& slider, const juce::String& name, double low, double high)
    {
        slider.setName (name);
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 30, 20);
        slider.setRange (low, high, 1.0);
    }
}

MultipleChainsSelector::MultipleChainsSelector (DataModule* dm)
    : dataModule (dm)
{
    setName ("multiChainSelector");

    setUpLabel (labelNumber, "labelNumber", "Number of chains to add:", 15.0f, true);
    addAndMakeVisible (labelNumber);

    setUpCountSlider (chainCountSlider, "chainCountSlider", 1.0, 999.0);
    chainCountSlider.setValue (1.0, juce::dontSendNotification);
    addAndMakeVisible (chainCountSlider);

    setUpLabel (labelPatch, "labelPatch", "Audio Patch Of First Chain:", 14.0f, true);
    labelPatch.setTooltip (juce::translate ("All other chains will get patched after the first"));
    addAndMakeVisible (labelPatch);
    setUpLabel (labelFirstInput, "labelPatch", "First Input:", 15.0f, false);
    addAndMakeVisible (labelFirstInput);
    setUpLabel (labelFirstOutput, "labelPatch", "First Output:", 15.0f, false);
    addAndMakeVisible (labelFirstOutput);

    setUpLabel (labelInput, "labelInput", notSelectedText, 15.0f, true);
    addAndMakeVisible (labelInput);
    setUpLabel (labelOutput, "labelOutput", notSelectedText, 15.0f, true);
    addAndMakeVisible (labelOutput);

    setUpCountSlider (groupIdSlider, "groupIdSlider", 0.0, 100.0);
    groupIdSlider.setTooltip (juce::translate ("Set the group number that you would like to time align to. All chains with the "
                                               "same group number will be aligned to be in time with the one with the longest latency"));
    addAndMakeVisible (groupIdSlider);

    buttonTimeAlign.setName ("buttonTimeAlign");
    buttonTimeAlign.setButtonText (juce::translate ("Add To Time Align Group"));
    buttonTimeAlign.setTooltip (juce::translate ("Time align this chain to other chains with the same group number"));
    addAndMakeVisible (buttonTimeAlign);

    // The labels cover their part of this component and take the clicks there, so it has to listen
    // to them for its mouseDown to hear of these. No nested children are included (false).
    labelInput.addMouseListener (this, false);
    labelOutput.addMouseListener (this, false);
    chainCountSlider.addListener (this);
    groupIdSlider.addListener (this);
    buttonTimeAlign.addListener (this);

    setSize (600, 400);
}

MultipleChainsSelector::~MultipleChainsSelector()
{
    labelInput.removeMouseListener (this);
    labelOutput.removeMouseListener (this);
    chainCountSlider.removeListener (this);
    groupIdSlider.removeListener (this);
    buttonTimeAlign.removeListener (this);
}

void MultipleChainsSelector::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the selector's own background arrive here too and match neither label, so they do
    // nothing.
    if (e.eventComponent == &labelInput)
        chooseFirstInput();
    else if (e.eventComponent == &labelOutput)
        chooseFirstOutput();
}

void MultipleChainsSelector::chooseFirstInput()     { choose (true); }
void MultipleChainsSelector::chooseFirstOutput()    { choose (false); }

void MultipleChainsSelector::choose (bool input)
{
    if (dataModule == nullptr || dataModule->getAudioCore() == nullptr)
        return;

    // Needed only to fill the menu. The callback does not capture it, since applyChoice makes its
    // own to decode the result.
    RoutingMenus menus (dataModule->getAudioCore()->getRouter());

    juce::PopupMenu menu;
    menus.fillAudioRoutingMenu (menu, 0, 0, input ? RoutingMenus::Side::input : RoutingMenus::Side::output,
                                RoutingMenus::Offer::hardwareOnly);

    // The menu shows without waiting: the selector may be gone by the answer.
    WidgetPrompts::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (input ? &labelInput : &labelOutput),
                                        [safeThis = juce::Component::SafePointer<MultipleChainsSelector> (this), input] (int result)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->applyChoice (input, result);
                                        });
}

void MultipleChainsSelector::applyChoice (bool input, int result)
{
    // A result of 0 means that the menu was dismissed, which keeps the earlier choice. The core is
    // tested again because time has passed since choose made its test.
    if (result == 0 || dataModule == nullptr || dataModule->getAudioCore() == nullptr)
        return;

    auto& core = *dataModule->getAudioCore();
    RoutingMenus menus (core.getRouter());

    // The side is chosen once, by reference, so that the code below changes the node, channel and
    // label of the same side.
    auto& node = input ? firstInputNode : firstOutputNode;
    auto& channel = input ? firstInputChannel : firstOutputChannel;
    auto& label = input ? labelInput : labelOutput;

    // Nothing connected is channel -1: the new chains stay unpatched on that side.
    if (result == RoutingMenus::notConnectedId)
    {
        node = 0;
        channel = -1;
        label.setText (juce::translate (notSelectedText), juce::dontSendNotification);
        return;
    }

    const auto pin = menus.decodeMenuItemId (result);

    // An id that decodes to node 0 names no pin: return before anything is written, so fields and
    // label still agree.
    if (pin.nodeId == 0)
        return;

    node = pin.nodeId;
    channel = pin.channel;
    // The label shows the device's name for the channel, while the node and channel fields keep
    // the choice itself.
    const auto& names = input ? core.getActiveInputNames() : core.getActiveOutputNames();
    label.setText (names[pin.channel], juce::dontSendNotification);
}

void MultipleChainsSelector::resized()
{
    // Two columns that scale with the width: at 600, a is 300 and b is 305, which leaves a gap of
    // 5 between them. Heights and vertical positions are fixed.
    const auto w = getWidth();
    const auto a = juce::roundToInt (0.5006 * w);
    const auto b = juce::roundToInt (0.5085 * w);

    labelNumber.setBounds (0, 0, a, 24);
    chainCountSlider.setBounds (7, 24, 144, 24);
    labelPatch.setBounds (0, 62, w, 24);
    labelFirstInput.setBounds (0, 83, a, 15);
    labelFirstOutput.setBounds (b, 83, a, 15);
    labelInput.setBounds (0, 99, a, 25);
    labelOutput.setBounds (b, 99, a, 25);
    groupIdSlider.setBounds (b + 6, 24, 144, 24);
    buttonTimeAlign.setBounds (b, 0, a, 24);
}

void MultipleChainsSelector::paint (juce::Graphics& g)
{
    // The darker band covers y 65 to 125 and so lies behind the patch labels, the lowest of which
    // end at 99 + 25 = 124.
    g.fillAll (juce::Colour (0xff494949));
    g.setColour (juce::Colour (0xff404040));
    g.fillRect (0, 65, getWidth(), 60);
}
