#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DataModule;

/** The "Auto Save" page of the program options: switches the open project's periodic
    backups on or off and sets their interval and the number of copies kept. The
    values live in "settings.xml" (written at once, saved by the file's own delayed
    save); the page drives the project's AutoSave with each change, and shows for an
    absent key the same default the auto-saver uses.
    Message thread only.
*/
class AutoSaveOptions  : public juce::Component,
                         public juce::Slider::Listener,
                         public juce::Button::Listener
{
public:
    explicit AutoSaveOptions (DataModule& dataModule);
    ~AutoSaveOptions() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void resized() override;

    juce::ToggleButton& getEnableButton() noexcept  { return autoSaveButton; }
    juce::Slider& getIntervalSlider() noexcept      { return sliderInterval; }
    juce::Slider& getCopyCountSlider() noexcept     { return sliderCopyCount; }

private:
    void applyToAutoSave (bool switchedOnOrOff);

    DataModule& dataModule;
    juce::ToggleButton autoSaveButton;
    juce::Label lblInterval;
    juce::Slider sliderInterval;
    juce::Label lblCopies;
    juce::Slider sliderCopyCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoSaveOptions)
};
