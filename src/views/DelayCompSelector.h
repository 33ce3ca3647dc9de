#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ProcessorChain.h"

/** The small panel, shown in a call-out box from a chain's head box, that sets the
    chain's output delay compensation: none, alignment with the chains of the same
    time-align group, or a manual delay. Every change goes to the chain at once.
    Message thread.
*/
class DelayCompSelector : public juce::Component,
                          private juce::Slider::Listener,
                          private juce::Button::Listener
{
public:
    /** Shows the chain's mode, group and manual delay, calling no setter. The chain
        may go while the panel is open; the panel then changes nothing. */
    explicit DelayCompSelector (ProcessorChain* chain);
    ~DelayCompSelector() override;

    static constexpr int panelWidth = 155;
    static constexpr int panelHeight = 175;

    void resized() override;

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    juce::WeakReference<ProcessorChain> chain;

    juce::Slider groupIdSlider;
    juce::ToggleButton buttonTimeAlign;
    juce::ToggleButton buttonNoDelay;
    juce::ToggleButton buttonManualDelay;
    juce::Slider manualDelaySlider;
    juce::Label labelabel;
    juce::TextButton buttonRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayCompSelector)
};
