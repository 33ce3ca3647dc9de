#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DataModule;
class QvProject;

/** The "Midi" page of the project options: which MIDI input supplies the clock the
    transport follows, the sample offset of playback restarted under clock, and
    whether the clock's tempo is smoothed. The values are the graph player's and are
    saved with the project, so the page changes the player directly and writes no
    settings.
    Message thread only; the player guards what the MIDI input thread shares.
*/
class ProjectMidiOptions  : public juce::Component,
                            public juce::ComboBox::Listener,
                            public juce::Slider::Listener,
                            public juce::Button::Listener
{
public:
    ProjectMidiOptions (QvProject* project, DataModule& dataModule);
    ~ProjectMidiOptions() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ComboBox& getClockDeviceBox() noexcept    { return comboClockDevice; }
    juce::Slider& getOffsetSlider() noexcept        { return sliderOffset; }
    juce::ToggleButton& getAverageButton() noexcept { return averageButton; }

    static constexpr int maxOffsetSamples = 441000;

private:
    QvProject* project;
    DataModule& dataModule;

    juce::Label midiClockLabel;
    juce::Label sourceLabel;
    juce::ComboBox comboClockDevice;
    juce::Label offsetLabel;
    juce::Slider sliderOffset;
    juce::ToggleButton averageButton;
    juce::Label offsetHintLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectMidiOptions)
};
