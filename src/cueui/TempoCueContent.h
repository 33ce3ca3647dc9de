#pragma once

#include "cueui/CueEditorContentBase.h"
#include "cueui/TimecodeEditor.h"

#include <array>
#include <map>

class TempoChangeCue;

/** The "Tempo Settings" page of a tempo change cue: the fade time, the new tempo and
    the two numbers of the time signature. A field commits on Return and when it loses
    the keyboard focus, but only once the user has changed its text since the page
    last wrote it: the tempo is shown to one decimal and the fade time to hundredths,
    so committing an untouched field would round the stored value. Message thread.
*/
class TempoCueContent  : public CueEditorContentBase
{
public:
    TempoCueContent (Cue* cue, DataModule* dataModule);
    ~TempoCueContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateFromCue() override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

    juce::TextEditor& getFadeTimeField() noexcept       { return editFadeTime; }
    juce::TextEditor& getTempoField() noexcept          { return editTempo; }
    juce::TextEditor& getNumeratorField() noexcept      { return editTimeSignUpper; }
    juce::TextEditor& getDenominatorField() noexcept    { return editTimeSignLower; }

private:
    TempoChangeCue* getTempoCue() const;
    /** Fade time, tempo, denominator and numerator: the order the page listens in. */
    std::array<juce::TextEditor*, 4> getFields() noexcept;
    void show (juce::TextEditor& field, const juce::String& text, juce::NotificationType notification);
    bool isChangedByUser (juce::TextEditor& field) const;

    TimecodeEditor editFadeTime { "editFadeTime" };
    juce::Label labelFadeTime;
    juce::TextEditor editTempo;
    juce::Label labelTempo;
    juce::TextEditor editTimeSignUpper;
    juce::Label labelSignature;
    juce::TextEditor editTimeSignLower;
    juce::Label labelTimesignDevider;

    /** What the page last wrote into a field, and whether the user has changed the
        text since. */
    struct FieldState
    {
        juce::String shownText;
        bool editedByUser = false;
    };

    std::map<juce::TextEditor*, FieldState> fieldStates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoCueContent)
};
