#pragma once

#include "scanner/ScanMaster.h"
#include "ui/OrvelleLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Vettrix's window content: what is being scanned, how far the scan is, and Cancel.
    Message thread only. */
class MainComponent : public juce::Component,
                      public juce::ChangeListener,
                      public juce::Button::Listener
{
public:
    /** The look is installed first, so the folder dialog the scan asks with wears it. */
    explicit MainComponent (std::unique_ptr<OrvelleLookAndFeel> look, std::unique_ptr<ScanMaster> scanMaster);
    ~MainComponent() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    ScanMaster& getScanMaster() noexcept    { return *scanMaster; }

private:
    /** Paints the window at once and hands the picture to the window system. */
    void paintNow();

    std::unique_ptr<OrvelleLookAndFeel> lookAndFeel;
    std::unique_ptr<ScanMaster> scanMaster;
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    juce::Label titleLabel { "new label", "Testing Plugins:" };
    juce::Label pluginLabel { "lastPlugLabel", "-" };
    juce::TextButton cancelButton { "test" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
