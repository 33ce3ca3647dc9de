#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "General" page of the program options: switches and numbers for program-wide
    behaviour, each kept in "settings.xml" and written the moment it changes. The
    parts of the program that act on a setting read it when they act, with the same
    default this page shows for an absent key (settingDefaults()).
    Message thread only.
*/
class GenericProgramOptions  : public juce::Component,
                               public juce::Button::Listener,
                               public juce::Slider::Listener
{
public:
    GenericProgramOptions();
    ~GenericProgramOptions() override;

    /** Sets every control from the settings. */
    void loadSettings();

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void resized() override;

    /** One switch of the page: its component, settings key and value for an absent key. */
    struct Switch
    {
        const char* componentName;
        const char* text;
        const char* tooltip;
        const juce::String& key;
        bool defaultValue;
        // Set with notification, so that opening the page stores the value it shows.
        bool storedOnOpening;
        int y;
    };

    /** The page's switches, top to bottom. */
    static const std::vector<Switch>& getSwitches();

    juce::ToggleButton* getSwitch (const juce::String& key) const;
    juce::Slider& getTapSlider() noexcept       { return tapSlider; }
    juce::Slider& getScaleSlider() noexcept     { return scaleSlider; }

private:
    static void saveSettingsNow();

    juce::OwnedArray<juce::ToggleButton> switches;
    juce::Label tapLabel;
    juce::Slider tapSlider;
    juce::Label scaleLabel;
    juce::Slider scaleSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericProgramOptions)
};
