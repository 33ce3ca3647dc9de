#include "views/DelayCompSelector.h"

#include "ui/OrvelleLookAndFeel.h"

namespace
{
    constexpr int modeRadioGroup = 1;

    void setUpSlider (juce::Slider& slider, const char* componentName, double maximum, double step,
                      const char* tooltip)
    {
        slider.setComponentID (componentName);
        slider.setName (componentName);
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 50, 20);
        slider.setRange (0.0, maximum, step);
        slider.setTooltip (juce::translate (tooltip));
    }

    void setUpModeButton (juce::ToggleButton& button, const char* componentName, const char* text,
                          const char* tooltip)
    {
        button.setComponentID (componentName);
        button.setName (componentName);
        button.setButtonText (juce::translate (text));
        button.setTooltip (juce::translate (tooltip));
        button.setRadioGroupId (modeRadioGroup);
    }
}

DelayCompSelector::DelayCompSelector (ProcessorChain* chainToEdit)
    : chain (chainToEdit)
{
    setUpSlider (groupIdSlider, "groupIdSlider", 100.0, 1.0,
                 "Set the group number that you would like to time align to. All chains with the same group number "
                 "will be aligned to be in time with the one with the longest latency");
    addAndMakeVisible (groupIdSlider);
    groupIdSlider.addListener (this);

    setUpModeButton (buttonTimeAlign, "buttonTimeAlign", "Time Align Group",
                     "Time align this chain to other chains with the same group number");
    addAndMakeVisible (buttonTimeAlign);
    buttonTimeAlign.addListener (this);

    setUpModeButton (buttonNoDelay, "buttonNoDelay", "No Delay", "Turn off the output delay");
    addAndMakeVisible (buttonNoDelay);
    buttonNoDelay.addListener (this);

    setUpModeButton (buttonManualDelay, "buttonManualDelay", "Manual Delay (ms)",
                     "Select to use a custom delay time in milliseconds");
    addAndMakeVisible (buttonManualDelay);
    buttonManualDelay.addListener (this);

    setUpSlider (manualDelaySlider, "manualDelaySlider", 1000.0, 0.1, "Set a custom delay in milliseconds");
    addAndMakeVisible (manualDelaySlider);
    manualDelaySlider.addListener (this);

    labelabel.setComponentID ("labelabel");
    labelabel.setName ("labelabel");
    labelabel.setText (juce::translate ("Output Delay:"), juce::dontSendNotification);
    labelabel.setJustificationType (juce::Justification::centredLeft);
    labelabel.setEditable (false, false, false);
    labelabel.setFont (OrvelleLookAndFeel::makeFont (16.0f));
    addAndMakeVisible (labelabel);

    buttonRefresh.setComponentID ("buttonRefresh");
    buttonRefresh.setName ("buttonRefresh");
    buttonRefresh.setButtonText (juce::translate ("Refresh Plugin Delay"));
    buttonRefresh.setTooltip (juce::translate ("If the plugins change their delay without telling Corvane, "
                                               "You can manually ask for the new delay settings with this button"));
    addAndMakeVisible (buttonRefresh);
    buttonRefresh.addListener (this);

    buttonNoDelay.setToggleState (true, juce::dontSendNotification);

    if (auto* c = chain.get())
    {
        switch (c->getDelayMode())
        {
            case ProcessorChain::adcGroupDelay: buttonTimeAlign.setToggleState (true, juce::dontSendNotification); break;
            case ProcessorChain::manualDelay:   buttonManualDelay.setToggleState (true, juce::dontSendNotification); break;
            default:                            buttonNoDelay.setToggleState (true, juce::dontSendNotification); break;
        }

        groupIdSlider.setValue (c->getAdcGroup(), juce::dontSendNotification);
        manualDelaySlider.setValue (c->getManualDelayMs(), juce::dontSendNotification);
    }

    setSize (panelWidth, panelHeight);
}

DelayCompSelector::~DelayCompSelector() = default;

void DelayCompSelector::resized()
{
    groupIdSlider.setBounds (24, 70, 104, 24);
    buttonTimeAlign.setBounds (0, 46, 152, 24);
    buttonNoDelay.setBounds (0, 22, 150, 24);
    buttonManualDelay.setBounds (0, 94, 150, 24);
    manualDelaySlider.setBounds (24, 118, 104, 24);
    labelabel.setBounds (0, 0, getWidth(), 24);
    buttonRefresh.setBounds (0, 149, 150, 23);
}

void DelayCompSelector::sliderValueChanged (juce::Slider* slider)
{
    auto* c = chain.get();

    if (c == nullptr)
        return;

    if (slider == &groupIdSlider)
        c->setAdcGroup (juce::roundToInt (groupIdSlider.getValue()));
    else if (slider == &manualDelaySlider)
        c->setManualDelayMs ((float) manualDelaySlider.getValue());
}

void DelayCompSelector::buttonClicked (juce::Button* button)
{
    auto* c = chain.get();

    if (c == nullptr)
        return;

    if (button == &buttonTimeAlign)
        c->setDelayMode (ProcessorChain::adcGroupDelay);
    else if (button == &buttonNoDelay)
        c->setDelayMode (ProcessorChain::noDelay);
    else if (button == &buttonManualDelay)
        c->setDelayMode (ProcessorChain::manualDelay);
    else if (button == &buttonRefresh)
        c->updateLatency();
}
