#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CrashReport;
class UserPrompts;

/** The Help menu's About box: the program's name and version, the build line with
    the machine's processors and memory, credits and trademark notices, and a button
    that offers to send the crash logs (asked without waiting; the answer does nothing
    once the box is gone). Message thread.
*/
class AboutBox final : public juce::Component,
                       public juce::Button::Listener
{
public:
    /** The prompts are the ones the crash report asks through. */
    explicit AboutBox (UserPrompts& prompts);
    ~AboutBox() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** "Corvane :" and the version. */
    static juce::String appNameText();

    /** Version, 64-bit mark, compilation date, logical processors and memory. */
    static juce::String buildLine (const juce::Time& compiled, int numCores, juce::int64 totalMiB);

    /** The build line of this build and machine. */
    static juce::String currentBuildLine();

    /** Whole "GB" as the box has always shown them: (MiB + 1) / 1000. */
    static juce::int64 gigabytesShown (juce::int64 totalMiB);

private:
    UserPrompts& prompts;
    std::unique_ptr<CrashReport> crashReport;

    juce::Label labelAppName;
    juce::Label labelVersion;
    juce::Label labelCredits;
    juce::Label labelTrademarks;
    juce::TextButton btnOk;
    juce::TextButton btnCrashLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBox)
};
