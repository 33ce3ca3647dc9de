#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controllers/ControlTransform.h"
#include "controllers/QvControl.h"
#include "ui/LiquidButtonBar.h"

/** Edits one control transform: the input and output limits and the Reverse, Toggle,
    Relative and Curve flags. It edits either a control's own transform (setControl,
    which also shows only the flags that suit the control's style) or an assignment's
    (setTransform). Edits go straight into the record and take effect with the next
    value the control delivers; nobody is told.

    Both the control and the transform are held weakly: a controller, a control or an
    assignment deleted while the panel is open leaves it showing nothing, and no edit
    reaches the freed record. Message thread.
*/
class ControlTransformationEditor  : public juce::Component,
                                     private juce::Slider::Listener,
                                     private juce::Button::Listener,
                                     private juce::Label::Listener
{
public:
    ControlTransformationEditor();
    ~ControlTransformationEditor() override;

    /** Adapts the flags to the control's style and edits its own transform (or none). */
    void setControl (QvControl* control);
    /** Edits that transform (or none) and shows its values. */
    void setTransform (ControlTransform* transform);

    /** Input labels without decimals, and the input slider on 0 to 127 in steps of 1. */
    void setMidiMode (bool isMidi);
    bool isMidiMode() const noexcept                    { return midiMode; }

    ControlTransform* getTransform() const noexcept     { return transform.get(); }
    QvControl* getControl() const noexcept              { return control.get(); }

    juce::Slider& getInputLimitSlider() noexcept        { return inputLimitSlider; }
    juce::Slider& getOutputLimitSlider() noexcept       { return outputLimitSlider; }
    juce::Label& getInputLoLabel() noexcept             { return labelInputLo; }
    juce::Label& getInputHiLabel() noexcept             { return labelInputHi; }
    juce::Label& getOutputLoLabel() noexcept            { return labelOutputLo; }
    juce::Label& getOutputHiLabel() noexcept            { return labelOutputHi; }
    juce::ToggleButton& getReverseButton() noexcept     { return reverseButton; }
    juce::ToggleButton& getToggleButton() noexcept      { return toggleButton; }
    juce::ToggleButton& getRelativeButton() noexcept    { return relativeButton; }
    juce::ToggleButton& getCurveButton() noexcept       { return curveButton; }
    LiquidButtonBar& getButtonBar() noexcept            { return buttonBar; }

    void resized() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;

    void refreshLabels();

    juce::WeakReference<QvControl> control;
    juce::WeakReference<ControlTransform> transform;
    bool midiMode = false;

    juce::Slider inputLimitSlider, outputLimitSlider;
    juce::Label inputLimitLabel, outputLimitLabel, headLabel;
    juce::Label labelInputLo, labelInputHi, labelOutputLo, labelOutputHi;
    juce::ToggleButton reverseButton, toggleButton, relativeButton, curveButton;
    LiquidButtonBar buttonBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlTransformationEditor)
};
