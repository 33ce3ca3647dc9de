#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SimpleDeviceManagerInputLevelMeter;
class UserPrompts;

/** The settings of one audio device type: output and input device, sample rate and
    buffer size, the test tone, the device's own control panel, a reset, the device's
    state and latencies, and the switch between single- and multi-threaded processing.
    Channels are not chosen here but on the channel page.

    Every change goes through the device manager; the panel rebuilds itself on the
    manager's change messages, so it always shows what is really open. It lays itself
    out only inside the audio hardware page, whose row height it takes.

    Message thread only.
*/
class AudioDeviceSettingsPanel  : public juce::Component,
                                  public juce::ChangeListener,
                                  public juce::ComboBox::Listener,
                                  public juce::Button::Listener,
                                  private juce::Timer
{
public:
    struct SetupDetails
    {
        juce::AudioDeviceManager* manager = nullptr;
        int minNumInputChannels = 0;
        int maxNumInputChannels = 0;
        int minNumOutputChannels = 0;
        int maxNumOutputChannels = 0;
        bool useStereoPairs = false;

        /** Devices never offered; their places in the type's list stay free. */
        juce::StringArray excludedDeviceNames = getPlatformExcludedDeviceNames();

        /** Where device errors go; none shows the framework's own alert. */
        UserPrompts* prompts = nullptr;
    };

    /** The drivers of this platform that must not be offered (none on Linux). */
    static juce::StringArray getPlatformExcludedDeviceNames();

    /** After the user chose a device, or a device type that opened its default devices:
        when the manager gave the input device no channels, as it does before any device
        was ever set up, its inputs are opened too, 64 at most. The device's error text;
        empty when it opened or there was nothing to do. */
    static juce::String openInputsOfAChosenDevice (juce::AudioDeviceManager& deviceManager);

    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const SetupDetails& details);
    ~AudioDeviceSettingsPanel() override;

    /** Rebuilds every control from the device manager's current state. */
    void updateAllControls();

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

    juce::AudioIODeviceType& getDeviceType() const noexcept     { return type; }

    /** The error text of the last device change this panel made; empty after a success. */
    const juce::String& getLastDeviceError() const noexcept    { return lastError; }

    /** True while the thread switch waits to reopen the device. */
    bool isReopenPending() const noexcept                       { return reopenPending; }

    static constexpr int threadSwitchReopenDelayMs = 500;

    static const juce::Colour activeStatusColour;
    static const juce::Colour inactiveStatusColour;

private:
    void updateOutputDeviceBox();
    void updateInputDeviceBox();
    void showOpenDeviceInBoxes();
    void fillDeviceBox (juce::ComboBox& box, bool forInputs);
    void refreshControlPanelButton();
    void refreshResetButton();
    void updateSampleRateBox (juce::AudioIODevice& device);
    void updateBufferSizeBox (juce::AudioIODevice& device);
    void updateStatusLabels();
    bool openDeviceControlPanel();

    /** Applies the setup as the user's choice, remembering and reporting an error. */
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup, bool showAlert);
    /** Closes the device and opens it again with the setup it had. */
    void reopenDevice();
    void noteDeviceError (const juce::String& error, bool showAlert);

    void timerCallback() override;

    static juce::String noDeviceText();

    std::unique_ptr<juce::Label> makeStatusLabel (const juce::String& name, const juce::String& text,
                                                   float fontHeight, juce::Justification justification);

    juce::AudioIODeviceType& type;
    const SetupDetails setup;
    juce::AudioDeviceManager& deviceManager;

    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown;
    std::unique_ptr<juce::ComboBox> sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel;
    std::unique_ptr<juce::TextButton> testButton, showUIButton, resetDeviceButton;
    std::unique_ptr<SimpleDeviceManagerInputLevelMeter> inputLevelMeter;

    std::unique_ptr<juce::Label> statusLabel, statusValue, ioLabel, ioValue, latencyLabel, latencyValue;
    std::unique_ptr<juce::ToggleButton> threadButton;

    juce::String lastError;
    bool reopenPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};
