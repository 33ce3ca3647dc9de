#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioChannelSelectionList;
class AudioCore;
class UserPrompts;

/** The "Audio Inputs & Outputs" page: the device's input and output channels in two
    tables, switched on and off one by one, by selection or all at once, with user
    labels, default labels for new projects, and channel setups saved to and loaded
    from "AudioChannels" files. Every change goes straight to the audio core, which
    reopens the device; the tables follow its change messages.

    File choosers and messages go through the prompts. Message thread only.
*/
class AudioChannelOptionsComp  : public juce::Component,
                                 public juce::Button::Listener
{
public:
    AudioChannelOptionsComp (AudioCore& core, UserPrompts& prompts);
    ~AudioChannelOptionsComp() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    AudioChannelSelectionList& getInputList() const noexcept    { return *inputPatchList; }
    AudioChannelSelectionList& getOutputList() const noexcept   { return *outputPatchList; }

private:
    juce::Label& addLabel (std::unique_ptr<juce::Label>& label, const juce::String& name, const juce::String& text);
    juce::TextButton& addButton (std::unique_ptr<juce::TextButton>& button, const juce::String& name,
                                 const juce::String& text, const juce::String& tooltip);
    void saveChannelSetup();
    void loadChannelSetup();
    void refreshTables();

    AudioCore& core;
    UserPrompts& prompts;

    std::unique_ptr<juce::Label> warningLabel, audioInputsLabel, audioOutputsLabel, defaultLabel, activeChannelsLabel;
    std::unique_ptr<AudioChannelSelectionList> inputPatchList, outputPatchList;
    std::unique_ptr<juce::TextButton> btnEnableAllInputs, btnEnableSelected, btnDisableSelected;
    std::unique_ptr<juce::TextButton> btnEnableAllOutputs, btnEnableSelectedOutputs, btnDisableSelectedOutputs;
    std::unique_ptr<juce::TextButton> saveDefaultButton, restoreDefaultButton, saveChannelsButton, loadChannelsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioChannelOptionsComp)
};
