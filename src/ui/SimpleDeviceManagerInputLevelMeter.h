#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The small input level meter beside the input device box. While it exists the
    device manager measures its input level (in the audio callback); the meter reads
    it every 50 ms on the message thread and repaints only when it moved.
*/
class SimpleDeviceManagerInputLevelMeter  : public juce::Component,
                                            private juce::Timer
{
public:
    explicit SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& manager);
    ~SimpleDeviceManagerInputLevelMeter() override;

    void paint (juce::Graphics&) override;

    float getShownLevel() const noexcept    { return level; }

    /** One timer step, also for tests. */
    void update();

private:
    void timerCallback() override           { update(); }

    juce::AudioDeviceManager& manager;
    juce::AudioDeviceManager::LevelMeter::Ptr levelGetter;     // holding it switches measuring on
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleDeviceManagerInputLevelMeter)
};
