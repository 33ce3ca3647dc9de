/*
 * Shows and edits the input and output gain of the current processor, and shows the pins of
 * whatever the graph routes for it. A knob move goes through sliderValueChanged to the processor
 * and then to the decibel text; typed text goes to the knob first and so takes the same path. In
 * the other direction, setSlidersFrom writes knobs and texts without notification, which keeps the
 * two directions from feeding each other. Gains are linear throughout, and decibels exist only in
 * the labels.
 */
#include "pluginwindows/edPluginAudioRouting.h"

#include "engine/PluginContainer.h"
#include "engine/ProcessorChain.h"
#include "ui/OrvelleLookAndFeel.h"

#include <cmath>

juce::String gainToDecibelText (float gain)
{
    // The negated comparison also catches NaN, so zero, negative and NaN gains never reach log10.
    if (! (gain > 0.0f))
        return "-oodB";

    auto db = 20.0 * std::log10 ((double) gain);

    // 0.005 is half of the last printed digit: a gain of 0.9999 is about -0.0009 dB and would
    // otherwise print with a minus sign.
    if (std::abs (db) < 0.005)      // no "-0.00dB"
        db = 0.0;

    return juce::String (db, 2) + "dB";
}

float decibelTextToGain (const juce::String& text)
{
    const auto db = text.trim().getDoubleValue();

    // Positive infinity becomes the top of the knob range; negative infinity and NaN fail the
    // comparison and give silence.
    if (! std::isfinite (db))
        return db > 0.0 ? 4.0f : 0.0f;

    // For example, -6 gives 10^-0.3, about 0.501, while exactly -100 falls through to zero.
    // Nothing limits large values here; the slider's range does that.
    if (db > -100.0)
        return std::pow (10.0f, (float) db * 0.05f);

    return 0.0f;
}

//==============================================================================
edPluginAudioRouting::edPluginAudioRouting (PluginWindowManager& manager, DataModule& dm)
    : PropertiesPanelBase (&dm),
      PluginEditorBase (manager, dm),
      patchView (dm)
{
    acceptsAnyProcessor = true;

    setupSlider (inputGainSlider, "inputGainSlider", juce::Colour (IOBandSeperator::inputColour));
    setupSlider (outputGainSlider, "outputGainSlider", juce::Colour (IOBandSeperator::outputColour));
    setupLabel (labelInputGain, "labelInputGain", "Input Gain", false);
    setupLabel (labelOutputGain, "labelOutputGain", "Output Gain", false);
    setupLabel (labelInputGainValue, "labelInputGainValue", "0.0 db", true);
    setupLabel (labelOutputGainValue, "labelOutputGainValue", "0.0 db", true);

    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (15);
    // The false leaves ownership here, since patchView is a member and the viewport must not
    // delete it.
    viewport.setViewedComponent (&patchView, false);
    addAndMakeVisible (viewport);

    setName ("edPluginAudioRouting");
    setSize (233, 184);
    patchView.setProcessor (nullptr, nullptr);
    setEnabled (false);
}

edPluginAudioRouting::~edPluginAudioRouting()
{
    stopFollowing();
    viewport.setViewedComponent (nullptr, false);
}

// The range has to be set before the skew, which is computed from it. With 1.0 at the midpoint of
// 0 to 4, half a turn is unity gain and three quarters is 2.25.
void edPluginAudioRouting::setupSlider (juce::Slider& slider, const char* name, juce::Colour fill)
{
    slider.setName (name);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 4.0, 0.0);
    slider.setSkewFactorFromMidPoint (1.0);
    slider.setDoubleClickReturnValue (true, 1.0);
    slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
    slider.setValue (1.0, juce::dontSendNotification);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

void edPluginAudioRouting::setupLabel (juce::Label& label, const char* name, const char* text, bool editable)
{
    label.setName (name);
    label.setText (TRANS (text), juce::dontSendNotification);
    label.setFont (OrvelleLookAndFeel::makeFont (15.0f));
    label.setJustificationType (juce::Justification::centredLeft);
    // Only a double click opens the editor, and losing the focus keeps the typed text instead of
    // discarding it.
    label.setEditable (false, editable, false);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);

    if (editable)
        label.addListener (this);

    addAndMakeVisible (label);
}

QvProcessorBase* edPluginAudioRouting::getRoutingOwner (QvProcessorBase* processor)
{
    // A null processor fails the cast and is returned as null; a plug-in whose parent is not a
    // ProcessorChain stands for itself.
    if (auto* plugin = dynamic_cast<PluginContainer*> (processor))
        if (plugin->isInChain())
            if (auto* chain = dynamic_cast<ProcessorChain*> (plugin->getParentChain()))
                return chain;

    return processor;
}

//==============================================================================
void edPluginAudioRouting::setSlidersFrom (QvProcessorBase* processor)
{
    const float in = processor != nullptr ? processor->getInputGain() : 1.0f;
    const float out = processor != nullptr ? processor->getOutputGain() : 1.0f;

    // Without notification: showing a processor must not write its gains back, nor
    // echo them to the controllers.
    inputGainSlider.setValue (in, juce::dontSendNotification);
    outputGainSlider.setValue (out, juce::dontSendNotification);
    // The texts are made from the knobs, not from the processor, so both show the same limited
    // value: a gain of 5 reads as 4, "12.04dB".
    labelInputGainValue.setText (gainToDecibelText ((float) inputGainSlider.getValue()), juce::dontSendNotification);
    labelOutputGainValue.setText (gainToDecibelText ((float) outputGainSlider.getValue()), juce::dontSendNotification);
}

void edPluginAudioRouting::showProcessor()
{
    auto* processor = getProcessor();
    setEnabled (true);
    setSlidersFrom (processor);

    auto* owner = getRoutingOwner (processor);
    patchView.setProcessor (owner, nullptr);

    // Visibility follows the routing owner, so a chain member's gain controls appear according to
    // the chain's inputs and outputs, although the gains are its own.
    const bool inputs = owner != nullptr && owner->hasAudioInputs();
    const bool outputs = owner != nullptr && owner->hasAudioOutputs();

    for (auto* c : std::initializer_list<juce::Component*> { &inputGainSlider, &labelInputGain, &labelInputGainValue })
        c->setVisible (inputs);

    for (auto* c : std::initializer_list<juce::Component*> { &outputGainSlider, &labelOutputGain, &labelOutputGainValue })
        c->setVisible (outputs);

    inputGainSlider.setDoubleClickReturnValue (true, 1.0);
    outputGainSlider.setDoubleClickReturnValue (true, 1.0);
    resized();
}

// Both knobs return to unity and the pins are cleared; the controls keep the visibility that
// showProcessor last gave them.
void edPluginAudioRouting::showNoProcessor()
{
    setSlidersFrom (nullptr);
    patchView.setProcessor (nullptr, nullptr);
    setEnabled (false);
}

void edPluginAudioRouting::processorChanged (QvProcessorBase*)
{
    // Refreshes the gains only. The pins are left alone here, and channelsChanged asks for a full
    // update instead.
    if (auto* p = getProcessor())
        setSlidersFrom (p);
}

void edPluginAudioRouting::channelsChanged (QvProcessorBase*)
{
    update();
}

//==============================================================================
void edPluginAudioRouting::sliderValueChanged (juce::Slider* slider)
{
    const auto gain = (float) juce::jlimit (0.0, 4.0, slider->getValue());
    auto* p = getProcessor();

    if (slider == &inputGainSlider)
    {
        if (p != nullptr)
            p->setInputGain (gain, true);

        labelInputGainValue.setText (gainToDecibelText (gain), juce::dontSendNotification);
    }
    else if (slider == &outputGainSlider)
    {
        if (p != nullptr)
            p->setOutputGain (gain, true);

        labelOutputGainValue.setText (gainToDecibelText (gain), juce::dontSendNotification);
    }
}

void edPluginAudioRouting::labelTextChanged (juce::Label* label)
{
    auto* slider = label == &labelInputGainValue ? &inputGainSlider
                 : label == &labelOutputGainValue ? &outputGainSlider
                 : nullptr;

    if (slider == nullptr)
        return;

    // The synchronous notification runs sliderValueChanged before this returns, so the processor
    // already has the gain when the text is rewritten. Typing 20 asks for a gain of 10; the slider
    // holds it at 4 and the label ends as "12.04dB".
    slider->setValue (decibelTextToGain (label->getText()), juce::sendNotificationSync);

    // An unchanged value sends nothing; the label still goes back to the standard form.
    label->setText (gainToDecibelText ((float) slider->getValue()), juce::dontSendNotification);
}

void edPluginAudioRouting::resized()
{
    inputGainSlider.setBounds (8, 8, 32, 32);
    outputGainSlider.setBounds (104, 8, 32, 32);
    labelInputGain.setBounds (40, 6, 70, 15);
    labelOutputGain.setBounds (136, 6, 70, 15);
    labelInputGainValue.setBounds (40, 20, 70, 17);
    labelOutputGainValue.setBounds (136, 20, 70, 17);
    viewport.setBounds (0, 48, getWidth(), getHeight() - 48);
    // Has to follow the viewport's new bounds, because the visible width is taken from them. The
    // height stays the patch view's own, and what does not fit is scrolled.
    patchView.setSize (viewport.getMaximumVisibleWidth(), patchView.getHeight());
}
