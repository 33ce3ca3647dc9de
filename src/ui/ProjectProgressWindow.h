#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

class DataModule;

/** The small window a project shows while it loads or saves: a status line, a bar
    (moving stripes while the progress is unknown) and the three logo dots. The
    project sets the progress and the text. Message thread.
*/
class ProjectProgressWindow  : public juce::Component
{
public:
    explicit ProjectProgressWindow (DataModule* dataModule);
    ~ProjectProgressWindow() override;

    void setStatusText (const juce::String& text);
    juce::String getStatusText() const              { return statusLabel->getText(); }
    /** 0 to 1; outside that the bar shows its moving stripes. */
    void setProgress (double newProgress) noexcept  { progress = newProgress; }
    double getProgress() const noexcept             { return progress; }

    void resized() override;
    void paint (juce::Graphics&) override;

    /** The top-left corners of the three dots in a window of that width. */
    static std::array<juce::Point<int>, 3> getDotPositions (int width);

private:
    DataModule* dataModule;
    double progress = -1.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::Label> statusLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectProgressWindow)
};
