#include <juce_gui_basics/juce_gui_basics.h>

// Placeholder start-up: an empty main window until the real start-up sequence lands.
class Corvane2Application : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "Corvane 2"; }
    const juce::String getApplicationVersion() override { return "2.1.2"; }
    bool moreThanOneInstanceAllowed() override          { return false; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<MainWindow>();
        if (juce::SystemStats::getEnvironmentVariable ("CORVANE_QUIT_AFTER_START", {}).isNotEmpty())
            juce::Timer::callAfterDelay (500, [] { quit(); });
    }

    void shutdown() override { window.reset(); }
    void systemRequestedQuit() override { quit(); }

private:
    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow()
            : DocumentWindow ("Corvane 2", juce::Colours::darkgrey, DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setResizable (true, false);
            centreWithSize (1024, 700);
            setVisible (true);
        }

        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
    };

    std::unique_ptr<MainWindow> window;
};

START_JUCE_APPLICATION (Corvane2Application)
