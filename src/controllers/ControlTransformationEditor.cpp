/*
 * Binds two range sliders, four number labels and four flag buttons to one transform. setControl
 * picks the flags that suit the control and passes its transform to setTransform, which fills the
 * widgets. An edited label moves its slider thumb, and the slider callback writes the limits into
 * the transform, so typing and dragging share one path. Buttons write their flag directly and then
 * show the transform again. refreshLabels runs at the end of these paths, so the numbers match the
 * thumbs.
 */
#include "controllers/ControlTransformationEditor.h"

#include "ui/OrvelleLookAndFeel.h"
#include "ui/ThemeColours.h"

namespace
{
    void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text, float height)
    {
        label.setName (name);
        label.setText (text, juce::dontSendNotification);
        label.setFont (OrvelleLookAndFeel::makeFont (height));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, ThemeColours::text);
    }

    void setUpLimitSlider (juce::Slider& slider, const juce::String& name, const juce::String& tooltip)
    {
        slider.setName (name);
        // The style has to be set before setMinAndMaxValues, which JUCE allows only on sliders
        // with two or three thumbs.
        slider.setSliderStyle (juce::Slider::TwoValueHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // An interval of 0 means continuous movement without steps.
        slider.setRange (0.0, 1.0, 0.0);
        slider.setMinAndMaxValues (0.0, 1.0, juce::dontSendNotification);
        slider.setTooltip (TRANS (tooltip));
    }

    // Gives the divisor that turns thumb positions into the transform's 0 to 1 scale. The fallback
    // of 1 rules out a division by zero.
    double sliderMaximum (const juce::Slider& slider)
    {
        const auto maximum = slider.getMaximum();
        return maximum > 0.0 ? maximum : 1.0;
    }
}

ControlTransformationEditor::ControlTransformationEditor()
{
    setUpLimitSlider (inputLimitSlider, "inputLimitSlider", "Limit the control's input range");
    setUpLimitSlider (outputLimitSlider, "outputLimitSlider", "Limit the output range of the control");

    // Listeners are added after the starting values are set, so construction triggers no callback.
    for (auto* slider : { &inputLimitSlider, &outputLimitSlider })
    {
        slider->addListener (this);
        addAndMakeVisible (*slider);
    }

    setUpLabel (inputLimitLabel, "inputLimitLabel", TRANS ("Input Limit:"), 15.0f);
    setUpLabel (outputLimitLabel, "outputLimitLabel", TRANS ("Output Limit:"), 15.0f);
    setUpLabel (headLabel, "headLabel", TRANS ("Transformation:"), 18.0f);

    for (auto* label : { &inputLimitLabel, &outputLimitLabel, &headLabel })
        addAndMakeVisible (*label);

    setUpLabel (labelInputLo, "labelInputLo", "0.0", 15.0f);
    setUpLabel (labelInputHi, "labelInputHi", "1.0", 15.0f);
    setUpLabel (labelOutputLo, "labelOutputLo", "0.0", 15.0f);
    setUpLabel (labelOutputHi, "labelOutputHi", "1.0", 15.0f);

    for (auto* label : { &labelInputLo, &labelInputHi, &labelOutputLo, &labelOutputHi })
    {
        // One or two clicks start editing. The last argument means that leaving the field keeps
        // the typed text instead of discarding it.
        label->setEditable (true, true, false);
        label->addListener (this);
        addAndMakeVisible (*label);
    }

    auto setUpButton = [this] (juce::ToggleButton& button, const juce::String& name, const juce::String& text,
                               const juce::String& tooltip)
    {
        button.setName (name);
        button.setButtonText (TRANS (text));
        button.setTooltip (TRANS (tooltip));
        button.setColour (juce::ToggleButton::textColourId, ThemeColours::text);
        button.addListener (this);
        // The buttons are children of the bar, not of this editor, so resized() places only the
        // bar.
        buttonBar.addAndMakeVisible (button);
    };

    setUpButton (reverseButton, "reverseButton", "Reverse", "Invert the input value of the controller");
    setUpButton (toggleButton, "toggleButton", "Toggle", "Toggle the controlled value each time the control is triggered");
    setUpButton (relativeButton, "relativeButton", "Relative", "Uses the relative change of value not absolute value.");
    setUpButton (curveButton, "curveButton", "Curve",
                 "Applies a \"curve\" to knobs and faders, to make them respond better to dB and frequency values.");

    buttonBar.setName ("buttonBar");
    addAndMakeVisible (buttonBar);

    // Setting the size comes last because it triggers resized(), which lays out the widgets set up
    // above.
    setSize (600, 200);
}

ControlTransformationEditor::~ControlTransformationEditor()
{
    // The widgets are members and are destroyed after this body, so they still exist while the
    // listeners are removed.
    for (auto* slider : { &inputLimitSlider, &outputLimitSlider })
        slider->removeListener (this);

    for (auto* label : { &labelInputLo, &labelInputHi, &labelOutputLo, &labelOutputHi })
        label->removeListener (this);

    for (auto* button : { &reverseButton, &toggleButton, &relativeButton, &curveButton })
        button->removeListener (this);
}

void ControlTransformationEditor::setMidiMode (bool isMidi)
{
    midiMode = isMidi;
    inputLimitSlider.setRange (0.0, 127.0, 1.0);
}

void ControlTransformationEditor::setControl (QvControl* newControl)
{
    control = newControl;

    if (newControl == nullptr)
    {
        setTransform (nullptr);
        return;
    }

    switch (newControl->getStyle())
    {
        // Knobs and faders deliver a range of values, so relative movement and the curve are
        // offered but toggling is not. Buttons get the opposite choice below.
        case QvControl::knob:
        case QvControl::fader:
            reverseButton.setVisible (true);
            toggleButton.setVisible (false);
            relativeButton.setVisible (true);
            curveButton.setVisible (true);
            break;

        case QvControl::button:
            reverseButton.setVisible (true);
            toggleButton.setVisible (true);
            relativeButton.setVisible (false);
            curveButton.setVisible (false);
            break;

        // Other styles leave the buttons' visibility as it was.
        default:
            break;
    }

    // Showing or hiding a button does not change the bar's size, so the layout is requested by
    // hand.
    buttonBar.resized();
    setTransform (&newControl->getTransform());
}

void ControlTransformationEditor::setTransform (ControlTransform* newTransform)
{
    transform = newTransform;

    if (auto* t = transform.get())
    {
        // The thumbs are scaled by the slider's maximum at this moment, so a new slider range must
        // be set before the transform is shown. With a maximum of 127, a stored limit of 1.0 puts
        // the thumb at 127.
        const auto inputMax = sliderMaximum (inputLimitSlider);
        // The notification is asynchronous: sliderValueChanged runs from the message loop after
        // this method has returned, and reads what the sliders and the transform reference hold by
        // then.
        inputLimitSlider.setMinAndMaxValues (t->getMinInput() * inputMax, t->getMaxInput() * inputMax, juce::sendNotificationAsync);
        outputLimitSlider.setMinAndMaxValues (t->getMinOutput(), t->getMaxOutput(), juce::sendNotificationAsync);

        auto* link = t->getLink();
        // An assignment's flag also shows as on when the linked control's flag is on, because both
        // act on the value.
        reverseButton.setToggleState (t->isReversed() || (link != nullptr && link->isReversed()), juce::dontSendNotification);
        toggleButton.setToggleState (t->isToggle() || (link != nullptr && link->isToggle()), juce::dontSendNotification);
        relativeButton.setToggleState (t->isRelative() || (link != nullptr && link->isRelative()), juce::dontSendNotification);
        curveButton.setToggleState (t->isExponential(), juce::dontSendNotification);
    }
    else
    {
        // The transform reference is already null here, so the later slider callbacks refresh the
        // labels and write nothing.
        inputLimitSlider.setMinAndMaxValues (0.0, 1.0, juce::sendNotificationAsync);
        outputLimitSlider.setMinAndMaxValues (0.0, 1.0, juce::sendNotificationAsync);

        for (auto* button : { &reverseButton, &toggleButton, &relativeButton, &curveButton })
            button->setToggleState (false, juce::dontSendNotification);
    }

    refreshLabels();
}

void ControlTransformationEditor::refreshLabels()
{
    auto inputText = [this] (double value)
    {
        // In MIDI mode a thumb at 64 reads "64"; otherwise 0.5 reads "0.50". The output labels
        // have two decimals in both modes.
        return midiMode ? juce::String (juce::roundToInt (value)) : juce::String (value, 2);
    };

    // The texts are set without a notification; otherwise they would come back through
    // labelTextChanged as if the user had typed them.
    labelInputLo.setText (inputText (inputLimitSlider.getMinValue()), juce::dontSendNotification);
    labelInputHi.setText (inputText (inputLimitSlider.getMaxValue()), juce::dontSendNotification);
    labelOutputLo.setText (juce::String (outputLimitSlider.getMinValue(), 2), juce::dontSendNotification);
    labelOutputHi.setText (juce::String (outputLimitSlider.getMaxValue(), 2), juce::dontSendNotification);
}

void ControlTransformationEditor::sliderValueChanged (juce::Slider* slider)
{
    if (auto* t = transform.get())
    {
        if (slider == &inputLimitSlider)
        {
            const auto inputMax = sliderMaximum (inputLimitSlider);
            // Converts the thumb position back to the 0 to 1 scale: with a maximum of 127, a thumb
            // at 64 stores about 0.504.
            t->setMaxInput ((float) (inputLimitSlider.getMaxValue() / inputMax));
            t->setMinInput ((float) (inputLimitSlider.getMinValue() / inputMax));
        }
        else if (slider == &outputLimitSlider)
        {
            t->setMaxOutput ((float) outputLimitSlider.getMaxValue());
            t->setMinOutput ((float) outputLimitSlider.getMinValue());
        }
    }

    // Runs without a transform too, so the labels follow the thumbs even when there is nothing to
    // edit.
    refreshLabels();
}

void ControlTransformationEditor::buttonClicked (juce::Button* button)
{
    auto* t = transform.get();

    if (t == nullptr)
        return;

    // A toggle button has already switched when its click arrives, so this is the new state.
    const bool state = button->getToggleState();

    if (button == &reverseButton)         t->setReversed (state);
    else if (button == &toggleButton)     t->setToggle (state);
    else if (button == &relativeButton)   t->setRelative (state);
    else if (button == &curveButton)      t->setExponential (state);

    // Showing the transform again corrects buttons whose state also depends on the link. If the
    // linked control has Toggle on, switching it off here clears only the transform's own flag,
    // and the button goes back to on.
    setTransform (t);
}

void ControlTransformationEditor::labelTextChanged (juce::Label* label)
{
    // The number is taken on the slider's own scale, and text that does not start with a number
    // reads as 0.
    const auto value = label->getText().getDoubleValue();

    if (label == &labelInputLo)
        inputLimitSlider.setMinValue (value, juce::sendNotificationSync, false);
    else if (label == &labelInputHi)
        inputLimitSlider.setMaxValue (value, juce::sendNotificationSync, false);
    else if (label == &labelOutputLo)
        outputLimitSlider.setMinValue (value, juce::sendNotificationSync, false);
    else if (label == &labelOutputHi)
        outputLimitSlider.setMaxValue (value, juce::sendNotificationSync, false);

    // Text that moved no thumb still reads back in the standard form.
    refreshLabels();
}

void ControlTransformationEditor::resized()
{
    const int w = getWidth();
    headLabel.setBounds (2, 0, 150, 24);
    // At a width of 600 the bar takes 360 pixels. The sliders run from 54 to 546 between their
    // number labels, and the last row ends at 194 of the 200 pixels set in the constructor.
    buttonBar.setBounds (2, 24, juce::roundToInt (w * 0.6), 32);
    inputLimitLabel.setBounds (4, 66, 150, 24);
    inputLimitSlider.setBounds (54, 90, w - 108, 40);
    labelInputLo.setBounds (4, 90, 42, 40);
    labelInputHi.setBounds (w - 46, 90, 42, 40);
    outputLimitLabel.setBounds (4, 130, 150, 24);
    outputLimitSlider.setBounds (54, 154, w - 108, 40);
    labelOutputLo.setBounds (4, 154, 42, 40);
    labelOutputHi.setBounds (w - 46, 154, 42, 40);
}
