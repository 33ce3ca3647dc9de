#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ChainManager.h"
#include "engine/ProcessorChain.h"
#include "ui/IconButton.h"
#include "ui/PassMouseLabel.h"
#include "views/ChainUiCompBase.h"
#include "views/ChannelMeterBars.h"

class PluginWindowManager;

/** The head of a chain row: the chain's name (double-click edits it), its processing
    buttons (power, bypass, audio mute, MIDI mute, isolate), the chain menu, the output
    delay (button, total delay, time-align group), a disc telling the main input's
    channel format, and a level meter per input and output channel. Its background
    shows whether the chain is selected.

    The row hands it its chain through setProcessor(). The buttons never set their own
    state: a click calls the chain's setter and the state is read back when the chain
    reports the change. Message thread.
*/
class ChainInputBox : public juce::Component,
                      public juce::ChangeListener,
                      public ChainUiCompBase,
                      public juce::Label::Listener,
                      public juce::Button::Listener
{
public:
    static constexpr int boxWidth = 130;
    static constexpr int boxHeight = 111;

    ChainInputBox (ChainManager& chainManager, PluginWindowManager& pluginWindowManager);
    ~ChainInputBox() override;

    ProcessorChain* getChain() const noexcept;
    const ChannelMeterBars& getMeters() const noexcept  { return meters; }

    void releaseProcessor (QvProcessorBase* previous) override;
    void updateChannels() override;
    void updateContent() override;

    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** A latency as the box shows it: milliseconds with one decimal and "ms"; "0.0ms"
        while there is no sample rate yet. */
    static juce::String formatDelay (int latencySamples, double sampleRate);
    /** The disc's text for a main input of that many channels: "M", "St" or the count. */
    static juce::String formatChannelCount (int numChannels);

    static constexpr juce::uint32 backgroundColour = 0xff363636;
    static constexpr juce::uint32 selectedBackgroundColour = 0xff565656;

private:
    ChannelMeterBars meters;
    ChainManager& chainManager;
    PluginWindowManager& pluginWindowManager;
    PassMouseLabel chainNameLabel;
    IconButton powerButton, bypassButton, audioMuteButton, midiMuteButton, optionsButton, delayButton;
    juce::Label labelDelay;
    IconButton isolateButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainInputBox)
};
