#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MidiHandler;
class MidiInputDeviceTableModel;
class MidiOutputDeviceTableModel;
class UserPrompts;

/** The "MIDI Devices" page: the MIDI handler's input and output device nodes in two
    tables, added and removed here, and the default device set loaded or stored. The
    rows themselves are drawn and edited by the table models. The question before
    loading the defaults goes through the prompts. Message thread only.
*/
class MidiOptionsComponent  : public juce::Component,
                              public juce::Button::Listener
{
public:
    MidiOptionsComponent (MidiHandler& handler, UserPrompts& prompts);
    ~MidiOptionsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::TableListBox& getInputTable() const noexcept    { return *inputPatchList; }
    juce::TableListBox& getOutputTable() const noexcept   { return *outputPatchList; }

    static const juce::String loadDefaultTitle;
    static const juce::String loadDefaultMessage;

private:
    juce::ImageButton& addImageButton (std::unique_ptr<juce::ImageButton>& button, const juce::String& name,
                                       const juce::String& tooltip, bool isAdd);
    juce::TextButton& addTextButton (std::unique_ptr<juce::TextButton>& button, const juce::String& name,
                                     const juce::String& text, const juce::String& tooltip);
    void refreshTables();

    MidiHandler& handler;
    UserPrompts& prompts;

    std::unique_ptr<MidiInputDeviceTableModel> inputModel;
    std::unique_ptr<MidiOutputDeviceTableModel> outputModel;

    std::unique_ptr<juce::Label> midiInputPatchLabel, midiOutputPatchLabel;
    std::unique_ptr<juce::TableListBox> inputPatchList, outputPatchList;
    std::unique_ptr<juce::ImageButton> buttonAddInputDevice, buttonRemoveInputDevice;
    std::unique_ptr<juce::ImageButton> buttonAddOutputDevice, buttonRemoveOutputDevice;
    std::unique_ptr<juce::TextButton> restoreDefaultButton, saveDefaultButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOptionsComponent)
};
