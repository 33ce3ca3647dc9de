#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The question shown after a run that ended uncleanly (and from the About box):
    it asks the user to describe what happened and to agree to sending the crash
    logs. "sendButton" ends the enclosing modal window with 1, "buttonClose" with 0;
    "btnAskAgain" stores "AskForCrashInfo" at once. Message thread.
*/
class CrashReportDialog final : public juce::Component,
                                public juce::Button::Listener
{
public:
    CrashReportDialog();
    ~CrashReportDialog() override;

    /** What the user typed into "noteEdit". */
    juce::String getDescription() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    static juce::String introductionText();

private:
    juce::Label introLabel;
    juce::Label titleLabel;
    juce::TextEditor noteEdit;
    juce::TextButton sendButton;
    juce::Label contactLabel;
    juce::TextButton buttonClose;
    juce::ToggleButton btnAskAgain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashReportDialog)
};
