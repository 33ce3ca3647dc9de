/*
 * Shows a gain change cue's target processor, two gains and mute state, and writes the user's
 * changes back to it. updateFromCue() carries values from cue to controls without notifications,
 * while the listener callbacks carry them the other way. Picking a processor also copies that
 * processor's present values into the cue. The handlers fetch the cue through getGainCue() and do
 * nothing when it yields null.
 */
#include "cueui/GainCueEditor.h"

#include "cues/GainChangeCue.h"
#include "cueui/CuePageWidgets.h"
#include "engine/QvProcessorBase.h"
#include "ui/ThemeColours.h"
#include "views/ProcessorButtonIcons.h"

GainCueEditor::GainCueEditor (Cue* cueToEdit, DataModule* dm)
    : PluginCueEditorContentBase (cueToEdit, dm)
{
    CuePageWidgets::setUpCombo (comboPlugin, "comboPlugin", {}, {}, *this, *this);
    CuePageWidgets::setUpLabel (processorLabel, "new label", "Processor:", *this);

    setUpKnob (inputGainSlider, "inputGainSlider", ThemeColours::brightBlue);
    setUpKnob (outputGainSlider, "outputGainSlider", ThemeColours::orange);

    for (auto [label, name, text] : { std::make_tuple (&labelInputGain, "labelInputGain", "Input Gain"),
                                      std::make_tuple (&labelOutputGain, "labelOutputGain", "Output Gain"),
                                      std::make_tuple (&labelInputGainValue, "labelInputGainValue", "0.0 db"),
                                      std::make_tuple (&labelOutputGainValue, "labelOutputGainValue", "0.0 db") })
    {
        CuePageWidgets::setUpLabel (*label, name, text, *this);
        label->setColour (juce::Label::textColourId, ThemeColours::text);
    }

    using Icon = ProcessorButtonIcons::Icon;
    ProcessorButtonIcons::setUp (audioMuteButton, "audioMuteButton", ProcessorButtonIcons::audioMuteTooltip,
                                 Icon::audioMute, Icon::audioMuteOn, ThemeColours::warning, *this, *this);

    // The size comes first so that resized() places the controls; the cue's values are filled in
    // last, once the knobs have their range.
    setSize (600, 400);
    updateFromCue();
}

GainCueEditor::~GainCueEditor() = default;

void GainCueEditor::setUpKnob (juce::Slider& knob, const juce::String& componentName, juce::Colour fill)
{
    knob.setName (componentName);
    knob.setComponentID (componentName);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 4.0, 0.0);
    // Puts unity at the middle of the travel: half way, JUCE computes 4 x 0.5^(1 / 0.5) = 4 x 0.25
    // = 1.0. Changing the range or the skew alone moves unity off centre.
    knob.setSkewFactor (0.5);
    knob.setDoubleClickReturnValue (true, 1.0);
    knob.setColour (juce::Slider::rotarySliderFillColourId, fill);
    knob.addListener (this);
    addAndMakeVisible (knob);
}

juce::String GainCueEditor::gainToText (float linearGain)
{
    // Factor 1 reads "0.00dB", 2 reads "6.02dB", 0.5 reads "-6.02dB" and the knob's top, 4, reads
    // "12.04dB".
    return CuePageWidgets::gainText ((double) linearGain);
}

GainChangeCue* GainCueEditor::getGainCue() const
{
    // Null when the cue is gone or is of another kind, so callers must check before use.
    return dynamic_cast<GainChangeCue*> (cue.get());
}

void GainCueEditor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff2e2e2e));
    g.drawRoundedRectangle (6.0f, 54.0f, 308.0f, 73.0f, 10.0f, 2.0f);
}

void GainCueEditor::resized()
{
    comboPlugin.setBounds (6, 19, 306, 24);
    processorLabel.setBounds (3, 2, 150, 15);
    inputGainSlider.setBounds (12, 66, 52, 52);
    outputGainSlider.setBounds (134, 66, 52, 52);
    labelInputGain.setBounds (64, 64, 70, 15);
    labelOutputGain.setBounds (183, 64, 70, 15);
    labelInputGainValue.setBounds (64, 81, 70, 15);
    labelOutputGainValue.setBounds (183, 81, 70, 15);
    audioMuteButton.setBounds (257, 70, 40, 40);
}

void GainCueEditor::updateFromCue()
{
    auto* gainCue = getGainCue();

    if (gainCue == nullptr)
        return;

    fillProcessorCombo (comboPlugin, gainCue, true);
    // Without dontSendNotification the knob would call sliderValueChanged(), and merely showing
    // the cue would mark it as edited.
    inputGainSlider.setValue (gainCue->getInputGain(), juce::dontSendNotification);
    outputGainSlider.setValue (gainCue->getOutputGain(), juce::dontSendNotification);
    audioMuteButton.setToggleState (gainCue->getAudioMute(), juce::dontSendNotification);
    // The text is made from the knob's value, not the cue's, so both agree after the knob has
    // limited it: a stored gain of 5 shows as 4, "12.04dB", while the cue keeps 5.
    labelInputGainValue.setText (gainToText ((float) inputGainSlider.getValue()), juce::dontSendNotification);
    labelOutputGainValue.setText (gainToText ((float) outputGainSlider.getValue()), juce::dontSendNotification);
}

void GainCueEditor::processorSelectionChanged()
{
    auto* gainCue = getGainCue();

    if (gainCue == nullptr)
        return;

    // With no processor selected the cue keeps its gains and mute state, and the page is only
    // refreshed.
    if (auto* processor = getSelectedProcessor (comboPlugin))
    {
        gainCue->setInputGain (processor->getInputGain());
        gainCue->setOutputGain (processor->getOutputGain());
        gainCue->setAudioMute (processor->isAudioMuted());
    }

    updateFromCue();
}

void GainCueEditor::comboBoxChanged (juce::ComboBox* combo)
{
    auto* gainCue = getGainCue();

    if (combo != &comboPlugin || gainCue == nullptr)
        return;

    // Read before the cue changes, because a refresh refills the combo. A null result is passed on
    // too: it leaves the cue without a target but with its gains as they were.
    auto* processor = getSelectedProcessor (comboPlugin);
    gainCue->setProcessor (processor);

    // Without a processor the change message of setProcessor refreshes the page.
    if (processor != nullptr)
    {
        // These are copies taken at the moment of choosing; later changes to the processor's gains
        // do not reach the cue through this page.
        gainCue->setInputGain (processor->getInputGain());
        gainCue->setOutputGain (processor->getOutputGain());
        gainCue->setAudioMute (processor->isAudioMuted());
        updateFromCue();
    }
}

void GainCueEditor::buttonClicked (juce::Button* button)
{
    auto* gainCue = getGainCue();

    if (button != &audioMuteButton || gainCue == nullptr)
        return;

    // The new state is derived from the cue, not from the button's toggle state, so the cue
    // decides even if the two differ.
    gainCue->setAudioMute (! gainCue->getAudioMute());
    gainCue->edited();
}

void GainCueEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* gainCue = getGainCue();

    if (gainCue == nullptr)
        return;

    // The cue and the label both get this one float, so the text matches what is stored.
    const auto gain = (float) slider->getValue();

    if (slider == &inputGainSlider)
    {
        gainCue->setInputGain (gain);
        labelInputGainValue.setText (gainToText (gain), juce::dontSendNotification);
    }
    else if (slider == &outputGainSlider)
    {
        gainCue->setOutputGain (gain);
        labelOutputGainValue.setText (gainToText (gain), juce::dontSendNotification);
    }
    else
    {
        // Leaves before edited(), so a slider that is neither gain knob does not mark the cue as
        // changed.
        return;
    }

    // The cue's row, its other pages and the project hear of the new gain at once.
    gainCue->edited();
}
