#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class DataModule;

/** The "Default Audio & Midi Patch" page: the first hardware input and output and the
    MIDI input that every plug-in the user adds is patched to at once. The choices live
    in the program settings; a click on a choice opens its menu.
    Message thread only.
*/
class DefaultPatchOptions  : public juce::Component
{
public:
    enum class Choice { audioInput, audioOutput, midiInput };

    explicit DefaultPatchOptions (DataModule& dataModule);
    ~DefaultPatchOptions() override;

    /** Shows the stored choices by name. */
    void updateLabels();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    /** The menu a click on that choice opens. */
    juce::PopupMenu createMenu (Choice choice) const;
    /** Stores the chosen item (0, a dismissed menu, stores nothing) and refreshes. */
    void menuItemChosen (Choice choice, int itemId);

    juce::Label& getChoiceLabel (Choice choice) const;

    static juce::String settingsKey (Choice choice);

private:
    std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text, float height, bool bold);

    DataModule& dataModule;

    std::unique_ptr<juce::Label> descriptionLabel;
    std::unique_ptr<juce::Label> labelAudioInputPatch, selectedAudioInputLabel;
    std::unique_ptr<juce::Label> labelAudioOutputPatch, selectedAudioOutputLabel;
    std::unique_ptr<juce::Label> labelDefaultMidiInput, selectedMidiInputLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultPatchOptions)
};
