#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioDeviceSettingsPanel;
class UserPrompts;

/** The "Audio Device Settings" page: the device type box and one settings panel for
    the current type, which it replaces whenever the device manager's current type
    changes, whoever changed it. Message thread only.
*/
class AudioHardwareOptionsComp  : public juce::Component,
                                  public juce::ComboBox::Listener,
                                  public juce::ChangeListener
{
public:
    /** Device errors are shown through the prompts when given. */
    explicit AudioHardwareOptionsComp (juce::AudioDeviceManager& manager, UserPrompts* prompts = nullptr);
    ~AudioHardwareOptionsComp() override;

    void updateAllControls();

    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The row height the settings panel lays itself out with. */
    int getItemHeight() const noexcept                          { return itemHeight; }

    juce::ComboBox* getDeviceTypeBox() const noexcept           { return deviceTypeDropDown.get(); }
    AudioDeviceSettingsPanel* getSettingsPanel() const noexcept { return audioDeviceSettingsComp.get(); }

private:
    juce::AudioDeviceManager& deviceManager;
    UserPrompts* prompts;

    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;

    const int itemHeight = 24;
    const int minOutputChannels = 1, maxOutputChannels = 256;
    const int minInputChannels = 1, maxInputChannels = 256;
    const bool showChannelsAsStereoPairs = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioHardwareOptionsComp)
};
