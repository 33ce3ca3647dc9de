#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/OkCancelButtons.h"

class DataModule;
class MidiController;

/** The name and the MIDI input and output device of a MIDI controller. It serves as
    the "New Midi Controller" dialog (no controller attached; the controller manager
    reads the values afterwards) and as the settings call-out of an existing controller
    (values filled in, controller attached, "Save To File" shown; OK applies them).

    The attached controller must outlive the panel: the panel is shown modally, so
    nothing can delete the controller meanwhile. Message thread.
*/
class MidiControllerSettings  : public juce::Component,
                                private juce::ComboBox::Listener,
                                private juce::Button::Listener
{
public:
    MidiControllerSettings (DataModule& dataModule, bool showSaveButton);
    ~MidiControllerSettings() override;

    /** Fills the fields and attaches the controller (or none). */
    void setValues (const juce::String& name, int inputId, int outputId, MidiController* controller);

    /** The typed controller name (the component's own name stays reachable through
        juce::Component). */
    juce::String getName() const;
    /** The selected device ids; -1 for "No Device Selected" or nothing selected. */
    int getInputId() const;
    int getOutputId() const;

    juce::TextEditor& getNameEditor() noexcept          { return nameEditor; }
    juce::ComboBox& getInputBox() noexcept              { return inputBox; }
    juce::ComboBox& getOutputBox() noexcept             { return outputBox; }
    OkCancelButtons& getOkCancelButtons() noexcept      { return okButtons; }
    juce::TextButton& getSaveButton() noexcept          { return saveButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

    MidiController* controller = nullptr;
    DataModule& dataModule;

    juce::TextEditor nameEditor;
    juce::Label nameLabel;
    juce::ComboBox inputBox, outputBox;
    juce::Label inputLabel, outputLabel;
    OkCancelButtons okButtons;
    juce::TextButton saveButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControllerSettings)
};
