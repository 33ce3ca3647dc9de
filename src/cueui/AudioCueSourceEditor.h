#pragma once

#include "cues/FileIdentityCheck.h"
#include "cueui/AudioCueThumbnail.h"
#include "cueui/CueEditorContentBase.h"

class AudioCue;
class IconButton;

/** The "Source" page of an audio cue: chooses its sound file, plays and pauses it,
    shows its in point and end time and takes typed ones, switches "Loop" and "Stop
    Other Cues", and holds the waveform with its markers. Every control is re-read from
    the cue on each of its change messages. Whether the cue's path names a file is asked of the audio cues'
    file check, off the message thread: the path shows until the answer says there is
    no file ("No Audio File Selected"), so that a share that does not answer holds up
    no page. The file chooser is asked through the data module's prompts from a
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
    /** A time typed into Start or End sets the in or out point, held within the file
        and on its side of the other point; the field then shows what the cue took (a
        word or nothing reads as 0: the file's start, or its end). */
    void labelTextChanged (juce::Label*) override;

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
    void showPath (const juce::String& path);
    void pathChecked (const std::shared_ptr<FileIdentityCheck::Request>& request);

    std::unique_ptr<juce::TextButton> selectFileButton;
    std::unique_ptr<juce::Label> filePathLabel;
    std::unique_ptr<IconButton> playStopButton;
    std::unique_ptr<AudioCueThumbnail> audioCueThumbnail;
    std::unique_ptr<juce::Label> startLabel, endLabel, startField, endField;
    std::unique_ptr<juce::ToggleButton> btnLoop, btnStopOther;

    juce::String pathShown;                                  // as the cue had it at the last update
    std::shared_ptr<FileIdentityCheck::Request> pathCheck;   // the one whose answer is wanted
    bool checkAgain = false;                                 // the cue changed while it was out

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCueSourceEditor)
};
