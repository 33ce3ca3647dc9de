#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DataModule;

/** The lower part of the chain settings dialog when it adds chains: how many chains,
    the device channels of the first chain's input and output (the next chains follow
    on the channels after it), and whether the chains join a time-align group. It
    only holds the values; the dialog copies them into its record on OK.
    Message thread.
*/
class MultipleChainsSelector : public juce::Component,
                               public juce::Slider::Listener,
                               public juce::Button::Listener
{
public:
    /** Without a data module the two patch labels do nothing. */
    explicit MultipleChainsSelector (DataModule* dataModule);
    ~MultipleChainsSelector() override;

    juce::uint32 getFirstInputNode() const noexcept     { return firstInputNode; }
    int getFirstInputChannel() const noexcept           { return firstInputChannel; }
    juce::uint32 getFirstOutputNode() const noexcept    { return firstOutputNode; }
    int getFirstOutputChannel() const noexcept          { return firstOutputChannel; }
    int getNumChains() const                            { return juce::roundToInt (chainCountSlider.getValue()); }
    int getGroup() const                                { return (int) groupIdSlider.getValue(); }
    bool isTimeAlignOn() const                          { return buttonTimeAlign.getToggleState(); }

    juce::Slider& getChainCountSlider() noexcept        { return chainCountSlider; }
    juce::Slider& getGroupSlider() noexcept             { return groupIdSlider; }
    juce::ToggleButton& getTimeAlignButton() noexcept   { return buttonTimeAlign; }
    juce::Label& getInputLabel() noexcept               { return labelInput; }
    juce::Label& getOutputLabel() noexcept              { return labelOutput; }

    /** The routing menu of the first input (or output) and what was picked in it. */
    void chooseFirstInput();
    void chooseFirstOutput();

    void sliderValueChanged (juce::Slider*) override    {}
    void buttonClicked (juce::Button*) override         {}
    void mouseDown (const juce::MouseEvent& e) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr const char* notSelectedText = "Not Selected";

private:
    void choose (bool input);
    void applyChoice (bool input, int menuResult);

    DataModule* dataModule;
    juce::uint32 firstInputNode = 0;
    int firstInputChannel = -1;
    juce::uint32 firstOutputNode = 0;
    int firstOutputChannel = -1;

    juce::Label labelNumber;
    juce::Slider chainCountSlider;
    juce::Label labelPatch, labelFirstInput, labelFirstOutput;
    juce::Label labelInput, labelOutput;
    juce::Slider groupIdSlider;
    juce::ToggleButton buttonTimeAlign;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultipleChainsSelector)
};
