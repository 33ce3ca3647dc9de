#pragma once

#include "cueui/AudioCueThumbnail.h"
#include "cueui/CueEditorContentBase.h"

class AudioCue;
class IconButton;

/** The "Source" page of an audio cue: chooses its sound file, plays and pauses it,
    shows its in point and end time, switches "Loop" and "Stop Other Cues", and holds
    the waveform with its markers. Every control is re-read from the cue on each of its
    change messages. The file chooser is asked through the data module's prompts from a
    message of its own, so the click returns at once. Message thread.
*/
class AudioCueSourceEditor  : public CueEditorContentBase,
                              public juce::Button::Listener,
                              public juce::Label::Listener
{
public:
    AudioCueSourceEditor (Cue* cueToEdit, DataModule* dataModule);
    ~AudioCueSourceEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void updateFromCue() override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override {}

    static constexpr const char* chooserTitle = "Please Select Audio File";
    static constexpr const char* chooserPatterns = "*.wav; *.aif; *.aiff";

    /** Gives the cue the file the user chose; one that no audio cue takes (see
        AudioCue::isOfferedSoundFile) is refused with a one-line warning instead. */
    void useChosenFile (const juce::File& file);

    AudioCueThumbnail& getThumbnail() const noexcept    { return *audioCueThumbnail; }
    juce::Label& getStartField() const noexcept         { return *startField; }
    juce::Label& getEndField() const noexcept           { return *endField; }

private:
    AudioCue* getAudioCue() const;
    void chooseFile();

    std::unique_ptr<juce::TextButton> selectFileButton;
    std::unique_ptr<juce::Label> filePathLabel;
    std::unique_ptr<IconButton> playStopButton;
    std::unique_ptr<AudioCueThumbnail> audioCueThumbnail;
    std::unique_ptr<juce::Label> startLabel, endLabel, startField, endField;
    std::unique_ptr<juce::ToggleButton> btnLoop, btnStopOther;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueSourceEditor)
};
