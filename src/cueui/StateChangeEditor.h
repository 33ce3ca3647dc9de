#pragma once

#include "cueui/PluginCueEditorContentBase.h"
#include "ui/IconButton.h"

class PluginStateCue;

/** The "Processing States" page of a plug-in state cue: the target processor and the
    four states the cue sets (processing on, bypass, audio mute, MIDI mute). The toggles
    change the cue, never the processor; choosing a processor starts the cue from that
    processor's present states. Message thread.
*/
class StateChangeEditor  : public PluginCueEditorContentBase,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener
{
public:
    StateChangeEditor (Cue* cue, DataModule* dataModule);
    ~StateChangeEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateFromCue() override;
    void processorSelectionChanged() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& getProcessorCombo() noexcept        { return comboPlugin; }
    IconButton& getPowerButton() noexcept               { return powerButton; }
    IconButton& getBypassButton() noexcept              { return bypassButton; }
    IconButton& getAudioMuteButton() noexcept           { return audioMuteButton; }
    IconButton& getMidiMuteButton() noexcept            { return midiMuteButton; }

private:
    PluginStateCue* getStateCue() const;
    void copyStatesOf (QvProcessorBase& processor, PluginStateCue& stateCue);

    juce::ComboBox comboPlugin;
    juce::Label processorLabel;
    IconButton powerButton { "powerButton", {} };
    IconButton bypassButton { "bypassButton", {} };
    IconButton audioMuteButton { "audioMuteButton", {} };
    IconButton midiMuteButton { "midiMuteButton", {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateChangeEditor)
};
